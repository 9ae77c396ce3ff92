// GIMP paths as subpaths, and GIMP vector layers as live shape layers.

#include "formats/xcf/xcf_document_p.h"

#include <algorithm>
#include <cmath>

#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"

namespace velmor::xcf::detail {

namespace {

// Scales each channel to 0..255 and rounds halves away from zero: 0.5 gives 127.5 and so 128,
// while 1.5 is clamped to 255. NaN and infinity become 0 before lroundf, which has no defined
// result for them. Alpha is dropped, so callers must deal with it themselves.
RgbColor paint_color(const SrgbColor& color) {
    auto channel = [](double v) {
        const float f = static_cast<float>(v);
        if (!std::isfinite(f)) {
            return std::uint8_t{0};
        }
        return static_cast<std::uint8_t>(std::clamp(std::lroundf(f * 255.0f), 0L, 255L));
    };
    return {channel(color.red), channel(color.green), channel(color.blue)};
}

// Codes other than 1 and 2 fall back to butt.
VectorStrokeCap cap_of(std::uint32_t code) {
    return code == 1 ? VectorStrokeCap::round : code == 2 ? VectorStrokeCap::square : VectorStrokeCap::butt;
}

VectorStrokeJoin join_of(std::uint32_t code) {
    return code == 1 ? VectorStrokeJoin::round : code == 2 ? VectorStrokeJoin::bevel : VectorStrokeJoin::miter;
}

}  // namespace

// Turns a flat list of anchors and control points into anchors with two handles each. For the
// points c0 A c1 c2 B c3, A gets c0 as its incoming and c1 as its outgoing handle, and B gets c2
// and c3. A stroke without any anchor gives nullopt.
std::optional<PathSubpath> subpath_from_stroke(const PathStroke& stroke) {
    PathSubpath subpath;
    subpath.closed = stroke.closed;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = 0;
    // Control points met since the last anchor. The pointers lead into `stroke.points`, which must
    // not change during the walk.
    std::vector<const PathPoint*> controls;
    const PathPoint* leading = nullptr;
    for (const PathPoint& point : stroke.points) {
        if (!point.anchor) {
            controls.push_back(&point);
            continue;
        }
        // Both handles start on the anchor itself, so a side that gets no control point counts as
        // having no handle.
        PathAnchor anchor{point.x, point.y, point.x, point.y, point.x, point.y, false};
        if (!subpath.anchors.empty()) {
            PathAnchor& previous = subpath.anchors.back();
            if (!controls.empty()) {
                previous.out_x = controls.front()->x;
                previous.out_y = controls.front()->y;
            }
            // A lone control between two anchors serves only as the outgoing handle of the earlier
            // one. It takes two for the later anchor to get an incoming handle.
            if (controls.size() >= 2) {
                anchor.in_x = controls.back()->x;
                anchor.in_y = controls.back()->y;
            }
        } else if (!controls.empty()) {
            // Saved now because `controls` is cleared for each anchor, while the first anchor's
            // incoming handle is set only after the loop.
            leading = controls.back();
        }
        subpath.anchors.push_back(anchor);
        controls.clear();
    }
    if (subpath.anchors.empty()) {
        return std::nullopt;
    }
    if (!controls.empty()) {
        subpath.anchors.back().out_x = controls.front()->x;
        subpath.anchors.back().out_y = controls.front()->y;
    }
    // A leading control wins. Without one, the last of two or more trailing controls wraps round
    // to the first anchor: in A c1 c2 B c3 c4, B gets c3 as outgoing and A gets c4 as incoming
    // handle.
    PathAnchor& first = subpath.anchors.front();
    if (leading != nullptr) {
        first.in_x = leading->x;
        first.in_y = leading->y;
    } else if (controls.size() >= 2) {
        first.in_x = controls.back()->x;
        first.in_y = controls.back()->y;
    }
    for (PathAnchor& anchor : subpath.anchors) {
        const double ix = anchor.in_x - anchor.x;
        const double iy = anchor.in_y - anchor.y;
        const double ox = anchor.out_x - anchor.x;
        const double oy = anchor.out_y - anchor.y;
        const bool both = std::hypot(ix, iy) > 1e-6 && std::hypot(ox, oy) > 1e-6;
        // The cross product of the two handles is near zero when they lie on one line. Handles
        // (-10, 0) and (5, 0) give 0 and are smooth, while (-10, 0) and (5, 1) give -10 and make a
        // corner. The length test is needed because a missing handle would give 0 as well.
        anchor.smooth = both && std::abs(ix * oy - iy * ox) < 0.001;
    }
    return subpath;
}

// Gives nullopt for each layer whose look the shape content would not carry over: one with
// effects, a text layer, a missing path, a modified layer, or paint of a style other than 0. The
// tests run before any content is built, apart from the one for an empty path.
std::optional<VectorShapeContent> vector_layer_shape(const Build& build, const LayerRecord& record) {
    if (!record.vector || !record.effects.empty()) {
        return std::nullopt;
    }
    for (const Parasite& parasite : record.parasites) {
        if (parasite.name == "gimp-text-layer") {
            return std::nullopt;
        }
    }
    const VectorLayerRecord& vector = *record.vector;
    const auto path = build.vector_paths.find(vector.path_tattoo);
    if (path == build.vector_paths.end() || vector.modified) {
        return std::nullopt;
    }
    // The fill receives only a colour, so a translucent one is refused here. Stroke alpha needs no
    // such test because it goes into `stroke.opacity`.
    if (vector.fill_enabled &&
        (vector.fill_style != 0 || !vector.fill_color || vector.fill_color->alpha < 0.999)) {
        return std::nullopt;
    }
    // A zero, negative or non-finite width counts as no stroke at all, so its style and colour
    // cannot cause a refusal.
    const bool stroke_on = vector.stroke_enabled && std::isfinite(vector.stroke_width) && vector.stroke_width > 0.0f;
    if (stroke_on && (vector.stroke_style != 0 || !vector.stroke_color)) {
        return std::nullopt;
    }
    VectorShapeContent content;
    for (const PathStroke& stroke : path->second->strokes) {
        if (std::optional<PathSubpath> subpath = subpath_from_stroke(stroke)) {
            content.path.subpaths.push_back(std::move(*subpath));
        }
    }
    if (content.path.subpaths.empty()) {
        return std::nullopt;
    }
    if (vector.fill_enabled) {
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = paint_color(*vector.fill_color);
    } else {
        content.fill.kind = VectorFillKind::none;
    }
    if (stroke_on) {
        VectorStroke& stroke = content.stroke;
        stroke.enabled = true;
        stroke.width = std::min(static_cast<double>(vector.stroke_width), 10000.0);
        stroke.cap = cap_of(vector.cap_style);
        stroke.join = join_of(vector.join_style);
        stroke.alignment = VectorStrokeAlignment::center;
        const double miter = vector.miter_limit;
        // NaN and infinity become 10, and other values are held to 1..100.
        stroke.miter_limit = !std::isfinite(miter) ? 10.0 : miter < 1.0 ? 1.0 : std::min(miter, 100.0);
        stroke.paint.kind = VectorFillKind::solid;
        stroke.paint.color = paint_color(*vector.stroke_color);
        stroke.opacity = std::clamp(vector.stroke_color->alpha, 0.0, 1.0);
        stroke.resolution = build.resolution;
        stroke.dashes.clear();
        bool any = false;
        // A bad dash length becomes 0 instead of being dropped, which keeps the later entries in
        // their places and so dashes and gaps in turn. If nothing positive remains, the list is
        // emptied and the stroke is solid.
        for (const float dash : vector.dashes) {
            const double value = std::isfinite(dash) && dash >= 0.0f ? static_cast<double>(dash) : 0.0;
            any = any || value > 0.0;
            stroke.dashes.push_back(value);
        }
        if (!any) {
            stroke.dashes.clear();
        }
    }
    // Runs last because recognition reads the finished path, fill, stroke and dashes.
    recognize_vector_layer_live_shape(content);
    return content;
}

// Tries a polygon, then a box shape, then a line, and stops at the first match. Without a match
// the content stays a plain path. More than one subpath is never treated as a live shape.
void recognize_vector_layer_live_shape(VectorShapeContent& content) {
    if (content.path.subpaths.size() != 1) {
        return;
    }
    if (std::optional<LiveShapeParams> polygon = recognize_live_polygon(content.path)) {
        content.live_shapes.push_back(std::move(*polygon));
        return;
    }
    // A dashed stroke starts where the path starts, so only an undashed one
    // lets the box begin at any corner.
    const bool any_start = !content.stroke.enabled || content.stroke.dashes.empty();
    if (std::optional<LiveShapeParams> box = recognize_live_box_shape(content.path, any_start)) {
        if (replace_live_shape_group(content.path, *box)) {
            content.live_shapes.push_back(std::move(*box));
        }
        return;
    }

    // A straight two-anchor line with a plain butt-capped stroke becomes a
    // live line: its outline filled with the stroke's colour.
    const PathSubpath& subpath = content.path.subpaths[0];
    const VectorStroke& stroke = content.stroke;
    const auto sharp = [](const PathAnchor& a) {
        return std::abs(a.in_x - a.x) <= 1e-6 && std::abs(a.in_y - a.y) <= 1e-6 && std::abs(a.out_x - a.x) <= 1e-6 &&
               std::abs(a.out_y - a.y) <= 1e-6;
    };
    // Only the stroke's paint moves to the fill below, so a translucent stroke would lose its
    // opacity and is left alone. The negated comparison also turns away NaN.
    if (subpath.closed || subpath.anchors.size() != 2 || !sharp(subpath.anchors[0]) || !sharp(subpath.anchors[1]) ||
        content.fill.kind != VectorFillKind::none || !stroke.enabled || stroke.cap != VectorStrokeCap::butt ||
        !stroke.dashes.empty() || !(stroke.opacity >= 0.999) || stroke.paint.kind != VectorFillKind::solid) {
        return;
    }
    const PathAnchor& start = subpath.anchors[0];
    const PathAnchor& end = subpath.anchors[1];
    // Lines shorter than one unit stay stroked paths, and so do those whose length is NaN.
    if (!(std::hypot(end.x - start.x, end.y - start.y) >= 1.0)) {
        return;
    }
    LiveShapeParams line;
    line.kind = LiveShapeKind::line;
    line.line_start = {start.x, start.y};
    line.line_end = {end.x, end.y};
    line.line_weight = stroke.width;
    line.group = subpath.shape_group;
    VectorPath outline;
    outline.subpaths = generate_live_shape_subpaths(line);
    // The box is measured on the generated outline, not between the two anchors.
    const std::optional<VectorPathBounds> bounds = outline.bounds();
    if (!bounds) {
        return;
    }
    line.left = bounds->min_x;
    line.top = bounds->min_y;
    line.right = bounds->max_x;
    line.bottom = bounds->max_y;
    populate_live_shape_box_corners(line);
    // `start` and `end` refer into `content.path`, so their values had to be copied into `line`
    // before this call. On failure the fill and stroke are still untouched.
    if (!replace_live_shape_group(content.path, line)) {
        return;
    }
    // `stroke` is a reference to `content.stroke`, so the paint must be copied before the next
    // line resets it.
    content.fill = stroke.paint;
    content.stroke = VectorStroke{};
    content.stroke.width = 1.0;
    content.stroke.miter_limit = 100.0;
    content.stroke.alignment = VectorStrokeAlignment::center;
    content.stroke.opacity = 1.0;
    content.stroke.paint.kind = VectorFillKind::solid;
    content.live_shapes.push_back(std::move(line));
}

}  // namespace velmor::xcf::detail
