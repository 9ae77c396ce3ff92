#pragma once

// libjpeg's errors leave by a long jump to the caller's setjmp, and its
// warnings are dropped: the callers answer a failure by declining, so
// nothing is printed.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace velmor::jpeg::detail {

struct LibjpegJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void jump_on_libjpeg_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<LibjpegJump*>(info->err)->jump, 1);
}

inline void drop_libjpeg_message(j_common_ptr) {}

// The error manager to put in the library's struct before its create call.
[[nodiscard]] inline jpeg_error_mgr* jumping_errors(LibjpegJump& record) noexcept {
    jpeg_error_mgr* manager = jpeg_std_error(&record.manager);
    manager->error_exit = jump_on_libjpeg_error;
    manager->output_message = drop_libjpeg_message;
    return manager;
}

}  // namespace velmor::jpeg::detail
