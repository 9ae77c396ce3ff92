#pragma once

// Turns coverage into paint: an rgba8 buffer (straight alpha) of the
// coverage's size whose colour comes from a solid colour, a gradient or a
// pattern, and whose alpha is the coverage times the paint's own opacity.
// Large gradients are painted in row bands on threads started for the call;
// the result does not depend on how the rows were split.

#include <cstdint>

#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_content.h"

namespace velmor {

class Layer;

namespace raster_detail {

// Gradients of fewer pixels are painted on the calling thread.
inline constexpr std::int64_t gradient_band_min_pixels = 32'768;

// Pixel (j, i) of the result is the paint at canvas position (coverage x + j,
// coverage y + i); colour channels are written for every pixel of a painted
// kind, also where the coverage is 0. A gradient not aligned with the layer is
// laid out over `layer_rect`; an aligned one over `paint_rect` when given,
// else over the coverage's own rectangle. A pattern is looked up in `store`
// and anchored at `layer`'s effects reference point when linked (a default
// layer when null). A missing store or pattern, an empty or non-RGB-8 tile
// and fill kind none give a transparent buffer; a 0 × 0 coverage an empty
// one. A band thread that cannot be started makes the call throw
// std::system_error after the bands already started have finished.
[[nodiscard]] PixelBuffer paint_coverage(const CoverageBuffer& coverage, const VectorFill& fill, const Rect& layer_rect,
                                         const PatternStore* store, const Layer* layer, const Rect* paint_rect);

}  // namespace raster_detail
}  // namespace velmor
