/*
 * Decides which layers, groups and paints can be written as vectors and works out the gradient
 * lines, gradient stops and pixel crops that go with them. A shape layer passes through a chain of
 * early rejections, the later ones resting on how classify_combine rates its path, which in turn
 * works on the output of split_shape_groups. Layer lists are cut into units by build_units, and
 * unit_is_barrier repeats that cut inside pass-through groups. The gradient and pixel functions
 * depend on none of this, and nothing is kept between calls.
 */
#include "core/vector/vector_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>

#include "core/model/layer.h"

namespace velmor::vector_export {

namespace {

// Strict comparisons keep boxes that merely share an edge apart: x ranges 0..10 and 10..20 do not
// overlap. A group without bounds overlaps nothing.
bool boxes_overlap(const std::optional<VectorPathBounds>& a, const std::optional<VectorPathBounds>& b) {
    return a && b && a->min_x < b->max_x && b->min_x < a->max_x && a->min_y < b->max_y && b->min_y < a->max_y;
}

PathCombineOp group_operation(const VectorPath& group) {
    return group.subpaths.empty() ? PathCombineOp::unite : group.subpaths.front().operation;
}

bool vector_mask_exportable(const Layer& layer) {
    const LayerVectorMask* mask = layer.vector_mask();
    return mask == nullptr || (!mask->disabled && mask->density == 255 && mask->feather <= 0.0001);
}

bool stroke_paint_type_supported(const VectorStroke& stroke) {
    return !stroke.enabled || gradient_type_supported(stroke.paint);
}

}  // namespace

// emplace leaves an existing entry alone, so only a number seen for the first time opens a new
// path: groups 5, 2, 5 give two paths, the first with both subpaths of 5. Each returned path holds
// at least one subpath, which classify_combine relies on when it calls front().
std::vector<VectorPath> split_shape_groups(const VectorPath& path) {
    std::vector<VectorPath> groups;
    std::map<std::int32_t, std::size_t> index;
    for (const PathSubpath& subpath : path.subpaths) {
        const auto [it, added] = index.emplace(subpath.shape_group, groups.size());
        if (added) {
            groups.emplace_back();
        }
        groups[it->second].subpaths.push_back(subpath);
    }
    return groups;
}

// Works from the order of operations, bounding boxes and single anchors, not from the curves, so
// shapes whose boxes meet count as overlapping even if their outlines do not. The first loop
// returns complex for an exclude, an intersect or a unite that follows a subtract, because one
// even-odd path cannot carry that order.
int classify_combine(const VectorPath& path) {
    const std::vector<VectorPath> groups = split_shape_groups(path);
    if (groups.size() < 2) {
        return kCombineSimple;
    }
    std::optional<std::size_t> first_subtract;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const PathCombineOp op = group_operation(groups[i]);
        if (op == PathCombineOp::exclude || op == PathCombineOp::intersect) {
            return kCombineComplex;
        }
        if (op == PathCombineOp::subtract && !first_subtract) {
            first_subtract = i;
        }
        if (op == PathCombineOp::unite && first_subtract) {
            return kCombineComplex;
        }
    }
    std::vector<std::optional<VectorPathBounds>> boxes;
    boxes.reserve(groups.size());
    for (const VectorPath& group : groups) {
        boxes.push_back(group.bounds());
    }
    // Without a subtract, overlapping groups can still be painted one after another. In a single
    // even-odd path the area covered twice would become a hole.
    if (!first_subtract) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (boxes_overlap(boxes[i], boxes[j])) {
                    return kCombineOverlapping;
                }
            }
        }
        return kCombineSimple;
    }
    const std::size_t d = *first_subtract;
    // A subtract group in front has nothing before it to cut from. Such a path passes only if the
    // first subpath of each group has no anchors.
    if (d == 0) {
        for (const VectorPath& group : groups) {
            if (!group.subpaths.front().anchors.empty()) {
                return kCombineComplex;
            }
        }
        return kCombineSimple;
    }
    // Painting in turn is no way out here, since the united groups share one even-odd path with
    // the cutouts, so an overlap between them means complex.
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = i + 1; j < d; ++j) {
            if (boxes_overlap(boxes[i], boxes[j])) {
                return kCombineComplex;
            }
        }
    }
    // Even-odd filling would paint a subtract contour lying outside the united shapes instead of
    // cutting it. The first anchor serves as the sample and must fall in the box of a united
    // group, borders included.
    for (std::size_t s = d; s < groups.size(); ++s) {
        const std::vector<PathAnchor>& anchors = groups[s].subpaths.front().anchors;
        if (anchors.empty()) {
            continue;
        }
        const double x = anchors.front().x;
        const double y = anchors.front().y;
        bool inside = false;
        for (std::size_t u = 0; u < d && !inside; ++u) {
            inside = boxes[u] && x >= boxes[u]->min_x && x <= boxes[u]->max_x && y >= boxes[u]->min_y &&
                     y <= boxes[u]->max_y;
        }
        if (!inside) {
            return kCombineComplex;
        }
    }
    return kCombineSimple;
}

// Tells whether painting the same spot twice looks like painting it once. The kind none counts as
// opaque, and so does a gradient without alpha stops, since all_of holds on an empty range.
bool paint_is_opaque(const VectorFill& fill, const PatternStore& patterns) {
    switch (fill.kind) {
    case VectorFillKind::none:
    case VectorFillKind::solid:
        return true;
    case VectorFillKind::gradient:
        return std::all_of(fill.gradient.definition.alpha_stops.begin(), fill.gradient.definition.alpha_stops.end(),
                           [](const GradientAlphaStop& stop) { return stop.opacity >= 0.9999f; });
    case VectorFillKind::pattern: {
        const PatternResource* pattern = patterns.find(fill.pattern_id);
        if (pattern == nullptr || pattern->pixels.empty()) {
            return false;
        }
        if (pattern->pixels.format() == PixelFormat::rgb8()) {
            return true;
        }
        if (pattern->pixels.format() != PixelFormat::rgba8()) {
            return false;
        }
        const std::span<const std::uint8_t> bytes = pattern->pixels.data();
        // Alpha sits at bytes 3, 7, 11 and so on; a single value under 255 settles the answer.
        for (std::size_t i = 3; i < bytes.size(); i += 4) {
            if (bytes[i] != 255) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

bool gradient_type_supported(const VectorFill& fill) noexcept {
    if (fill.kind != VectorFillKind::gradient) {
        return true;
    }
    const LayerStyleGradientType type = fill.gradient.type;
    return type == LayerStyleGradientType::linear || type == LayerStyleGradientType::radial ||
           type == LayerStyleGradientType::reflected;
}

// The shape test has to come first, because vector_shape() is dereferenced below. The plain
// property checks run before classify_combine and the possible pixel scan in paint_is_opaque.
bool shape_layer_exportable_as_vector(const Layer& layer, const PatternStore& patterns) {
    if (!layer_is_vector_shape(layer) || !vector_lock_reason(layer).empty()) {
        return false;
    }
    if (!layer.layer_style().empty() || std::abs(layer.fill_opacity() - 1.0f) > 0.0001f) {
        return false;
    }
    const VectorShapeContent& content = *layer.vector_shape();
    if (content.path_disabled || content.path_inverted || content.density != 255 || content.feather > 0.0) {
        return false;
    }
    const VectorStroke& stroke = content.stroke;
    if (!gradient_type_supported(content.fill) || !stroke_paint_type_supported(stroke)) {
        return false;
    }
    if (stroke.enabled && stroke.blend_mode != BlendMode::normal) {
        return false;
    }
    const int combine = classify_combine(content.path);
    if (combine == kCombineComplex) {
        return false;
    }
    // Overlapping groups are painted in turn, so a translucent fill would be applied twice where
    // they meet: 50 percent over 50 percent gives 75.
    if (combine == kCombineOverlapping) {
        if (!paint_is_opaque(content.fill, patterns)) {
            return false;
        }
        if (stroke.enabled && (stroke.opacity < 0.9999 || stroke.alignment != VectorStrokeAlignment::center)) {
            return false;
        }
    }
    // An open subpath does not define an inside and an outside for the stroke to lie on.
    if (stroke.enabled && stroke.alignment != VectorStrokeAlignment::center) {
        for (const PathSubpath& subpath : content.path.subpaths) {
            if (!subpath.closed) {
                return false;
            }
        }
        // The kind none must be ruled out by name, because paint_is_opaque returns true for it.
        if (stroke.alignment == VectorStrokeAlignment::outside &&
            (content.fill.kind == VectorFillKind::none || !paint_is_opaque(content.fill, patterns) ||
             !stroke.fill_enabled)) {
            return false;
        }
    }
    return vector_mask_exportable(layer);
}

bool group_exportable(const Layer& layer) {
    if (!layer.layer_style().empty() || std::abs(layer.fill_opacity() - 1.0f) > 0.0001f) {
        return false;
    }
    if (!vector_mask_exportable(layer)) {
        return false;
    }
    // A missing mask passes and so does an enabled one; only a disabled mask rejects the group.
    return !(layer.mask().has_value() && layer.mask()->disabled);
}

// A unit is an unclipped layer plus the run of clipped layers after it: unclipped, clipped,
// clipped, unclipped gives 0..3 and 3..4, ends exclusive. Clipped layers at the start of the list
// have no base and each become a unit of their own. Every unit holds at least one layer, so the
// loop advances.
std::vector<Unit> build_units(const std::vector<Layer>& layers) {
    std::vector<Unit> units;
    std::size_t i = 0;
    while (i < layers.size()) {
        Unit unit{i, i + 1};
        if (!layers[i].clipped()) {
            while (unit.end < layers.size() && layers[unit.end].clipped()) {
                ++unit.end;
            }
        }
        units.push_back(unit);
        i = unit.end;
    }
    return units;
}

// Within the unit only the base layer is judged; the layers clipped to it do not change the
// answer.
bool unit_is_barrier(const std::vector<Layer>& layers, const Unit& unit,
                     const std::function<bool(BlendMode)>& expressible) {
    const Layer& base = layers[unit.begin];
    if (base.kind() == LayerKind::adjustment) {
        return true;
    }
    const BlendMode mode = base.blend_mode();
    if (mode != BlendMode::pass_through && !expressible(mode)) {
        return true;
    }
    // A group with its own blend mode is composited by itself first, so modes inside it do not
    // reach the layers underneath. Children of a pass-through group blend with those layers
    // directly, hence the search continues inside it at any depth.
    if (base.kind() != LayerKind::group || mode != BlendMode::pass_through) {
        return false;
    }
    if (!group_exportable(base)) {
        return true;
    }
    for (const Unit& child : build_units(base.children())) {
        if (unit_is_barrier(base.children(), child, expressible)) {
            return true;
        }
    }
    return false;
}

GradientExportGeometry gradient_export_geometry(const LayerStyleGradient& gradient, const VectorPath& path,
                                                int canvas_width, int canvas_height) {
    double origin_x = 0.0;
    double origin_y = 0.0;
    // Sizes are kept at 1 or more, here and for the path's bounds, so a flat path still gives a
    // line of usable length.
    double width = std::max(canvas_width, 1);
    double height = std::max(canvas_height, 1);
    const std::optional<VectorPathBounds> bounds = path.bounds();
    if (gradient.align_with_layer && bounds) {
        origin_x = bounds->min_x;
        origin_y = bounds->min_y;
        width = std::max(bounds->max_x - bounds->min_x, 1.0);
        height = std::max(bounds->max_y - bounds->min_y, 1.0);
    }
    GradientExportGeometry out;
    // Offsets count from the middle of the box: with origin 10, width 200 and offset 25 the centre
    // is 10 + 200 * 0.75 = 160.
    out.center_x = origin_x + width * (gradient.offset_x_percent / 100.0 + 0.5);
    out.center_y = origin_y + height * (gradient.offset_y_percent / 100.0 + 0.5);
    const double theta = static_cast<double>(gradient.angle_degrees) * std::numbers::pi / 180.0;
    const double s = std::abs(std::sin(theta));
    const double c = std::abs(std::cos(theta));
    // Length of the chord through the middle of the box at this angle: a 200 by 100 box gives 200
    // at 0 degrees, 100 at 90 and about 141 at 45. Sine and cosine are never both near zero, so
    // one finite value remains.
    const double through = std::min(s > 1e-9 ? height / s : std::numeric_limits<double>::infinity(),
                                    c > 1e-9 ? width / c : std::numeric_limits<double>::infinity());
    double length = std::max(static_cast<double>(gradient.scale), 0.01) * std::max(through, 1.0);
    if (gradient.type == LayerStyleGradientType::radial) {
        out.radius = length / 2.0;
        return out;
    }
    if (gradient.type == LayerStyleGradientType::reflected) {
        length /= 2.0;
        out.reflected = true;
    }
    // The y terms have the opposite sign because y grows downwards. At 90 degrees a linear
    // gradient of length 100 centred on y 50 runs from y 100 up to y 0.
    out.x1 = out.center_x - std::cos(theta) * length / 2.0;
    out.y1 = out.center_y + std::sin(theta) * length / 2.0;
    out.x2 = out.center_x + std::cos(theta) * length / 2.0;
    out.y2 = out.center_y - std::sin(theta) * length / 2.0;
    return out;
}

// Exact stops need a ramp that nothing bends between them. One midpoint away from 0.5 is enough to
// switch the whole gradient to sampling.
std::vector<GradientExportStop> gradient_export_stops(const LayerStyleGradient& gradient) {
    const GradientDefinition& definition = gradient.definition;
    const auto centred = [](float midpoint) { return std::abs(midpoint - 0.5f) <= 0.0001f; };
    bool exact = definition.form == GradientForm::solid &&
                 (gradient.interpolation == GradientInterpolationMethod::linear ||
                  (gradient.interpolation == GradientInterpolationMethod::classic && definition.smoothness == 0));
    for (const GradientColorStop& stop : definition.color_stops) {
        exact = exact && centred(stop.midpoint);
    }
    for (const GradientAlphaStop& stop : definition.alpha_stops) {
        exact = exact && centred(stop.midpoint);
    }
    const auto stop_at = [&](double position, double t) {
        const auto at = static_cast<float>(t);
        return GradientExportStop{position, gradient_color(gradient, at, true, false),
                                  gradient_stop_opacity(gradient, at, true)};
    };
    std::vector<GradientExportStop> stops;
    if (!exact) {
        // Counting up to and including 64 samples both ends. When reversed, the position still
        // rises while the lookup runs backwards: position 0.25 reads the ramp at 0.75.
        for (int i = 0; i <= 64; ++i) {
            const double position = i / 64.0;
            stops.push_back(stop_at(position, gradient.reverse ? 1.0 - position : position));
        }
        return stops;
    }
    // Each exported stop carries colour and opacity, but the two lists may have stops at different
    // places. Colour stops at 0 and 1 with an alpha stop at 0.5 give three stops, the middle one
    // with an interpolated colour.
    std::vector<double> locations;
    for (const GradientColorStop& stop : definition.color_stops) {
        locations.push_back(std::clamp(static_cast<double>(stop.location), 0.0, 1.0));
    }
    for (const GradientAlphaStop& stop : definition.alpha_stops) {
        locations.push_back(std::clamp(static_cast<double>(stop.location), 0.0, 1.0));
    }
    std::sort(locations.begin(), locations.end());
    std::vector<double> kept;
    for (const double location : locations) {
        if (kept.empty() || std::abs(location - kept.back()) > 0.0001) {
            kept.push_back(location);
        }
    }
    if (kept.empty()) {
        kept = {0.0, 1.0};
    }
    // Visiting the locations backwards keeps 1 - t ascending: 0, 0.3, 1 become positions 0, 0.7,
    // 1.
    if (gradient.reverse) {
        std::reverse(kept.begin(), kept.end());
    }
    for (const double t : kept) {
        stops.push_back(stop_at(gradient.reverse ? 1.0 - t : t, t));
    }
    return stops;
}

// The start values lie outside the image, so the first visible pixel replaces all four. If right
// is still -1 at the end, nothing was visible or the buffer was empty.
std::optional<Rect> opaque_bounds(const PixelBuffer& rgba) {
    int left = rgba.width();
    int top = rgba.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < rgba.height(); ++y) {
        const std::span<const std::uint8_t> row = rgba.row(y);
        for (int x = 0; x < rgba.width(); ++x) {
            if (row[static_cast<std::size_t>(x) * 4 + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    // right and bottom are inclusive, hence the + 1: visible columns 3 to 7 give width 5.
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

PixelBuffer crop_pixels(const PixelBuffer& rgba, Rect rect) {
    PixelBuffer out(rect.width, rect.height, PixelFormat::rgba8());
    const std::size_t bytes = static_cast<std::size_t>(rect.width) * 4;
    for (int y = 0; y < rect.height; ++y) {
        // Copying goes row by row because the source rows may be longer than the cropped ones;
        // column x starts at byte x * 4.
        std::memcpy(out.row(y).data(), rgba.row(rect.y + y).data() + static_cast<std::size_t>(rect.x) * 4, bytes);
    }
    return out;
}

}  // namespace velmor::vector_export
