#pragma once

// The small effects of the Mosaic, Box Blur, Emboss, Radial Blur, Add Noise
// and Average smart filters on 8-bit RGBA pixels, with their validating
// entries. Each returns a new result with the input's bounds; the input is
// never changed. Add Noise and Average run on the calling thread; the others
// hand the pixels to the shared 8-bit kernels. A refused report throws
// FilterCancelled.
//
// Every entry requires RGBA 8-bit pixels of exactly the bounds' size and its
// settings within the ranges given, and otherwise throws
// std::invalid_argument with its own sentence ("Invalid Mosaic input", …).

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>

namespace velmor {

// Cells of 2 … 200 pixels filled with their alpha-weighted mean.
[[nodiscard]] FilterRenderResult render_mosaic(const PixelBuffer& pixels, Rect bounds, int cell_size,
                                               const FilterProgress* progress);

// A plain box of radius ⌊radius⌋, radius finite within 1 … 2000.
[[nodiscard]] FilterRenderResult render_box_blur(const PixelBuffer& pixels, Rect bounds, double radius,
                                                 const FilterProgress* progress);

// Angle −360 … 360 degrees, height 1 … 100, amount 1 … 500.
[[nodiscard]] FilterRenderResult render_emboss(const PixelBuffer& pixels, Rect bounds, int angle, int height, int amount,
                                               const FilterProgress* progress);

// A spin blur of amount 1 … 100 with 4 … 32 samples around a finite centre
// in the pixels' own coordinates.
[[nodiscard]] FilterRenderResult render_radial_blur(const PixelBuffer& pixels, Rect bounds, int amount, int samples,
                                                    double centre_x, double centre_y, const FilterProgress* progress);

// Noise of amount 0.1 … 400 (percent of 255), uniform or Gaussian, per
// channel or monochromatic, from seed 0 … 999999999: the same pixels, seed
// and settings always give the same noise. Alpha is kept.
[[nodiscard]] FilterRenderResult render_add_noise(const PixelBuffer& pixels, Rect bounds, double amount, bool gaussian,
                                                  bool monochromatic, std::int64_t seed, const FilterProgress* progress);

// Every visible pixel takes the alpha-weighted mean colour of the pixels;
// fully transparent pixels and alpha stay ("Invalid Average input").
[[nodiscard]] FilterRenderResult render_visible_average(const PixelBuffer& pixels, Rect bounds,
                                                        const FilterProgress* progress);

}  // namespace velmor
