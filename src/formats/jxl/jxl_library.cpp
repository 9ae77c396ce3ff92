/*
 * Sizes and creates the thread pool for libjxl calls, and reads a file's original ICC profile.
 */
#include "formats/jxl/jxl_library_p.h"

#include "core/process/worker_threads.h"

#include <algorithm>

namespace velmor::jxl::detail {

// With 32 hardware threads the request is 16, which the worker budget may lower.
int codec_thread_count() noexcept {
    return max_blocking_fanout_workers(std::min(16, std::max(1, hardware_worker_threads())));
}

Runner::Runner() {
    const int threads = codec_thread_count();
    if (threads >= 2) {
        runner_.reset(JxlThreadParallelRunnerCreate(nullptr, static_cast<std::size_t>(threads)));
    }
}

// Asks for the size first, then fills a buffer of that size; failure at either step gives an empty
// result.
std::vector<std::uint8_t> original_icc(const JxlDecoder* decoder) {
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0) {
        return {};
    }
    std::vector<std::uint8_t> icc(size, 0);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(), size) !=
        JXL_DEC_SUCCESS) {
        return {};
    }
    return icc;
}

}  // namespace velmor::jxl::detail
