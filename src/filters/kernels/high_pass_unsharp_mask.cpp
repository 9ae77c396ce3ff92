/*
 * Computes two sharpening filters over RGBA bytes, both from the difference between each colour
 * value and its blurred counterpart. The public functions check the pixels and settings, then pass
 * them to the kernel_detail renderers, which run a Gaussian blur as the first half of the progress
 * and a per-byte combination as the second. The blurred buffer doubles as the output, so the
 * source is only read. The operation type passed to the shared combining template is what sets the
 * two filters apart in the second half.
 */
#include "filters/kernels/high_pass_unsharp_mask.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/high_pass_unsharp_mask_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velmor {

namespace kernel_detail {

namespace {

// Every colour byte of the low-frequency copy replaced by its combination with
// the same byte of the source, through the operation's offsets of every
// difference; the copy's alpha is already the source's.
template <typename Operation>
FilterRenderResult combine_with_low_frequency(const FilterRenderResult& source, PixelBuffer low,
                                              const FilterProgress* progress, const Operation& operation) {
    // A difference of two bytes has only 511 possible values, so the rule, with its floating-point
    // division for Unsharp Mask, runs once per difference instead of once per byte.
    std::array<int, 511> offsets;
    for (int d = -255; d <= 255; ++d) {
        offsets[static_cast<std::size_t>(d + 255)] = operation.offset(d);
    }
    // Points at the entry for difference 0, so s - l indexes it directly, from -255 to 255.
    const int* offset = offsets.data() + 255;
    const int width = source.bounds.width;
    const int height = source.bounds.height;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* src = source.pixels.data().data();
    std::uint8_t* dst = low.empty() ? nullptr : low.data().data();
    run_filter_blocks(height, static_cast<std::uint64_t>(width) * 4, progress, FilterProgressStage::Sharpening,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              const std::size_t row = static_cast<std::size_t>(y) * stride;
                              const std::uint8_t* s = src + row;
                              std::uint8_t* d = dst + row;
                              // Steps over whole pixels and leaves byte i + 3 alone, which keeps
                              // the alpha already in the copy.
                              for (std::size_t i = 0; i < stride; i += 4) {
                                  for (std::size_t c = i; c < i + 3; ++c) {
                                      const int base = Operation::adds_source ? s[c] : 0;
                                      // d[c] is read as the blurred value before it is
                                      // overwritten, and no other byte is consulted, so blocks of
                                      // rows may run in any order. With s = 100 and l = 90, High
                                      // Pass gives 0 + 138 = 138; Unsharp Mask at amount 150 and
                                      // threshold 3 gives v = 15, offset 12 and 112.
                                      d[c] = static_cast<std::uint8_t>(std::clamp(base + offset[s[c] - d[c]], 0, 255));
                                  }
                              }
                          }
                      });
    return {std::move(low), source.bounds};
}

}  // namespace

FilterRenderResult render_high_pass(const FilterRenderResult& source, double radius, const FilterProgress* progress) {
    const FilterProgress blur_phase = phase_progress(progress, 0, 2);
    FilterRenderResult low = render_straight_gaussian(source, radius, &blur_phase, false);
    const FilterProgress combine_phase = phase_progress(progress, 1, 2);
    return combine_with_low_frequency(source, std::move(low.pixels), &combine_phase, HighPassOperation{});
}

FilterRenderResult render_unsharp_mask(const FilterRenderResult& source, double amount, double radius, int threshold,
                                       const FilterProgress* progress) {
    const FilterProgress blur_phase = phase_progress(progress, 0, 2);
    FilterRenderResult low = render_straight_gaussian(source, radius, &blur_phase, true);
    const FilterProgress combine_phase = phase_progress(progress, 1, 2);
    return combine_with_low_frequency(source, std::move(low.pixels), &combine_phase,
                                      UnsharpMaskOperation{amount, threshold});
}

}  // namespace kernel_detail

namespace {

// The combination walks rows of width * 4 bytes taken from the bounds, so a buffer of another
// format or size would be read out of step. The position of the bounds is not checked.
bool fills_bounds(const PixelBuffer& pixels, Rect bounds) noexcept {
    return pixels.format() == PixelFormat::rgba8() && pixels.width() == bounds.width && pixels.height() == bounds.height;
}

bool radius_in_range(double radius) noexcept { return std::isfinite(radius) && radius >= 0.1 && radius <= 1000.0; }

}  // namespace

FilterRenderResult render_photoshop_high_pass(const PixelBuffer& pixels, Rect bounds, double radius,
                                              const FilterProgress* progress) {
    if (!fills_bounds(pixels, bounds) || !radius_in_range(radius)) {
        throw std::invalid_argument("Invalid Photoshop High Pass input");
    }
    return kernel_detail::render_high_pass({pixels, bounds}, radius, progress);
}

FilterRenderResult render_photoshop_unsharp_mask(const PixelBuffer& pixels, Rect bounds, double amount, double radius,
                                                 int threshold, const FilterProgress* progress) {
    // The amount test is written as a negated range so that NaN, which fails every comparison, is
    // refused too.
    if (!fills_bounds(pixels, bounds) || !(amount <= 500.0 && amount >= 1.0) || threshold < 0 ||
        !radius_in_range(radius) || threshold > 255) {
        throw std::invalid_argument("Invalid Photoshop Unsharp Mask input");
    }
    return kernel_detail::render_unsharp_mask({pixels, bounds}, amount, radius, threshold, progress);
}

}  // namespace velmor
