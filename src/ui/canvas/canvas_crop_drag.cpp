// The Crop tool's pointer work: a new box dragged out (Shift square, Alt
// from the centre, the ratio kept), the box moved from inside, resized by
// its eight handles in its own turned frame, turned by a drag outside it
// (Shift: 15° steps) and levelled along a drawn straighten line. Every
// update starts again from the press state, so drags never gather rounding.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/canvas/ruler_measurement.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using free_transform_detail::is_corner;
using free_transform_detail::rotated;

// The angles from atan2 come in radians, while crop_.angle, the press angle and the snap step are
// in degrees; this factor joins the two.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRotateSnapDegrees = 15.0;

// lround takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

[[nodiscard]] int rounded_int(double v) { return static_cast<int>(std::lround(v)); }

// The four side tests overlap on the corners: TopLeft answers true to both moves_left and
// moves_top, Left to moves_left alone. Inside, Rotate and None answer false to all four, so they
// must be handled before any edge is worked out.
[[nodiscard]] bool moves_left(Handle h) { return h == Handle::TopLeft || h == Handle::BottomLeft || h == Handle::Left; }
[[nodiscard]] bool moves_right(Handle h) {
    return h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight;
}
[[nodiscard]] bool moves_top(Handle h) { return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight; }
[[nodiscard]] bool moves_bottom(Handle h) {
    return h == Handle::BottomRight || h == Handle::Bottom || h == Handle::BottomLeft;
}

// (−180, 180].
[[nodiscard]] double normalized_degrees(double angle) {
    // fmod keeps the sign of its input and leaves a value between -360 and 360, so one correction
    // of a full turn is enough. 350 becomes -10, and -180 becomes 180, which gives half a turn a
    // single spelling.
    angle = std::fmod(angle, 360.0);
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

// `extent` pixels from `from` toward the side `toward` lies on: [from, from +
// extent) or [from − extent, from).
[[nodiscard]] std::pair<int, int> span_toward(int from, int toward, int extent) {
    // Both ends are inclusive, as in QRect. With from 10 and extent 3, a pointer at 4 gives 7 to
    // 9, leaving out the pixel at 10, and a pointer at 10 or beyond gives 10 to 12.
    return toward < from ? std::pair{from - extent, from - 1} : std::pair{from, from + extent - 1};
}

// QRect::right() is the last pixel inside, so one is added to reach the true outer edge. For x 10
// and width 5 the centre comes out at 12.5, where QRect::center() would say 12; turning about the
// box needs the former.
[[nodiscard]] QRectF box_f(const QRect &r) {
    return QRectF(r.left(), r.top(), r.right() - r.left() + 1.0, r.bottom() - r.top() + 1.0);
}

[[nodiscard]] bool drag_distance_reached(QPoint a, QPoint b) {
    return (a - b).manhattanLength() >= QApplication::startDragDistance();
}

}  // namespace

// Gives None both when no session is active and when the point lies outside the box. The press and
// hover code read None as the zone where a drag turns the box, which is why the Rotate hit is
// folded into it.
CanvasWidget::TransformHandle CanvasWidget::crop_handle_at(QPoint widget_point) const {
    if (!crop_.active) {
        return Handle::None;
    }
    const Handle hit = transform_handle_at(QPointF(widget_point), box_f(crop_.rect), crop_.angle, TransformHitZones::Full);
    return hit == Handle::Rotate ? Handle::None : hit;
}

// Works only from the two points and the stored flags, so the same drag gives the same box
// whenever it is asked. A set ratio wins over Shift's square, and the result is at least one pixel
// each way.
QRect CanvasWidget::crop_drag_rect(QPoint start, QPoint current) const {
    const int dx = current.x() - start.x();
    const int dy = current.y() - start.y();
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    // Both parts must be above zero; otherwise the ratio counts as unset and r is never used as a
    // divisor.
    const bool has_ratio = crop_.ratio_width > 0.0 && crop_.ratio_height > 0.0;
    const double r = has_ratio ? crop_.ratio_width / crop_.ratio_height : 0.0;
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    if (crop_.drag_out_from_center) {
        int hw = ax;
        int hh = ay;
        if (has_ratio) {
            // From the centre the box grows to cover the pointer: the side that is short for the
            // ratio is lengthened. At 3:2, a drag of 90 by 20 has 4.5 > 1.5, so hh becomes 60 and
            // the box 180 by 120. The max keeps a level drag from dividing by zero.
            if (static_cast<double>(ax) / std::max(ay, 1) > r) {
                hh = std::max(0, rounded_int(ax / r));
            } else {
                hw = std::max(0, rounded_int(ay * r));
            }
        } else if (crop_.drag_out_square) {
            hw = hh = std::min(ax, ay);
        }
        // The start is the first pixel of the right half, so the width is an even 2 * hw: start
        // 100 with hw 30 covers 70 to 129, which is 60 pixels.
        x1 = start.x() - hw;
        x2 = start.x() + hw - 1;
        y1 = start.y() - hh;
        y2 = start.y() + hh - 1;
    } else if (has_ratio) {
        // From a corner the box shrinks to fit inside the drag, the opposite of the centre case.
        // At 3:2, a drag of 90 by 20 becomes 30 by 20. Lengths start at 1 so that neither the
        // division nor span_toward meets a zero.
        int w = std::max(ax, 1);
        int h = std::max(ay, 1);
        if (static_cast<double>(w) / h > r) {
            w = std::max(1, rounded_int(h * r));
        } else {
            h = std::max(1, rounded_int(w / r));
        }
        std::tie(x1, x2) = span_toward(start.x(), current.x(), w);
        std::tie(y1, y2) = span_toward(start.y(), current.y(), h);
    } else if (crop_.drag_out_square) {
        // The shorter travel sets the side, so the square stays within the dragged area, and
        // span_toward opens it in whichever of the four directions the pointer went.
        const int side = std::max(1, std::min(ax, ay));
        std::tie(x1, x2) = span_toward(start.x(), current.x(), side);
        std::tie(y1, y2) = span_toward(start.y(), current.y(), side);
    } else {
        const QRect spanned = normalized_rect(start, current);
        x1 = spanned.left();
        x2 = spanned.right();
        y1 = spanned.top();
        y2 = spanned.bottom();
    }
    // A zero half size from the centre leaves one pixel at the start.
    if (x2 < x1) {
        x2 = x1;
    }
    if (y2 < y1) {
        y2 = y1;
    }
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// Records the start of a new box but leaves crop_.rect and crop_.active alone. Those change only
// on release, once the drag proves to be more than a click.
void CanvasWidget::begin_crop_drag_out(const QMouseEvent *event, QPoint document_point) {
    const QPoint snapped = snapped_document_point(document_point);
    crop_.drag_out_active = true;
    crop_.space_move = false;
    crop_.space_used = false;
    // Kept in widget pixels because the click test on release measures travel on screen, whatever
    // the zoom.
    crop_.press_widget_pos = rounded(event->position());
    crop_.drag_out_start = snapped;
    crop_.drag_out_current = snapped;
    // crop_drag_rect builds its box along the document axes, so the new box starts unturned.
    crop_.angle = 0.0;
    crop_.drag_out_square = event->modifiers().testFlag(Qt::ShiftModifier);
    crop_.drag_out_from_center = event->modifiers().testFlag(Qt::AltModifier);
    update();
}

// Starts exactly one gesture, tried in this order: straighten line, new box, handle or move, turn.
// apply_crop_hover_cursor follows the same priorities, so a change to one needs the other changed
// too.
void CanvasWidget::handle_crop_session_press(const QMouseEvent *event) {
    if (crop_.straighten_armed || event->modifiers().testFlag(Qt::ControlModifier)) {
        begin_crop_straighten_line(event);
        return;
    }
    const QPoint point = rounded(event->position());
    const Handle h = crop_handle_at(point);
    const QPointF document_point = document_position_f(event->position());
    const bool on_canvas = QRectF(canvas_document_rect()).contains(document_point);
    // While the box is still the default one, a press inside it draws a new box instead of moving
    // it. Its edge and corner handles are not caught here and still resize.
    if (crop_.box_is_canvas_default && (h == Handle::None || h == Handle::Inside) && on_canvas) {
        begin_crop_drag_out(event, document_position(point));
        return;
    }
    if (h != Handle::None) {
        crop_.drag_handle = h;
        // The updates compute from this copy, not from crop_.rect, which they overwrite as the
        // drag goes on.
        crop_.press_rect = crop_.rect;
        crop_.press_widget_pos = point;
        // The screen point where the box centre sits at the press. When the image moves under the
        // box, this is the point the box is held to.
        crop_.press_widget_center = widget_position_f(crop_box_center_document());
        crop_.press_document_pos = document_point;
        // update_crop_adjust_drag adds this offset to the pointer before it places an edge.
        crop_.grab_offset = transform_handle_grab_offset(h, box_f(crop_.rect), crop_.angle, document_point);
        crop_.space_move = false;
        set_crop_handle_cursor(h, true);
        return;
    }
    crop_.rotate_drag_active = true;
    crop_.press_widget_pos = point;
    crop_.rotate_start_angle = crop_.angle;
    crop_.press_widget_center = widget_position_f(crop_box_center_document());
    setCursor(transform_rotate_cursor_at(event->position(), box_f(crop_.rect), crop_.angle, false));
    // A view that turns with the box measures on screen, where the box stays upright.
    const QPointF d = crop_view_follows_box() ? event->position() - crop_.press_widget_center
                                              : document_point - crop_box_center_document();
    // Must be measured in the same space that update_crop_rotate_drag uses, screen or document. A
    // mix of the two would make the box jump on the first move.
    crop_.rotate_press_angle = std::atan2(d.y(), d.x()) * kDegreesPerRadian;
}

// Takes the modifiers anew on each move, so Shift and Alt can be pressed or let go in mid-drag.
// While space_move is on they are not read, and the box keeps its shape.
void CanvasWidget::update_crop_drag_out(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    if (crop_.space_move) {
        // Both ends shift by the travel since the last call, so the size stays the same. The
        // anchor must then follow the pointer, or the same travel would be added again on the next
        // move.
        const QPoint shift = document_point - crop_.space_anchor;
        crop_.drag_out_start += shift;
        crop_.drag_out_current += shift;
        crop_.space_anchor = document_point;
    } else {
        crop_.drag_out_square = modifiers.testFlag(Qt::ShiftModifier);
        crop_.drag_out_from_center = modifiers.testFlag(Qt::AltModifier);
        crop_.drag_out_current = snapped_marquee_current_point(crop_.drag_out_start, document_point);
    }
    update();
}

// Handles are sorted from the special to the plain: a space move, a drag inside, Alt's centred
// resize, the ratio cases, then free edges. Each case ends in its own return, and the later ones
// rely on the earlier having been ruled out.
void CanvasWidget::update_crop_adjust_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    const Handle handle = crop_.drag_handle;
    if (handle == Handle::None) {
        return;
    }
    const QPointF d = document_position_f(widget_point);
    // Snapping is left out for a turned box, because the edges of its stored rect are not where
    // the turned edges appear.
    const auto snapped_delta = [this](const QRect &box, QPoint delta) {
        return crop_.angle == 0.0 ? snapped_rect_delta(box, delta) : delta;
    };
    // Writes and repaints only on a real change, since many pointer moves round to the same box.
    const auto store = [this](const QRect &box) {
        if (box != crop_.rect) {
            crop_.rect = box;
            update();
        }
    };
    if (crop_.space_move) {
        // The press box is shifted along with the visible one, both from copies taken when the
        // space move began. A resize taken up again afterwards then measures from an opposite edge
        // that has moved too.
        const QPoint delta = snapped_delta(crop_.space_rect, rounded(d) - crop_.space_anchor);
        crop_.press_rect = crop_.space_press_rect.translated(delta);
        store(crop_.space_rect.translated(delta));
        return;
    }
    if (handle == Handle::Inside && crop_view_follows_box()) {
        move_image_under_crop_box(widget_point);
        return;
    }
    if (handle == Handle::Inside) {
        store(crop_.press_rect.translated(snapped_delta(crop_.press_rect, rounded(d - crop_.press_document_pos))));
        return;
    }
    const QRect &pr = crop_.press_rect;
    QPointF q = d + crop_.grab_offset;
    if (crop_.angle != 0.0) {
        const QPointF c = box_f(pr).center();
        // The pointer is turned back by the box angle, so the edge arithmetic below can treat the
        // box as upright. The pivot is the centre of the press box; the current centre shifts
        // during a resize and would feed each result into the next.
        q = c + rotated(q - c, -crop_.angle);
    } else {
        q = snapped_document_point_f(q);
    }
    const QPoint p = rounded(q);
    const int pw = pr.right() - pr.left() + 1;
    const int ph = pr.bottom() - pr.top() + 1;
    // Zero means free proportions. A set ratio comes first; failing that, the press box's own
    // shape is kept if keep_proportions is on, or if Shift is held on a corner. A 300 by 200 box
    // then gives 1.5.
    double aspect = 0.0;
    if (crop_.ratio_width > 0.0 && crop_.ratio_height > 0.0) {
        aspect = crop_.ratio_width / crop_.ratio_height;
    } else if ((crop_.keep_proportions || (modifiers.testFlag(Qt::ShiftModifier) && is_corner(handle))) &&
               pr.bottom() >= pr.top()) {
        aspect = static_cast<double>(pw) / ph;
    }
    // A corner sets both flags and a side just one, which is how the code below tells the left and
    // right handles from the top and bottom ones.
    const bool vertical_edge = moves_left(handle) || moves_right(handle);
    const bool horizontal_edge = moves_top(handle) || moves_bottom(handle);
    if (modifiers.testFlag(Qt::AltModifier)) {
        store(center_anchored_handle_rect(pr, vertical_edge, horizontal_edge, p, aspect));
        return;
    }
    // Edges in exclusive coordinates: the fixed one lies across from the dragged
    // one.
    const int fixed_x = moves_left(handle) ? pr.right() + 1 : pr.left();
    const int fixed_y = moves_top(handle) ? pr.bottom() + 1 : pr.top();
    if (aspect > 0.0 && is_corner(handle)) {
        // The box fits inside the span from fixed corner to pointer, by cutting down the side that
        // is too long for the ratio. The sign of the distance is dropped here and comes back
        // below, where the box is laid on the pointer's side of the fixed corner, so it can flip.
        int w = std::max(1, std::abs(p.x() - fixed_x));
        int h = std::max(1, std::abs(p.y() - fixed_y));
        if (static_cast<double>(w) / h > aspect) {
            w = std::max(1, rounded_int(h * aspect));
        } else {
            h = std::max(1, rounded_int(w / aspect));
        }
        const int x1 = p.x() < fixed_x ? fixed_x - w : fixed_x;
        const int y1 = p.y() < fixed_y ? fixed_y - h : fixed_y;
        store(QRect(x1, y1, w, h));
        return;
    }
    if (aspect > 0.0 && vertical_edge) {
        // A side handle sets the width, and the height follows from the ratio around the old
        // middle. With top 100, height 50 and aspect 1.5, a width of 90 gives height 60 and a new
        // top of 100 + 25 - 30 = 95.
        const int w = std::max(1, std::abs(p.x() - fixed_x));
        const int h = std::max(1, rounded_int(w / aspect));
        const int x1 = p.x() < fixed_x ? fixed_x - w : fixed_x;
        store(QRect(x1, pr.top() + ph / 2 - h / 2, w, h));
        return;
    }
    if (aspect > 0.0) {
        // Only the top and bottom handles are left here, so the roles swap: the height follows the
        // pointer and the width spreads about the old middle.
        const int h = std::max(1, std::abs(p.y() - fixed_y));
        const int w = std::max(1, rounded_int(h * aspect));
        const int y1 = p.y() < fixed_y ? fixed_y - h : fixed_y;
        store(QRect(pr.left() + pw / 2 - w / 2, y1, w, h));
        return;
    }
    int left = pr.left();
    int right = pr.right() + 1;
    int top = pr.top();
    int bottom = pr.bottom() + 1;
    if (moves_left(handle)) {
        left = p.x();
    } else if (moves_right(handle)) {
        right = p.x();
    }
    if (moves_top(handle)) {
        top = p.y();
    } else if (moves_bottom(handle)) {
        bottom = p.y();
    }
    // Dragged past the opposite edge the box flips; never thinner than a pixel.
    const int x1 = std::min(left, right);
    const int y1 = std::min(top, bottom);
    store(QRect(x1, y1, std::max(1, std::max(left, right) - x1), std::max(1, std::max(top, bottom) - y1)));
}

// Used when the view follows the box. place_crop_box is given the new rect together with the
// screen point where its centre must stay, and it answers false if the view cannot get there.
void CanvasWidget::move_image_under_crop_box(QPointF widget_point) {
    // The box stays still on screen and the image moves the other way.
    const QPointF moved = widget_point - QPointF(crop_.press_widget_pos);
    // Only the direction and length of the pointer's travel are mapped, not its position: the view
    // itself shifts during this drag, so document positions under the pointer would shift with it.
    // In an unturned view at 200%, 40 pixels to the right move the box 20 document pixels to the
    // left.
    QPoint delta = rounded(-view_transform().map_vector_to_document(moved));
    if (crop_.angle == 0.0) {
        delta = snapped_rect_delta(crop_.press_rect, delta);
    }
    const QRect target = crop_.press_rect.translated(delta);
    if (target == crop_.rect || place_crop_box(target, crop_.angle, crop_.press_widget_center)) {
        return;
    }
    // The pan limit refused: go as far toward the target as it allows.
    const QRect from = crop_.rect;
    const QPointF full(target.topLeft() - from.topLeft());
    double lo = 0.0;
    double hi = 1.0;
    // Halves the range between a fraction that works and one that does not. If 100 pixels are
    // wanted and 30 allowed, it tries 50 (refused), 25 (placed), 38 and 31 (refused), 28 (placed)
    // and so on. Sixteen rounds reach 1/65536 of the way. The last accepted candidate is already
    // in place, so nothing is left to do after the loop.
    for (int round = 0; round < 16; ++round) {
        const double t = (lo + hi) / 2.0;
        const QRect candidate = from.translated(rounded(full * t));
        if (candidate == crop_.rect || place_crop_box(candidate, crop_.angle, crop_.press_widget_center)) {
            lo = t;
        } else {
            hi = t;
        }
    }
}

// The new angle is the start angle plus the pointer's turn about the box centre since the press.
// Moving from 10° to 40° around an unturned box gives 30, or -30 when the view follows the box.
void CanvasWidget::update_crop_rotate_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    if (!crop_.rotate_drag_active) {
        return;
    }
    const bool follows = crop_view_follows_box();
    double angle = 0.0;
    if (follows) {
        // The image turns under an upright box, so the sense is reversed.
        const QPointF v = widget_point - crop_.press_widget_center;
        const double pointer = std::atan2(v.y(), v.x()) * kDegreesPerRadian;
        angle = normalized_degrees(crop_.rotate_start_angle - (pointer - crop_.rotate_press_angle));
    } else {
        const QPointF d = document_position_f(widget_point) - crop_box_center_document();
        const double pointer = std::atan2(d.y(), d.x()) * kDegreesPerRadian;
        // Normalizing also covers the jump of atan2 at half a turn: from 179° to -179° the raw
        // difference is -358, which becomes 2.
        angle = normalized_degrees(pointer + crop_.rotate_start_angle - crop_.rotate_press_angle);
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        // The resulting angle is snapped, not the amount turned: a box at 7° turned by 10° lands
        // on 15°, not 22°. Normalized again because rounding can reach -180, which is stored as
        // 180.
        angle = normalized_degrees(std::round(angle / kRotateSnapDegrees) * kRotateSnapDegrees);
    }
    if (follows) {
        if (angle != crop_.angle) {
            // place_crop_box takes over the angle together with the view, so crop_.angle is not
            // set here; when it refuses, the box keeps its last angle.
            place_crop_box(crop_.rect, angle, crop_.press_widget_center);
        }
        return;
    }
    if (angle != crop_.angle) {
        crop_.angle = angle;
        update();
    }
}

// Ends whichever drag is running. The release position is applied through the same update as a
// move, so the box matches the point of release even if no move event came just before it.
void CanvasWidget::finish_crop_mouse_release(const QMouseEvent *event) {
    const QPointF position = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (crop_.drag_out_active) {
        crop_.drag_out_active = false;
        // Read before the flags are cleared. A drag that used space counts as real even if it ends
        // near the press, where the distance test alone would take it for a click.
        const bool space_used = crop_.space_used || crop_.space_move;
        crop_.space_move = false;
        crop_.space_used = false;
        if (!space_used && !drag_distance_reached(rounded(position), crop_.press_widget_pos)) {
            // A click: the previous box, or no session, stays.
            crop_.drag_out_square = false;
            crop_.drag_out_from_center = false;
            update_tool_cursor(modifiers);
            update();
            return;
        }
        // After a space move the ends stay as the last move left them; applying the release point
        // could stretch the box again.
        if (!space_used) {
            update_crop_drag_out(document_position(rounded(position)), modifiers);
        }
        // crop_drag_rect still reads the square and centre flags, so they are cleared only after
        // this call.
        crop_.rect = crop_drag_rect(crop_.drag_out_start, crop_.drag_out_current);
        crop_.active = true;
        crop_.box_is_canvas_default = false;
        crop_.box_from_selection = false;
        crop_.drag_out_square = false;
        crop_.drag_out_from_center = false;
        if (crop_overlay_options_.move_image_under_box && tool_ == CanvasTool::Crop) {
            center_crop_box_in_view();
        }
        notify_crop_session_changed();
        update_tool_cursor(modifiers);
        update();
        return;
    }
    if (crop_.rotate_drag_active) {
        // Must come before the flag is cleared, because update_crop_rotate_drag does nothing
        // without it. The handle branch below has the same order for drag_handle.
        update_crop_rotate_drag(position, modifiers);
        crop_.rotate_drag_active = false;
        // A turn that ends at exactly 0 leaves an untouched default box as the default.
        if (crop_.angle != 0.0) {
            crop_.box_is_canvas_default = false;
        }
        update_tool_cursor(modifiers);
        update();
        notify_crop_session_changed();
        return;
    }
    if (crop_.drag_handle != Handle::None) {
        update_crop_adjust_drag(position, modifiers);
        if (crop_view_follows_box()) {
            // Resizing one side moves the box centre away from where it was on screen. The view is
            // centred again only if that shift is over half a pixel, so rounding alone does not
            // set it moving.
            const QPointF off = widget_position_f(crop_box_center_document()) - crop_.press_widget_center;
            if (std::hypot(off.x(), off.y()) > 0.5) {
                center_crop_box_in_view();
            }
        }
        crop_.drag_handle = Handle::None;
        crop_.space_move = false;
        crop_.space_used = false;
        // From now on a press inside moves the box instead of drawing a new one.
        crop_.box_is_canvas_default = false;
        update_tool_cursor(modifiers);
        update();
        notify_crop_session_changed();
    }
}

void CanvasWidget::set_crop_straighten_armed(bool armed) {
    // Arming needs an active session and the Crop tool; without them the request is stored as
    // disarmed.
    const bool stored = armed && crop_.active && tool_ == CanvasTool::Crop;
    if (stored == crop_.straighten_armed) {
        return;
    }
    crop_.straighten_armed = stored;
    // Disarming in mid-drag drops a line that the arming began. A line begun with Ctrl has
    // straighten_armed_at_press false and carries on.
    if (!stored && crop_.straighten_line_active && crop_.straighten_armed_at_press) {
        crop_.straighten_line_active = false;
        crop_.straighten_armed_at_press = false;
        update();
    }
    update_tool_cursor();
    notify_crop_session_changed();
}

// Reached by arming or by Ctrl. Which one it was is noted at the press, since only an armed line
// uses up the arming when it is finished.
void CanvasWidget::begin_crop_straighten_line(const QMouseEvent *event) {
    crop_.straighten_line_active = true;
    crop_.straighten_armed_at_press = crop_.straighten_armed;
    crop_.straighten_press_widget_pos = rounded(event->position());
    // The ends are document points, so the line stays on the same image detail if the view
    // changes. The widget position is stored apart for the click test.
    crop_.straighten_start = crop_.straighten_end = document_position_f(event->position());
    setCursor(Qt::CrossCursor);
    update();
}

// Drops the line only; straighten_armed keeps its value, so an armed command waits for another
// line.
void CanvasWidget::cancel_crop_straighten_line() {
    if (!crop_.straighten_line_active) {
        return;
    }
    crop_.straighten_line_active = false;
    crop_.straighten_armed_at_press = false;
    update_tool_cursor();
    update();
}

void CanvasWidget::finish_crop_straighten_line(const QMouseEvent *event) {
    crop_.straighten_end = document_position_f(event->position());
    crop_.straighten_line_active = false;
    // The tolerance grows with the coordinates: near 4000 it is 4e-9, and below 1 it stays at
    // 1e-12. Points this close give no usable direction.
    const auto same = [](double a, double b) {
        return std::abs(a - b) <= 1e-12 * std::max({1.0, std::abs(a), std::abs(b)});
    };
    const bool no_line = (same(crop_.straighten_start.x(), crop_.straighten_end.x()) &&
                          same(crop_.straighten_start.y(), crop_.straighten_end.y())) ||
                         !drag_distance_reached(rounded(event->position()), crop_.straighten_press_widget_pos);
    if (no_line) {
        // The command stays armed for another try.
        crop_.straighten_armed_at_press = false;
        update_tool_cursor(event->modifiers());
        update();
        return;
    }
    double angle = crop_straighten_degrees(crop_.straighten_start, crop_.straighten_end, crop_.angle);
    // Set to exactly zero because other code compares the angle with 0.0, for instance to decide
    // whether snapping applies.
    if (std::abs(angle) < 1e-9) {
        angle = 0.0;
    }
    if (angle != crop_.angle) {
        if (crop_view_follows_box()) {
            // A refusal leaves the angle as it was.
            (void)place_crop_box(crop_.rect, angle, widget_position_f(crop_box_center_document()));
        } else {
            crop_.angle = angle;
        }
    }
    if (crop_.angle != 0.0) {
        crop_.box_is_canvas_default = false;
    }
    if (crop_.straighten_armed_at_press) {
        crop_.straighten_armed = false;  // one line per arming
    }
    crop_.straighten_armed_at_press = false;
    update_tool_cursor(event->modifiers());
    update();
    notify_crop_session_changed();
}

// The hands show that a drag inside moves the image rather than the box; pressed matters only in
// that case.
void CanvasWidget::set_crop_handle_cursor(TransformHandle handle, bool pressed) {
    if (handle == Handle::Inside && crop_view_follows_box()) {
        setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    set_transform_cursor_for_handle(handle, crop_.angle);
}

// Works from last_widget_position_ instead of an event, so it also serves when only the modifiers
// have changed.
void CanvasWidget::apply_crop_hover_cursor(Qt::KeyboardModifiers modifiers) {
    theme_cursor_shown_ = true;
    if (crop_.straighten_armed || modifiers.testFlag(Qt::ControlModifier)) {
        setCursor(Qt::CrossCursor);
        return;
    }
    const Handle h = crop_handle_at(last_widget_position_);
    // Inside the untouched default box a press drags out a new box.
    if (h == Handle::Inside && crop_.box_is_canvas_default) {
        setCursor(Qt::CrossCursor);
        return;
    }
    if (h != Handle::None) {
        set_crop_handle_cursor(h, false);
        return;
    }
    setCursor(transform_rotate_cursor_at(QPointF(last_widget_position_), box_f(crop_.rect), crop_.angle, false));
}

// True means the move was used up here. The line and the new box are served before the button
// test, so they follow the pointer whatever buttons the event reports; turning and handle drags
// need the left one.
bool CanvasWidget::move_crop_tool(const QMouseEvent &event) {
    if (tool_ != CanvasTool::Crop) {
        return false;
    }
    const QPointF position = event.position();
    if (crop_.straighten_line_active) {
        crop_.straighten_end = document_position_f(position);
        update();
        return true;
    }
    if (crop_.drag_out_active) {
        update_crop_drag_out(document_position(rounded(position)), event.modifiers());
        return true;
    }
    if (!event.buttons().testFlag(Qt::LeftButton)) {
        return false;
    }
    if (crop_.rotate_drag_active) {
        update_crop_rotate_drag(position, event.modifiers());
        return true;
    }
    if (crop_.drag_handle != Handle::None) {
        update_crop_adjust_drag(position, event.modifiers());
        if (crop_.space_move) {
            setCursor(Qt::SizeAllCursor);
        } else {
            set_crop_handle_cursor(crop_.drag_handle, true);
        }
        return true;
    }
    return false;
}

bool CanvasWidget::release_crop_tool(const QMouseEvent *event) {
    if (tool_ != CanvasTool::Crop || event->button() != Qt::LeftButton) {
        return false;
    }
    if (crop_.straighten_line_active) {
        finish_crop_straighten_line(event);
        return true;
    }
    if (!crop_drag_active()) {
        return false;
    }
    finish_crop_mouse_release(event);
    return true;
}

// Applies to a new box or a handle drag, not to a turn or a straighten line; false tells the
// caller that nothing was started.
bool CanvasWidget::begin_crop_space_move() {
    if (tool_ != CanvasTool::Crop || !(crop_.drag_out_active || crop_.drag_handle != Handle::None)) {
        return false;
    }
    crop_.space_move = true;
    // Unlike space_move, this stays set after the move itself ends, so the release can tell that
    // space was used at some point in the drag.
    crop_.space_used = true;
    crop_.space_anchor = document_position(last_widget_position_);
    // Both rects are copied so that update_crop_adjust_drag can shift them by the whole travel
    // from the anchor. A new box does without them and moves its two ends instead.
    crop_.space_rect = crop_.rect;
    crop_.space_press_rect = crop_.press_rect;
    setCursor(Qt::SizeAllCursor);
    return true;
}

void CanvasWidget::draw_crop_straighten_line(QPainter &painter) const {
    if (tool_ != CanvasTool::Crop || !crop_.straighten_line_active || crop_.straighten_start == crop_.straighten_end) {
        return;
    }
    const QPointF a = widget_position_f(crop_.straighten_start);
    const QPointF b = widget_position_f(crop_.straighten_end);
    const QPointF along = b - a;
    const double length = std::hypot(along.x(), along.y());
    // The end ticks are the line's direction turned a quarter and scaled to 5 widget pixels, so
    // they look the same at any zoom. For a line of (30, 40), length 50, t is (-4, 3). The
    // fallback covers two document points that map to one screen point.
    const QPointF t = length > 0.0 ? QPointF(-along.y(), along.x()) * (5.0 / length) : QPointF(0.0, 5.0);
    const QLineF lines[] = {QLineF(a, b), QLineF(a - t, a + t), QLineF(b - t, b + t)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // A dark 3 pixel stroke goes down first and a light 1 pixel one on top, which leaves a dark
    // rim that keeps the line visible on light and dark images alike.
    painter.setPen(QPen(QColor(10, 14, 20), 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLines(lines, 3);
    painter.setPen(QPen(QColor(245, 248, 252), 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines, 3);
    painter.restore();
}

}  // namespace velmor::ui
