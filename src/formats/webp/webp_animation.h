#pragma once

// Animated WebP through libwebp's demuxer, animation decoder and animation
// encoder. Frames are whole-canvas 8-bit RGBA (straight alpha) with a delay
// in milliseconds. Still WebP images are decoded elsewhere.
//
// Failures are std::runtime_error with a sentence. Decoding runs on the
// calling thread (the library is told to use none of its own) and calls the
// callbacks synchronously in frame order; an encoder is used by one thread
// at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor::webp {

struct AnimationInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t frame_count = 0;
    std::uint16_t loop_count = 0;  // 0: endless
};

// False, with no callback called, for a still WebP; true when every frame
// was delivered. `max_frame_bytes` bounds one canvas of 4 bytes a pixel (0:
// no bound); frames × canvas is held to 2^30 pixels in any case. A failure
// after some callbacks leaves the delivered frames with the caller.
[[nodiscard]] bool decode_animation(std::span<const std::uint8_t> bytes, std::uint64_t max_frame_bytes,
                                    const std::function<void(const AnimationInfo&)>& on_info,
                                    const std::function<void(PixelBuffer, std::uint32_t)>& on_frame);

class AnimationEncoder {
public:
    // Sides 1..16383, quality 0..100; quality 100 is lossless.
    AnimationEncoder(int width, int height, std::uint16_t loop_count, int quality, bool lossless);
    ~AnimationEncoder();
    AnimationEncoder(const AnimationEncoder&) = delete;
    AnimationEncoder& operator=(const AnimationEncoder&) = delete;

    // A refused frame leaves the encoder usable.
    void add(const PixelBuffer& frame, std::uint32_t delay_ms);
    // The file; the encoder is finished afterwards, even when this throws.
    [[nodiscard]] std::vector<std::uint8_t> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::webp
