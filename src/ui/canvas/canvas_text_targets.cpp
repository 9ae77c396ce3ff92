// What a Type click finds under the pointer besides text layers: the path it
// would set text on, or the closed path it would fill with area text. The
// path being edited comes first while its overlay shows, then the shape
// paths of the visible layers from the top.

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/text/text_area_geometry.h"

namespace velmor::ui {

namespace {

// Below this arc length left to the end of an open path, the text takes the whole path.
constexpr double kWholePathTail = 8.0;

[[nodiscard]] bool grown_bounds_contain(const VectorPathBounds& bounds, double grow, const QPointF& point) {
    return point.x() >= bounds.min_x - grow && point.x() <= bounds.max_x + grow && point.y() >= bounds.min_y - grow &&
           point.y() <= bounds.max_y + grow;
}

// The subpath alone, as a path whose combine operation and shape group play no part.
[[nodiscard]] VectorPath lone_subpath(const PathSubpath& subpath) {
    VectorPath path;
    path.subpaths.push_back(subpath);
    path.subpaths.front().operation = PathCombineOp::unite;
    path.subpaths.front().shape_group = 0;
    return path;
}

// Visits the shape paths of visible layers from the top, a group's children
// before its own shape, until the visitor answers true.
bool visit_shape_paths(const std::vector<Layer>& layers, bool skip_inverted,
                       const std::function<bool(const VectorPath&)>& visit) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const Layer& layer = *it;
        if (!layer.visible()) {
            continue;
        }
        if (visit_shape_paths(layer.children(), skip_inverted, visit)) {
            return true;
        }
        const VectorShapeContent* shape = layer_is_vector_shape(layer) ? layer.vector_shape() : nullptr;
        if (shape == nullptr || shape->path_disabled || (skip_inverted && shape->path_inverted)) {
            continue;
        }
        if (visit(shape->path)) {
            return true;
        }
    }
    return false;
}

}  // namespace

double CanvasWidget::type_tool_path_reach() const { return std::max(6.0 / std::max(zoom_, 0.0001), 1.5); }

std::optional<TextPathFrame> CanvasWidget::text_path_at(QPointF point) const {
    if (document_ == nullptr || topmost_text_layer_at(QPoint(static_cast<int>(std::floor(point.x())),
                                                             static_cast<int>(std::floor(point.y())))) != nullptr) {
        return std::nullopt;
    }
    const double reach = type_tool_path_reach();
    std::optional<TextPathFrame> found;
    double best = reach;
    const auto try_path = [&](const VectorPath& candidate) {
        for (const PathSubpath& subpath : candidate.subpaths) {
            VectorPath lone = lone_subpath(subpath);
            const std::optional<VectorPathBounds> bounds = lone.bounds();
            if (!bounds || !grown_bounds_contain(*bounds, reach, point) || !valid_text_path(lone)) {
                continue;
            }
            const TextPathCurve curve(lone, 1.0);
            if (curve.empty() || !(curve.total_length() > 0.0)) {
                continue;
            }
            const TextPathProjection nearest = curve.nearest(point.x(), point.y());
            if (!(nearest.distance <= best)) {
                continue;
            }
            best = nearest.distance;
            const double segments = curve.segment_count();
            TextPathRange range{nearest.parameter, segments};
            if (curve.closed()) {
                range.end = nearest.parameter + segments;
            } else if (curve.total_length() - nearest.arc_length < kWholePathTail) {
                range.start = 0.0;
            }
            range = normalized_text_path_range(lone, range);
            found = TextPathFrame{std::move(lone), range};
        }
        return found.has_value();
    };
    const VectorPath* target = target_path_visible_ ? path_edit_target_path() : nullptr;
    if (target == nullptr || !try_path(*target)) {
        (void)visit_shape_paths(document_->layers(), false, try_path);
    }
    return found;
}

std::optional<VectorPath> CanvasWidget::text_area_at(QPoint point) const {
    if (document_ == nullptr || topmost_text_layer_at(point) != nullptr) {
        return std::nullopt;
    }
    const QPointF at(point);
    std::optional<VectorPath> found;
    const auto try_path = [&](const VectorPath& candidate) {
        for (const PathSubpath& subpath : candidate.subpaths) {
            VectorPath lone = lone_subpath(subpath);
            const std::optional<VectorPathBounds> bounds = lone.bounds();
            if (!bounds || !grown_bounds_contain(*bounds, 1.0, at) || !valid_text_area(lone) ||
                !TextAreaGeometry(lone, 1.0).contains(at)) {
                continue;
            }
            found = std::move(lone);
            return true;
        }
        return false;
    };
    const VectorPath* target = target_path_visible_ ? path_edit_target_path() : nullptr;
    if (target == nullptr || !try_path(*target)) {
        (void)visit_shape_paths(document_->layers(), true, try_path);
    }
    return found;
}

}  // namespace velmor::ui
