#pragma once

// Runs one recognition on a thread of its own, sets its cancel flag while it
// runs and returns what the recognition threw (null when it finished).

#include <exception>
#include <thread>

#include "ocr/recognition.h"

namespace velmor::test {

[[nodiscard]] inline std::exception_ptr cancelled_run(ocr::Recognizer& recognizer, const ocr::ImageView& image) {
    ocr::Cancel cancel;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            (void)recognizer.recognize(image, &cancel);
        } catch (...) {
            error = std::current_exception();
        }
    });
    cancel.requested = true;
    worker.join();
    return error;
}

}  // namespace velmor::test
