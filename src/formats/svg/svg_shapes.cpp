// Basic shapes and paths as vector shape layers.

#include "formats/svg/svg_importer_p.h"
#include "formats/svg/svg_path_data.h"
#include "formats/svg/svg_values.h"

#include "core/vector/live_shape_generation.h"
#include "core/vector/path_fill_rules.h"
#include "core/vector/shape_layer_raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmor::svg::detail {

namespace {

// Radii and stroke widths up to this size count as zero.
constexpr double kTiny = 1e-9;

// The number at the start of the trimmed attribute, or none.
std::optional<double> geometry_number(const XmlNode& element, const char* name) {
    // Whatever follows the number is ignored, so "10px" reads as 10. A missing attribute and one
    // without a leading number both give none, which lets callers choose their own default.
    const std::string* text = element.attribute(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::size_t count = 0;
    double value = 0;
    if (!parse_double_prefix(trimmed(*text), count, value)) {
        return std::nullopt;
    }
    return value;
}

double geometry_or(const XmlNode& element, const char* name, double fallback) {
    return geometry_number(element, name).value_or(fallback);
}

// All three coordinate pairs are the same point, which leaves the adjoining segments straight.
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// The path is generated from the same parameters that are stored beside it, so the editable shape
// and its outline agree. The box corners are filled in first, ahead of the generator.
ElementGeometry live_geometry(LiveShapeParams params) {
    populate_live_shape_box_corners(params);
    ElementGeometry geometry;
    geometry.path.subpaths = generate_live_shape_subpaths(params);
    geometry.live_shape = std::move(params);
    return geometry;
}

ElementGeometry ellipse_geometry(double cx, double cy, double rx, double ry) {
    LiveShapeParams params;
    params.kind = LiveShapeKind::ellipse;
    params.left = cx - rx;
    params.top = cy - ry;
    params.right = cx + rx;
    params.bottom = cy + ry;
    ElementGeometry geometry = live_geometry(std::move(params));
    // SVG starts a circle's outline at its rightmost point, which is where its dashes begin.
    for (PathSubpath& subpath : geometry.path.subpaths) {
        // Moves the start by one anchor when the second lies further right: top, right, bottom,
        // left becomes right, bottom, left, top. The outline itself stays the same.
        if (subpath.anchors.size() == 4 && subpath.anchors[1].x > subpath.anchors[0].x) {
            std::rotate(subpath.anchors.begin(), subpath.anchors.begin() + 1, subpath.anchors.end());
        }
    }
    return geometry;
}

}  // namespace

void transform_path(VectorPath& path, const formats::Affine& m) noexcept {
    transform_vector_path(path, {m.a, m.b, m.c, m.d, m.e, m.f});
}

// Builds an element's outline in its own user units, before any transform. Rectangles, circles and
// ellipses also carry live shape parameters; paths, polygons and lines do not. None means that the
// element is unknown or lacks usable geometry, and import_shape treats an outline without subpaths
// the same way.
std::optional<ElementGeometry> Importer::element_geometry(const XmlNode& element) {
    const std::string& name = element.name;
    if (name == "path") {
        const std::string* d = element.attribute("d");
        if (d == nullptr || trimmed(*d).empty()) {
            return std::nullopt;
        }
        ElementGeometry geometry;
        geometry.path = parse_path_data(*d, nullptr);
        return geometry;
    }
    if (name == "polygon" || name == "polyline") {
        const std::string* points = element.attribute("points");
        if (points == nullptr) {
            return std::nullopt;
        }
        const std::vector<double> numbers = number_list(*points);
        ElementGeometry geometry;
        if (numbers.size() < 4) {
            return geometry;
        }
        PathSubpath subpath;
        subpath.closed = name == "polygon";
        // Coordinates are taken in pairs and an odd one at the end is dropped, so "0,0 10,0 10"
        // yields two points.
        for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
            subpath.anchors.push_back(sharp(numbers[i], numbers[i + 1]));
        }
        geometry.path.subpaths.push_back(std::move(subpath));
        return geometry;
    }
    if (name == "line") {
        PathSubpath subpath;
        subpath.closed = false;
        subpath.anchors.push_back(sharp(geometry_or(element, "x1", 0), geometry_or(element, "y1", 0)));
        subpath.anchors.push_back(sharp(geometry_or(element, "x2", 0), geometry_or(element, "y2", 0)));
        ElementGeometry geometry;
        geometry.path.subpaths.push_back(std::move(subpath));
        return geometry;
    }
    if (name == "rect") {
        const double width = geometry_or(element, "width", 0);
        const double height = geometry_or(element, "height", 0);
        // Written as a negated comparison so that NaN is turned away along with zero and negative
        // sizes.
        if (!(width > 0) || !(height > 0)) {
            return std::nullopt;
        }
        const double x = geometry_or(element, "x", 0);
        const double y = geometry_or(element, "y", 0);
        double rx = 0;
        // A missing radius takes the value of the other one. Negative values become zero before
        // each radius is capped at half its side.
        if (const std::optional<double> value = geometry_number(element, "rx")) {
            rx = *value;
        } else if (element.attribute("ry") != nullptr) {
            rx = geometry_or(element, "ry", 0);
        }
        rx = std::max(rx, 0.0);
        double ry = geometry_number(element, "ry").value_or(rx);
        ry = std::max(ry, 0.0);
        rx = std::min(rx, width / 2);
        ry = std::min(ry, height / 2);
        LiveShapeParams params;
        params.left = x;
        params.top = y;
        params.right = x + width;
        params.bottom = y + height;
        if (rx <= kTiny && ry <= kTiny) {
            params.kind = LiveShapeKind::rectangle;
        } else {
            params.kind = LiveShapeKind::rounded_rectangle;
            // A live rectangle gets one radius for its corners, so the larger of the two is used,
            // up to half the shorter side. For 100 x 40 with rx 30, ry is also 30 but is capped at
            // 20; the corner radius becomes 20 and the difference raises the notice.
            params.corner_radii.fill(std::min(std::min(width, height) / 2, std::max(rx, ry)));
            if (std::abs(rx - ry) > kTiny) {
                notice("An SVG rectangle with different rx/ry corner radii was approximated");
            }
        }
        return live_geometry(std::move(params));
    }
    if (name == "circle") {
        const std::optional<double> r = geometry_number(element, "r");
        if (!r || !(*r > 0)) {
            return std::nullopt;
        }
        return ellipse_geometry(geometry_or(element, "cx", 0), geometry_or(element, "cy", 0), *r, *r);
    }
    if (name == "ellipse") {
        const std::optional<double> rx = geometry_number(element, "rx");
        const std::optional<double> ry = geometry_number(element, "ry");
        if (!rx || !ry || !(*rx > 0) || !(*ry > 0)) {
            return std::nullopt;
        }
        return ellipse_geometry(geometry_or(element, "cx", 0), geometry_or(element, "cy", 0), *rx, *ry);
    }
    return std::nullopt;
}

// Turns one element into a shape layer in document coordinates. The fill rule is applied to the
// untransformed outline, then the paints are resolved, and the stroke is expressed relative to the
// layer. Returns none when there is nothing to draw. When fill and stroke need separate layers,
// the fill layer is returned and the stroke layer is left in companion_layer for the caller to
// collect.
std::optional<Layer> Importer::import_shape(const XmlNode& element, const Style& style,
                                            const formats::Affine& parent_transform, const ShapeOptions& options) {
    std::optional<ElementGeometry> geometry = element_geometry(element);
    if (!geometry || geometry->path.subpaths.empty()) {
        return std::nullopt;
    }
    count_drawable();
    const std::string* transform_text = element.attribute("transform");
    const formats::Affine local = transform_text != nullptr ? parse_transform(*transform_text) : formats::Affine{};
    const formats::Affine m = formats::multiply(parent_transform, local);
    // The square root of the determinant is the scale that preserves area, used wherever one
    // number has to stand for the whole transform. Scaling by 2 and 8 gives 4, so a stroke of
    // width 1 becomes 4 wide, and the unequal axes raise the notice below.
    const double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    if (style.stroke_width > 0 && lower_ascii(style.stroke) != "none") {
        const double sx = std::hypot(m.a, m.b);
        const double sy = std::hypot(m.c, m.d);
        if (std::abs(sx - sy) > std::max(s, 1.0) * 0.05) {
            notice("An anisotropic SVG transform approximated a stroke width by its area scale");
        }
    }
    VectorPath path = std::move(geometry->path);
    if (style.fill_evenodd) {
        formats::apply_even_odd(path);
    } else {
        // Resolving the nonzero rule is budgeted by pairs of subpaths, and the total runs on
        // across the shapes of an import. A path with 1000 subpaths adds 499500 pairs. The check
        // comes before the costly call.
        const std::uint64_t n = path.subpaths.size();
        subpath_pairs += n * (n - 1) / 2;
        if (subpath_pairs > kMaxSubpathPairs) {
            throw std::runtime_error("SVG paths hold too many subpaths to fill; imported as flattened raster instead");
        }
        formats::decompose_nonzero(path);
    }
    std::optional<LiveShapeParams> live = std::move(geometry->live_shape);
    if (live) {
        // Live parameters describe an upright box, so they survive only positive scaling and
        // translation. A rounded rectangle also needs equal scales, because unequal ones would
        // turn its round corners elliptical. In other cases the parameters are dropped and the
        // transformed path alone describes the shape.
        const bool axis_aligned = m.a > 0 && m.d > 0 && std::abs(m.b) < 1e-10 && std::abs(m.c) < 1e-10;
        const bool keeps = axis_aligned &&
                           (live->kind != LiveShapeKind::rounded_rectangle || std::abs(m.a - m.d) < 1e-6);
        if (keeps) {
            live->left = live->left * m.a + m.e;
            live->right = live->right * m.a + m.e;
            live->top = live->top * m.d + m.f;
            live->bottom = live->bottom * m.d + m.f;
            for (double& radius : live->corner_radii) {
                // With both scales practically equal here, the root of their product is that
                // common scale.
                radius *= std::sqrt(m.a * m.d);
            }
            // The corners still describe the box before the transform and have to be derived again
            // from the new edges.
            populate_live_shape_box_corners(*live);
        } else {
            live.reset();
        }
    }
    PaintSpace space;
    space.user_to_document = m;
    // The bounds must be taken before the path is transformed, since this space describes the
    // shape in user units and carries the matrix to document units separately.
    space.user_bounds = path.bounds();
    transform_path(path, m);

    VectorShapeContent content;
    content.path = std::move(path);
    ResolvedPaint fill_paint = resolve_paint(style.fill, style, content.path, space);
    const ResolvedPaint resolved_stroke = resolve_paint(style.stroke, style, content.path, space);
    const double fill_color_alpha = fill_paint.alpha;
    const double stroke_color_alpha = resolved_stroke.alpha;
    content.fill = std::move(fill_paint.vector_fill);
    const VectorFill& stroke_paint = resolved_stroke.vector_fill;

    VectorStroke stroke;
    const double w = style.stroke_width * s;
    stroke.enabled = w > kTiny && stroke_paint.kind != VectorFillKind::none;
    // The lower bound keeps the divisions by the width below away from zero, even for a stroke
    // that is disabled.
    stroke.width = std::max(w, 0.01);
    stroke.cap = static_cast<VectorStrokeCap>(std::min<int>(style.stroke_linecap, 2));
    stroke.join = static_cast<VectorStrokeJoin>(std::min<int>(style.stroke_linejoin, 2));
    stroke.miter_limit = style.stroke_miterlimit;
    const std::string* align = element.attribute("data-velmor-stroke-align");
    if (align != nullptr && (*align == "inside" || *align == "outside")) {
        stroke.alignment = *align == "inside" ? VectorStrokeAlignment::inside : VectorStrokeAlignment::outside;
        const std::optional<double> own = geometry_number(element, "data-velmor-stroke-width");
        // An inside or outside stroke may state its own width in user units. Without one, half the
        // ordinary width is taken, the part of a centred stroke that lies on one side of the
        // outline: 8 becomes 4.
        stroke.width = std::max(own ? *own * s : stroke.width / 2, 0.01);
    }
    // Dashes and their offset are stored as multiples of the stroke width, so this must follow the
    // alignment step that may change the width. With scale 2, a stroke of 4 and a dash of 8 become
    // 8 and 16 pixels, stored as 2.
    for (const double entry : style.stroke_dasharray) {
        stroke.dashes.push_back(std::max(entry * s, 0.0) / stroke.width);
    }
    stroke.dash_offset = s * style.stroke_dashoffset / stroke.width;
    stroke.paint = stroke_paint;

    // The layer's opacity carries the fill's alpha, so the stroke's is divided by it to cancel
    // out. With fill 0.5, stroke 0.25 and element opacity 0.8, the layer gets 0.4 and the stroke
    // 0.5, which together give the wanted 0.25 x 0.8 = 0.2. Without a fill the factor is 1.
    const double fill_alpha = style.fill_opacity * fill_color_alpha;
    const double f = content.fill.kind != VectorFillKind::none ? fill_alpha : 1.0;
    const double stroke_alpha = style.stroke_opacity * stroke_color_alpha;
    stroke.opacity = std::clamp(f > 1e-6 ? stroke_alpha / f : stroke_alpha, 0.0, 1.0);
    const double layer_opacity = std::clamp(f * style.opacity, 0.0, 1.0);
    const bool is_line = element.name == "line";

    // A stroke more opaque than its fill would need a relative opacity above 1: fill 0.5 and
    // stroke 1 ask for 2, which the clamp cuts to 1. Such a stroke gets a layer of its own, as it
    // does when the caller asks for separation.
    if (content.fill.kind != VectorFillKind::none && stroke.enabled && !is_line &&
        (options.separate_stroke || stroke_alpha > fill_alpha + 1e-6)) {
        VectorShapeContent companion;
        // The outline and live parameters are copied here because `content` is moved into the main
        // layer first.
        companion.path = content.path;
        companion.fill.kind = VectorFillKind::none;
        companion.stroke = stroke;
        // The stroke's alpha goes into the companion layer's opacity instead, so it must not be
        // applied a second time here.
        companion.stroke.opacity = 1;
        if (live) {
            companion.live_shapes.push_back(*live);
            content.live_shapes.push_back(*live);
        }
        Layer main = make_shape_layer(element, element.name == "rect"                                ? "Rectangle"
                                               : element.name == "circle" || element.name == "ellipse" ? "Ellipse"
                                                                                                      : "Shape",
                                      std::move(content), style, m, options);
        main.set_opacity(static_cast<float>(layer_opacity));
        ShapeOptions companion_options = options;
        companion_options.name = main.name() + " Stroke";
        Layer stroke_layer = make_shape_layer(element, "", std::move(companion), style, m, companion_options);
        stroke_layer.set_opacity(static_cast<float>(std::clamp(stroke_alpha * style.opacity, 0.0, 1.0)));
        companion_layer = std::move(stroke_layer);
        return main;
    }

    const std::vector<PathSubpath>& subs = content.path.subpaths;
    // A plain straight line becomes a live line, whose body is a filled shape as thick as the
    // stroke. Dashes or other caps cannot be carried over this way, so those lines stay stroked
    // paths.
    if (is_line && stroke.enabled && stroke.dashes.empty() && stroke.cap == VectorStrokeCap::butt &&
        subs.size() == 1 && subs[0].anchors.size() == 2) {
        LiveShapeParams line;
        line.kind = LiveShapeKind::line;
        const PathAnchor& a = subs[0].anchors[0];
        const PathAnchor& b = subs[0].anchors[1];
        line.line_start = {a.x, a.y};
        line.line_end = {b.x, b.y};
        line.line_weight = stroke.width;
        line.left = std::min(a.x, b.x);
        line.right = std::max(a.x, b.x);
        line.top = std::min(a.y, b.y);
        line.bottom = std::max(a.y, b.y);
        populate_live_shape_box_corners(line);
        // This replaces the subpaths that `subs`, `a` and `b` refer to, so they must not be read
        // from here on.
        content.path.subpaths = generate_live_shape_subpaths(line);
        content.fill = stroke_paint;
        content.stroke = VectorStroke{};
        content.live_shapes.push_back(std::move(line));
        Layer layer = make_shape_layer(element, "Line", std::move(content), style, m, options);
        // The stroke's paint now serves as the fill, so the layer takes the stroke's alpha instead
        // of the one derived from the fill.
        layer.set_opacity(static_cast<float>(std::clamp(stroke_alpha * style.opacity, 0.0, 1.0)));
        return layer;
    }

    content.stroke = std::move(stroke);
    if (live) {
        content.live_shapes.push_back(std::move(*live));
    }
    const char* fallback = element.name == "rect"                                 ? "Rectangle"
                           : element.name == "circle" || element.name == "ellipse" ? "Ellipse"
                           : is_line                                               ? "Line"
                                                                                   : "Shape";
    Layer layer = make_shape_layer(element, fallback, std::move(content), style, m, options);
    layer.set_opacity(static_cast<float>(layer_opacity));
    return layer;
}

// Creates the layer, sets its shape and masks, and renders it. The pixel budget is checked before
// rendering, and everything that reads `content` has to happen before it is moved into the layer.
Layer Importer::make_shape_layer(const XmlNode& element, const std::string& fallback_name,
                                 VectorShapeContent content, const Style& style, const formats::Affine& transform,
                                 const ShapeOptions& options) {
    count_marker_layer();
    count_layer();
    const std::uint64_t id = document.allocate_layer_id();
    std::string name = options.name ? *options.name : name_for(element, fallback_name);
    Layer layer(id, std::move(name), LayerKind::pixel);
    // Built from a char: GCC 12 misreads the literal's copy as an overlap.
    layer.metadata()["velmor.vector.shape"] = std::string(1, '1');
    mark_layer_vector_block_dirty(layer);
    layer.set_blend_mode(blend_mode_from_css(style.mix_blend_mode));
    // A hidden element still becomes a layer, only switched off, so it can be shown later.
    layer.set_visible(!style.display_none && style.visible);

    // Only the shape's own box within the canvas is rendered, so many small
    // shapes on a large canvas do not each ask for the whole canvas.
    Rect area{};
    if (const std::optional<VectorPathBounds> box = content.path.bounds()) {
        const VectorStroke& stroke = content.stroke;
        double margin = 2;
        if (stroke.enabled) {
            // Mitred corners can reach out by a multiple of the stroke width, so the limit sets
            // the margin. A width of 10 with limit 4 gives 2 + 40 = 42 pixels, against 17 for
            // other joins.
            const double reach = stroke.join == VectorStrokeJoin::miter ? std::max(stroke.miter_limit, 1.5) : 1.5;
            margin += stroke.width * reach;
        }
        // Clipping happens in floating point, before the conversion to int, so that shapes far
        // outside the canvas do not overflow it. Rounding outwards keeps partly covered pixels:
        // 8.4 to 22.6 becomes 8 to 23.
        const double left = std::floor(std::max(box->min_x - margin, static_cast<double>(canvas.x)));
        const double top = std::floor(std::max(box->min_y - margin, static_cast<double>(canvas.y)));
        const double right = std::ceil(std::min(box->max_x + margin, static_cast<double>(canvas.x + canvas.width)));
        const double bottom = std::ceil(std::min(box->max_y + margin, static_cast<double>(canvas.y + canvas.height)));
        // A shape wholly off the canvas keeps an empty area. It still becomes a layer with its
        // vector content, but nothing is rendered and the budget is not charged.
        if (right > left && bottom > top) {
            area = Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top)};
        }
    }
    // The bake also keeps a shape's parts beyond the canvas edge, up to a
    // multiple of its area there; the budget counts what it renders.
    const Rect rendered =
        area.width > 0 && area.height > 0 ? raster_detail::shape_bake_domain(content, area) : Rect{};
    // The sum runs over all shape layers of the import, widened to 64 bits before multiplying so
    // that large areas do not overflow.
    rendered_pixels += static_cast<std::uint64_t>(rendered.width) * static_cast<std::uint64_t>(rendered.height);
    if (rendered_pixels > kMaxRenderedPixels) {
        throw std::runtime_error("SVG needs more memory than the import allows");
    }
    layer.set_vector_shape(std::move(content));
    if (options.apply_masks) {
        set_element_masks(layer, element, transform);
    }
    if (area.width > 0 && area.height > 0) {
        // Gradients in user space are laid out on the whole canvas.
        update_vector_shape_raster(layer, area, &document.metadata().pattern_store, &canvas);
    }
    return layer;
}

}  // namespace velmor::svg::detail
