#pragma once

// Adjustments applied to deep colours: three floats on the 0..255 scale in
// the display domain (8- and 16-bit documents) or linear light (32-bit
// documents). A DeepAdjuster is built once per adjustment pass and then
// applied to every pixel; what depends only on the settings (curve splines,
// the linear photo filter matrix) is computed at construction. Kinds defined
// only on bytes (colorize outside linear light, anything that runs in an ink
// space) are lifted from the 8-bit result by trilinear interpolation, so
// whole-number inputs give exactly the 8-bit colour.
//
// An adjuster is immutable after construction; apply may run on any number
// of threads at once. Construction throws only for memory.

#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor {

// The natural cubic spline through a curve's normalized control points,
// evaluated without rounding or clamping; flat outside the first and last inputs.
class CurveSpline {
public:
    explicit CurveSpline(const std::vector<CurveControlPoint>& points);

    [[nodiscard]] double evaluate(double x) const noexcept;

private:
    std::vector<CurveControlPoint> points_;
    std::vector<double> second_derivatives_;
};

class DeepAdjuster {
public:
    DeepAdjuster(const AdjustmentSettings& settings, DeepDomain domain);

    // Linear light keeps the values its own forms give (they may leave
    // 0..255); every other result is clamped to 0..255.
    [[nodiscard]] std::array<float, 3> apply(const std::array<float, 3>& rgb) const;

    // True when each output channel depends only on the same input channel
    // (Levels, Curves, Color Balance, Invert, Posterize, Brightness/Contrast
    // and Exposure outside an ink space and outside linear light).
    [[nodiscard]] bool acts_per_channel() const noexcept;

private:
    [[nodiscard]] std::array<float, 3> apply_encoded(const std::array<float, 3>& rgb) const;

    AdjustmentSettings settings_;
    DeepDomain domain_;
    std::vector<CurveSpline> curve_splines_;  // composite, red, green, blue for Curves
    std::array<float, 9> linear_photo_filter_matrix_{};
    bool linear_forms_ = false;  // linear domain and not in an ink space
};

// Runs of pixels of one 16- or 32-bit format of three or more channels
// adjusted in place, as apply_adjustment_to_deep_pixels does; further
// channels are kept. At 16 bits an adjuster that acts per channel is applied
// through three tables of all 65,536 samples made with it, which give the
// same samples; `banded_tables` builds them on the worker pool. Immutable
// after construction: apply may run on any number of threads at once, each
// on its own pixels. Construction throws only for memory.
class DeepPixelAdjuster {
public:
    DeepPixelAdjuster(const AdjustmentSettings& settings, PixelFormat format, bool banded_tables);

    // `count` consecutive pixels from `pixels`.
    void apply(std::uint8_t* pixels, std::size_t count) const;

private:
    PixelFormat format_;
    PixelFormat colour_;  // stores of three channels leave the others as they are
    std::size_t pixel_bytes_;
    DeepAdjuster adjuster_;
    std::vector<std::uint16_t> tables_;  // red, green, blue; empty without tables
    // Where each channel's table starts in tables_: equal ones share the first.
    std::array<std::size_t, 3> table_offsets_{0, 65536, 2 * 65536};
};

// The first three channels of every pixel of a 16- or 32-bit buffer of three
// or more channels adjusted in place, each pixel as load_pixel reads it
// through a DeepAdjuster for the buffer's domain (display at 16 bits, linear
// at 32) and back through store_pixel; further channels are kept, other
// buffers left unchanged. At 16 bits an adjuster that acts per channel is
// applied through three tables of all 65,536 samples made with it, which
// give the same samples. Buffers of a million pixels or more are worked in
// row bands on the worker pool (none when "VELMOR_RENDER_SINGLE_THREADED" is
// set). Throws only for memory.
void apply_adjustment_to_deep_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings);

// One colour through a DeepAdjuster built for it.
[[nodiscard]] std::array<float, 3> apply_adjustment_deep(const std::array<float, 3>& rgb,
                                                         const AdjustmentSettings& settings, DeepDomain domain);

}  // namespace velmor
