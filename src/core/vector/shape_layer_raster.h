#pragma once

// The pixels of shape and fill layers: the fill and stroke coverage of a
// vector content painted with its colours, gradients or patterns, the stroke
// composited over the fill, then the effect matte, feathering and density.
//
// Every buffer made here is rgba8 with straight alpha in canvas coordinates:
// pixel (0, 0) of a buffer lies at the top-left corner of the rectangle that
// goes with it. The functions keep no state and are reentrant; they read the
// content, the store and the layer they are given, and the two layer
// functions change only that layer, after the render has succeeded, so a
// failed render (allocation failure, a gradient band thread that could not
// start) leaves the layer as it was.

#include <optional>

#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"

namespace velmor {

class Layer;

// One render. All four buffers cover `bounds`; an empty buffer is 0 × 0.
struct ShapeRasterResult {
    Rect bounds{};  // empty when nothing was drawn
    PixelBuffer pixels;  // the finished shape, the stroke over the fill
    // The painted fill alone and the painted stroke alone (stroke opacity
    // applied); made only when both produced coverage and the stroke blends
    // normally.
    PixelBuffer fill_pixels;
    PixelBuffer stroke_pixels;
    // `pixels` with the alpha raised to the fill and stroke coverage; made
    // only for gradient and pattern fills when the raise changed a pixel.
    PixelBuffer effect_matte;
};

// How paints are laid out when the render area is not the layer's own.
struct VectorPaintBounds {
    Rect layer_rect{};  // stands for the layer under gradients not aligned with it
    std::optional<Rect> fill_rect;  // lays out an aligned fill gradient instead of its coverage
    std::optional<Rect> stroke_rect;  // the same for the stroke's paint
};

// Renders the layer's vector content over its bake domain (which holds the
// canvas rectangle `rect` and may reach beyond it) and stores the pixels, the
// bounds (both empty when nothing is drawn), the content's three cached
// rasters and "velmor.vector.raster_status" = "velmor_raster". The layer's
// kind is kept. A layer without vector content is left alone. `store` may be
// null (patterns then paint nothing). `layer_rect`, when given, stands for the
// layer under gradients not aligned with it in place of `rect` (a render of
// only part of the canvas lays those out on the whole).
void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* store,
                                const Rect* layer_rect = nullptr);

// The content rendered over `rect`; reads only its arguments. `layer`, when
// given, anchors linked patterns at its effects reference point and decides
// stroke pixel snapping (its "sn2P" block). `paint_bounds` may be null.
[[nodiscard]] ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect rect,
                                                       const PatternStore* store, const Layer* layer,
                                                       const VectorPaintBounds* paint_bounds);

// For a layer whose pixels were read from a file: rebuilds only the content's
// effect matte from a fresh render (the layer's pixels with their alpha
// raised to the rendered matte). The layer changes only when the new or the
// stored matte is not empty; a layer without vector content is left alone.
void refresh_vector_shape_effect_matte(Layer& layer, Rect rect, const PatternStore* store);

// The bake domain of the content for the canvas `rect`, grown by the
// feather's reach when it feathers.
[[nodiscard]] Rect vector_shape_coverage_domain(const VectorShapeContent& content, Rect rect);

// The density lets paint show outside the shape: density below full with a
// drawn stroke or a painted fill.
[[nodiscard]] bool vector_shape_density_spreads(const VectorShapeContent& content);

namespace raster_detail {

// The stroke paints something: enabled, wider and more opaque than 0, with a
// paint, over a path that has anchors and is not disabled.
[[nodiscard]] bool stroke_is_drawn(const VectorShapeContent& content) noexcept;

// The layer's first "sn2P" block of at least four bytes turns stroke pixel
// snapping on when one of those bytes is not zero; off without a layer.
[[nodiscard]] bool stroke_snaps_to_pixels(const Layer* layer);

// The area rendered for a layer: `rect`, united with the path's box plus a
// stroke margin unless the content fills everything (disabled or inverted
// path, a first subpath that subtracts, no anchors) or the box lies beyond
// ±2^29 pixels or exceeds max(4 × rect's area, 2^24) pixels.
[[nodiscard]] Rect shape_bake_domain(const VectorShapeContent& content, Rect rect);

// For a fill layer (empty or disabled path) with an enabled raster mask whose
// colour outside its pixels is 0: the box of the mask's covered pixels within
// `rect`, over which a gradient aligned with the layer is laid out. None
// otherwise, or when nothing of the mask covers anything inside `rect`.
[[nodiscard]] std::optional<Rect> fill_layer_mask_bounds(const Layer& layer, const VectorShapeContent& content,
                                                         Rect rect);

}  // namespace raster_detail
}  // namespace velmor
