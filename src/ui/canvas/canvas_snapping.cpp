// Snapping: read-only queries that pull points, rectangles and moving layers
// onto nearby document lines while the user drags. Every query rebuilds its
// candidate lists from the document; the nearest reachable line wins and, at
// equal distance, the one tested later.

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

namespace {

using Candidate = CanvasWidget::SnapCandidate;
using Kind = CanvasWidget::SnapMatch::Kind;

// Measured on screen, so the pull feels the same at each zoom: about 4 document pixels at zoom 2
// and 16 at zoom 0.5.
constexpr double kSnapWidgetPixels = 8.0;
// Tolerance in document pixels for calling two coordinates equal despite floating-point rounding.
constexpr double kExactAlignment = 0.000001;

// The six candidates of a rectangle, on the outer edges of its pixels.
void append_rect_snap_candidates(const QRect& rect, Kind kind, std::vector<Candidate>& x, std::vector<Candidate>& y) {
    // An empty QRect has its right edge one less than its left, while a one-pixel rectangle has
    // them equal and passes.
    if (rect.right() < rect.left() || rect.bottom() < rect.top()) {
        return;
    }
    const double left = rect.left();
    const double top = rect.top();
    // QRect::right() names the last pixel inside, so one is added to reach the outer edge. For x
    // 10 and width 20 it returns 29; the lines are then 10, 20 and 30.
    const double right = rect.right() + 1.0;
    const double bottom = rect.bottom() + 1.0;
    const QRectF source(left, top, right - left, bottom - top);
    x.push_back({left, source, kind});
    x.push_back({(left + right) / 2.0, source, kind});
    x.push_back({right, source, kind});
    y.push_back({top, source, kind});
    y.push_back({(top + bottom) / 2.0, source, kind});
    y.push_back({bottom, source, kind});
}

// Walks the tree depth first. A hidden or fully transparent group drops its whole subtree, and
// exclusion ids are compared with non-group layers only.
void append_layer_snap_candidates(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& excluded,
                                  std::vector<Candidate>& x, std::vector<Candidate>& y) {
    for (const Layer& layer : layers) {
        // Written as a negated comparison so that a NaN opacity is skipped too.
        if (!layer.visible() || !(layer.opacity() > 0.0f)) {
            continue;
        }
        // A group offers no lines of its own, only those of its children.
        if (layer.kind() == LayerKind::group) {
            append_layer_snap_candidates(layer.children(), excluded, x, y);
            continue;
        }
        if (std::find(excluded.begin(), excluded.end(), layer.id()) != excluded.end()) {
            continue;
        }
        Rect bounds;
        // The move outline is preferred, so lines match the frame used for moving; render bounds
        // serve when it is absent or empty.
        if (const std::optional<Rect> outline = move_layer_outline_bounds(layer); outline && !outline->empty()) {
            bounds = *outline;
        } else {
            bounds = layer_render_bounds(layer);
        }
        if (bounds.empty()) {
            continue;
        }
        append_rect_snap_candidates(QRect(bounds.x, bounds.y, bounds.width, bounds.height), Kind::Layer, x, y);
    }
}

[[nodiscard]] int rounded(double value) { return static_cast<int>(std::round(value)); }

// One axis's running search: a line is taken when it lies no further than
// the best so far.
struct AxisSearch {
    // Starts at the snap reach, which makes the limit part of the search: a line further away can
    // never be taken.
    double best;
    bool found = false;
    double line = 0.0;
    bool offer(double candidate, double coordinate) {
        const double distance = std::abs(candidate - coordinate);
        if (distance <= best) {
            best = distance;
            line = candidate;
            found = true;
            return true;
        }
        return false;
    }
};

}  // namespace

bool CanvasWidget::move_tool_drag_skips_snap(Qt::KeyboardModifiers modifiers) const noexcept {
    return tool_ == CanvasTool::Move && modifiers.testFlag(Qt::ControlModifier);
}

// The grid must be visible as well as enabled for snapping. The line returned may be far away; the
// caller's search applies the reach.
std::optional<double> CanvasWidget::nearest_snap_grid_line(double value, bool horizontal_axis) const {
    if (document_ == nullptr || !view_aids_.snap_to_grid || !grid_visible()) {
        return std::nullopt;
    }
    const DocumentGridSettings& grid = document_->grid_settings();
    const double step = grid_cycle_pixels(horizontal_axis ? grid.horizontal_cycle : grid.vertical_cycle) /
                        std::max(grid_subdivisions_, 1);
    // Stops zero, negative and NaN steps before the division below.
    if (!(step > 0.0)) {
        return std::nullopt;
    }
    return std::round(value / step) * step;
}

// Appends without clearing the vectors. The order, guides, document, selection, layers, matters
// because a later line wins a tie.
void CanvasWidget::collect_snap_candidates(const std::vector<std::uint64_t>& excluded_layer_ids,
                                           std::vector<SnapCandidate>& x, std::vector<SnapCandidate>& y) const {
    if (document_ == nullptr) {
        return;
    }
    const double width = document_->width();
    const double height = document_->height();
    // Guides and document lines belong to no smaller object, so they report the whole canvas as
    // their source.
    const QRectF whole(0.0, 0.0, width, height);
    if (view_aids_.snap_to_guides) {
        for (const DocumentGuide& guide : document_->guides()) {
            // Guide positions are stored in 1/32 pixel, so 3200 means 100. A vertical guide fixes
            // an x coordinate and therefore goes to the x list.
            const double value = guide.position / 32.0;
            (guide.orientation == GuideOrientation::vertical ? x : y).push_back({value, whole, Kind::Guide});
        }
    }
    if (view_aids_.snap_to_document) {
        for (const double value : {0.0, width / 2.0, width}) {
            x.push_back({value, whole, Kind::Document});
        }
        for (const double value : {0.0, height / 2.0, height}) {
            y.push_back({value, whole, Kind::Document});
        }
    }
    // A New marquee drag is about to replace the selection, and a resize handle reshapes it.
    const bool selection_replaced =
        (marquee_drag_active_ && gesture_selection_operation_ == SelectionMode::New) || marquee_resize_handle_ != 0;
    if (view_aids_.snap_to_selection && !selection_region_.isEmpty() && !selection_replaced) {
        append_rect_snap_candidates(selection_region_.boundingRect(), Kind::Selection, x, y);
    }
    if (view_aids_.snap_to_layers) {
        append_layer_snap_candidates(document_->layers(), excluded_layer_ids, x, y);
    }
}

// For callers that need coordinates only. Nothing is excluded, so each visible layer with bounds
// can attract.
void CanvasWidget::append_snap_target_candidates(std::vector<double>& x, std::vector<double>& y) const {
    std::vector<SnapCandidate> cx;
    std::vector<SnapCandidate> cy;
    collect_snap_candidates({}, cx, cy);
    for (const SnapCandidate& c : cx) {
        x.push_back(c.value);
    }
    for (const SnapCandidate& c : cy) {
        y.push_back(c.value);
    }
}

QPoint CanvasWidget::snapped_document_point(QPoint point) const {
    if (document_ == nullptr || !view_aids_.snap_enabled) {
        return point;
    }
    std::vector<SnapCandidate> cx;
    std::vector<SnapCandidate> cy;
    // Moving content does not snap to its own edges.
    collect_snap_candidates(free_transform_snap_exclude_ids(), cx, cy);
    // The clamp avoids dividing by a zero zoom, and the small addition keeps a line exactly 8
    // widget pixels away within reach despite rounding.
    const double reach = kSnapWidgetPixels / std::max(zoom_, 0.0001) + 0.0001;
    // Guides go first, then the grid, then the rest. At equal distance a document, selection or
    // layer line therefore beats the grid, and the grid beats a guide.
    const auto axis = [&](double v, const std::vector<SnapCandidate>& candidates, bool horizontal) {
        AxisSearch search{reach};
        for (const SnapCandidate& c : candidates) {
            if (c.kind == Kind::Guide) {
                search.offer(c.value, v);
            }
        }
        if (const std::optional<double> grid = nearest_snap_grid_line(v, horizontal)) {
            search.offer(*grid, v);
        }
        for (const SnapCandidate& c : candidates) {
            if (c.kind != Kind::Guide) {
                search.offer(c.value, v);
            }
        }
        // Lines can fall between pixels, such as the middle of an odd width; 50.5 becomes 51.
        // Without a match the coordinate is returned unchanged.
        return rounded(search.found ? search.line : v);
    };
    return QPoint(axis(point.x(), cx, true), axis(point.y(), cy, false));
}

// Rounds before snapping, so the result is on whole pixels even when snapping is off.
QPointF CanvasWidget::snapped_document_point_f(QPointF point) const {
    return QPointF(snapped_document_point(QPoint(rounded(point.x()), rounded(point.y()))));
}

// Returns the total drag offset, not the correction, and leaves the rectangle where it is.
QPoint CanvasWidget::snapped_rect_delta(const QRect& rect, QPoint delta) const {
    if (document_ == nullptr || !rect.isValid() || !view_aids_.snap_enabled) {
        return delta;
    }
    std::vector<double> vx;
    std::vector<double> vy;
    append_snap_target_candidates(vx, vy);
    const double reach = kSnapWidgetPixels / std::max(zoom_, 0.0001) + 0.0001;
    const auto axis = [&](double d, double low, double high, const std::vector<double>& candidates, bool horizontal) {
        AxisSearch search{reach};
        double result = d;
        // One search serves all three edges, so the closest pair of edge and line decides. For
        // pixels 10 to 29 and a drag of 65 the edges lie at 75, 85 and 95; a line at 100 attracts
        // the last, and the drag becomes 70.
        for (const double edge : {low + d, (low + high + 1.0) / 2.0 + d, high + 1.0 + d}) {
            for (const double c : candidates) {
                if (search.offer(c, edge)) {
                    result = d + (c - edge);
                }
            }
            if (const std::optional<double> grid = nearest_snap_grid_line(edge, horizontal)) {
                if (search.offer(*grid, edge)) {
                    result = d + (*grid - edge);
                }
            }
        }
        return rounded(result);
    };
    return QPoint(axis(delta.x(), rect.left(), rect.right(), vx, true),
                  axis(delta.y(), rect.top(), rect.bottom(), vy, false));
}

// Snaps the edge of the resulting marquee rather than the pointer, then shifts the pointer by the
// same amount.
QPoint CanvasWidget::snapped_marquee_current_point(QPoint anchor, QPoint current) const {
    if (document_ == nullptr || !view_aids_.snap_enabled) {
        return current;
    }
    const QRect rect = marquee_selection_rect(anchor, current);
    if (!rect.isValid()) {
        return current;
    }
    std::vector<double> vx;
    std::vector<double> vy;
    append_snap_target_candidates(vx, vy);
    const double reach = kSnapWidgetPixels / std::max(zoom_, 0.0001) + 0.0001;
    const auto axis = [&](double coordinate, double edge, const std::vector<double>& candidates, bool horizontal) {
        AxisSearch search{reach};
        for (const double c : candidates) {
            search.offer(c, edge);
        }
        if (const std::optional<double> grid = nearest_snap_grid_line(edge, horizontal)) {
            search.offer(*grid, edge);
        }
        // If the pointer is at 97 and its edge at 98, a line at 100 moves the pointer to 99.
        return rounded(search.found ? coordinate + (search.line - edge) : coordinate);
    };
    // The edge that follows the pointer depends on the drag direction. A pointer level with the
    // anchor counts as dragging right or down.
    const double edge_x = current.x() < anchor.x() ? rect.left() : rect.right() + 1.0;
    const double edge_y = current.y() < anchor.y() ? rect.top() : rect.bottom() + 1.0;
    return QPoint(axis(current.x(), edge_x, vx, true), axis(current.y(), edge_y, vy, false));
}

// Snaps several rectangles as one body and reports the winning line per axis. With matches_only
// the delta stays as given and only lines already aligned with it are reported.
CanvasWidget::RectsSnapResult CanvasWidget::snapped_rects_delta_with_matches(
    const std::vector<QRectF>& moving, const std::vector<std::uint64_t>& excluded_layer_ids, QPointF delta,
    bool round_result, bool matches_only) const {
    RectsSnapResult result;
    result.delta = delta;
    if (document_ == nullptr || !view_aids_.snap_enabled || moving.empty()) {
        return result;
    }
    const double reach = matches_only ? kExactAlignment : kSnapWidgetPixels / std::max(zoom_, 0.0001) + 0.0001;
    std::vector<SnapCandidate> cx;
    std::vector<SnapCandidate> cy;
    collect_snap_candidates(excluded_layer_ids, cx, cy);

    // Per axis: the edges of a rectangle (low, middle, high), the winning line and edge.
    struct Axis {
        AxisSearch search;
        SnapMatch match;
        double edge = 0.0;
        double delta = 0.0;
    };
    const auto run = [&](double d, const std::vector<SnapCandidate>& candidates, bool horizontal,
                         auto edges_of) {
        // The delta starts as the unsnapped drag, so an axis without a match keeps it.
        Axis axis{AxisSearch{reach}, {}, 0.0, d};
        for (const QRectF& rect : moving) {
            for (const double edge : edges_of(rect)) {
                const double shifted = edge + d;
                for (const SnapCandidate& c : candidates) {
                    if (axis.search.offer(c.value, shifted)) {
                        axis.match = SnapMatch{c.kind, c.value, {}, c.source_rect, true};
                        axis.edge = edge;
                        axis.delta = c.value - edge;
                    }
                }
                if (const std::optional<double> grid = nearest_snap_grid_line(shifted, horizontal)) {
                    if (axis.search.offer(*grid, shifted)) {
                        // A grid line has no source object, hence the empty rectangle.
                        axis.match = SnapMatch{Kind::Grid, *grid, {}, QRectF(), true};
                        axis.edge = edge;
                        axis.delta = *grid - edge;
                    }
                }
            }
        }
        return axis;
    };
    const auto x_edges = [](const QRectF& r) {
        return std::array<double, 3>{r.x(), r.x() + r.width() / 2.0, r.x() + r.width()};
    };
    const auto y_edges = [](const QRectF& r) {
        return std::array<double, 3>{r.y(), r.y() + r.height() / 2.0, r.y() + r.height()};
    };
    // The axes are searched separately, so one can snap while the other follows the pointer.
    Axis ax = run(delta.x(), cx, true, x_edges);
    Axis ay = run(delta.y(), cy, false, y_edges);
    if (!matches_only) {
        double dx = ax.match.valid ? ax.delta : delta.x();
        double dy = ay.match.valid ? ay.delta : delta.y();
        if (round_result) {
            dx = std::round(dx);
            dy = std::round(dy);
        }
        result.delta = QPointF(dx, dy);
    }
    // Unites all moving rectangles that share the winning edge, not just the one that won. Edges
    // are compared at their original positions, as the stored edge is, and the rectangles are then
    // shifted by the final delta.
    const auto on_line = [&](const Axis& axis, auto edges_of) {
        QRectF united;
        for (const QRectF& rect : moving) {
            const std::array<double, 3> edges = edges_of(rect);
            if (std::any_of(edges.begin(), edges.end(),
                            [&](double e) { return std::abs(e - axis.edge) <= kExactAlignment; })) {
                united = united.united(rect.translated(result.delta));
            }
        }
        return united;
    };
    // Has to follow the assignment of the final delta, which on_line reads.
    if (ax.match.valid) {
        ax.match.moving_rect = on_line(ax, x_edges);
    }
    if (ay.match.valid) {
        ay.match.moving_rect = on_line(ay, y_edges);
    }
    result.x = ax.match;
    result.y = ay.match;
    return result;
}

// Turns the layers being moved into frames for the general search and passes their ids as
// exclusions, so they do not snap to themselves.
CanvasWidget::MoveSnapResult CanvasWidget::snapped_move_delta_with_matches(QPoint delta, bool matches_only) const {
    MoveSnapResult result{delta, {}, {}};
    if (document_ == nullptr || !view_aids_.snap_enabled || moving_layers_.empty()) {
        return result;
    }
    std::vector<std::uint64_t> ids;
    std::vector<QRectF> frames;
    ids.reserve(moving_layers_.size());
    frames.reserve(moving_layers_.size());
    for (const MovingLayer& entry : moving_layers_) {
        ids.push_back(entry.id);
        // Taken at zero offset because the search adds the drag itself. Stored bounds stand in for
        // an invalid outline; a layer with neither gives no frame, yet its id stays excluded.
        QRect frame = moving_layer_outline_rect(entry, QPoint());
        if (!frame.isValid() && entry.bounds.width > 0 && entry.bounds.height > 0) {
            frame = QRect(entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height);
        }
        if (frame.isValid()) {
            frames.emplace_back(frame.x(), frame.y(), frame.width(), frame.height());
        }
    }
    const RectsSnapResult snapped = snapped_rects_delta_with_matches(frames, ids, QPointF(delta), true, matches_only);
    // The delta is already whole here, so this only converts it to integers.
    result.delta = QPoint(rounded(snapped.delta.x()), rounded(snapped.delta.y()));
    result.x = snapped.x;
    result.y = snapped.y;
    return result;
}

QPoint CanvasWidget::snapped_move_delta(QPoint delta) const {
    return snapped_move_delta_with_matches(delta, false).delta;
}

}  // namespace velmor::ui
