#pragma once

// Animated PNG (acTL, fcTL and fdAT chunks over plain PNG): a reader that
// replays every frame into a full-canvas image with its delay, and an
// encoder that writes full-canvas RGBA frames, storing each later frame as
// the rectangle that changed since the one before.
//
// Frames are 8-bit RGBA with straight alpha. The reader decodes each frame's
// pixel data with libpng and composites it itself; the decoded total (frames
// × canvas) is held to 2^30 pixels before any frame is kept. Every failure is
// std::runtime_error with a sentence; nothing is returned on failure. Free
// functions are stateless; an encoder is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor::apng {

struct Frame {
    PixelBuffer image;  // the whole canvas, PixelFormat::rgba8()
    std::uint32_t delay_ms = 0;
};

struct Animation {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t plays = 0;  // 0: endless
    std::vector<Frame> frames;
};

// True for a PNG whose animation control chunk (before the image data)
// announces two frames or more. Never throws.
[[nodiscard]] bool is_animated_png(std::span<const std::uint8_t> bytes) noexcept;

// Every frame composed as a player shows it. Throws "not a PNG file",
// "not an animation", "frame 3 lies outside the canvas" and the like.
[[nodiscard]] Animation read_animated_png(std::span<const std::uint8_t> bytes);

class AnimationEncoder {
public:
    // Throws "Invalid animated PNG frame or duration." for a size that is not
    // positive. Densities that are not both positive write no pHYs chunk.
    AnimationEncoder(int width, int height, std::uint32_t loops, int x_pixels_per_metre, int y_pixels_per_metre);
    ~AnimationEncoder();
    AnimationEncoder(const AnimationEncoder&) = delete;
    AnimationEncoder& operator=(const AnimationEncoder&) = delete;

    // A frame of the encoder's size in rgba8; a refused frame leaves the
    // frames stored before usable.
    void add(const PixelBuffer& frame, std::uint32_t delay_ms);
    // The file; throws "Animated PNG needs at least one frame." before any add.
    [[nodiscard]] std::vector<std::uint8_t> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::apng
