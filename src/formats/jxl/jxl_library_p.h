#pragma once

// Scoped owners of libjxl objects shared by the reader, the metadata reader
// and the encoders.

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::jxl::detail {

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const noexcept { JxlDecoderDestroy(decoder); }
};
struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const noexcept { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
    void operator()(void* runner) const noexcept { JxlThreadParallelRunnerDestroy(runner); }
};

using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<JxlEncoder, EncoderDeleter>;

// libjxl's thread pool for one call, or none when fewer than two threads are
// allowed or it cannot be created (libjxl then runs on the calling thread).
class Runner {
public:
    Runner();
    [[nodiscard]] void* get() const noexcept { return runner_.get(); }

private:
    std::unique_ptr<void, RunnerDeleter> runner_;
};

// The file's own ICC profile, or empty when none can be had.
[[nodiscard]] std::vector<std::uint8_t> original_icc(const JxlDecoder* decoder);

// At most 16, narrowed by the worker budget.
[[nodiscard]] int codec_thread_count() noexcept;

}  // namespace velmor::jxl::detail
