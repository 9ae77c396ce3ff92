// How the pointer edits a Free Transform box: where its handles lie in
// widget pixels, which handle, edge band, inside or rotate zone is under the
// pointer, and how a drag moves, rotates (Shift: 15° steps), resizes (the
// aspect rule, Alt about the reference point) and flips the box through the
// opposite side. Every update starts again from the press state, so drags
// never gather rounding. GUI thread only.

#include <QCursor>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using Zones = CanvasWidget::TransformHitZones;

using free_transform_detail::is_corner;
using free_transform_detail::is_edge;
using free_transform_detail::kEdgeBandOutside;
using free_transform_detail::kRotateDistance;
using free_transform_detail::kRotateZone;
// Widget pixels added on each side of a repaint area. The handles and the rotate handle reach past
// the document rectangle that the area is computed from, so without the margin they would leave
// traces.
constexpr double kRepaintMargin = 48.0;

using free_transform_detail::rotated;

// The handle's point in the box frame (centre origin, before rotation).
[[nodiscard]] QPointF handle_point(Handle handle, double w, double h) {
    // Y grows downward, so the top handles have negative y. A 200 by 100 box puts TopLeft at
    // (-100, -50) and Rotate at (0, -50 - kRotateDistance). Handles without a point of their own,
    // such as Inside and None, give the centre.
    switch (handle) {
    case Handle::TopLeft:
        return {-w / 2.0, -h / 2.0};
    case Handle::Top:
        return {0.0, -h / 2.0};
    case Handle::TopRight:
        return {w / 2.0, -h / 2.0};
    case Handle::Right:
        return {w / 2.0, 0.0};
    case Handle::BottomRight:
        return {w / 2.0, h / 2.0};
    case Handle::Bottom:
        return {0.0, h / 2.0};
    case Handle::BottomLeft:
        return {-w / 2.0, h / 2.0};
    case Handle::Left:
        return {-w / 2.0, 0.0};
    case Handle::Rotate:
        return {0.0, -h / 2.0 - kRotateDistance};
    default:
        return {};
    }
}

using free_transform_detail::in_handle_square;

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] double round_half_away(double v) { return static_cast<double>(std::lround(v)); }

// The framework's resize cursor nearest a direction in degrees: horizontal,
// falling diagonal, vertical, rising diagonal.
[[nodiscard]] Qt::CursorShape resize_cursor_for_direction(double degrees) {
    // The remainder of a negative number is negative in C++, hence the second modulo. -45° gives
    // -1, then index 3, the rising diagonal. Opposite directions share a shape: 225° gives 5, then
    // index 1, just as 45° does.
    const long index = ((std::lround(degrees / 45.0) % 4) + 4) % 4;
    static const Qt::CursorShape kShapes[4] = {Qt::SizeHorCursor, Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeBDiagCursor};
    return kShapes[index];
}

}  // namespace

// The box is converted to widget pixels before the handle point is added, so kRotateDistance is a
// screen distance and does not grow with the zoom.
QPointF CanvasWidget::transform_handle_position(TransformHandle handle, const QRectF& rect, double angle) const {
    const QRectF box = widget_rect_for_document_rect(rect);
    return box.center() + rotated(handle_point(handle, box.width(), box.height()), angle);
}

// The order of the tests is the priority between overlapping targets, and it differs by zones.
// Moving a test changes which handle wins on small boxes, where the squares and bands crowd
// together.
CanvasWidget::TransformHandle CanvasWidget::transform_handle_at(QPointF widget_point, const QRectF& rect,
                                                                double angle, TransformHitZones zones) const {
    // The pointer and the box in one frame: the upright one, where the boxes
    // of Free Transform, artboards and crop are laid out and drawn.
    const QPointF point = upright_overlay_point(widget_point);
    // This object has to live until the function returns, because the transform_handle_position
    // calls below map through the widget again and must land in the same frame as point.
    const UprightOverlayScope upright(const_cast<CanvasWidget&>(*this), nullptr);
    const QRectF box = widget_rect_for_document_rect(rect);
    const double hx = box.width() / 2.0;
    const double hy = box.height() / 2.0;
    // Turning the pointer back by the box angle makes the box axis-aligned around the origin, so
    // the edge and inside tests become plain comparisons with hx and hy.
    const QPointF l = rotated(point - box.center(), -angle);
    // The edge bands reach inward by at most 7 pixels and at most a third of the half size. A box
    // 12 pixels wide has hx 6 and ix 2, which leaves the middle 8 pixels for moving; one 200 wide
    // gets the full 7.
    const double ix = std::min(hx / 3.0, 7.0);
    const double iy = std::min(hy / 3.0, 7.0);
    // This comes before the handle squares, so the middle of a tiny box can still be grabbed to
    // move it even where those squares cover it.
    if (zones == Zones::Full && std::abs(l.x()) < hx - ix && std::abs(l.y()) < hy - iy) {
        return Handle::Inside;
    }
    // Where squares overlap, the closest centre wins, and on a tie the earlier handle stays. The
    // loop relies on the resize handles having consecutive enum values from TopLeft to Left.
    const auto nearest_resize = [&]() {
        Handle best = Handle::None;
        double best_distance = 0.0;
        for (int h = static_cast<int>(Handle::TopLeft); h <= static_cast<int>(Handle::Left); ++h) {
            const QPointF p = transform_handle_position(static_cast<Handle>(h), rect, angle);
            if (!in_handle_square(point, p)) {
                continue;
            }
            const double d = std::hypot(point.x() - p.x(), point.y() - p.y());
            if (best == Handle::None || d < best_distance) {
                best = static_cast<Handle>(h);
                best_distance = d;
            }
        }
        return best;
    };
    const auto rotate_zone = [&]() {
        // Taking absolute values folds the four corners into one. With hx 100 and hy 50, a pointer
        // at (-110, 60) is hypot(10, 10), about 14.1, from its corner. The distance is the same
        // inside and outside the box, so callers rule out the inside first.
        const double d = std::hypot(std::abs(l.x()) - hx, std::abs(l.y()) - hy);
        return d <= kRotateZone ? Handle::Rotate : Handle::None;
    };
    if (zones == Zones::ResizeHandles || zones == Zones::ResizeHandlesBoxRotate) {
        const Handle hit = nearest_resize();
        // ResizeHandles ends here even on a miss, so it can return None but not Inside or Rotate.
        // ResizeHandlesBoxRotate goes on to the box and then the corner zones, without testing the
        // separate rotate handle.
        if (hit != Handle::None || zones == Zones::ResizeHandles) {
            return hit;
        }
        if (std::abs(l.x()) <= hx && std::abs(l.y()) <= hy) {
            return Handle::Inside;
        }
        return rotate_zone();
    }
    // The rotate handle is tested before the resize squares, so it wins where they overlap.
    if (in_handle_square(point, transform_handle_position(Handle::Rotate, rect, angle))) {
        return Handle::Rotate;
    }
    // In this mode the first matching square in enum order wins, not the nearest one, and there
    // are no edge bands or corner rotate zones: outside the squares a point is either in the box
    // or a miss.
    if (zones == Zones::HandlesThenBox) {
        for (int h = static_cast<int>(Handle::TopLeft); h <= static_cast<int>(Handle::Left); ++h) {
            if (in_handle_square(point, transform_handle_position(static_cast<Handle>(h), rect, angle))) {
                return static_cast<Handle>(h);
            }
        }
        QPolygonF quad;
        for (const Handle h : {Handle::TopLeft, Handle::TopRight, Handle::BottomRight, Handle::BottomLeft}) {
            quad << transform_handle_position(h, rect, angle);
        }
        return quad.containsPoint(point, Qt::OddEvenFill) ? Handle::Inside : Handle::None;
    }
    if (const Handle hit = nearest_resize(); hit != Handle::None) {
        return hit;
    }
    // Each band is measured from its own side, reaching kEdgeBandOutside outward and ix or iy
    // inward. The inward reach is at most a third of the half size, so opposite bands cannot
    // overlap within the box.
    const bool left = l.x() + hx >= -kEdgeBandOutside && l.x() + hx <= ix;
    const bool right = l.x() - hx >= -ix && l.x() - hx <= kEdgeBandOutside;
    const bool top = l.y() + hy >= -kEdgeBandOutside && l.y() + hy <= iy;
    const bool bottom = l.y() - hy >= -iy && l.y() - hy <= kEdgeBandOutside;
    const bool inside_x = std::abs(l.x()) <= hx;
    const bool inside_y = std::abs(l.y()) <= hy;
    if (inside_x && inside_y) {
        const bool xb = left || right;
        const bool yb = top || bottom;
        // Lying in two bands at once means being near a corner, so it counts as that corner even
        // outside its handle square.
        if (xb && yb) {
            if (top) {
                return left ? Handle::TopLeft : Handle::TopRight;
            }
            return left ? Handle::BottomLeft : Handle::BottomRight;
        }
        if (xb) {
            return left ? Handle::Left : Handle::Right;
        }
        if (yb) {
            return top ? Handle::Top : Handle::Bottom;
        }
        return Handle::Inside;
    }
    // The outer bands count only straight out from a side. Diagonally off a corner neither
    // inside_x nor inside_y holds, and the point falls through to the rotate zone.
    if (inside_x && !inside_y && (top || bottom)) {
        return top ? Handle::Top : Handle::Bottom;
    }
    if (inside_y && !inside_x && (left || right)) {
        return left ? Handle::Left : Handle::Right;
    }
    return rotate_zone();
}

bool CanvasWidget::transform_session_box_contains(QPointF widget_point) const {
    if (!free_transform_.active) {
        return false;
    }
    QPolygonF quad;
    // The quad is built with the corner offsets, so the test follows the distorted outline and not
    // just the upright rectangle.
    for (const QPointF& p : transform_quad_for_offsets(free_transform_.corner_offsets)) {
        quad << widget_position_f(p);
    }
    return quad.containsPoint(upright_overlay_point(widget_point), Qt::OddEvenFill);
}

CanvasWidget::TransformHandle CanvasWidget::transform_handle_at(QPointF widget_point, TransformHitZones zones) const {
    if (!free_transform_.active) {
        return Handle::None;
    }
    // With the controls hidden there is nothing visible to grab, so the box can only be moved.
    if (!extra_shown(ViewExtra::TransformControls)) {
        return transform_session_box_contains(widget_point) ? Handle::Inside : Handle::None;
    }
    // A distorted box has its own hit test, which does not take zones. Both results then pass
    // through the session mode, so the handle returned may differ from the one geometrically under
    // the pointer.
    const Handle hit = transform_is_distorted()
                           ? distorted_transform_handle_at(widget_point)
                           : transform_handle_at(widget_point, free_transform_.rect, free_transform_.angle, zones);
    return transform_handle_for_session_mode(hit);
}

// Gives the vector from the press point to the handle, in document axes. Adding it to later
// pointer positions keeps the handle from jumping to the pointer. For an unrotated box centred at
// the origin and 100 wide, pressing Right at (48, 10) gives (2, 0).
QPointF CanvasWidget::transform_handle_grab_offset(TransformHandle handle, const QRectF& rect, double angle,
                                                   QPointF document_point) const {
    const QPointF o = rotated(document_point - rect.center(), -angle);
    const double w = rect.width();
    const double h = rect.height();
    QPointF offset;
    if (is_corner(handle)) {
        offset = handle_point(handle, w, h) - o;
    } else if (handle == Handle::Top || handle == Handle::Bottom) {
        // An edge handle corrects only the axis it moves. Correcting the other as well would pull
        // the target towards the middle of the edge.
        offset = QPointF(0.0, handle_point(handle, w, h).y() - o.y());
    } else if (handle == Handle::Left || handle == Handle::Right) {
        offset = QPointF(handle_point(handle, w, h).x() - o.x(), 0.0);
    }
    return rotated(offset, angle);
}

bool CanvasWidget::transform_drag_keeps_aspect(Qt::KeyboardModifiers modifiers) const noexcept {
    // Equality makes the setting swap the meaning of Shift: when it is true, Shift holds the
    // proportions; when it is false, they are held until Shift is pressed.
    return shift_keeps_transform_aspect_ == modifiers.testFlag(Qt::ShiftModifier);
}

bool CanvasWidget::begin_free_transform_handle_drag(TransformHandle handle, QPointF document_point,
                                                    Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    if (!s.active || handle == Handle::None) {
        return false;
    }
    // If the source cannot be prepared, the whole session is cancelled, not just this drag.
    if (!prepare_free_transform_source()) {
        cancel_free_transform();
        return false;
    }
    cancel_transform_rest_render();
    // The base image is requested only when there is none and no render is under way. The blocking
    // rebuild is the fallback for a request that returns false.
    if (!s.targets_selection && transform_base_image_.isNull() && !transform_base_render_in_flight_ &&
        !request_transform_base_async()) {
        rebuild_transform_base_cache();
    }
    s.drag_active = true;
    s.drag_handle = handle;
    s.drag_start_point = document_point;
    s.drag_start_rect = s.rect;
    s.drag_start_angle = s.angle;
    // The press state has to be stored before any change to the box, since each later update
    // computes from these values and not from the previous update.
    s.grab_offset = transform_handle_grab_offset(handle, s.rect, s.angle, document_point);
    s.drag_start_step = current_transform_session_step();
    // A refusal takes back the drag flags set above but leaves the session active, so another drag
    // can begin.
    if (!begin_transform_distort_drag(handle, modifiers, document_point)) {
        s.drag_active = false;
        s.drag_handle = TransformHandle::None;
        return false;
    }
    s.drag_start_flip = s.flip;
    update_drag_readout_region();
    return true;
}

void CanvasWidget::update_free_transform_preview(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    if (!s.active || !s.drag_active) {
        return;
    }
    // The modifiers can change during a drag, so this runs before drag_kind is read and decides
    // between the distort path and the plain one.
    retarget_transform_drag(modifiers);
    if (s.drag_kind != TransformDragKind::None) {
        update_free_transform_distort(document_point, modifiers);
        return;
    }
    const Handle handle = s.drag_handle;
    QPointF target = document_point;
    // Rotation uses the raw pointer: its angle is measured from the press point, so a grab offset
    // or snapping would disturb it.
    if (handle != Handle::Rotate) {
        target += s.grab_offset;
        target = s.move_float_mode && move_tool_drag_skips_snap(modifiers)
                     ? QPointF(round_half_away(target.x()), round_half_away(target.y()))
                     : snapped_document_point_f(target);
    }
    // Taken before the rectangle changes, so that the repaint at the end can also cover the place
    // the box has left.
    const QRect previous = transform_preview_document_rect();
    const QRectF start = s.drag_start_rect;
    const double hx = start.width() / 2.0;
    const double hy = start.height() / 2.0;
    const QPointF k = start.center();
    const double theta = s.drag_start_angle;
    // This is an offset from the centre in the unrotated box frame. It has to be turned by theta
    // before it is used as a document point, as the rotate branch does.
    const QPointF reference = free_transform_detail::anchor_offset(transform_reference_point_, hx, hy);
    if (handle == Handle::Inside) {
        // The press point is rounded like the target, so a whole-pixel target gives a whole-pixel
        // move. A press at (10.4, 20.6) becomes (10, 21), and a target of (15, 24) moves the box
        // by (5, 3).
        const QPointF p(round_half_away(s.drag_start_point.x()), round_half_away(s.drag_start_point.y()));
        QPointF delta = target - p;
        if (s.move_float_mode && modifiers.testFlag(Qt::ShiftModifier)) {
            // Shift keeps the larger of the two movements and drops the other; when they are
            // equal, the move is horizontal.
            if (std::abs(delta.x()) >= std::abs(delta.y())) {
                delta.setY(0.0);
            } else {
                delta.setX(0.0);
            }
        }
        s.rect = start.translated(delta);
    } else if (handle == Handle::Rotate) {
        const QPointF pivot = k + rotated(reference, theta);
        const QPointF press = s.drag_start_point - pivot;
        const QPointF now = target - pivot;
        // Too close to the pivot, a direction has no meaning, so the box keeps the rectangle and
        // angle from the previous update.
        if (std::hypot(press.x(), press.y()) > 1e-6 && std::hypot(now.x(), now.y()) > 1e-6) {
            // The swing from press to pointer is added to the starting angle. It is not wrapped:
            // going from 170° to -170° gives -340, which is the same orientation as +20.
            double angle = (std::atan2(now.y(), now.x()) - std::atan2(press.y(), press.x())) * 180.0 / M_PI + theta;
            if (modifiers.testFlag(Qt::ShiftModifier)) {
                // The total angle is rounded, not the swing, so the box lands on multiples of 15°.
                // Starting at 10° and turning by 12° gives 22°, which becomes 15°.
                angle = round_half_away(angle / 15.0) * 15.0;
            }
            // The centre swings about the pivot by the change in angle. This keeps the reference
            // point in place, and when that point is the centre, the box turns on the spot.
            const QPointF centre = pivot + rotated(k - pivot, angle - theta);
            s.rect = QRectF(centre.x() - hx, centre.y() - hy, start.width(), start.height());
            s.angle = angle;
        }
    } else {
        // The target is read in the box frame of the press, where the sides start at plus or minus
        // hx and hy. The handle replaces one or two of them, and a side may cross its opposite
        // here; the flip step below sorts that out.
        const QPointF l = rotated(target - k, -theta);
        double left = -hx;
        double top = -hy;
        double right = hx;
        double bottom = hy;
        switch (handle) {
        case Handle::TopLeft:
            left = l.x();
            top = l.y();
            break;
        case Handle::TopRight:
            right = l.x();
            top = l.y();
            break;
        case Handle::BottomRight:
            right = l.x();
            bottom = l.y();
            break;
        case Handle::BottomLeft:
            left = l.x();
            bottom = l.y();
            break;
        case Handle::Top:
            top = l.y();
            break;
        case Handle::Bottom:
            bottom = l.y();
            break;
        case Handle::Left:
            left = l.x();
            break;
        case Handle::Right:
            right = l.x();
            break;
        default:
            break;
        }
        const bool aspect = is_corner(handle) && transform_drag_keeps_aspect(modifiers) && start.height() > 0.0;
        if (aspect) {
            const QPointF b = handle_point(handle, start.width(), start.height());
            // The opposite corner stays fixed, and d is the diagonal from it to the dragged
            // corner.
            const QPointF a = -b;
            const QPointF d = b - a;
            const QPointF t = l - a;
            // The pointer is projected on the diagonal, using absolute values so the scale stays
            // positive. For a 200 by 100 box with BottomRight dragged to (200, 50), t is (300,
            // 100) and the scale is (60000 + 10000) / 50000 = 1.4, giving 280 by 140.
            double scale = (std::abs(t.x()) * std::abs(d.x()) + std::abs(t.y() * d.y())) /
                           (d.x() * d.x() + d.y() * d.y());
            // The floor keeps the shorter side at 1 or more without losing the proportions: 200 by
            // 100 stops at scale 0.01, which is 2 by 1.
            scale = std::max(scale, 1.0 / std::max(std::min(std::abs(d.x()), std::abs(d.y())), 1.0));
            const auto side = [](double tv, double dv) {
                // The sign turns negative on an axis where the pointer has passed the fixed
                // corner, and that later becomes a flip. Zero counts as not passed.
                return (tv == 0.0 || dv == 0.0 || (tv > 0.0) == (dv > 0.0)) ? 1.0 : -1.0;
            };
            const QPointF corner = a + QPointF(side(t.x(), d.x()) * scale * d.x(), side(t.y(), d.y()) * scale * d.y());
            // The rectangle from the fixed corner and the dragged one, signs kept for the flip below.
            if (b.x() < 0.0) {
                left = corner.x();
                right = a.x();
            } else {
                left = a.x();
                right = corner.x();
            }
            if (b.y() < 0.0) {
                top = corner.y();
                bottom = a.y();
            } else {
                top = a.y();
                bottom = corner.y();
            }
        }
        if (modifiers.testFlag(Qt::AltModifier)) {
            const bool drives_x = handle != Handle::Top && handle != Handle::Bottom;
            const bool drives_y = handle != Handle::Left && handle != Handle::Right;
            const QPointF hp = handle_point(handle, start.width(), start.height());
            std::optional<double> fx;
            std::optional<double> fy;
            // When the handle lies within 1 of the reference point on an axis, the division would
            // blow up or have no meaning. The factor stays empty and the sides found above stand,
            // unless the aspect rule copies the other axis.
            if (drives_x && std::abs(hp.x() - reference.x()) >= 1.0) {
                const double moved = hp.x() < 0.0 ? left : right;
                // The factor is the new distance from the reference point over the old one. With
                // the point at the centre of a box 200 wide, moving the right side to 150 gives
                // 1.5, and both sides end 150 from the centre.
                fx = (moved - reference.x()) / (hp.x() - reference.x());
            }
            if (drives_y && std::abs(hp.y() - reference.y()) >= 1.0) {
                const double moved = hp.y() < 0.0 ? top : bottom;
                fy = (moved - reference.y()) / (hp.y() - reference.y());
            }
            if (aspect) {
                if (fx && fy) {
                    const double dx = hp.x() - reference.x();
                    const double dy = hp.y() - reference.y();
                    // An off-centre reference point can give the axes different factors, which
                    // would break the proportions. The mean is weighted by squared distance: dx
                    // 200 with 1.4 and dy 50 with 1.8 give 60500 / 42500, about 1.42. The signs
                    // are put back so each axis can still flip.
                    const double common =
                        (std::abs(*fx) * dx * dx + std::abs(*fy) * dy * dy) / (dx * dx + dy * dy);
                    fx = std::copysign(common, *fx);
                    fy = std::copysign(common, *fy);
                } else if (fx) {
                    // With a factor on just one axis, the other takes the same value, so the box
                    // still scales in proportion.
                    fy = fx;
                } else if (fy) {
                    fx = fy;
                }
            }
            if (fx) {
                left = reference.x() + *fx * (-hx - reference.x());
                right = reference.x() + *fx * (hx - reference.x());
            }
            if (fy) {
                top = reference.y() + *fy * (-hy - reference.y());
                bottom = reference.y() + *fy * (hy - reference.y());
            }
        }
        // Starting from the flip at the press means that dragging back over the opposite side
        // undoes the mirroring instead of adding to it.
        QPointF flip = s.drag_start_flip;
        // Crossed sides are swapped and the flip is negated. A box from -50 to 50 whose right side
        // is dragged to -80 becomes -80 to -50, mirrored and 30 wide.
        if (right < left) {
            flip.setX(-flip.x());
            std::swap(left, right);
        }
        if (bottom < top) {
            flip.setY(-flip.y());
            std::swap(top, bottom);
        }
        const double w = std::max(right - left, 1.0);
        const double h = std::max(bottom - top, 1.0);
        const QPointF m((left + right) / 2.0, (top + bottom) / 2.0);
        // The middle of the new sides is turned back into document space around the press centre.
        // The rectangle is stored unrotated around that new centre, which holds the opposite side
        // in place for a rotated box too.
        const QPointF centre = k + rotated(m, theta);
        s.rect = QRectF(centre.x() - w / 2.0, centre.y() - h / 2.0, w, h);
        s.flip = flip;
        s.angle = theta;
    }
    refresh_transform_preview_for_drag();
    update_transform_preview_region(previous);
    update_drag_readout_region();
    notify_transform_controls_changed();
}

void CanvasWidget::finish_free_transform_handle_drag(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    if (!s.active || !s.drag_active) {
        return;
    }
    // The release position is applied as a last update. The drag flags are cleared after it,
    // because the update returns early once drag_active is false.
    update_free_transform_preview(document_point, modifiers);
    s.drag_active = false;
    s.drag_handle = TransformHandle::None;
    s.drag_kind = TransformDragKind::None;
    clear_drag_readout();
    if (s.move_box_mode) {
        // A drag of the Move tool's box is one whole transform.
        commit_free_transform();
        return;
    }
    // The step captured at the press is handed over here, so the whole drag is recorded once and
    // not for each pointer move.
    record_transform_session_step(s.drag_start_step, false);
    refresh_transform_composited_preview_cache(true, true);
    update();
}

void CanvasWidget::set_transform_cursor_for_handle(TransformHandle handle, double angle) {
    if (handle == Handle::None) {
        apply_arrow_cursor();
        return;
    }
    if (handle == Handle::Inside) {
        setCursor(Qt::SizeAllCursor);
        return;
    }
    if (handle == Handle::Rotate) {
        setCursor(rotate_cursor());
        return;
    }
    // The base is the outward direction of the handle in degrees, clockwise from the right because
    // y grows downward. Right keeps 0.
    double base = 0.0;
    switch (handle) {
    case Handle::BottomRight:
        base = 45.0;
        break;
    case Handle::Bottom:
        base = 90.0;
        break;
    case Handle::BottomLeft:
        base = 135.0;
        break;
    case Handle::Left:
        base = 180.0;
        break;
    case Handle::TopLeft:
        base = 225.0;
        break;
    case Handle::Top:
        base = 270.0;
        break;
    case Handle::TopRight:
        base = 315.0;
        break;
    default:
        break;
    }
    // The rotation of the view is added so the cursor matches what is on screen. The Top handle of
    // a box turned by 45° in an unrotated view gives 315°, the rising diagonal.
    setCursor(resize_cursor_for_direction(angle + base + view_rotation()));
}

// Returns whether a cursor was set, so the caller can fall back to the plain resize cursors.
bool CanvasWidget::apply_transform_gesture_cursor(TransformDragKind kind) {
    switch (kind) {
    case TransformDragKind::None:
        return false;
    case TransformDragKind::SkewCorner:
    case TransformDragKind::SkewEdge:
        setCursor(transform_gesture_cursor(TransformGestureCursor::Skew));
        return true;
    case TransformDragKind::PerspectiveCorner:
        setCursor(transform_gesture_cursor(TransformGestureCursor::Perspective));
        return true;
    case TransformDragKind::DistortCorner:
    case TransformDragKind::DistortEdge:
        setCursor(transform_gesture_cursor(TransformGestureCursor::Distort));
        return true;
    }
    return false;
}

void CanvasWidget::apply_session_transform_cursor(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    FreeTransformSession& s = free_transform_;
    if (!s.active) {
        return;
    }
    transform_hover_modifiers_ = modifiers;
    const Handle hit = transform_handle_at(widget_point, TransformHitZones::Full);
    if (is_corner(hit)) {
        const TransformDragKind kind = transform_drag_kind_for(hit, modifiers);
        // A corner gesture also needs the session to accept non-affine shapes; otherwise the
        // resize cursor is shown below. Edge gestures do not have this condition.
        if (kind != TransformDragKind::None && free_transform_accepts_non_affine() &&
            apply_transform_gesture_cursor(kind)) {
            return;
        }
    } else if (is_edge(hit)) {
        const TransformDragKind kind = transform_drag_kind_for(hit, modifiers);
        if (kind != TransformDragKind::None && apply_transform_gesture_cursor(kind)) {
            return;
        }
    }
    if (extra_shown(ViewExtra::TransformControls) && transform_is_distorted()) {
        // The raw hit is needed because the handle in hit has already passed through the session
        // mode. In Scale mode a rotate hit on a distorted box shows the arrow.
        const Handle raw = distorted_transform_handle_at(widget_point);
        if (s.distort_mode == TransformDistortMode::Scale && raw == Handle::Rotate) {
            apply_arrow_cursor();
            return;
        }
        if (hit == Handle::Rotate) {
            const QPointF point = upright_overlay_point(widget_point);
            const QPointF stem = distorted_transform_handle_position(Handle::Rotate);
            // On the rotate handle itself the general rotate cursor is used. Elsewhere in the
            // rotate zone the nearest corner sets the direction, with a negative best meaning that
            // no corner has been measured yet.
            if (in_handle_square(point, stem)) {
                setCursor(rotate_cursor());
                return;
            }
            Handle nearest = Handle::TopLeft;
            double best = -1.0;
            for (const Handle h : {Handle::TopLeft, Handle::TopRight, Handle::BottomRight, Handle::BottomLeft}) {
                const QPointF c = distorted_transform_handle_position(h);
                const double d = std::hypot(point.x() - c.x(), point.y() - c.y());
                if (best < 0.0 || d < best) {
                    best = d;
                    nearest = h;
                }
            }
            setCursor(corner_rotate_cursor(distorted_transform_handle_direction(nearest)));
            return;
        }
        if (is_corner(hit) || is_edge(hit)) {
            setCursor(resize_cursor_for_direction(distorted_transform_handle_direction(hit)));
            return;
        }
        // Corners, edges and Rotate have returned by now, so the angle passed here has no effect
        // on the cursor.
        set_transform_cursor_for_handle(hit, 0.0);
        return;
    }
    if (hit == Handle::Rotate) {
        setCursor(transform_rotate_cursor_at(widget_point, s.rect, s.angle, true));
        return;
    }
    set_transform_cursor_for_handle(hit, s.angle);
}

QCursor CanvasWidget::transform_rotate_cursor_at(QPointF widget_point, const QRectF& rect, double angle,
                                                 bool has_rotate_handle) const {
    const QPointF point = upright_overlay_point(widget_point);
    if (has_rotate_handle && in_handle_square(point, transform_handle_position(Handle::Rotate, rect, angle))) {
        return rotate_cursor();
    }
    const QRectF box = widget_rect_for_document_rect(rect);
    const QPointF l = rotated(point - box.center(), -angle);
    // The signs in the box frame pick the quadrant and so the corner direction: (-5, 3) is lower
    // left, 135°. Zero counts as right or bottom.
    const double direction = l.x() < 0.0 ? (l.y() < 0.0 ? 225.0 : 135.0) : (l.y() < 0.0 ? 315.0 : 45.0);
    return corner_rotate_cursor(angle + direction + view_rotation());
}

void CanvasWidget::update_transform_preview_region(const QRect& previous) {
    QRectF area;
    for (const QRect& r : {previous, transform_preview_document_rect()}) {
        // An invalid rectangle is skipped so it cannot distort the union. If nothing is left, the
        // whole widget is repainted.
        if (r.isValid()) {
            area = area.united(widget_rect_for_document_rect(QRectF(r)));
        }
    }
    if (area.isEmpty()) {
        update();
        return;
    }
    // The margin is added after the conversion to widget pixels, so it does not depend on the
    // zoom, and toAlignedRect rounds outward so partly covered pixels are included.
    update(area.adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin).toAlignedRect());
}

}  // namespace velmor::ui
