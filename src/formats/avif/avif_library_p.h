#pragma once

// libavif plumbing shared by the AVIF reader and writer: scoped owners,
// thread budget, error texts and the encoder settings.

#include <avif/avif.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::avif::detail {

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const noexcept { avifDecoderDestroy(decoder); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const noexcept { avifEncoderDestroy(encoder); }
};
struct ImageDeleter {
    void operator()(avifImage* image) const noexcept { avifImageDestroy(image); }
};

using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<avifEncoder, EncoderDeleter>;
using ImagePtr = std::unique_ptr<avifImage, ImageDeleter>;

// Output bytes that libavif allocated.
class OutputData {
public:
    OutputData() = default;
    OutputData(const OutputData&) = delete;
    OutputData& operator=(const OutputData&) = delete;
    ~OutputData() { avifRWDataFree(&data_); }
    [[nodiscard]] avifRWData* get() noexcept { return &data_; }

private:
    avifRWData data_ = AVIF_DATA_EMPTY;
};

// min(16, the blocking fan-out budget of min(16, the hardware workers)), at least 1.
[[nodiscard]] int codec_thread_count() noexcept;

// The message, then ": " and the decoder's diagnostics or else the result's
// text; the message alone when there is neither.
[[nodiscard]] std::runtime_error failure(std::string_view message, const avifDecoder* decoder, avifResult result);
// "The AVIF file could not be written: " and the encoder's diagnostics or the result's text.
[[nodiscard]] std::runtime_error encode_failure(const avifEncoder* encoder, avifResult result);

struct EncoderSettings {
    int quality = 0;        // 0..100
    int alpha_quality = 0;  // 0..100
    int speed = 0;          // 0..10
};
[[nodiscard]] EncoderSettings encoder_settings(int quality, bool lossless, int speed) noexcept;

// libavif 0.11 has no quality fields: quality 0..100 maps onto the quantizer
// range 63..0 the way later libavif versions map it; 100 is lossless.
[[nodiscard]] int quantizer_for_quality(int quality) noexcept;

// "Frame <index> <delay token>".
[[nodiscard]] std::string default_frame_name(int index, std::uint32_t delay_ms);

inline constexpr const char* kWriteFailed = "The AVIF file could not be written";

}  // namespace velmor::avif::detail
