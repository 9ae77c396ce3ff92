#pragma once

// The small kit that the 8-bit resampling and noise filters share: progress
// for whole-buffer kernels, a position hash, integer and bilinear luminance,
// and the alpha-weighted accumulation of samples with its one write-back rule.
//
// Buffers are 8-bit with 1 to 4 channels: channels 0 … min(ch, 3) − 1 are
// colour (stored straight), channel 3 is alpha when there are four. Every
// routine is pure apart from its output argument, keeps no state and may run
// on any thread.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"

#include <cstdint>

namespace velmor {

// The reporting contract of filter_progress.h: nothing for a null sink or an
// empty callback, FilterCancelled on a refusal.
inline void report_kernel_progress(const FilterProgress* progress, int done, int total, FilterProgressStage stage) {
    report_filter_progress(progress, done, total, stage);
}

// A 32-bit hash of a pixel position and a seed, the same on every platform
// and in every run.
[[nodiscard]] std::uint32_t position_noise_hash(int x, int y, unsigned seed) noexcept;

// ⌊(30 · byte0 + 59 · byte1 + 11 · byte2) / 100⌋ of a pixel of at least three bytes.
[[nodiscard]] int integer_luminance(const std::uint8_t* pixel) noexcept;

// The bilinear mix of integer_luminance at (x, y), positions clamped to the
// buffer (NaN counts as 0). Buffers of fewer than three channels count their
// first channel as the luminance; an empty buffer gives 0.
[[nodiscard]] double sampled_luminance(const PixelBuffer& buffer, double x, double y);

// Weighted sums of one output pixel: the premultiplied colour sums
// Σ(byte·a·w) of channels 0, 1, 2, then Σ(a·w) and Σw, where a is alpha / 255
// (1 without an alpha channel).
struct PremultipliedAccum {
    double color[3] = {0.0, 0.0, 0.0};
    double alpha_weight = 0.0;
    double weight = 0.0;
};

// Adds the pixel at `pixel` (a pixel of `buffer`, which gives the format)
// with weight `weight`; a weight ≤ 0 adds nothing.
void accumulate_premultiplied_pixel(PremultipliedAccum& accum, const PixelBuffer& buffer, const std::uint8_t* pixel,
                                    double weight);

// Adds the bilinear sample at (x, y) with total weight `weight`; positions
// outside the buffer take the nearest edge pixel. Nothing for an empty buffer.
void accumulate_bilinear_sample(PremultipliedAccum& accum, const PixelBuffer& buffer, double x, double y,
                                double weight);

// Writes the accumulated pixel: colour = Σ(byte·a·w) / Σ(a·w) rounded half
// away from zero (0 when Σ(a·w) ≤ 0.000001), alpha = Σ(a·w) / Σw · 255
// rounded the same way (255 when Σw is 0), both clamped to 0 … 255. Throws
// std::out_of_range as PixelBuffer::pixel does.
void write_accumulated_pixel(PixelBuffer& buffer, int x, int y, const PremultipliedAccum& accum);

namespace kernel_detail {

// The same rules on raw pixels of an 8-bit buffer with `channels` channels,
// for kernels that walk rows themselves.
void accumulate_pixel(PremultipliedAccum& accum, int channels, const std::uint8_t* pixel, double weight) noexcept;
void accumulate_bilinear(PremultipliedAccum& accum, const std::uint8_t* pixels, int width, int height, int channels,
                         double x, double y, double weight) noexcept;
void write_pixel(std::uint8_t* pixel, int channels, const PremultipliedAccum& accum) noexcept;
// sampled_luminance of a non-empty buffer.
[[nodiscard]] double sampled_luminance(const std::uint8_t* pixels, int width, int height, int channels, double x,
                                       double y) noexcept;

// x clamped to [0, max(size, 1) − 1], NaN giving 0.
[[nodiscard]] double clamp_position(double x, int size) noexcept;

}  // namespace kernel_detail

}  // namespace velmor
