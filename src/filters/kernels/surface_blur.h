#pragma once

// Surface Blur on 8-bit RGBA pixels, reproducing the Surface Blur smart
// filter stored in PSD documents: every channel value becomes the mean of its
// square window weighted by max(0, 5t − 2|difference|), in exact integers
// rounded half to even. Alpha is filtered first; the colours of fully
// transparent pixels are borrowed from their nearest visible pixel.
//
// The result has the input's bounds. Rows (or, from radius 9 on, value
// levels) run on the block runner and the bytes do not depend on the thread
// count; progress is five phases from the calling thread, a refused report
// throws FilterCancelled and the input is never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// `radius` finite within 1 … 100 (rounded half up), `threshold` 2 … 255, RGBA
// 8-bit pixels of exactly the bounds' size; otherwise throws
// std::invalid_argument "Invalid Photoshop Surface Blur input".
[[nodiscard]] FilterRenderResult render_photoshop_surface_blur(const PixelBuffer& pixels, Rect bounds, double radius,
                                                               int threshold, const FilterProgress* progress);

}  // namespace velmor
