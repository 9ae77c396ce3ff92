/*
 * Paints lines, rectangles, ellipses and styled vector paths into a layer's pixels and returns the
 * area touched, empty when nothing changed. Plain one-pixel outlines are drawn as brush segments.
 * Filled, thick or rounded shapes go through render_shape, which computes each pixel's coverage
 * from its distance to the outline. Styled paths are first rasterised to a separate RGBA image,
 * which draw_styled_shape then copies in pixel by pixel. The last two routes share ShapeWriter and
 * the same order of work: clip the area, add alpha or grow the layer, and just then read its
 * bounds and buffer, since those steps may replace them.
 */
#include "core/edit/pixel_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/edit/brush_segment.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/live_shape_generation.h"

namespace velmor {

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] std::int32_t round_half_away(double v) noexcept { return static_cast<std::int32_t>(std::lround(v)); }

// Sizes below 2 count as 1, so the result is never under 0.5; size 5 gives 2.5.
[[nodiscard]] double outline_half_width(const EditOptions& options) noexcept {
    return static_cast<double>(options.size < 2 ? 1 : options.size) * 0.5;
}

// The distance from (px, py), both at least 0, to the ellipse
// x²/a² + y²/b² = 1 with a ≥ b.
[[nodiscard]] double ellipse_quadrant_distance(double a, double b, double px, double py) noexcept {
    // On the long axis the nearest point is not always the tip. With a = 5, b = 3 and px = 2, d is
    // 16 and a × px = 10 is less, so the nearest point is (3.125, 2.34) at a distance of 2.60,
    // while the tip is 3 away. For a circle d is 0, and the test on d also avoids dividing by it.
    if (py <= 0.0) {
        const double d = a * a - b * b;
        if (d > 0.0 && a * px < d) {
            const double u = a * px / d;
            return std::hypot(a * u - px, b * std::sqrt(std::max(1.0 - u * u, 0.0)));
        }
        return std::fabs(px - a);
    }
    // On the short axis the end of that axis is the nearest point, which holds because a ≥ b.
    if (px <= 0.0) {
        return std::fabs(py - b);
    }
    const double z = py / b;
    // Negative inside the ellipse, positive outside. The sign chooses the upper end of the search
    // below.
    const double f = (px / a) * (px / a) + z * z - 1.0;
    if (f == 0.0) {
        return 0.0;
    }
    const double r = (a * a) / (b * b);
    const double n = r * px / a;
    // The nearest point is found through one unknown s, the root of a function that falls as s
    // grows. At s0 the second term is exactly 1, so the value is not negative; at s1 it is not
    // positive. The root therefore lies between them, and halving cannot lose it.
    double s0 = z - 1.0;
    double s1 = f < 0.0 ? 0.0 : std::sqrt(n * n + z * z) - 1.0;
    double s = 0.0;
    for (int i = 0; i < 60; ++i) {
        s = (s0 + s1) * 0.5;
        // Once the midpoint equals one of the ends, doubles cannot split the interval further, so
        // more rounds would change nothing.
        if (s == s0 || s == s1) {
            break;
        }
        const double p = n / (s + r);
        const double q = z / (s + 1.0);
        const double value = p * p + q * q - 1.0;
        if (value > 0.0) {
            s0 = s;
        } else if (value < 0.0) {
            s1 = s;
        } else {
            break;
        }
    }
    // Turns s back into the nearest point, (r × px / (r + s), py / (s + 1)), and measures from
    // there.
    return std::hypot(r * px / (r + s) - px, py / (s + 1.0) - py);
}

// The writes of one shape: selection coverage, the first-visit filter and
// the changed area.
struct ShapeWriter {
    // The writer holds references, so the buffer must not be replaced during its life; the layer
    // is grown before one is made.
    PixelBuffer& buffer;
    Rect bounds;
    // Read afresh on each write. draw_styled_shape relies on this when it changes the colour in
    // the same object between pixels.
    const EditOptions& options;
    bool erase = false;
    bool changed = false;

    // The coordinates serve the filter alone, so the caller must pass the pixel pointer that
    // belongs to them. An unset filter lets each pixel through.
    void write(int x, int y, std::uint8_t* pixel, float coverage) {
        if (options.pixel_filter && !options.pixel_filter(x, y)) {
            return;
        }
        // The flag follows what write_pixel reports, so a shape that alters no pixel ends up
        // returning an empty area.
        if (write_pixel(buffer, pixel, options, erase, coverage)) {
            changed = true;
        }
    }
};

[[nodiscard]] Rect render_shape(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options,
                                bool erase, ShapeKind kind) {
    rect = normalized_rect(rect);
    if (rect.empty()) {
        return Rect{};
    }
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    // Erasing needs an alpha channel to clear. It has to be there before the buffer and its pixel
    // size are read below; with transparency locked the layer is left as it is.
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    const ShapeCoverageParams params = make_shape_coverage_params(rect, options, kind);
    // Half of the soft edge falls outside the shape, and an outline adds half its width. Size 10
    // without softness gives 0.5 + 5 = 5.5, and a pad of 7 after the extra pixel and rounding up.
    double margin = 0.5 * params.edge;
    if (!params.filled) {
        margin += params.half_width;
    }
    const int pad = static_cast<int>(std::ceil(margin + 1.0));
    Rect area{rect.x - pad, rect.y - pad, rect.width + 2 * pad, rect.height + 2 * pad};
    // Clipped to canvas and selection before the layer grows, so it is not enlarged for pixels
    // that cannot be painted.
    area = intersect_rect(area, canvas_rect(document));
    if (options.selection_bounds) {
        area = intersect_rect(area, *options.selection_bounds);
    }
    if (area.empty()) {
        return Rect{};
    }
    // Erasing does not grow the layer, as there is nothing to remove outside it.
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(*layer, area, document.color_state().depth);
    }
    // Read after the growth above, because the row and column offsets below count from these
    // bounds. Where the layer was not grown, the next intersection keeps the loop inside its
    // existing pixels.
    const Rect bounds = layer->bounds();
    area = intersect_rect(area, bounds);
    if (area.empty() || layer->pixels().empty()) {
        return Rect{};
    }
    PixelBuffer& buffer = layer->pixels();
    std::uint8_t* data = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t pixel_bytes = bytes_per_pixel(buffer.format());
    ShapeWriter writer{buffer, bounds, options, erase};
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::uint8_t* row = data + static_cast<std::size_t>(y - bounds.y) * stride;
        for (int x = area.x; x < area.x + area.width; ++x) {
            const float selection = edit_selection_coverage(options, x, y);
            // Checked first to skip the costlier shape calculation for unselected pixels. The
            // negated comparison also drops NaN.
            if (!(selection > 0.0f)) {
                continue;
            }
            const float v = selection * shape_pixel_coverage(params, x, y);
            if (!(v > 0.0f)) {
                continue;
            }
            writer.write(x, y, row + static_cast<std::size_t>(x - bounds.x) * pixel_bytes, v);
        }
        if (options.tick) {
            options.tick();
        }
    }
    // Returns the whole clipped area, not a tight box around the pixels that changed.
    return writer.changed ? area : Rect{};
}

}  // namespace

// Hands the whole job to the brush, so width, softness and selection are treated as in a brush
// stroke.
Rect draw_line(Document& document, std::uint64_t layer_id, std::int32_t x0, std::int32_t y0, std::int32_t x1,
               std::int32_t y1, const EditOptions& options, bool erase) {
    return paint_brush_segment(document, layer_id, x0, y0, x1, y1, options, erase);
}

// The distance-based route handles fills, rounded corners and widths above 1; just the sharp
// one-pixel outline is drawn as four segments.
Rect draw_rectangle(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options, bool erase) {
    if (options.fill_shapes || options.corner_radius > 0 || options.size > 1) {
        return render_shape(document, layer_id, rect, options, erase, ShapeKind::rectangle);
    }
    rect = normalized_rect(rect);
    if (rect.empty()) {
        return Rect{};
    }
    // Last column and row inside the rectangle: x = 10 with width 5 ends at 14.
    const int r = rect.x + rect.width - 1;
    const int b = rect.y + rect.height - 1;
    // The four sides run round the rectangle, each starting at the pixel where the previous one
    // ended, so a corner pixel belongs to two segments.
    Rect changed = paint_brush_segment(document, layer_id, rect.x, rect.y, r, rect.y, options, erase);
    changed = unite_rect(changed, paint_brush_segment(document, layer_id, r, rect.y, r, b, options, erase));
    changed = unite_rect(changed, paint_brush_segment(document, layer_id, r, b, rect.x, b, options, erase));
    changed = unite_rect(changed, paint_brush_segment(document, layer_id, rect.x, b, rect.x, rect.y, options, erase));
    return changed;
}

Rect draw_ellipse(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options, bool erase) {
    if (options.fill_shapes || options.size > 1) {
        return render_shape(document, layer_id, rect, options, erase, ShapeKind::ellipse);
    }
    rect = normalized_rect(rect);
    if (rect.empty()) {
        return Rect{};
    }
    // At least 1, so a rectangle one pixel wide or high still gives a curve with some extent.
    const double hx = std::max(rect.width * 0.5, 1.0);
    const double hy = std::max(rect.height * 0.5, 1.0);
    const double cx = rect.x + hx;
    const double cy = rect.y + hy;
    // The point at angle 0. The loop therefore starts at 1, and its last step, 720, returns to
    // angle 0 and closes the outline.
    int px = round_half_away(cx + hx);
    int py = round_half_away(cy);
    Rect changed;
    // Steps of half a degree. On small ellipses many neighbouring points round to the same pixel,
    // which yields segments of zero length.
    for (int i = 1; i <= 720; ++i) {
        const double theta = static_cast<double>(i) / 720.0 * 2.0 * std::numbers::pi;
        const int x = round_half_away(cx + hx * std::cos(theta));
        const int y = round_half_away(cy + hy * std::sin(theta));
        changed = unite_rect(changed, paint_brush_segment(document, layer_id, px, py, x, y, options, erase));
        px = x;
        py = y;
    }
    return changed;
}

// Turns the rectangle and options into the values shape_pixel_coverage needs, so they are computed
// once per shape and not per pixel.
ShapeCoverageParams make_shape_coverage_params(Rect rect, const EditOptions& options, ShapeKind kind) {
    rect = normalized_rect(rect);
    ShapeCoverageParams params;
    params.kind = kind;
    params.filled = options.fill_shapes;
    params.center_x = rect.x + rect.width / 2.0;
    params.center_y = rect.y + rect.height / 2.0;
    // The minimum of 0.5 keeps the divisions by the radii in shape_pixel_coverage valid.
    params.radius_x = std::max(rect.width / 2.0, 0.5);
    params.radius_y = std::max(rect.height / 2.0, 0.5);
    if (kind == ShapeKind::rectangle) {
        // Limited to the shorter half side, beyond which the corner arcs would overlap: a 30 × 10
        // rectangle allows at most 5.
        params.corner_radius = options.corner_radius < 0
                                   ? 0.0
                                   : std::min(static_cast<double>(options.corner_radius),
                                              std::min(params.radius_x, params.radius_y));
    }
    params.half_width = outline_half_width(options);
    // Width of the transition from full to no coverage. Size 40 at softness 50 gives 20 × 50 / 100
    // = 10; without softness it stays at 1 pixel, which is plain antialiasing.
    params.edge = std::max(1.0, params.half_width * std::clamp(options.softness, 0, 100) / 100.0);
    return params;
}

// Works out g, the signed distance from the pixel centre to the painted area, negative inside, and
// turns it into coverage.
float shape_pixel_coverage(const ShapeCoverageParams& params, std::int32_t x, std::int32_t y) {
    const double dx = x + 0.5 - params.center_x;
    const double dy = y + 0.5 - params.center_y;
    const double rx = params.radius_x;
    const double ry = params.radius_y;
    double g = 0.0;
    if (params.kind != ShapeKind::rectangle) {
        // Half the gradient length of the ellipse equation. Dividing the equation's value by the
        // full length estimates the distance: for a circle of radius 10 and a point 12 from the
        // centre, 0.44 / 0.24 = 1.83 instead of 2.
        const double h = std::sqrt((dx / (rx * rx)) * (dx / (rx * rx)) + (dy / (ry * ry)) * (dy / (ry * ry)));
        // The gradient vanishes at the centre, where the division would fail; the distance there
        // is the shorter radius.
        if (2.0 * h <= 1e-12) {
            g = -std::min(rx, ry);
        } else {
            g = ((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) - 1.0) / (2.0 * h);
        }
        if (!params.filled) {
            // The estimate serves to skip pixels far from the outline before the iterative
            // distance is computed. The 4 extra pixels allow for its error.
            if (std::fabs(g) - params.half_width > params.edge * 0.5 + 4.0) {
                return 0.0f;
            }
            // The distance function needs the longer radius first, so a tall ellipse is passed
            // with its axes swapped. Symmetry lets the absolute offsets stand for all four
            // quadrants.
            const double distance = ry <= rx ? ellipse_quadrant_distance(rx, ry, std::fabs(dx), std::fabs(dy))
                                             : ellipse_quadrant_distance(ry, rx, std::fabs(dy), std::fabs(dx));
            g = std::fabs(distance) - params.half_width;
        }
    } else {
        // Distance to a rectangle with rounded corners, measured from the inner rectangle that is
        // k smaller on each side. With rx = 20, ry = 10, k = 4 and a point 21 to the right, qx = 5
        // and qy = -6, so g = 5 - 4 = 1.
        const double k = std::clamp(params.corner_radius, 0.0, std::min(rx, ry));
        const double qx = std::fabs(dx) - rx + k;
        const double qy = std::fabs(dy) - ry + k;
        g = std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - k;
        if (!params.filled) {
            // The absolute value folds the inside onto the outside, so the outline is centred on
            // the edge and reaches half its width to either side.
            g = std::fabs(g) - params.half_width;
        }
    }
    // Coverage is half on the boundary, full at half an edge width inside and zero at the same
    // distance outside.
    const double v = std::clamp(0.5 - g / std::max(params.edge, 0.001), 0.0, 1.0);
    // A smooth step that is flat at both ends, so soft edges show no visible crease. It keeps 0.5
    // at 0.5 and lowers 0.25 to about 0.10.
    return static_cast<float>(v * v * v * (v * (6.0 * v - 15.0) + 10.0));
}

bool pixel_shape_style_draws_fill(const PixelShapeStyle& style) noexcept {
    return style.fill.kind != VectorFillKind::none;
}

// A stroke can be enabled and still draw nothing; width and paint have to agree. Code here asks
// this function instead of reading the flag alone.
bool pixel_shape_style_draws_stroke(const PixelShapeStyle& style) noexcept {
    return style.stroke.enabled && style.stroke.width > 0.0 && style.stroke.paint.kind != VectorFillKind::none;
}

// True when the style is a lone solid fill or a lone solid stroke that is undashed, centred and a
// whole number of pixels wide. Having both, or neither, gives false, as does a width of 2.5.
bool pixel_shape_style_is_classic(const PixelShapeStyle& style) noexcept {
    const bool fill = pixel_shape_style_draws_fill(style);
    const bool stroke = pixel_shape_style_draws_stroke(style);
    if (fill && !stroke) {
        return style.fill.kind == VectorFillKind::solid;
    }
    if (!fill && stroke) {
        const VectorStroke& s = style.stroke;
        return s.paint.kind == VectorFillKind::solid && s.dashes.empty() &&
               s.alignment == VectorStrokeAlignment::center && s.width >= 1.0 && std::floor(s.width) == s.width;
    }
    return false;
}

std::vector<PathSubpath> pixel_shape_path(Rect rect, ShapeKind kind, std::int32_t corner_radius) {
    rect = normalized_rect(rect);
    if (rect.empty()) {
        return {};
    }
    LiveShapeParams params;
    params.left = rect.x;
    params.top = rect.y;
    // Converted to double before adding, so a large position plus width cannot overflow an int.
    params.right = static_cast<double>(rect.x) + rect.width;
    params.bottom = static_cast<double>(rect.y) + rect.height;
    if (kind == ShapeKind::ellipse) {
        params.kind = LiveShapeKind::ellipse;
    } else {
        // The same limit as in make_shape_coverage_params: no negative radius and none above half
        // the shorter side. A radius of 0 selects the plain rectangle kind.
        const double rho = corner_radius < 0 ? 0.0
                                             : std::min(static_cast<double>(corner_radius),
                                                        std::min(rect.width, rect.height) * 0.5);
        params.corner_radii = {rho, rho, rho, rho};
        params.kind = rho > 0.0 ? LiveShapeKind::rounded_rectangle : LiveShapeKind::rectangle;
    }
    // Has to follow the assignments above and precede the generation, which takes the completed
    // parameters.
    populate_live_shape_box_corners(params);
    return generate_live_shape_subpaths(params);
}

// Uses the same product of half width and softness as the edge in make_shape_coverage_params, and
// like it ignores values up to 1. Size 40 at softness 100 gives 20 / 5 = 4.
double pixel_shape_soft_feather(const EditOptions& options) noexcept {
    const double x = outline_half_width(options) * std::clamp(options.softness, 0, 100) / 100.0;
    return x > 1.0 ? x / 5.0 : 0.0;
}

ShapeRasterResult pixel_shape_raster(const VectorPath& path, const PixelShapeStyle& style, double feather,
                                     Rect bounds, const PatternStore* patterns) {
    if (path.empty() || bounds.empty() ||
        (!pixel_shape_style_draws_fill(style) && !pixel_shape_style_draws_stroke(style))) {
        return ShapeRasterResult{};
    }
    VectorShapeContent content;
    content.path = path;
    content.fill = style.fill;
    content.stroke = style.stroke;
    // Replaces the flag with the full test, so a stroke of zero width or without paint is passed
    // on as disabled.
    content.stroke.enabled = pixel_shape_style_draws_stroke(style);
    content.stroke.fill_enabled = true;
    content.stroke.blend_mode = BlendMode::normal;
    content.stroke.opacity = 1.0;
    // Negative values and NaN both become 0.
    content.feather = feather > 0.0 ? feather : 0.0;
    return rasterize_vector_shape(content, bounds, patterns, nullptr, nullptr);
}

// Rasterises fill and stroke together and then writes each layer pixel at most once, so where the
// two overlap the layer is not painted twice.
Rect draw_styled_shape(Document& document, std::uint64_t layer_id, const VectorPath& path,
                       const EditOptions& options, const PixelShapeStyle& style, const PatternStore* patterns,
                       bool erase) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    const ShapeRasterResult raster =
        pixel_shape_raster(path, style, pixel_shape_soft_feather(options), canvas_rect(document), patterns);
    Rect region = intersect_rect(raster.bounds, canvas_rect(document));
    if (options.selection_bounds) {
        region = intersect_rect(region, *options.selection_bounds);
    }
    // alpha_at and the copy loop read four bytes per pixel with alpha at offset 3, so any other
    // raster layout is turned away here.
    if (region.empty() || raster.pixels.empty() || raster.pixels.format().channel_count < 4 ||
        raster.pixels.format().depth != BitDepth::u8) {
        return Rect{};
    }
    const std::uint8_t* source = raster.pixels.data().data();
    const std::size_t source_stride = raster.pixels.stride_bytes();
    // Valid just for pixels inside the raster's bounds; the loops keep to that, because region and
    // tight are cut from them.
    const auto alpha_at = [&](int x, int y) {
        return source[static_cast<std::size_t>(y - raster.bounds.y) * source_stride +
                      static_cast<std::size_t>(x - raster.bounds.x) * 4 + 3];
    };
    // Shrinks the area to the pixels with some alpha, so the layer does not grow for the raster's
    // transparent margins. Each row adds one span from its first to its last such pixel.
    Rect tight;
    for (int y = region.y; y < region.y + region.height; ++y) {
        int first = -1;
        int last = -1;
        for (int x = region.x; x < region.x + region.width; ++x) {
            if (alpha_at(x, y) != 0) {
                if (first < 0) {
                    first = x;
                }
                last = x;
            }
        }
        if (first >= 0) {
            tight = unite_rect(tight, Rect{first, y, last - first + 1, 1});
        }
    }
    if (tight.empty()) {
        return Rect{};
    }
    if (erase && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    if (!erase && !options.lock_transparency) {
        expand_layer_to_include_rect(*layer, tight, document.color_state().depth);
    }
    const Rect bounds = layer->bounds();
    tight = intersect_rect(tight, bounds);
    if (tight.empty() || layer->pixels().empty()) {
        return Rect{};
    }
    // A private copy of the options, whose colour changes for each pixel. deep_color is cleared
    // because the colour now comes from the 8-bit raster, and the gain is taken from the style.
    EditOptions scratch = options;
    scratch.deep_color.reset();
    scratch.color_gain = style.color_gain;
    PixelBuffer& buffer = layer->pixels();
    std::uint8_t* data = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t pixel_bytes = bytes_per_pixel(buffer.format());
    ShapeWriter writer{buffer, bounds, scratch, erase};
    for (int y = tight.y; y < tight.y + tight.height; ++y) {
        std::uint8_t* row = data + static_cast<std::size_t>(y - bounds.y) * stride;
        for (int x = tight.x; x < tight.x + tight.width; ++x) {
            const std::uint8_t a = alpha_at(x, y);
            if (a == 0) {
                continue;
            }
            const float selection = edit_selection_coverage(options, x, y);
            if (!(selection > 0.0f)) {
                continue;
            }
            const std::uint8_t* s = source + static_cast<std::size_t>(y - raster.bounds.y) * source_stride +
                                    static_cast<std::size_t>(x - raster.bounds.x) * 4;
            // Only the raster's colour is taken over here; its alpha goes into the coverage
            // instead, so it is not applied twice. The alpha of the caller's colour stays in
            // force.
            scratch.color = EditColor{s[0], s[1], s[2], options.color.a};
            // Raster alpha 128 in a half-selected pixel gives 0.502 × 0.5 = 0.251.
            writer.write(x, y, row + static_cast<std::size_t>(x - bounds.x) * pixel_bytes,
                         static_cast<float>(a) / 255.0f * selection);
        }
        if (options.tick) {
            options.tick();
        }
    }
    return writer.changed ? tight : Rect{};
}

}  // namespace velmor
