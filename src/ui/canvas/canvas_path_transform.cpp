// The path transform: a box over the path edit target's points (or the
// selected ones) that moves, scales, rotates and distorts them. The state is
// a start box, the current box, an angle and four corner offsets; every drag
// step is computed again from the press, and the path is written only by the
// commit. An owning shape layer or vector mask shows the result live, and its
// saved copy is put back before the commit or cancel. GUI thread only.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_path_paint.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/selection/selection_region.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;
using Handle = CanvasWidget::TransformHandle;
using Kind = CanvasWidget::TransformDragKind;
using Quad = CanvasWidget::TransformQuad;

// A free function has no tr() of its own, so the context is spelled out to look the strings up
// among those of CanvasWidget.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

constexpr double kHandleReach = 7.0;  // widget pixels
constexpr double kEdgeBand = 6.0;     // widget pixels

using free_transform_detail::edge_corner_handles;
using free_transform_detail::is_corner;
using free_transform_detail::is_edge;

// The order is top left, top right, bottom right, bottom left. The corner arrays below share it,
// so edge i runs from corner i to corner (i + 1) % 4. With a negative width or height the corners
// come out mirrored.
[[nodiscard]] Quad rect_corners(const QRectF& r) {
    return {QPointF(r.x(), r.y()), QPointF(r.x() + r.width(), r.y()), QPointF(r.x() + r.width(), r.y() + r.height()),
            QPointF(r.x(), r.y() + r.height())};
}

// A positive angle turns the x axis towards the y axis, which is clockwise with y pointing down:
// (1, 0) turned by a quarter around the origin becomes (0, 1).
[[nodiscard]] QPointF turned(QPointF p, QPointF pivot, double radians) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const QPointF d = p - pivot;
    return pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

// The squared length, enough to compare distances without a square root.
[[nodiscard]] double squared(QPointF v) { return v.x() * v.x() + v.y() * v.y(); }

[[nodiscard]] bool anchor_exists(const VectorPath& path, const PathPoint& p) {
    return p.first >= 0 && p.first < static_cast<int>(path.subpaths.size()) && p.second >= 0 &&
           p.second < static_cast<int>(path.subpaths[static_cast<std::size_t>(p.first)].anchors.size());
}

// Calls `visit` with every transformed anchor of the path: the listed ones
// that exist, or every anchor when the list is empty.
template <typename Path, typename Visit>
void for_each_transformed(Path& path, const PathPointSet& anchors, Visit visit) {
    if (anchors.empty()) {
        for (auto& subpath : path.subpaths) {
            for (auto& anchor : subpath.anchors) {
                visit(anchor);
            }
        }
        return;
    }
    for (const PathPoint& p : anchors) {
        if (anchor_exists(path, p)) {
            visit(path.subpaths[static_cast<std::size_t>(p.first)].anchors[static_cast<std::size_t>(p.second)]);
        }
    }
}

// Maps the anchor and both control points one by one. Under a projective transform the curve is
// therefore rebuilt from its mapped control points.
void map_anchor(PathAnchor& a, const QTransform& t) {
    const QPointF p = t.map(QPointF(a.x, a.y));
    const QPointF in = t.map(QPointF(a.in_x, a.in_y));
    const QPointF out = t.map(QPointF(a.out_x, a.out_y));
    a.x = p.x();
    a.y = p.y();
    a.in_x = in.x();
    a.in_y = in.y();
    a.out_x = out.x();
    a.out_y = out.y();
}

// The rectangle of every position and control point of the transformed anchors; none without one.
[[nodiscard]] std::optional<QRectF> transformed_bounds(const VectorPath& path, const PathPointSet& anchors) {
    // The first point seeds both corners, so the rectangle never takes in the origin by accident.
    // Points on one horizontal or vertical line give a height or width of 0, which
    // path_transform_affine allows for.
    bool any = false;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    const auto include = [&](double x, double y) {
        if (!any) {
            x0 = x1 = x;
            y0 = y1 = y;
            any = true;
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for_each_transformed(path, anchors, [&](const PathAnchor& a) {
        include(a.x, a.y);
        include(a.in_x, a.in_y);
        include(a.out_x, a.out_y);
    });
    if (!any) {
        return std::nullopt;
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

// Starts a session, or returns true without disturbing one already running. False means the wrong
// tool, no target path or no anchor to transform, and no session state has been set by then.
bool CanvasWidget::begin_path_transform() {
    PathTransformState& t = path_transform_;
    if (t.active) {
        return true;
    }
    const VectorPath* target = path_edit_target_path();
    if ((tool_ != PathSelect && tool_ != DirectSelect) || target == nullptr || target->subpaths.empty()) {
        return false;
    }
    prune_path_edit_selection(*target);
    drop_point_selection_if_target_changed();
    set_arrow_swap(false);
    if (tool_ == PathSelect) {
        expand_path_selection_to_groups();
    }
    // Fetched again because the selection helpers ran in between; the bounds and the start path
    // are read from this pointer, not the earlier one.
    target = path_edit_target_path();
    if (target == nullptr) {
        return false;
    }
    // A copy, so the set of transformed anchors is fixed for the whole session whatever happens to
    // the selection. An empty set stands for the whole path.
    const PathPointSet anchors = selected_path_points_;
    const std::optional<QRectF> bounds = transformed_bounds(*target, anchors);
    if (!bounds) {
        return false;
    }
    // Starting from a fresh state clears any angle, corner offsets and drag. With the box equal to
    // the start bounds, the transform begins as the identity.
    t = PathTransformState{};
    t.active = true;
    t.start_path = *target;
    t.anchors = anchors;
    t.start_bounds = *bounds;
    t.box = *bounds;
    // Remembered so that the live fill and the restore do nothing once the widget shows another
    // document.
    t.owner_document = document_;
    t.owner_is_vector_mask = edit_target_ == LayerEditTarget::VectorMask;
    // Only a vector mask or a shape layer gets a saved copy. For other targets `owner` stays null,
    // refresh_path_transform_live_fill returns at once, and only the overlay shows the result
    // until the commit.
    if (t.owner_is_vector_mask) {
        if (const Layer* layer = vector_mask_target_layer()) {
            t.owner = std::make_shared<Layer>(*layer);
        }
    } else if (!active_document_path_ && path_edit_target_kind() == PathEditTargetKind::shape_layer) {
        if (const Layer* layer = path_edit_target_layer()) {
            t.owner = std::make_shared<Layer>(*layer);
        }
    }
    if (status_callback_) {
        status_callback_(translated(
            "Transform path: drag inside to move, handles to scale, outside to rotate. Enter commits, Esc cancels."));
    }
    update_tool_cursor();
    update();
    return true;
}

// Qt applies the leftmost factor first: the start box goes to the origin, is scaled, moves to the
// current box and is then turned about that box's centre. From (0, 0, 100, 50) to (20, 10, 200,
// 50) the scale is 2 by 1, and the point (50, 25) lands on (120, 35), the centre, where no angle
// moves it.
QTransform CanvasWidget::path_transform_affine() const {
    const PathTransformState& t = path_transform_;
    const QRectF& s = t.start_bounds;
    const QRectF& b = t.box;
    // Anchors on a vertical line give a start width of 0, and a scale of 1 avoids dividing by it.
    // A negative box width gives a negative scale, which mirrors the path.
    const double sx = std::abs(s.width()) > 1e-9 ? b.width() / s.width() : 1.0;
    const double sy = std::abs(s.height()) > 1e-9 ? b.height() / s.height() : 1.0;
    QTransform m = QTransform::fromTranslate(-s.x(), -s.y()) * QTransform::fromScale(sx, sy) *
                   QTransform::fromTranslate(b.x(), b.y());
    if (t.angle != 0.0) {
        const QPointF c(b.x() + b.width() / 2.0, b.y() + b.height() / 2.0);
        QTransform turn;
        turn.rotateRadians(t.angle);
        m = m * QTransform::fromTranslate(-c.x(), -c.y()) * turn * QTransform::fromTranslate(c.x(), c.y());
    }
    return m;
}

// Applies the box and the angle only; the corner offsets have no part in this result.
QPointF CanvasWidget::path_transform_map_point(QPointF document_point) const {
    return path_transform_affine().map(document_point);
}

CanvasWidget::TransformQuad CanvasWidget::path_transform_original_corners() const {
    return rect_corners(path_transform_.start_bounds);
}

// Offsets are added in start-box coordinates, before the affine map, so a distortion scales and
// turns with the box. An offset of (10, 0) moves its corner by 20 pixels once the box is twice as
// wide.
CanvasWidget::TransformQuad CanvasWidget::path_transform_quad(const TransformQuad& offsets) const {
    const QTransform m = path_transform_affine();
    const Quad corners = path_transform_original_corners();
    Quad quad{};
    for (std::size_t i = 0; i < 4; ++i) {
        quad[i] = m.map(corners[i] + offsets[i]);
    }
    return quad;
}

// One nonzero offset is enough to switch the preview, the handles, the inside test and the cursors
// to their distorted branches.
bool CanvasWidget::path_transform_distorted() const noexcept {
    return std::ranges::any_of(path_transform_.corner_offsets,
                               [](const QPointF& o) { return o.x() != 0.0 || o.y() != 0.0; });
}

// Maps a copy of the path saved at the start, never an earlier preview, so rounding does not build
// up over a long drag.
VectorPath CanvasWidget::path_transform_preview_path() const {
    const PathTransformState& t = path_transform_;
    QTransform map = path_transform_affine();
    if (path_transform_distorted()) {
        const Quad from = path_transform_original_corners();
        const Quad to = path_transform_quad(t.corner_offsets);
        QTransform projective;
        // `to` already contains the affine map, so the projective transform replaces it instead of
        // being multiplied with it. If no such transform exists, the affine map remains and the
        // offsets do not show.
        if (QTransform::quadToQuad(QPolygonF({from[0], from[1], from[2], from[3]}),
                                   QPolygonF({to[0], to[1], to[2], to[3]}), projective)) {
            map = projective;
        }
    }
    VectorPath path = t.start_path;
    for_each_transformed(path, t.anchors, [&map](PathAnchor& a) { map_anchor(a, map); });
    return path;
}

// Turns a handle as seen on screen into the index of the start corner now lying there, or -1 for
// anything but a corner. The two differ after a flip: with start box (0, 0, 100, 50) and a box at
// x = 0 of width -100, the visible top left is (-100, 0), where start corner 1 has landed.
int CanvasWidget::path_transform_corner_index(TransformHandle handle) const {
    int visual = -1;
    switch (handle) {
        case Handle::TopLeft:
            visual = 0;
            break;
        case Handle::TopRight:
            visual = 1;
            break;
        case Handle::BottomRight:
            visual = 2;
            break;
        case Handle::BottomLeft:
            visual = 3;
            break;
        default:
            return -1;
    }
    const QRectF box = path_transform_.box.normalized();
    const QPointF corner =
        turned(rect_corners(box)[static_cast<std::size_t>(visual)], box.center(), path_transform_.angle);
    const QTransform m = path_transform_affine();
    const Quad corners = path_transform_original_corners();
    int best = 0;
    double best_distance = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double d = squared(m.map(corners[static_cast<std::size_t>(i)]) - corner);
        // Picks the nearest corner rather than an equal one, since both positions come from
        // separate floating-point calculations. Ties, as in a collapsed box, go to the lower
        // index.
        if (i == 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Returns the corners in visual order from the top left, whether or not the box is flipped. Hit
// tests, overlay and cursors can therefore index them alike.
CanvasWidget::TransformQuad CanvasWidget::path_transform_handle_corners() const {
    if (!path_transform_distorted()) {
        const QRectF box = path_transform_.box.normalized();
        Quad corners = rect_corners(box);
        for (QPointF& c : corners) {
            c = turned(c, box.center(), path_transform_.angle);
        }
        return corners;
    }
    const Quad quad = path_transform_quad(path_transform_.corner_offsets);
    Quad corners{};
    for (int i = 0; i < 4; ++i) {
        // The cast relies on the corner handles having the values 2, 4, 6 and 8, clockwise from
        // the top left. The edge handles take the odd values 3 to 9 in between.
        const int index = path_transform_corner_index(static_cast<Handle>(2 + 2 * i));
        corners[static_cast<std::size_t>(i)] = quad[static_cast<std::size_t>(index)];
    }
    return corners;
}

// Tests corners, edge middles, the frame lines and then the interior, so a corner wins where the
// handles of a small box crowd together. Handles and lines are measured in widget pixels, the
// interior in document pixels.
CanvasWidget::TransformHandle CanvasWidget::path_transform_handle_at(QPointF widget_point) const {
    const Quad corners = path_transform_handle_corners();
    Quad widget{};
    for (std::size_t i = 0; i < 4; ++i) {
        widget[i] = path_point_to_screen(corners[i].x(), corners[i].y());
    }
    const auto near = [&widget_point](QPointF p) { return squared(p - widget_point) <= kHandleReach * kHandleReach; };
    for (int i = 0; i < 4; ++i) {
        if (near(widget[static_cast<std::size_t>(i)])) {
            return static_cast<Handle>(2 + 2 * i);
        }
    }
    for (int i = 0; i < 4; ++i) {
        const QPointF mid =
            (corners[static_cast<std::size_t>(i)] + corners[static_cast<std::size_t>((i + 1) % 4)]) / 2.0;
        if (near(path_point_to_screen(mid.x(), mid.y()))) {
            return static_cast<Handle>(3 + 2 * i);
        }
    }
    const QPointF document_point = document_position_f(widget_point);
    bool inside = false;
    if (!path_transform_distorted()) {
        const QRectF box = path_transform_.box.normalized();
        // Turning the pointer back by the box's angle allows a test against the upright box. The
        // extra document pixel on each side gives a box of no width or height an interior that can
        // be hit.
        const QPointF local = turned(document_point, box.center(), -path_transform_.angle);
        inside = box.adjusted(-1.0, -1.0, 1.0, 1.0).contains(local);
    } else {
        inside =
            QPolygonF({corners[0], corners[1], corners[2], corners[3]}).containsPoint(document_point, Qt::OddEvenFill);
    }
    // Inside the box the band shrinks to a sixth of the shorter of two adjacent sides, so a small
    // box keeps room for moving: sides of 12 widget pixels leave a band of 2. Outside it stays at
    // its full width.
    double band = kEdgeBand;
    if (inside) {
        const double top = std::sqrt(squared(widget[1] - widget[0]));
        const double right = std::sqrt(squared(widget[2] - widget[1]));
        band = std::min(std::min(top, right) / 6.0, kEdgeBand);
    }
    for (int i = 0; i < 4; ++i) {
        const QPointF a = widget[static_cast<std::size_t>(i)];
        const QPointF e = widget[static_cast<std::size_t>((i + 1) % 4)] - a;
        const double ee = squared(e);
        // An edge of no length has no direction, and the divisions below would be by zero.
        if (ee < 1e-9) {
            continue;
        }
        const QPointF v = widget_point - a;
        // `along` is the position on the edge, 0 at its first corner and 1 at its second; the
        // cross product over the length is the distance from the line. Both are needed, since the
        // line runs on past the corners.
        const double along = (v.x() * e.x() + v.y() * e.y()) / ee;
        const double distance = std::abs(e.x() * v.y() - e.y() * v.x()) / std::sqrt(ee);
        if (along >= 0.0 && along <= 1.0 && distance <= band) {
            return static_cast<Handle>(3 + 2 * i);
        }
    }
    // Whatever is not on the frame either moves or rotates, so a press always gets a handle to
    // drag.
    return inside ? Handle::Inside : Handle::Rotate;
}

// Records the box, angle and pointer at the press. handle_path_transform_move calculates from
// these and not from the previous step, so drag steps do not add up.
bool CanvasWidget::handle_path_transform_press(QPointF document_point, QPointF widget_point,
                                               Qt::KeyboardModifiers modifiers) {
    PathTransformState& t = path_transform_;
    t.drag_handle = path_transform_handle_at(widget_point);
    t.drag_start_box = t.box;
    t.drag_start_point = document_point;
    t.drag_start_angle = t.angle;
    // Kind::None leaves an ordinary move, scale or rotation, worked on the box and angle. Any
    // other kind is a distortion, worked on the corner offsets.
    t.drag_kind = transform_drag_kind_for_mode(t.drag_handle, modifiers, TransformDistortMode::Free);
    if (t.drag_kind != Kind::None) {
        t.drag_start_offsets = t.corner_offsets;
        const Quad quad = path_transform_quad(t.corner_offsets);
        const auto corner = [&](Handle h) { return quad[static_cast<std::size_t>(path_transform_corner_index(h))]; };
        if (is_corner(t.drag_handle)) {
            t.grab_offset = corner(t.drag_handle) - document_point;
        } else {
            const auto [a, b] = edge_corner_handles(t.drag_handle);
            t.grab_offset = (corner(a) + corner(b)) / 2.0 - document_point;
        }
    }
    apply_path_transform_cursor(widget_point.toPoint(), modifiers);
    return true;
}

// Returns true on every path, even for a step that is dropped or when no drag is running, so the
// event counts as handled.
bool CanvasWidget::handle_path_transform_move(const QMouseEvent* event, QPointF document_point) {
    PathTransformState& t = path_transform_;
    if (t.drag_handle == Handle::None || !event->buttons().testFlag(Qt::LeftButton)) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Handle handle = t.drag_handle;
    if (t.drag_kind != Kind::None) {
        bool invertible = false;
        // Offsets are kept in start-box coordinates, so the pointer's travel is taken back through
        // the inverse: 20 pixels across a box of double width become 10. A box scaled to nothing
        // has no inverse, and the step is dropped.
        const QTransform inverse = path_transform_affine().inverted(&invertible);
        if (!invertible) {
            return true;
        }
        const QPointF delta =
            inverse.map(document_point + t.grab_offset) - inverse.map(t.drag_start_point + t.grab_offset);
        std::pair<int, int> edge{-1, -1};
        if (is_edge(handle)) {
            const auto [a, b] = edge_corner_handles(handle);
            edge = {path_transform_corner_index(a), path_transform_corner_index(b)};
        }
        // For a corner handle the edge pair stays at -1, and for an edge handle the corner index
        // is -1, so the callee gets just one of the two as real indices.
        const Quad offsets = transform_distorted_offsets(t.drag_kind, path_transform_corner_index(handle), edge, delta,
                                                         modifiers.testFlag(Qt::AltModifier), t.drag_start_offsets,
                                                         path_transform_original_corners());
        const int before = transform_quad_winding(path_transform_quad(t.drag_start_offsets));
        const int after = transform_quad_winding(path_transform_quad(offsets));
        // A step that gives the quad a winding of 0, or another winding than at the press, is
        // dropped and the last accepted offsets stay. If the quad already had winding 0 at the
        // press, any nonzero winding is accepted.
        if (after == 0 || (before != 0 && after != before)) {
            return true;
        }
        t.corner_offsets = offsets;
    } else if (handle == Handle::Rotate) {
        const QPointF pivot = t.drag_start_box.normalized().center();
        const QPointF from = t.drag_start_point - pivot;
        const QPointF to = document_point - pivot;
        // A pointer on the pivot has no direction to measure, so the angle keeps its last value.
        if (std::sqrt(squared(from)) <= 1e-6 || std::sqrt(squared(to)) <= 1e-6) {
            return true;
        }
        // Adds the pointer's turn about the pivot since the press. Crossing from 170 to -170
        // degrees gives -340 instead of 20, which is the same orientation.
        double angle = t.drag_start_angle + std::atan2(to.y(), to.x()) - std::atan2(from.y(), from.x());
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            constexpr double kStep = M_PI / 12.0;
            // Snaps the final angle rather than the change to steps of 15 degrees: a start of 10
            // degrees turned by 12 gives 22 and snaps to 15.
            angle = std::round(angle / kStep) * kStep;
        }
        t.angle = angle;
    } else if (handle == Handle::Inside) {
        // The box turns about its own centre, so shifting it moves the result by exactly the
        // pointer's travel at any angle.
        t.box = t.drag_start_box.translated(document_point - t.drag_start_point);
    } else {
        // Box sides are measured along the box's own axes, so the travel is turned back by the
        // angle at the press. In a box turned by 90 degrees, a drag of (0, 10) becomes (10, 0) and
        // changes the width.
        QPointF d = turned(document_point - t.drag_start_point, QPointF(), -t.drag_start_angle);
        const bool left = handle == Handle::TopLeft || handle == Handle::BottomLeft || handle == Handle::Left;
        const bool right = handle == Handle::TopRight || handle == Handle::Right || handle == Handle::BottomRight;
        const bool top = handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight;
        const bool bottom = handle == Handle::BottomRight || handle == Handle::Bottom || handle == Handle::BottomLeft;
        const double w = t.drag_start_box.width();
        const double h = t.drag_start_box.height();
        // A side of no length has no ratio to keep and would be divided by below, so such a box
        // scales freely.
        if (is_corner(handle) && transform_drag_keeps_aspect(modifiers) && std::abs(w) > 1e-9 && std::abs(h) > 1e-9) {
            const double dx = left ? -d.x() : d.x();
            const double dy = top ? -d.y() : d.y();
            const double fx = 1.0 + dx / std::abs(w);
            const double fy = 1.0 + dy / std::abs(h);
            // One factor for both axes, weighted by the squared sides so that the longer side
            // counts more. Dragging the bottom right of a 100 by 50 box by (50, 0) gives fx = 1.5,
            // fy = 1 and m = 1.4, hence 140 by 70.
            const double m = (w * w * std::abs(fx) + h * h * std::abs(fy)) / (w * w + h * h);
            // Each axis keeps the sign of its own factor, so a proportional drag can still flip
            // the box in one direction.
            const double gx = fx < 0.0 ? -m : m;
            const double gy = fy < 0.0 ? -m : m;
            const double ex = (gx - 1.0) * std::abs(w);
            const double ey = (gy - 1.0) * std::abs(h);
            d = QPointF(left ? -ex : ex, top ? -ey : ey);
        }
        // Width and height may turn negative when a handle crosses the opposite side. The affine
        // map needs that sign for the mirroring, so the box is stored as it is and normalized only
        // where its visible place matters.
        QRectF box = t.drag_start_box;
        if (left) {
            box.setX(box.x() + d.x());  // keeps the right edge
        } else if (right) {
            box.setWidth(box.width() + d.x());
        }
        if (top) {
            box.setY(box.y() + d.y());
        } else if (bottom) {
            box.setHeight(box.height() + d.y());
        }
        t.box = box;
    }
    // Reached only by steps that were accepted; a dropped step returns earlier and leaves the live
    // layer as it was.
    refresh_path_transform_live_fill();
    update();
    return true;
}

bool CanvasWidget::handle_path_transform_key(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        commit_path_transform();
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancel_path_transform();
        return true;
    }
    QPointF direction;
    switch (key) {
        case Qt::Key_Left:
            direction = {-1.0, 0.0};
            break;
        case Qt::Key_Right:
            direction = {1.0, 0.0};
            break;
        case Qt::Key_Up:
            direction = {0.0, -1.0};
            break;
        case Qt::Key_Down:
            direction = {0.0, 1.0};
            break;
        // Other keys return false and change nothing, so the caller can tell that they were not
        // used here.
        default:
            return false;
    }
    // The step is in document pixels, so it does not depend on the zoom.
    const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
    path_transform_.box.translate(direction * step);
    refresh_path_transform_live_fill();
    update();
    return true;
}

// Lists each group once, in order of first appearance. A subpath counts as touched when any listed
// point names it, and an empty list touches them all.
std::vector<int> CanvasWidget::path_transform_touched_groups(const VectorPath& path) const {
    std::vector<int> groups;
    const PathPointSet& anchors = path_transform_.anchors;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        const int group = path.subpaths[s].shape_group;
        const bool touched = anchors.empty() || std::ranges::any_of(anchors, [s](const PathPoint& p) {
                                 return p.first == static_cast<int>(s);
                             });
        if (touched && std::ranges::find(groups, group) == groups.end()) {
            groups.push_back(group);
        }
    }
    return groups;
}

// Writes the current preview into the owning layer. It needs a running session, a saved copy to
// return to, and the document in which the session began.
void CanvasWidget::refresh_path_transform_live_fill() {
    PathTransformState& t = path_transform_;
    if (!t.active || !t.owner || document_ == nullptr || document_ != t.owner_document) {
        return;
    }
    VectorPath preview = path_transform_preview_path();
    // Pointer moves that leave the path unchanged do not rewrite the layer.
    if (t.last_live_path && *t.last_live_path == preview) {
        return;
    }
    const std::vector<int> groups = path_transform_touched_groups(preview);
    // Stored before the preview is moved away. restore_path_transform_owner later compares the
    // layer with it to see whether the layer still holds this session's own result.
    t.last_live_path = preview;
    replace_path_edit_target(std::move(preview), groups, {});
}

void CanvasWidget::restore_path_transform_owner() {
    PathTransformState& t = path_transform_;
    // Taking both values out of the state makes a second call do nothing. Without a live path the
    // session never wrote to the layer, and there is nothing to put back.
    const std::shared_ptr<Layer> owner = std::exchange(t.owner, nullptr);
    const std::optional<VectorPath> live = std::exchange(t.last_live_path, std::nullopt);
    if (!owner || !live || document_ == nullptr || document_ != t.owner_document) {
        return;
    }
    // Looked up by id instead of through a kept pointer, since the layer may have been removed
    // since the session began.
    Layer* layer = document_->find_layer(owner->id());
    if (layer == nullptr) {
        return;
    }
    const VectorPath* now = nullptr;
    if (t.owner_is_vector_mask) {
        now = layer->vector_mask() != nullptr ? &layer->vector_mask()->path : nullptr;
    } else {
        now = layer->vector_shape() != nullptr ? &layer->vector_shape()->path : nullptr;
    }
    // Anything else that changed the layer meanwhile wins over the saved copy.
    if (now == nullptr || *now != *live) {
        return;
    }
    // The bounds are taken on both sides of the assignment, so the repaint covers what the preview
    // occupied as well as what the restored layer occupies.
    const velmor::Rect before = layer_bounds_with_effects(*layer, layer->bounds());
    *layer = *owner;
    const velmor::Rect after = layer_bounds_with_effects(*layer, layer->bounds());
    document_changed_effect_bounds(QRegion(to_qrect(before)).united(to_qrect(after)));
    if (path_edited_callback_) {
        path_edited_callback_();
    }
}

// Takes the preview and its groups first, while the state still describes them, then puts the
// saved layer back. The edit is thus applied to the layer as it was before the session and not on
// top of the live preview.
void CanvasWidget::commit_path_transform() {
    PathTransformState& t = path_transform_;
    if (!t.active) {
        return;
    }
    const bool changed = !(t.box == t.start_bounds && t.angle == 0.0 && !path_transform_distorted());
    VectorPath preview = path_transform_preview_path();
    const std::vector<int> groups = path_transform_touched_groups(preview);
    restore_path_transform_owner();
    // Ended before the edit is applied, so code reached from there finds no transform in progress.
    t.active = false;
    t.drag_handle = Handle::None;
    t.drag_kind = Kind::None;
    // An untouched box writes no edit, but the session is still closed below.
    if (changed) {
        // Cleared on both sides of the edit, so the flag is carried neither into this edit nor out
        // of it.
        path_edit_undo_armed_ = false;
        apply_path_edit(std::move(preview), translated("Transform path"), groups, {});
        path_edit_undo_armed_ = false;
        if (status_callback_) {
            status_callback_(translated("Transformed the path"));
        }
    }
    t = PathTransformState{};
    update_tool_cursor();
    update();
}

void CanvasWidget::cancel_path_transform() {
    if (!path_transform_.active) {
        return;
    }
    // Has to come before the reset, which would discard the saved layer and the live path it
    // needs.
    restore_path_transform_owner();
    path_transform_ = PathTransformState{};
    if (status_callback_) {
        status_callback_(translated("Cancelled the path transform"));
    }
    update_tool_cursor();
    update();
}

// Points are mapped to the widget before drawing, so line widths and handle squares keep their
// size at any zoom. The outline covers the whole path, including anchors that are not being
// transformed.
void CanvasWidget::draw_path_transform_overlay(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto screen = [this](QPointF p) { return path_point_to_screen(p.x(), p.y()); };
    const auto screen_xy = [this](double x, double y) { return path_point_to_screen(x, y); };
    QPainterPath outline;
    for (const PathSubpath& subpath : path_transform_preview_path().subpaths) {
        const auto& anchors = subpath.anchors;
        if (anchors.empty()) {
            continue;
        }
        const std::size_t n = anchors.size();
        outline.moveTo(screen_xy(anchors.front().x, anchors.front().y));
        // Empty subpaths were skipped above, so n - 1 cannot wrap below zero; a lone open anchor
        // simply adds no curve.
        const std::size_t segments = subpath.closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const PathAnchor& a = anchors[i];
            const PathAnchor& b = anchors[(i + 1) % n];
            outline.cubicTo(screen_xy(a.out_x, a.out_y), screen_xy(b.in_x, b.in_y), screen_xy(b.x, b.y));
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kPathBlue, 1.2));
    painter.drawPath(outline);

    const Quad corners = path_transform_handle_corners();
    QPolygonF frame;
    for (const QPointF& c : corners) {
        frame << screen(c);
    }
    painter.setPen(QPen(theme().canvas_layer_selection_border, 1.0, Qt::DashLine));
    painter.drawPolygon(frame);

    painter.setPen(QPen(QColor(0x1E, 0x22, 0x28), 1.0));
    painter.setBrush(QColor(0xF5, 0xF8, 0xFC));
    for (std::size_t i = 0; i < 4; ++i) {
        // Middles are taken in document space and then mapped, as in path_transform_handle_at, so
        // each square is drawn where its handle is hit.
        const QPointF mid = (corners[i] + corners[(i + 1) % 4]) / 2.0;
        for (const QPointF& p : {screen(corners[i]), screen(mid)}) {
            painter.drawRect(QRectF(p.x() - 3.0, p.y() - 3.0, 6.0, 6.0));
        }
    }
    painter.restore();
}

void CanvasWidget::apply_path_transform_cursor(QPoint widget_point, Qt::KeyboardModifiers modifiers) {
    PathTransformState& t = path_transform_;
    t.modifiers = modifiers;
    const bool dragging = t.drag_handle != Handle::None;
    // During a drag the pressed handle decides, so the cursor does not change when the pointer
    // passes over other handles.
    const Handle handle = dragging ? t.drag_handle : path_transform_handle_at(QPointF(widget_point));
    // A distortion cursor comes first. If the call reports that it set none, the ordinary scaling
    // cursor is chosen below.
    if ((is_corner(handle) || is_edge(handle)) &&
        apply_transform_gesture_cursor(
            dragging ? t.drag_kind : transform_drag_kind_for_mode(handle, modifiers, TransformDistortMode::Free))) {
        return;
    }
    // Without offsets the box and its single angle describe every handle. A distorted quad has no
    // common angle, so the code after this branch reads directions from its corners on the widget.
    if (!path_transform_distorted()) {
        const double degrees = t.angle * 180.0 / M_PI;
        if (handle == Handle::Rotate) {
            setCursor(transform_rotate_cursor_at(QPointF(widget_point), t.box.normalized(), degrees, false));
        } else {
            set_transform_cursor_for_handle(handle, degrees);
        }
        return;
    }
    const Quad corners = path_transform_handle_corners();
    Quad widget{};
    for (std::size_t i = 0; i < 4; ++i) {
        widget[i] = path_point_to_screen(corners[i].x(), corners[i].y());
    }
    if (handle == Handle::Rotate) {
        // Outside a distorted quad, the cursor takes the direction of the corner nearest to the
        // pointer.
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (squared(widget[i] - QPointF(widget_point)) < squared(widget[nearest] - QPointF(widget_point))) {
                nearest = i;
            }
        }
        setCursor(corner_rotate_cursor(transform_quad_handle_direction(widget, static_cast<Handle>(2 + 2 * nearest))));
        return;
    }
    if (is_corner(handle) || is_edge(handle)) {
        // The Right handle's cursor follows the given direction exactly.
        set_transform_cursor_for_handle(Handle::Right,
                                        transform_quad_handle_direction(widget, handle) - 2.0 * view_rotation());
        return;
    }
    // Only the inside is left here, and moving has no direction to show.
    set_transform_cursor_for_handle(handle, 0.0);
}

}  // namespace velmor::ui
