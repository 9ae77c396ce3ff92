// Distort, skew and perspective drags of a Free Transform box: each corner
// carries an offset in source units, so the box becomes a convex quad. Every
// update starts from the press offsets and a folded or degenerate result
// keeps the last accepted quad. Also the quad's geometry on screen: handle
// points, the hit test and the handle directions for cursors. GUI thread only.

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/document.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using Kind = CanvasWidget::TransformDragKind;
using Quad = CanvasWidget::TransformQuad;

using free_transform_detail::edge_corner_handles;
using free_transform_detail::in_handle_square;
using free_transform_detail::is_corner;
using free_transform_detail::is_edge;
using free_transform_detail::kEdgeBandOutside;
using free_transform_detail::kRotateDistance;
using free_transform_detail::kRotateZone;

// The index in a quad ordered top-left, top-right, bottom-right, bottom-left.
[[nodiscard]] int visual_index(Handle h) noexcept {
    // Gives -1 for anything that is not a corner, so the result must not be used as an index
    // without knowing the handle is one. screen_quad() below passes the four corners only.
    switch (h) {
        case Handle::TopLeft:
            return 0;
        case Handle::TopRight:
            return 1;
        case Handle::BottomRight:
            return 2;
        case Handle::BottomLeft:
            return 3;
        default:
            return -1;
    }
}

[[nodiscard]] QPointF midpoint(QPointF a, QPointF b) { return (a + b) / 2.0; }
[[nodiscard]] QPointF average(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) / 4.0; }
[[nodiscard]] double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Distance from p to the line through a and b; to a when they coincide.
[[nodiscard]] double line_distance(QPointF p, QPointF a, QPointF b) {
    const QPointF e = b - a;
    const double l = length(e);
    if (l < 1e-6) {
        return length(p - a);
    }
    // The cross product is twice the area of the triangle, so dividing by the edge length gives
    // the height. For p (3, 4) and a line from (0, 0) to (10, 0) that is 40 / 10 = 4. The line is
    // endless here, so callers that mean the segment test the position along it themselves.
    return std::abs(e.x() * (p.y() - a.y()) - e.y() * (p.x() - a.x())) / l;
}

}  // namespace

// Opens a session if none is active and fails only if that fails. In a session that is already
// open just the mode changes, and the box and its corner offsets stay as they are.
bool CanvasWidget::begin_free_transform_mode(TransformDistortMode mode) {
    if (!free_transform_.active && !begin_free_transform()) {
        return false;
    }
    free_transform_.distort_mode = mode;
    notify_transform_controls_changed();
    update();
    return true;
}

TransformDistortMode CanvasWidget::free_transform_distort_mode() const noexcept {
    return free_transform_.active ? free_transform_.distort_mode : TransformDistortMode::Free;
}

// Decides what a drag does from the handle, the keys and the mode. Ctrl overrides the mode: on a
// corner it distorts, or gives perspective together with Shift and Alt, and on an edge it
// distorts, or skews with Shift. None means the drag is not a distortion and the ordinary box
// handling applies.
CanvasWidget::TransformDragKind CanvasWidget::transform_drag_kind_for_mode(TransformHandle handle,
                                                                           Qt::KeyboardModifiers modifiers,
                                                                           TransformDistortMode mode) noexcept {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (is_corner(handle)) {
        if (ctrl) {
            return shift && alt ? Kind::PerspectiveCorner : Kind::DistortCorner;
        }
        switch (mode) {
            case TransformDistortMode::Skew:
                return Kind::SkewCorner;
            case TransformDistortMode::Distort:
                return Kind::DistortCorner;
            case TransformDistortMode::Perspective:
                return Kind::PerspectiveCorner;
            default:
                return Kind::None;
        }
    }
    if (is_edge(handle)) {
        if (ctrl) {
            return shift ? Kind::SkewEdge : Kind::DistortEdge;
        }
        switch (mode) {
            // Perspective has no edge drag of its own, so an edge skews in that mode just as it
            // does in Skew mode.
            case TransformDistortMode::Skew:
            case TransformDistortMode::Perspective:
                return Kind::SkewEdge;
            case TransformDistortMode::Distort:
                return Kind::DistortEdge;
            default:
                return Kind::None;
        }
    }
    return Kind::None;
}

CanvasWidget::TransformDragKind CanvasWidget::transform_drag_kind_for(TransformHandle handle,
                                                                      Qt::KeyboardModifiers modifiers) const noexcept {
    return transform_drag_kind_for_mode(handle, modifiers, free_transform_distort_mode());
}

bool CanvasWidget::transform_drag_scales_about_reference(Qt::KeyboardModifiers modifiers) const noexcept {
    return modifiers.testFlag(Qt::AltModifier);
}

// Narrows the handle that was hit to what the mode allows. Scale mode drops the rotate handle,
// while Rotate mode turns corners and edges into rotate handles. Inside and None pass through
// unchanged in both.
CanvasWidget::TransformHandle CanvasWidget::transform_handle_for_session_mode(TransformHandle handle) const noexcept {
    switch (free_transform_distort_mode()) {
        case TransformDistortMode::Scale:
            return handle == Handle::Rotate ? Handle::None : handle;
        case TransformDistortMode::Rotate:
            return is_corner(handle) || is_edge(handle) ? Handle::Rotate : handle;
        default:
            return handle;
    }
}

// Handles are named by where they appear on the box, while offsets are stored per source corner,
// and a flip makes the two differ. With a horizontal flip the TopLeft handle moves source corner
// 1, the top right one. Anything but a corner gives -1.
int CanvasWidget::transform_corner_index_for_handle(TransformHandle handle) const noexcept {
    if (!is_corner(handle)) {
        return -1;
    }
    const bool fx = free_transform_.flip.x() > 0.0;
    const bool fy = free_transform_.flip.y() > 0.0;
    const bool left_side = handle == Handle::TopLeft || handle == Handle::BottomLeft;
    const bool top_side = handle == Handle::TopLeft || handle == Handle::TopRight;
    const bool left = left_side == fx;
    const bool top = top_side == fy;
    if (top) {
        return left ? 0 : 1;
    }
    return left ? 3 : 2;
}

// The order top-left, top-right, bottom-right, bottom-left is the one the offsets and the index
// tables below rely on.
CanvasWidget::TransformQuad CanvasWidget::transform_original_corners() const {
    const QRectF& r = free_transform_.source_rect;
    return {r.topLeft(), QPointF(r.x() + r.width(), r.y()), QPointF(r.x() + r.width(), r.y() + r.height()),
            QPointF(r.x(), r.y() + r.height())};
}

int CanvasWidget::transform_quad_winding(const TransformQuad& quad) noexcept { return convex_quad_winding(quad); }

// Computes new offsets from those at the press and the total movement since then, touching no
// session state. Because nothing accumulates from one mouse move to the next, dragging back to the
// start gives back the starting quad exactly. The delta is in source units, and an invalid corner
// or edge index returns the start unchanged.
CanvasWidget::TransformQuad CanvasWidget::transform_distorted_offsets(TransformDragKind kind, int corner,
                                                                      std::pair<int, int> edge, QPointF delta,
                                                                      bool symmetric, const TransformQuad& start,
                                                                      const TransformQuad& source_corners) {
    TransformQuad o = start;
    const auto valid = [](int i) { return i >= 0 && i < 4; };
    const auto opposite = [](int i) { return (i + 2) % 4; };
    const double dx = delta.x();
    const double dy = delta.y();
    switch (kind) {
        case Kind::DistortCorner:
            if (valid(corner)) {
                o[corner] += delta;
                // The opposite corner is two places further round the quad, so corner 1 pairs with
                // 3. Moving it the other way keeps the average of the corners in place.
                if (symmetric) {
                    o[opposite(corner)] -= delta;
                }
            }
            break;
        case Kind::SkewCorner:
            if (valid(corner)) {
                // A corner skews along one axis only, the one with the larger movement, and a tie
                // goes to x. A delta of (5, -3) moves the corner by 5 in x and leaves y alone.
                if (std::abs(dx) >= std::abs(dy)) {
                    o[corner].rx() += dx;
                } else {
                    o[corner].ry() += dy;
                }
            }
            break;
        case Kind::PerspectiveCorner:
            if (valid(corner)) {
                // For each corner, its neighbour across the same horizontal side and the one along
                // the same vertical side. Perspective moves the pair in opposite directions: a
                // delta of (6, 2) on corner 0 adds 6 to its x and takes 6 from corner 1, so the
                // top side becomes 12 shorter.
                static constexpr int kSameRow[4] = {1, 0, 3, 2};
                static constexpr int kSameColumn[4] = {3, 2, 1, 0};
                if (std::abs(dx) >= std::abs(dy)) {
                    o[corner].rx() += dx;
                    o[kSameRow[corner]].rx() -= dx;
                } else {
                    o[corner].ry() += dy;
                    o[kSameColumn[corner]].ry() -= dy;
                }
            }
            break;
        case Kind::DistortEdge:
        case Kind::SkewEdge: {
            if (!valid(edge.first) || !valid(edge.second)) {
                break;
            }
            QPointF d = delta;
            if (kind == Kind::SkewEdge) {
                // Only the component along the edge as it was at the press.
                const QPointF e = (source_corners[edge.second] + start[edge.second]) -
                                  (source_corners[edge.first] + start[edge.first]);
                const double ee = e.x() * e.x() + e.y() * e.y();
                // Projects the movement onto the edge: with an edge of (100, 0), a delta of (7, 5)
                // becomes (7, 0). An edge that has shrunk to a point has no direction, so it gives
                // no movement instead of a division by zero.
                d = ee > 1e-12 ? e * ((d.x() * e.x() + d.y() * e.y()) / ee) : QPointF();
            }
            // Both ends of the edge get the same shift, so its length and slope are preserved. In
            // the symmetric case the opposite edge moves by the same amount the other way.
            o[edge.first] += d;
            o[edge.second] += d;
            if (symmetric) {
                o[opposite(edge.first)] -= d;
                o[opposite(edge.second)] -= d;
            }
            break;
        }
        case Kind::None:
            break;
    }
    return o;
}

// Sets up a drag at the press. It returns false only when a corner distortion is refused for a
// layer that takes affine transforms alone, after reporting why. A drag that is no distortion
// returns true with kind None, so the caller can carry on with its ordinary handling.
bool CanvasWidget::begin_transform_distort_drag(TransformHandle handle, Qt::KeyboardModifiers modifiers,
                                                QPointF document_point) {
    FreeTransformSession& s = free_transform_;
    // Stored before any early return, because retarget_transform_drag() goes back to these offsets
    // even for a drag that began as a plain resize.
    s.drag_start_offsets = s.corner_offsets;
    const Kind kind = transform_drag_kind_for(handle, modifiers);
    if (kind == Kind::None) {
        s.drag_kind = Kind::None;
        return true;
    }
    const Quad quad = transform_quad_for_offsets(s.corner_offsets);
    if (is_corner(handle)) {
        if (!free_transform_accepts_non_affine()) {
            s.drag_kind = Kind::None;
            report_status_error(tr(free_transform_detail::kRasterizeToDistort));
            return false;
        }
        s.drag_kind = kind;
        // The distance from the pointer to the corner at the press. Added to later pointer
        // positions it keeps the corner from jumping: a corner at (100, 50) grabbed at (103, 48)
        // gives (-3, 2).
        s.grab_offset = quad[static_cast<std::size_t>(transform_corner_index_for_handle(handle))] - document_point;
        return true;
    }
    // Edge kinds move both ends alike, so a text layer stays a parallelogram.
    const auto [a, b] = edge_corner_handles(handle);
    s.drag_kind = kind;
    // An edge is held by its midpoint, which is also where distorted_transform_handle_position()
    // puts its handle.
    s.grab_offset = midpoint(quad[static_cast<std::size_t>(transform_corner_index_for_handle(a))],
                             quad[static_cast<std::size_t>(transform_corner_index_for_handle(b))]) -
                    document_point;
    return true;
}

// Applies one pointer move to the quad. The movement is converted to source units, turned into
// candidate offsets from those at the press, and accepted only if the quad keeps a valid shape.
void CanvasWidget::update_free_transform_distort(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    if (!s.active) {
        return;
    }
    // Taken before the offsets change, so the area the preview is leaving gets repainted too.
    const QRect previous = transform_preview_document_rect();
    bool invertible = false;
    // Offsets are kept in source units, so the pointer goes back through the affine part of the
    // session. In a box scaled to twice its size a pointer movement of 10 is a delta of 5. A box
    // without an inverse leaves the quad unchanged.
    const QTransform inverse = transform_affine_delta().inverted(&invertible);
    if (!invertible || s.drag_kind == Kind::None) {
        return;
    }
    const QPointF start = inverse.map(s.drag_start_point + s.grab_offset);
    // The grab offset is added before snapping, so the handle itself lands on the snap position
    // rather than the pointer.
    const QPointF now = inverse.map(snapped_document_point_f(document_point + s.grab_offset));
    const QPointF delta = now - start;
    const Handle handle = s.drag_handle;
    const int corner = transform_corner_index_for_handle(handle);
    std::pair<int, int> edge{-1, -1};
    if (is_edge(handle)) {
        const auto [a, b] = edge_corner_handles(handle);
        edge = {transform_corner_index_for_handle(a), transform_corner_index_for_handle(b)};
    }
    const Quad offsets =
        transform_distorted_offsets(s.drag_kind, corner, edge, delta, modifiers.testFlag(Qt::AltModifier),
                                    s.drag_start_offsets, transform_original_corners());
    const int w0 = transform_quad_winding(transform_quad_for_offsets(s.drag_start_offsets));
    const int w1 = transform_quad_winding(transform_quad_for_offsets(offsets));
    // A winding of 0 marks a quad that can't be accepted, and a changed sign means it was turned
    // over. Both leave the last accepted offsets in place. If the quad at the press already had
    // winding 0 there is no direction to compare with, so a result with any non-zero winding is
    // taken.
    if (w1 == 0 || (w0 != 0 && w1 != w0)) {
        return;
    }
    s.corner_offsets = offsets;
    refresh_transform_preview_for_drag();
    update_transform_preview_region(previous);
    update_drag_readout_region();
    notify_transform_controls_changed();
}

// Switches a running drag to another kind when the modifier keys change. It returns true only if
// the kind was changed and the box was set back to its state at the press. The current pointer
// position is not applied here.
bool CanvasWidget::retarget_transform_drag(Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    const Handle handle = s.drag_handle;
    if (!s.active || !s.drag_active || !(is_corner(handle) || is_edge(handle))) {
        return false;
    }
    Kind wanted = transform_drag_kind_for(handle, modifiers);
    if (is_corner(handle) && wanted != Kind::None && !free_transform_accepts_non_affine()) {
        wanted = Kind::None;  // a text layer keeps resizing without a word
    }
    if (wanted == s.drag_kind) {
        return false;
    }
    const QRect previous = transform_preview_document_rect();
    // The previous kind may already have moved the box or the corners. Going back to the press
    // state first makes the result depend on the keys held now and not on those held earlier in
    // the drag.
    s.rect = s.drag_start_rect;
    s.angle = s.drag_start_angle;
    s.flip = s.drag_start_flip;
    s.corner_offsets = s.drag_start_offsets;
    // This is the offset a plain resize needs. If the new kind is a distortion,
    // begin_transform_distort_drag() replaces it with one measured from the quad.
    s.grab_offset = transform_handle_grab_offset(handle, s.drag_start_rect, s.drag_start_angle, s.drag_start_point);
    if (!begin_transform_distort_drag(handle, modifiers, s.drag_start_point)) {
        s.drag_kind = Kind::None;
    }
    refresh_transform_preview_for_drag();
    update_transform_preview_region(previous);
    return true;
}

QPointF CanvasWidget::distorted_transform_handle_position(TransformHandle handle) const {
    const FreeTransformSession& s = free_transform_;
    Quad widget{};
    const Quad quad = transform_quad_for_offsets(s.corner_offsets);
    for (std::size_t i = 0; i < 4; ++i) {
        // The corners are mapped to widget pixels first, and midpoints and the centre are taken
        // there, so the handles sit on the quad as it is drawn.
        widget[i] = widget_position_f(quad[i]);
    }
    const auto corner = [&](Handle h) {
        return widget[static_cast<std::size_t>(transform_corner_index_for_handle(h))];
    };
    if (is_corner(handle)) {
        return corner(handle);
    }
    if (is_edge(handle)) {
        const auto [a, b] = edge_corner_handles(handle);
        return midpoint(corner(a), corner(b));
    }
    // The rotate handle stands off from the Top handle in the direction of the session angle. At 0
    // degrees the offset points straight up, since widget y grows downwards, and at 90 degrees it
    // points right. It follows the angle only, not the slope of a distorted top side.
    if (handle == Handle::Rotate) {
        const double a = s.angle * M_PI / 180.0;
        return distorted_transform_handle_position(Handle::Top) + QPointF(std::sin(a), -std::cos(a)) * kRotateDistance;
    }
    return average(widget);
}

namespace {

// The session's quad in widget pixels, ordered as seen on screen.
[[nodiscard]] Quad screen_quad(const CanvasWidget& canvas) {
    // Reading the corners through their handles resolves any flip, so slot 0 is the corner that
    // the TopLeft handle stands for. The static quad helpers below rely on that order.
    Quad q{};
    for (const Handle h : {Handle::TopLeft, Handle::TopRight, Handle::BottomRight, Handle::BottomLeft}) {
        q[static_cast<std::size_t>(visual_index(h))] = canvas.distorted_transform_handle_position(h);
    }
    return q;
}

}  // namespace

CanvasWidget::TransformHandle CanvasWidget::distorted_transform_handle_at(QPointF widget_point) const {
    if (!free_transform_.active) {
        return Handle::None;
    }
    // The pointer is converted with upright_overlay_point() before it is compared with the handle
    // positions.
    return quad_handle_at(screen_quad(*this), distorted_transform_handle_position(Handle::Rotate),
                          upright_overlay_point(widget_point));
}

double CanvasWidget::distorted_transform_handle_direction(TransformHandle handle) const {
    return transform_quad_handle_direction(screen_quad(*this), handle);
}

// Expects the quad in on-screen order, which is why no flip is considered here. Handles that are
// neither corner nor edge get the average of the corners.
QPointF CanvasWidget::quad_handle_position(const TransformQuad& quad, TransformHandle handle) {
    switch (handle) {
        case Handle::TopLeft:
            return quad[0];
        case Handle::TopRight:
            return quad[1];
        case Handle::BottomRight:
            return quad[2];
        case Handle::BottomLeft:
            return quad[3];
        case Handle::Top:
            return midpoint(quad[0], quad[1]);
        case Handle::Right:
            return midpoint(quad[1], quad[2]);
        case Handle::Bottom:
            return midpoint(quad[2], quad[3]);
        case Handle::Left:
            return midpoint(quad[3], quad[0]);
        default:
            return average(quad);
    }
}

// Finds the handle under a point by testing regions in order of precedence: clearly inside, the
// rotate handle, the nearest handle square, an edge band, the rest of the inside, then a rotate
// zone around the corners. Without a rotate_point only the handle's own square is left out, and
// the zone at the corners still rotates.
CanvasWidget::TransformHandle CanvasWidget::quad_handle_at(const TransformQuad& quad,
                                                           std::optional<QPointF> rotate_point, QPointF point) {
    QPolygonF polygon;
    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < 4; ++i) {
        polygon << quad[i];
        shortest = std::min(shortest, length(quad[(i + 1) % 4] - quad[i]));
    }
    const bool inside = polygon.containsPoint(point, Qt::OddEvenFill);
    // The band that belongs to the edges inside the quad shrinks with the shortest side and is at
    // most 7. A side of 30 gives 5, and one of 60 would give 10 and is cut to 7. This leaves room
    // in a small quad to grab the inside and move it.
    const double band = std::min(shortest / 6.0, 7.0);
    const bool far_from_edges = [&] {
        for (std::size_t i = 0; i < 4; ++i) {
            if (line_distance(point, quad[i], quad[(i + 1) % 4]) <= band) {
                return false;
            }
        }
        return true;
    }();
    // Tested ahead of the handle squares, so a square reaching into the quad counts only within
    // the band. Otherwise the squares could cover a small quad and leave nothing to move it by.
    if (inside && far_from_edges) {
        return Handle::Inside;
    }
    if (rotate_point && in_handle_square(point, *rotate_point)) {
        return Handle::Rotate;
    }
    Handle best = Handle::None;
    double best_distance = 0.0;
    for (const Handle h : {Handle::TopLeft, Handle::Top, Handle::TopRight, Handle::Right, Handle::BottomRight,
                           Handle::Bottom, Handle::BottomLeft, Handle::Left}) {
        const QPointF p = quad_handle_position(quad, h);
        if (!in_handle_square(point, p)) {
            continue;
        }
        const double d = length(point - p);
        // The nearest of the overlapping squares wins. The comparison is strict, so on equal
        // distance the handle listed first is kept.
        if (best == Handle::None || d < best_distance) {
            best = h;
            best_distance = d;
        }
    }
    if (best != Handle::None) {
        return best;
    }
    // The narrow band applies inside and a fixed width outside, so shrinking the quad does not
    // make its edges harder to grab from outside.
    const double width = inside ? band : kEdgeBandOutside;
    static constexpr Handle kEdges[4] = {Handle::Top, Handle::Right, Handle::Bottom, Handle::Left};
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF a = quad[i];
        const QPointF b = quad[(i + 1) % 4];
        const QPointF e = b - a;
        const double ee = e.x() * e.x() + e.y() * e.y();
        if (ee <= 0.0) {
            continue;
        }
        // Position of the point along the edge, 0 at one end and 1 at the other: on an edge from x
        // = 0 to 100, a point at x = 25 gives 0.25. Values outside that range lie beyond the
        // segment, where line_distance() alone would still report a hit.
        const double t = ((point.x() - a.x()) * e.x() + (point.y() - a.y()) * e.y()) / ee;
        if (t >= 0.0 && t <= 1.0 && line_distance(point, a, b) <= width) {
            return kEdges[i];
        }
    }
    // Catches a point that is inside and close to the endless line of an edge, yet not beside the
    // segment itself. Without this it would fall through to the rotate zone or to None.
    if (inside) {
        return Handle::Inside;
    }
    // Only points outside the quad get this far, so rotating starts just off a corner and not from
    // within the box.
    for (const QPointF& corner : quad) {
        if (length(point - corner) <= kRotateZone) {
            return Handle::Rotate;
        }
    }
    return Handle::None;
}

// The direction in degrees in which a handle points away from the quad, with y growing downwards:
// right is 0, down is 90. Handles that are neither corner nor edge leave the vector at zero, which
// gives 0.
double CanvasWidget::transform_quad_handle_direction(const TransformQuad& quad, TransformHandle handle) {
    const QPointF centre = average(quad);
    QPointF v;
    if (is_corner(handle)) {
        v = quad_handle_position(quad, handle) - centre;
    } else if (is_edge(handle)) {
        const int first = handle == Handle::Top ? 0 : handle == Handle::Right ? 1 : handle == Handle::Bottom ? 2 : 3;
        const QPointF a = quad[static_cast<std::size_t>(first)];
        const QPointF b = quad[static_cast<std::size_t>((first + 1) % 4)];
        const QPointF e = b - a;
        // A vector at right angles to the edge, which may point into or out of the quad depending
        // on the winding. It is turned to agree with the direction from the centre to the edge.
        // For the top side (0, 0) to (10, 0) of a 10 by 10 quad it is (0, -10), already outwards,
        // so the result is -90.
        const QPointF normal(e.y(), -e.x());
        const QPointF out = midpoint(a, b) - centre;
        v = out.x() * normal.x() + out.y() * normal.y() >= 0.0 ? normal : -normal;
    }
    return std::atan2(v.y(), v.x()) * 180.0 / M_PI;
}

}  // namespace velmor::ui
