#pragma once

// Reduced copies of a document for previews at low zoom: the canvas, every
// layer's pixels, masks, bounds and effect lengths divided by 2^level, the
// rasters reduced by a 2 × 2 box filter once per level. The cache keeps the
// reduced rasters per layer so that a rebuild after a move only reduces the
// rasters whose storage changed. A cache has no lock: one thread at a time.

#include <array>
#include <cstdint>
#include <unordered_map>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct PreviewScaleCache {
    struct Surface {
        PixelBuffer source;  // the full-size raster last reduced, storage shared
        PixelBuffer scaled;
    };
    int level = 0;
    // Per layer id: 0 its pixels, 1 its raster mask, 2 its vector mask's coverage.
    std::unordered_map<std::uint64_t, std::array<Surface, 3>> surfaces;
};

// `size` halved `level` times rounding up (never below 1); unchanged for a
// level of 0 or less or a size below 2.
[[nodiscard]] int preview_scaled_dimension(int size, int level) noexcept;

// The smallest rectangle of the grid reduced by 2^level that covers `rect`,
// at least 1 × 1; an empty rectangle or a level below 1 comes back unchanged.
[[nodiscard]] Rect preview_scaled_bounds_endpoints(Rect rect, int level) noexcept;

// One 2 × 2 box reduction; odd edges repeat their last row or column, 8-bit
// RGBA colours are weighted by alpha.
[[nodiscard]] PixelBuffer box_halve_pixel_buffer(const PixelBuffer& source);
// The buffer itself (shared) for a level below 1 or an empty buffer.
[[nodiscard]] PixelBuffer downscale_pixel_buffer_by_level(const PixelBuffer& buffer, int level);

// A copy of `document` reduced to `level` (a plain copy for level 0 or less).
// Vector content, text, smart objects, smart filters, blend-if and metadata
// are copied unchanged. The cache may be null.
[[nodiscard]] Document build_preview_scaled_document(const Document& document, int level, PreviewScaleCache* cache);

// Brings one layer of a reduced copy to the geometry of its full-size layer
// after a move, keeping the reduced rasters.
void retarget_preview_scaled_layer_bounds(Layer& preview, const Layer& full, int level);

// True when the layer's effects reach more than 95 pixels, or reach at all
// and the styled layer covers a quarter of `rect` or more.
[[nodiscard]] bool layer_style_preview_is_expensive(const Layer& layer, Rect rect) noexcept;

}  // namespace velmor
