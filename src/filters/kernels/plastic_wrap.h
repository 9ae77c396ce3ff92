#pragma once

// Plastic Wrap on 8-bit RGBA pixels, reproducing the Plastic Wrap smart
// filter stored in PSD documents: a smoothed luminance relief shades every
// pixel by its slope as if lit from the upper left, with white highlights
// where the relief is steep. Transparent pixels count as luminance 0, so the
// border of a shape acts as a relief edge. All arithmetic is integer.
//
// The result has the input's bounds and alpha. The passes run on the block
// runner and the bytes do not depend on the thread count; progress comes in
// five phases from the calling thread, a refused report throws
// FilterCancelled and the input is never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// `highlight_strength` 0 … 20, `detail` 1 … 15, `smoothness` 1 … 15, RGBA
// 8-bit pixels of exactly the bounds' size; otherwise throws
// std::invalid_argument "Invalid Plastic Wrap input". Beyond 2^30 pixels
// throws std::overflow_error "Plastic Wrap working buffer overflow".
[[nodiscard]] FilterRenderResult render_plastic_wrap(const PixelBuffer& pixels, Rect bounds, int highlight_strength,
                                                     int detail, int smoothness, const FilterProgress* progress);

}  // namespace velmor
