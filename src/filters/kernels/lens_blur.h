#pragma once

// Lens Blur, Iris Blur and Tilt-Shift Blur on 8-bit RGB or RGBA buffers, in
// place, with integer arithmetic throughout so the bytes do not depend on
// the thread count. Three channels count as opaque RGB (edges repeat); four
// or more as straight RGBA with alpha in byte 3 (beyond the edges is
// transparent, so coverage fades there). Every report uses stage Blurring; a
// refused report throws FilterCancelled.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"

#include <cstdint>
#include <vector>

namespace velmor {

// One tap of an aperture: an offset and its weight (1 … 1600).
struct ApertureKernelSample {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint32_t weight = 0;
};

// Taps row by row, top to bottom and left to right; never empty.
struct ApertureKernel {
    std::vector<ApertureKernelSample> samples;
    std::uint64_t total_weight = 0;
};

// The aperture of a regular polygon of clamp(blades, 3, 8) sides rotated by
// `rotation` degrees and bowed towards the circle by `curvature` percent,
// for a radius clamped to 0 … 6, sampled on a 4 × 4 grid per pixel.
[[nodiscard]] ApertureKernel build_aperture_kernel(double radius, int blades, int curvature, int rotation);

// Each pixel the alpha-weighted mean of the kernel's taps; a new buffer of
// the source's size and format. Taps outside a four-channel source count in
// the total weight but add nothing.
[[nodiscard]] PixelBuffer aperture_convolve(const PixelBuffer& source, const ApertureKernel& kernel,
                                            const FilterProgress* progress);

// Radius 0 … 500 (radii above 6 blur a copy reduced by ⌈r / 6⌉ and enlarge
// it back bilinearly). Throws std::invalid_argument "Lens Blur supports UInt8
// buffers only" and "Invalid Lens Blur settings" (a radius that is not
// finite), std::overflow_error "Lens Blur working buffer overflow"; the
// buffer changes only at the end of a successful run.
void apply_lens_blur_filter(PixelBuffer& buffer, double radius, int blades, int blade_curvature, int rotation,
                            const FilterProgress* progress);

// A disc lens blur of `blur` pixels (0 … 500) blended with the unfiltered
// pixels through an elliptical focus mask centred at percentages of the
// image, semi-axes in percent of half the width and height (1 … 200), its
// sharp core `focus` percent (0 … 100), rotated by `angle` degrees. Throws
// "Iris Blur supports UInt8 buffers only" and "Invalid Iris Blur settings".
void apply_iris_blur_filter(PixelBuffer& buffer, double blur, double centre_x, double centre_y, int angle,
                            double iris_width, double iris_height, double focus, const FilterProgress* progress);

// A sharp band through the centre at `angle` degrees, half as wide as
// `focus_half_width` percent of the shorter side, with a smooth transition of
// `transition_width` percent, beyond which the blur grows to `blur` pixels
// (0 … 500) through a ladder of tent blurs of doubling radius. Throws
// "Tilt-Shift Blur supports UInt8 buffers only", "Invalid Tilt-Shift Blur
// settings", and std::overflow_error for images too large for its tables.
void apply_tilt_shift_blur_filter(PixelBuffer& buffer, double blur, double centre_x, double centre_y, int angle,
                                  double focus_half_width, double transition_width, const FilterProgress* progress);

}  // namespace velmor
