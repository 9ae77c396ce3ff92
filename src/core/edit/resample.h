#pragma once

// The resampling vocabulary (the method ids that scripts, dialogs and stored
// settings use) and the one general-purpose image scaler: separable filters
// over a whole pixel buffer, colour weighted by alpha so that transparent
// pixels lend no colour. The kernel functions are also evaluated point by
// point by transform samplers.
//
// Pure functions of their arguments; they keep no state and may run on any
// thread at once. `resample_pixels` splits its output into column tiles of
// row bands that the worker pool takes from one queue;
// `resample_pixels_reference` is the plain one-thread definition, and both
// give the same bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/pixel_buffer.h"

namespace velmor {

enum class ResampleMethod : std::int32_t {
    automatic = 0,
    nearest = 1,
    bilinear = 2,
    bicubic = 3,
    bicubic_smoother = 4,
    bicubic_sharper = 5,
};

// "automatic", "nearest", "bilinear", "bicubic", "bicubicSmoother",
// "bicubicSharper"; any value outside 1..5 reads as "automatic".
[[nodiscard]] std::string_view resample_method_id(ResampleMethod method) noexcept;
// The method whose id equals the text exactly (case-sensitive, no trimming).
[[nodiscard]] std::optional<ResampleMethod> parse_resample_method(std::string_view text) noexcept;
// The six methods in value order, as interfaces list them.
[[nodiscard]] std::span<const ResampleMethod> all_resample_methods() noexcept;

// Any method but automatic unchanged; automatic becomes bicubicSharper when
// the target area is smaller than the source area, bicubicSmoother when it
// is larger and bicubic when they are equal (negative sides count as 0).
[[nodiscard]] ResampleMethod resolve_automatic_resample_method(ResampleMethod method, int source_width,
                                                               int source_height, int target_width,
                                                               int target_height) noexcept;

// The Mitchell–Netravali cubic with parameters B and C; 0 from |x| = 2.
[[nodiscard]] double cubic_bc_weight(double x, double b, double c) noexcept;
// Cubic convolution with a = −0.5 (B = 0, C = 0.5).
[[nodiscard]] double cubic_weight(double x) noexcept;
// 1 − |x| inside (−1, 1), else 0.
[[nodiscard]] double triangle_weight(double x) noexcept;

enum class ResampleKernelKind : std::int32_t { box = 0, triangle = 1, cubic = 2 };

// One separable filter; `support` is its radius in source pixels at scale 1.
struct ResampleKernel {
    ResampleKernelKind kind = ResampleKernelKind::cubic;
    double support = 2.0;
    double cubic_b = 0.0;
    double cubic_c = 0.5;

    // Box: 1 for |x| ≤ 0.5; triangle; cubic with B and C.
    [[nodiscard]] double weight(double x) const noexcept;
};

// nearest → box; bilinear → triangle; bicubicSmoother → cubic B = C = 1/3;
// bicubicSharper → cubic B = 0, C = 0.75; anything else → cubic B = 0, C = 0.5.
[[nodiscard]] ResampleKernel resample_kernel(ResampleMethod method) noexcept;

// The source scaled to width × height in its own format. Nearest copies whole
// source pixels at floor((i + 0.5) × source / target). The other methods
// stretch the kernel by the reduction factor (never when enlarging), cut it
// off at the borders and renormalise; with an alpha channel (the last one,
// when the channel count is the colour count plus one) colour is summed
// premultiplied and divided by the stored alpha afterwards. Integers are
// rounded half away from zero and clamped; 32-bit colour stays unclamped,
// while 32-bit alpha is clamped to 0..1 before colour is divided by it.
// A target side below 1 or an empty source gives a zero-filled buffer of
// max(0, side). Throws what PixelBuffer throws (format, allocation).
[[nodiscard]] PixelBuffer resample_pixels(const PixelBuffer& source, int width, int height, ResampleMethod method);
[[nodiscard]] PixelBuffer resample_pixels_reference(const PixelBuffer& source, int width, int height,
                                                    ResampleMethod method);

}  // namespace velmor
