#pragma once

// Stages a slow file: every open road read runs through the real reader after
// a pause on its worker, so that events the window runs while it waits land
// during the read.

#include <chrono>
#include <thread>

#include "ui/open/document_loading.h"
#include "ui/window/open/interactive_loading.h"

namespace velmor::test {

class SlowReads {
public:
    explicit SlowReads(std::chrono::milliseconds pause) {
        ui::set_worker_document_loader([pause](const QString& path, ui::TiffPagesChoice pages, bool ask) {
            std::this_thread::sleep_for(pause);
            return ui::load_document_from_path(path, pages, ask);
        });
    }
    ~SlowReads() { ui::set_worker_document_loader({}); }
    SlowReads(const SlowReads&) = delete;
    SlowReads& operator=(const SlowReads&) = delete;
};

}  // namespace velmor::test
