#pragma once

// The fast paths around gradient fill layers: an approximate rgba8 draft of a
// gradient (a 4,096-entry colour table per thread and a grid of positions one
// point per 4 × 4 cell), shown while handles are dragged on large canvases;
// the 16- and 32-bit rendering of a plain gradient fill for deep documents,
// behind a small process-wide cache; and the rectangles over which gradients
// aligned with the layer are laid out, so the canvas draws their handles
// where the renderer puts them.
//
// Drafts run on any thread and fan out into row bands of their own; the deep
// cache is safe to use from several compositor threads at once.

#include <cstddef>
#include <memory>

#include "core/color/gradient.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

class Layer;

// Canvas pixels from which a drag shows drafts instead of full renders.
inline constexpr long long kGradientDraftMinPixels = 1'048'576;

// A plain gradient fill (vector content without parts, no path or a disabled
// one, not inverted, feather ≤ 0.05, full density, fill painted) over a
// rectangle of at least kGradientDraftMinPixels pixels.
[[nodiscard]] bool gradient_fill_draft_supported(const Layer& layer, Rect rect);

// When supported: the layer's pixels become a full-size draft of its fill
// gradient laid out over `box`, its bounds `rect`; true. Otherwise nothing
// changes and the answer is false. The vector content is not touched.
bool update_gradient_fill_draft_raster(Layer& layer, Rect rect, Rect box);

// Output pixel (px, py) shows the gradient at canvas position
// (origin_x + step·px + ⌊step/2⌋, origin_y + step·py + ⌊step/2⌋); a step below
// 2 counts as 1. `out` becomes rgba8 of width × height (its storage reused
// when it already is), or an empty buffer when either size is ≤ 0. No
// dithering and no coverage: every pixel is written.
void render_gradient_fill_draft(const LayerStyleGradient& gradient, Rect box, int origin_x, int origin_y, int step,
                                int width, int height, PixelBuffer& out);

// The layer rendered at 16 or 32 bits (rgba in that depth) over its bounds:
// a plain gradient fill, or a shape whose fill gradient is aligned with the
// layer, whose stroke is not drawn and whose coverage spans exactly the
// bounds. Null for depth 8 and for every other layer. Results are cached by
// content revision, bounds and depth.
[[nodiscard]] std::shared_ptr<const PixelBuffer> deep_gradient_fill_raster(const Layer& layer, BitDepth depth);

// The rectangle a fill gradient aligned with the layer is laid out over for
// the canvas rectangle `rect`; `rect` for every other layer.
[[nodiscard]] Rect gradient_fill_alignment_bounds(const Layer& layer, Rect rect);
// The same for a stroke gradient aligned with the layer: the stroke's box.
[[nodiscard]] Rect gradient_stroke_alignment_bounds(const Layer& layer, Rect rect);

namespace gradient_draft_detail {

// The deep cache holds at most this many rasters, emptied when it is full...
inline constexpr std::size_t kDeepCacheMaxEntries = 64;
// ...and at most this many pixel bytes, the oldest rasters leaving first. A
// raster larger than the limit is returned without being kept.
inline constexpr std::size_t kDeepCacheDefaultByteLimit = std::size_t{512} << 20;

struct DeepCacheStats {
    std::size_t entries = 0;
    std::size_t bytes = 0;
};
[[nodiscard]] DeepCacheStats deep_cache_stats();
// Sets the byte limit (evicting at once where needed); returns the old one.
std::size_t set_deep_cache_byte_limit(std::size_t bytes);
void clear_deep_cache();

// The colour table entry for gradient position t: ⌊t·4095 + 0.5⌋ within 0..4095.
[[nodiscard]] int draft_table_index(float t) noexcept;

}  // namespace gradient_draft_detail
}  // namespace velmor
