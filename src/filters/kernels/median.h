#pragma once

// Median and Dust & Scratches on 8-bit RGBA pixels, reproducing the smart
// filters stored in PSD documents: per-channel medians over a square window
// of side 2r + 1 (edge pixels repeated beyond the edges), with the colours of
// fully transparent pixels borrowed from their nearest visible pixel first.
// Median filters alpha too; Dust & Scratches keeps alpha and replaces only
// colours that differ from their median by more than the threshold.
//
// Results have the input's bounds. The passes run in row bands through
// run_filter_blocks and the bytes do not depend on the thread count; progress
// comes from the calling thread in five phases, a refused report throws
// FilterCancelled and the input is never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// `radius` finite within 1 … 500 (its fraction dropped); RGBA 8-bit pixels
// of exactly the bounds' size. Otherwise throws std::invalid_argument
// "Invalid Photoshop Median input".
[[nodiscard]] FilterRenderResult render_photoshop_median(const PixelBuffer& pixels, Rect bounds, double radius,
                                                         const FilterProgress* progress);

// `radius` 1 … 500, `threshold` 0 … 255; otherwise throws
// std::invalid_argument "Invalid Photoshop Dust & Scratches input".
[[nodiscard]] FilterRenderResult render_photoshop_dust_and_scratches(const PixelBuffer& pixels, Rect bounds, int radius,
                                                                     int threshold, const FilterProgress* progress);

}  // namespace velmor
