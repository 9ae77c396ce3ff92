// The Polygon and Custom Shape tools: their settings, the live polygon and
// outline a drag makes, and the shape or path a finished drag hands out.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Turns tool settings and the two points of a drag into a live polygon, an outline or a scaled
// custom path. The setting setters store their value, clamped where it is a number, and then
// report that the inputs of a pending pixel shape changed. A polygon drag goes through
// polygon_drag_params, which feeds both the outline and the committed parameters, so the two
// describe the same geometry. A finished polygon goes out as live parameters when a polygon
// callback is set, and otherwise as a closed path through the vector path callback, which custom
// shapes use too.
constexpr int kMaximumPolygonLength = 30000;
constexpr int kMaximumCurve = 200;

}  // namespace

// ---- Settings.

void CanvasWidget::set_polygon_sides(int sides) {
    polygon_sides_ = std::clamp(sides, 3, 100);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_star_inset(int percent) {
    polygon_star_inset_ = std::clamp(percent, 0, 99);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_corner_radius(int radius) {
    polygon_corner_radius_ = std::clamp(radius, 0, kMaximumPolygonLength);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_inner_radius(int radius) {
    polygon_inner_radius_ = std::clamp(radius, 0, kMaximumPolygonLength);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_left_curve(int curve) {
    polygon_left_curve_ = std::clamp(curve, -kMaximumCurve, kMaximumCurve);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_right_curve(int curve) {
    polygon_right_curve_ = std::clamp(curve, -kMaximumCurve, kMaximumCurve);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_custom_shape_path(std::shared_ptr<const VectorPath> path) {
    custom_shape_path_ = std::move(path);
    pending_pixel_shape_inputs_changed();
}

void CanvasWidget::set_polygon_committed_callback(std::function<void(LiveShapeParams)> callback) {
    polygon_committed_callback_ = std::move(callback);
}

// ---- Geometry.

void CanvasWidget::apply_polygon_tool_shaping(LiveShapeParams& params) const {
    params.left_curve = polygon_left_curve_;
    params.right_curve = polygon_right_curve_;
    // The limit is worked out from params as filled so far, so the box, sides, inset and both
    // curves have to be in place before this line.
    params.corner_radius =
        std::min(static_cast<double>(polygon_corner_radius_), live_polygon_edit_corner_radius_limit(params));
    set_live_polygon_inner_radius(params, polygon_inner_radius_);
}

double CanvasWidget::polygon_drag_angle(QPointF start, QPointF current) const {
    // Document y grows downwards, so a drag from (10, 10) to (10, 30) gives atan2(20, 0), a
    // quarter turn that points down. A drag of no length gives 0.
    const double angle = std::atan2(current.y() - start.y(), current.x() - start.x());
    if (shape_drag_.square && tool_ == CanvasTool::Polygon) {
        return snap_polygon_drag_angle(angle, polygon_sides_);
    }
    return angle;
}

LiveShapeParams CanvasWidget::polygon_drag_params(QPointF start, QPointF current) const {
    // The press is the centre and the drag length the radius: from (100, 100) to (130, 140) r is
    // 50, and the box runs from 50 to 150 on both axes.
    const double r = std::hypot(current.x() - start.x(), current.y() - start.y());
    LiveShapeParams params;
    params.kind = LiveShapeKind::polygon;
    params.left = start.x() - r;
    params.top = start.y() - r;
    params.right = start.x() + r;
    params.bottom = start.y() + r;
    params.polygon_sides = polygon_sides_;
    params.star_inset = polygon_star_inset_;
    params.polygon_angle = polygon_drag_angle(start, current);
    apply_polygon_tool_shaping(params);
    return params;
}

PathSubpath CanvasWidget::polygon_drag_subpath(QPointF start, QPointF current) const {
    const LiveShapeParams params = polygon_drag_params(start, current);
    if (live_polygon_star_shaping_active(params)) {
        std::vector<PathSubpath> subpaths = generate_live_shape_subpaths(params);
        // Anything but a single outline yields an empty subpath, which commit_polygon_drag treats
        // as nothing to commit.
        if (subpaths.size() != 1) {
            return PathSubpath{};
        }
        return std::move(subpaths.front());
    }
    const double r = std::hypot(current.x() - start.x(), current.y() - start.y());
    return generate_polygon_subpath(start.x(), start.y(), r, params.polygon_angle, params.polygon_sides,
                                    params.star_inset, params.corner_radius);
}

VectorPath CanvasWidget::custom_shape_in_rect(QRectF rect) const {
    if (custom_shape_path_ == nullptr || custom_shape_path_->empty()) {
        return {};
    }
    // The shared path is const, so a copy is scaled. Its unit square lands on the rect: with x 20,
    // y 10, width 100 and height 40, the point (0.5, 0.5) becomes (70, 30).
    VectorPath path = *custom_shape_path_;
    transform_vector_path(path, {rect.width(), 0.0, 0.0, rect.height(), rect.x(), rect.y()});
    return path;
}

// ---- Commits.

void CanvasWidget::commit_polygon_drag(QPointF start, QPointF current) {
    PathSubpath subpath = polygon_drag_subpath(start, current);
    // Tested ahead of both callbacks, so a drag without an outline hands out no live parameters
    // either.
    if (subpath.anchors.empty()) {
        return;
    }
    if (polygon_committed_callback_) {
        // Calling a copy keeps the function alive even if the receiver replaces the member while
        // it runs.
        const auto callback = polygon_committed_callback_;
        callback(polygon_drag_params(start, current));
        return;
    }
    if (vector_path_committed_callback_) {
        VectorPath path;
        path.subpaths.push_back(std::move(subpath));
        const auto callback = vector_path_committed_callback_;
        callback(std::move(path), true, VectorPathSource::polygon);
    }
}

void CanvasWidget::commit_custom_shape_drag(QRectF rect) {
    // Sides under one unit are dropped, and so is a rect with a negative width or height.
    if (!vector_path_committed_callback_ || rect.width() < 1.0 || rect.height() < 1.0) {
        return;
    }
    VectorPath path = custom_shape_in_rect(rect);
    if (path.empty()) {
        return;
    }
    const auto callback = vector_path_committed_callback_;
    callback(std::move(path), true, VectorPathSource::custom_shape);
}

}  // namespace velmor::ui
