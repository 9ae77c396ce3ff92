#pragma once

// The floating-point working image on which filters run natively at 16 and
// 32 bits per channel, its conversion from and back into a PixelBuffer, the
// progress rule of the deep kernels and the amount mix with the unfiltered
// copy. Which filters run this way is deep_filter_support's answer
// (deep_filter_support.h). Nothing keeps state; large conversions run in
// row bands on the worker pool.

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "filters/filter_progress.h"

#include <vector>

namespace velmor {

// Straight RGBA on the 0 … 255 scale, row by row from the top, four floats a
// pixel; `samples` holds exactly width × height × 4 values. A 16-bit source
// is display-encoded (v / 257); a 32-bit one is linear light, colour f · 255
// unclamped (NaN 0, infinities ± the largest float), alpha clamp(f, 0, 1) ·
// 255. A buffer without alpha gives 255, a gray one red = green = blue.
struct DeepImage {
    int width = 0;
    int height = 0;
    DeepDomain domain = DeepDomain::display;
    std::vector<float> samples;
};

// The buffer as a working image in deep_domain_for(its depth). Throws as
// load_rgba_row does.
[[nodiscard]] DeepImage load_deep_image(const PixelBuffer& buffer);

// Writes the image back in its domain; nothing happens when the sizes
// differ. NaN and negative samples are written as 0 and +∞ as the domain's
// largest value (255 display-encoded, the largest float in linear light);
// buffers of three channels or fewer get alpha 255. A 16-bit buffer clamps
// to 65535, a 32-bit one keeps colour above white. Throws std::invalid_argument
// "RGBA rows need a color buffer" for fewer than three channels.
void store_deep_image(PixelBuffer& buffer, const DeepImage& image);

// A copy of the image, its samples copied in row bands into storage whose
// pages are taken at once.
[[nodiscard]] DeepImage copy_deep_image(const DeepImage& image);

// The reporting contract of filter_progress.h.
inline void report_deep_filter_progress(const FilterProgress* progress, int done, int total,
                                        FilterProgressStage stage) {
    report_filter_progress(progress, done, total, stage);
}

// Mixes the filtered image with its unfiltered copy by `amount` percent: 100
// or more keeps the result, 0 or less makes it the copy, otherwise colour =
// result · t + unfiltered · (1 − t) in single precision with t = amount / 100
// and alpha the copy's. Images of different sizes are left alone.
void deep_blend_with_original(DeepImage& result, const DeepImage& unfiltered, int amount);

}  // namespace velmor
