// What a Type click finds under the pointer besides text layers: the path it
// would set text on, or the closed path it would fill with area text. The
// path being edited comes first while its overlay shows, then the shape
// paths of the visible layers from the top.

#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/text/text_area_geometry.h"

namespace velmor::ui {

namespace {

// Below this arc length left to the end of an open path, the text takes the whole path.
constexpr double kWholePathTail = 8.0;

// A cheap test before the costly curve and area work. The edges count as inside: with min_x 10 and
// grow 3, x = 7 still passes.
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
    // The last layer in the list is the topmost, hence the reverse walk. A hidden group is skipped
    // together with its children, even those that are visible themselves.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const Layer& layer = *it;
        if (!layer.visible()) {
            continue;
        }
        if (visit_shape_paths(layer.children(), skip_inverted, visit)) {
            // The true answer travels up through each level of groups, so nothing below the
            // accepted path is visited.
            return true;
        }
        const VectorShapeContent* shape = layer_is_vector_shape(layer) ? layer.vector_shape() : nullptr;
        // A disabled path never counts. An inverted one is left out only on request: text_area_at
        // asks for that, text_path_at does not.
        if (shape == nullptr || shape->path_disabled || (skip_inverted && shape->path_inverted)) {
            continue;
        }
        if (visit(shape->path)) {
            return true;
        }
    }
    return false;
}

// Places a copy of the contour with the layer's transform, so the point can stay in document
// coordinates and the stored path is untouched.
[[nodiscard]] bool contour_hits(const VectorPath& contour, const LayerAffineTransform& m, QPointF point) {
    VectorPath placed = contour;
    transform_vector_path(placed, m);
    return TextAreaGeometry(placed, 1.0).contains(point);
}

// The largest of the base size and every run's size.
[[nodiscard]] double largest_text_size(const Layer& layer) {
    // Starts at 1, so missing or unreadable sizes still give a usable value. A base size of 24
    // with runs of 18 and 36 gives 36.
    double largest = 1.0;
    const auto size = layer.metadata().find("velmor.text.size");
    if (size != layer.metadata().end()) {
        std::string_view text = size->second;
        largest = std::max(largest, read_leading_double(text).value_or(0.0));
    }
    const auto runs = layer.metadata().find("velmor.text.runs");
    if (runs != layer.metadata().end()) {
        // One run per line with tab-separated fields; the size is the third. Lines with fewer
        // fields, or with a size that is not a finite number, are passed over.
        for (const QString& line : QString::fromStdString(runs->second).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            bool ok = false;
            const double value = fields.size() > 2 ? fields[2].toDouble(&ok) : 0.0;
            if (ok && std::isfinite(value)) {
                largest = std::max(largest, value);
            }
        }
    }
    return largest;
}

// The Type tool's reach on a text layer: inside the area of area text, near
// the curve of path text (farther for large type inside its rectangle),
// else inside the layer's rectangle.
[[nodiscard]] bool text_layer_contains_type_point(const Layer& layer, QPoint point, double reach) {
    if (!layer_is_text(layer)) {
        return false;
    }
    // The curve and area tests use the pixel's centre: pixel (10, 4) is tested at (10.5, 4.5).
    const QPointF at(point.x() + 0.5, point.y() + 0.5);
    const LayerAffineTransform m = text_area_transform(layer);
    // For area text the contour decides alone; a point in the layer's rectangle but outside the
    // contour misses.
    if (const std::optional<VectorPath> area = text_area_for_layer(layer)) {
        return contour_hits(*area, m, at);
    }
    const Rect bounds = layer.bounds();
    const bool inside = QRect(bounds.x, bounds.y, bounds.width, bounds.height).contains(point);
    const std::optional<VectorPath> path = text_path_in_document(layer);
    if (!path) {
        return inside;
    }
    if (inside) {
        // The square root of the determinant is the transform's mean linear scale. A doubling in
        // both directions has determinant 4 and gives s = 2; with 20 unit type the reach becomes 2
        // * max(12, 32) = 64. The small floor keeps a collapsed transform from giving zero.
        const double s = std::max(0.0001, std::sqrt(std::abs(m[0] * m[3] - m[1] * m[2])));
        reach = std::max(reach, s * std::max(12.0, 1.6 * largest_text_size(layer)));
    }
    const std::optional<VectorPathBounds> box = path->bounds();
    // Being outside the box by more than the reach rules out a hit, so the curve is built only for
    // points that may be close enough.
    if (!box || at.x() < box->min_x - reach || at.x() > box->max_x + reach || at.y() < box->min_y - reach ||
        at.y() > box->max_y + reach) {
        return false;
    }
    const TextPathCurve curve(*path, 1.0);
    return !curve.empty() && curve.nearest(at.x(), at.y()).distance <= reach;
}

}  // namespace

// The reach is 6 view pixels turned into document units, but at least 1.5: 12 at zoom 0.5, 3 at
// zoom 2, and 1.5 instead of 0.75 at zoom 8. The inner floor guards the division against a zero
// zoom.
double CanvasWidget::type_tool_path_reach() const { return std::max(6.0 / std::max(zoom_, 0.0001), 1.5); }

bool CanvasWidget::type_tool_hits_text_layer(const Layer& layer, QPoint point) const {
    return text_layer_contains_type_point(layer, point, type_tool_path_reach());
}

// The order decides what a click means: an existing text layer first, then a path's outline, then
// the inside of a closed path. Near the edge of a closed shape the click therefore sets text along
// it, and further in it fills it. The layer pointer is set only for the text layer kinds.
CanvasWidget::TypeToolTarget CanvasWidget::type_tool_target_at(QPoint point) const {
    if (document_ == nullptr) {
        return {};
    }
    if (const Layer* layer = topmost_text_layer_at(point)) {
        if (text_path_for_layer(*layer)) {
            return {TypeToolTarget::text_on_path, layer};
        }
        return {text_area_for_layer(*layer) ? TypeToolTarget::area_text : TypeToolTarget::text, layer};
    }
    if (text_path_at(QPointF(point))) {
        return {TypeToolTarget::path, nullptr};
    }
    if (text_area_at(point)) {
        return {TypeToolTarget::area, nullptr};
    }
    return {};
}

std::optional<TextPathFrame> CanvasWidget::text_path_at(QPointF point) const {
    // A text layer under the point owns the click, so no path is offered there, even to callers
    // that skip type_tool_target_at.
    if (document_ == nullptr || topmost_text_layer_at(QPoint(static_cast<int>(std::floor(point.x())),
                                                             static_cast<int>(std::floor(point.y())))) != nullptr) {
        return std::nullopt;
    }
    const double reach = type_tool_path_reach();
    std::optional<TextPathFrame> found;
    double best = reach;
    // Goes through all subpaths of one path and keeps the nearest within reach; at equal distance
    // the later one wins. True stops the search, so a path higher up is taken even if a lower one
    // runs closer to the point.
    const auto try_path = [&](const VectorPath& candidate) {
        for (const PathSubpath& subpath : candidate.subpaths) {
            VectorPath lone = lone_subpath(subpath);
            const std::optional<VectorPathBounds> bounds = lone.bounds();
            if (!bounds || !grown_bounds_contain(*bounds, reach, point) || !valid_text_path(lone)) {
                continue;
            }
            const TextPathCurve curve(lone, 1.0);
            // Written as a negated comparison so that a length that is not a number is refused
            // too, as is the distance below.
            if (curve.empty() || !(curve.total_length() > 0.0)) {
                continue;
            }
            const TextPathProjection nearest = curve.nearest(point.x(), point.y());
            if (!(nearest.distance <= best)) {
                continue;
            }
            best = nearest.distance;
            const double segments = curve.segment_count();
            // Positions along the path count in segments. On an open path of 4 segments a click at
            // 1.5 gives the range 1.5 to 4.
            TextPathRange range{nearest.parameter, segments};
            if (curve.closed()) {
                // Once round from the click: with 4 segments and a click at 1.5 the range runs to
                // 5.5, past the seam.
                range.end = nearest.parameter + segments;
            } else if (curve.total_length() - nearest.arc_length < kWholePathTail) {
                range.start = 0.0;
            }
            // Must come before lone is moved into the result, since it reads the path.
            range = normalized_text_path_range(lone, range);
            found = TextPathFrame{std::move(lone), range};
        }
        return found.has_value();
    };
    // A path whose overlay is hidden gets no preference; it can still be found as the shape path
    // of a visible layer.
    const VectorPath* target = target_path_visible_ ? path_edit_target_path() : nullptr;
    if (target == nullptr || !try_path(*target)) {
        (void)visit_shape_paths(document_->layers(), false, try_path);
    }
    return found;
}

// Unlike text_path_at, this takes the first subpath that contains the point, without comparing
// candidates. The edited path goes first, and the layers are searched only when it gives no hit.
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
            // Ordered by cost: the box with a margin of 1, then whether the subpath can hold area
            // text, then the exact containment test.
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
