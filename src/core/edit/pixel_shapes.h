#pragma once

// The shape tools' pixel mode: lines, rectangles (square or rounded) and
// ellipses drawn into a layer, classic ones with the brush settings
// (one-pixel outlines traced with brush segments, everything else through an
// anti-aliased analytic coverage the canvas previews also use) and styled
// ones (any path with fill and stroke paints) through the vector rasteriser.
// Everything runs on the calling thread; each drawing operation answers the
// rectangle it changed, empty when nothing changed.

#include <cstdint>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"

namespace velmor {

class Document;
struct PatternStore;

enum class ShapeKind : std::int32_t {
    rectangle = 0,
    ellipse = 1,
};

struct ShapeCoverageParams {
    ShapeKind kind = ShapeKind::rectangle;
    bool filled = false;
    double center_x = 0.0;
    double center_y = 0.0;
    double radius_x = 0.5;  // at least 0.5
    double radius_y = 0.5;
    double corner_radius = 0.0;  // rectangles only
    double half_width = 0.5;     // of the outline
    double edge = 1.0;           // width of the soft edge, at least 1
};

struct PixelShapeStyle {
    VectorFill fill = no_fill();
    VectorStroke stroke{};
    float color_gain = 1.0f;  // copied into the options' colour gain on 32-bit layers

    [[nodiscard]] static VectorFill no_fill() {
        VectorFill fill;
        fill.kind = VectorFillKind::none;
        return fill;
    }
};

// A brush segment between the two points.
Rect draw_line(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0, std::int32_t x1,
               std::int32_t y1, const EditOptions& options, bool erase);
// Filled, rounded or wider than 1: the coverage renderer; a plain 1-pixel
// outline: four brush segments along the edges.
Rect draw_rectangle(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options, bool erase);
// Filled or wider than 1: the coverage renderer; a 1-pixel outline: 720
// brush segments around it.
Rect draw_ellipse(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options, bool erase);

[[nodiscard]] ShapeCoverageParams make_shape_coverage_params(Rect rect, const EditOptions& options, ShapeKind kind);
// The coverage 0..1 of the pixel centre (x + 0.5, y + 0.5): 0.5 on the
// boundary, a quintic smootherstep across the soft edge.
[[nodiscard]] float shape_pixel_coverage(const ShapeCoverageParams& params, std::int32_t x, std::int32_t y);

[[nodiscard]] bool pixel_shape_style_draws_fill(const PixelShapeStyle& style) noexcept;
[[nodiscard]] bool pixel_shape_style_draws_stroke(const PixelShapeStyle& style) noexcept;
// A solid fill alone, or a solid, undashed, centred stroke of a whole width
// of at least 1 alone.
[[nodiscard]] bool pixel_shape_style_is_classic(const PixelShapeStyle& style) noexcept;
// The outline of the rectangle (rounded when the radius is positive) or of
// the ellipse inscribed in it; empty for an empty rectangle.
[[nodiscard]] std::vector<PathSubpath> pixel_shape_path(Rect rect, ShapeKind kind, std::int32_t corner_radius);
// The feather the styled engine gives a shape of the options' size and softness.
[[nodiscard]] double pixel_shape_soft_feather(const EditOptions& options) noexcept;
// The fill and stroke of the outline rasterised within `bounds`.
[[nodiscard]] ShapeRasterResult pixel_shape_raster(const VectorPath& path, const PixelShapeStyle& style,
                                                   double feather, Rect bounds, const PatternStore* patterns);
// The styled shape composited into the layer at the options' opacity.
Rect draw_styled_shape(Document& document, std::uint64_t layer_id, const VectorPath& path,
                       const EditOptions& options, const PixelShapeStyle& style, const PatternStore* patterns,
                       bool erase);

}  // namespace velmor
