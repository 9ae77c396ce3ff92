// The shape tools' resize box over the target shape layer's or document
// path's selected groups, or over the pending pixel shape. Layer and path
// edits only go out through the callback; the pending pixel shape changes
// here. Presses, moves and releases try the live shape points first.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;

// Lets the user scale, turn or move a box kept in document coordinates together with an angle. A
// press stores the start state in shape_resize_drag_, each move computes a new box from that
// start, and a release commits or cancels; all callback calls of one drag carry the same run id.
// Drawing, hit testing and cursor all ask shape_resize_box_rect, which returns the dragged box
// while a drag runs. A callback may end the drag, so the state is tested again after an update.
[[nodiscard]] bool left_side(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::BottomLeft || h == Handle::Left;
}
[[nodiscard]] bool top_side(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight;
}
// Corners count for both axes, and the left and right edges for this one only. Inside and Rotate
// count for neither, as they do not scale.
[[nodiscard]] bool moves_x(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight ||
           h == Handle::BottomLeft || h == Handle::Left;
}
[[nodiscard]] bool moves_y(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight || h == Handle::BottomRight ||
           h == Handle::Bottom || h == Handle::BottomLeft;
}

// Document y runs downwards, so a positive angle turns clockwise on the screen: 10, 0 about the
// origin by 90 degrees becomes 0, 10.
[[nodiscard]] QPointF turned(QPointF point, QPointF centre, double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const QPointF d = point - centre;
    return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

}  // namespace

// Gives the upright rectangle around a turned one, needed for snapping. A box of 100 by 40 turned
// by 90 degrees yields 40 by 100 about the same centre. Angle 0 returns the input exactly, without
// rounding from the sine and cosine.
QRectF CanvasWidget::turned_rect_bounds(const QRectF& rect, double angle) {
    if (angle == 0.0) {
        return rect;
    }
    const QPointF centre = rect.center();
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}) {
        const QPointF p = turned(corner, centre, angle);
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    return {QPointF(left, top), QPointF(right, bottom)};
}

// Finds the box by priority: the running drag, the pending pixel shape, then the shape layer, then
// the document path. A layer with live points gets no box, since its points are handled
// separately, and neither does anything while a point is being dragged.
std::optional<QRectF> CanvasWidget::shape_resize_box_rect() const {
    if (shape_resize_drag_) {
        return shape_resize_drag_->box;
    }
    if (has_pending_pixel_shape()) {
        return extra_shown(ViewExtra::TransformControls) ? pending_pixel_shape_box() : std::nullopt;
    }
    if (shape_point_drag_) {
        return std::nullopt;
    }
    const VectorPath* path = nullptr;
    if (const Layer* layer = shape_resize_layer()) {
        if (layer->vector_shape() == nullptr || shape_live_points_of(*layer)) {
            return std::nullopt;
        }
        path = &layer->vector_shape()->path;
    } else if (shape_resize_document_path()) {
        path = path_edit_target_path();
    }
    if (path == nullptr) {
        return std::nullopt;
    }
    // An empty list of groups means that all subpaths count, not that none do.
    const std::vector<int> groups = path_edit_selected_groups();
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    bool seen = false;
    for (const PathSubpath& subpath : path->subpaths) {
        if (!groups.empty() && std::ranges::find(groups, subpath.shape_group) == groups.end()) {
            continue;
        }
        for (const PathAnchor& anchor : subpath.anchors) {
            // The curve handles are included along with the anchors, so the box can be larger than
            // the visible outline.
            for (const auto& [x, y] : {std::pair{anchor.x, anchor.y}, std::pair{anchor.in_x, anchor.in_y},
                                       std::pair{anchor.out_x, anchor.out_y}}) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                seen = true;
            }
        }
    }
    // A path without anchors, or one that is flat in either direction such as a horizontal line,
    // has no box, because a side of zero length cannot be scaled by a factor.
    if (!seen || right - left <= 1e-6 || bottom - top <= 1e-6) {
        return std::nullopt;
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double CanvasWidget::shape_resize_box_angle() const {
    return shape_resize_drag_ ? shape_resize_drag_->angle : pending_pixel_shape_angle();
}

CanvasWidget::TransformHandle CanvasWidget::shape_resize_handle_at(QPoint widget_point) const {
    const std::optional<QRectF> box = shape_resize_box_rect();
    if (!box) {
        return TransformHandle::None;
    }
    const TransformHandle handle = transform_handle_at(QPointF(widget_point), *box, shape_resize_box_angle(),
                                                       TransformHitZones::ResizeHandlesBoxRotate);
    // Moving by the inside is offered only for a pending pixel shape. For layers and paths the
    // press is reported as a miss, so the caller can use it for something else.
    if (handle == TransformHandle::Inside && (shape_resize_drag_ || !has_pending_pixel_shape())) {
        return TransformHandle::None;
    }
    return handle;
}

// Starts a drag and returns true if the press is used up. A drag still open is cancelled first, so
// its live changes are taken back before a new start state is recorded.
bool CanvasWidget::press_shape_resize_handle(const QMouseEvent& event) {
    cancel_shape_resize_drag();
    ShapeResizeDrag drag;
    if (has_pending_pixel_shape()) {
        drag.pending_pixel_shape = true;
    } else if (const Layer* layer = shape_resize_layer()) {
        if (press_shape_point(event)) {
            return true;
        }
        drag.layer_id = layer->id();
    } else if (const std::optional<std::uint64_t> path = shape_resize_document_path()) {
        drag.path_id = *path;
        drag.has_path = true;
    } else {
        return false;
    }
    const std::optional<QRectF> box = shape_resize_box_rect();
    if (!box) {
        return false;
    }
    const QPoint point = event.position().toPoint();
    const TransformHandle handle = shape_resize_handle_at(point);
    if (handle == TransformHandle::None) {
        return false;
    }
    // The lock is tested only after a handle was hit. The message therefore appears just for
    // presses meant for the box, and returning true keeps the press from going further.
    if (edit_locked()) {
        show_edit_locked_message();
        return true;
    }
    const double angle = shape_resize_box_angle();
    drag.handle = handle;
    drag.start_box = drag.box = *box;
    drag.start_angle = drag.angle = angle;
    drag.press_widget_position = drag.last_widget_position = event.position();
    drag.press_document_position = document_position_f(event.position());
    if (handle != TransformHandle::Inside && handle != TransformHandle::Rotate) {
        // Remembers how far from the handle it was grabbed, so the edge does not jump to the
        // pointer at the first move. Turning and moving work with differences and need no offset.
        drag.grab_offset = transform_handle_grab_offset(handle, *box, angle, drag.press_document_position);
    }
    // The drag has to be stored before the cursor is set, because the cursor is chosen from the
    // active handle.
    drag.run_id = ++shape_edit_run_counter_;
    shape_resize_drag_ = std::move(drag);
    apply_shape_resize_cursor(point);
    update();
    return true;
}

bool CanvasWidget::move_shape_resize_handle(const QMouseEvent& event) {
    const bool left_held = event.buttons().testFlag(Qt::LeftButton);
    if (shape_point_drag_) {
        if (left_held) {
            update_shape_point_drag(event.position());
        } else {
            // If the left button is no longer down, its release was missed elsewhere, so the drag
            // is cancelled rather than left hanging on the pointer. The resize drag below follows
            // the same rule.
            cancel_shape_point_drag();
        }
        return true;
    }
    if (shape_resize_drag_) {
        if (left_held) {
            update_shape_resize_drag(event.position(), event.modifiers());
            if (shape_resize_drag_) {
                apply_shape_resize_cursor(event.position().toPoint());
            }
        } else {
            cancel_shape_resize_drag();
        }
        return true;
    }
    if (event.buttons() != Qt::NoButton) {
        return false;
    }
    return apply_shape_resize_cursor(event.position().toPoint());
}

// Works from the start box at every call instead of from the last one, so rounding errors do not
// add up and returning the pointer returns the shape. It also runs once more from the release.
void CanvasWidget::update_shape_resize_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    if (!shape_resize_drag_) {
        return;
    }
    ShapeResizeDrag& drag = *shape_resize_drag_;
    drag.last_widget_position = widget_point;
    if (!drag.moved) {
        // A small jitter during a click is not an edit. Once the distance has been passed, moved
        // stays true, and the pointer may come back close to the start without the drag stalling.
        if ((widget_point - drag.press_widget_position).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        drag.moved = true;
    }
    const QRectF start = drag.start_box;
    const QPointF centre = start.center();
    const TransformHandle handle = drag.handle;
    QRectF box = drag.box;
    double angle = drag.angle;
    if (handle == TransformHandle::Rotate) {
        const QPointF press = drag.press_document_position - centre;
        const QPointF pointer = document_position_f(widget_point) - centre;
        // A point on the centre has no direction, so no angle can be taken from it and the last
        // one stays.
        if (std::hypot(press.x(), press.y()) <= 1e-6 || std::hypot(pointer.x(), pointer.y()) <= 1e-6) {
            return;
        }
        angle = drag.start_angle +
                (std::atan2(pointer.y(), pointer.x()) - std::atan2(press.y(), press.x())) * 180.0 / std::numbers::pi;
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            // Shift rounds the resulting angle, not the amount of turning: a start of 10 turned by
            // 12 gives 22 and becomes 15.
            angle = std::round(angle / 15.0) * 15.0;
        }
        angle = CanvasViewTransform::normalized_angle(angle);
        if (angle == drag.angle) {
            return;
        }
    } else if (handle == TransformHandle::Inside) {
        const QPointF proposed = document_position_f(widget_point) - document_position_f(drag.press_widget_position);
        // The offset is rounded to whole pixels before snapping, and the upright bounds stand in
        // for a turned box because snapping compares straight edges.
        const QPointF offset =
            snap_whole_shape_drag({turned_rect_bounds(start, drag.start_angle)}, {},
                                  QPointF(std::round(proposed.x()), std::round(proposed.y())), false, false, false);
        box = start.translated(offset);
        if (box == drag.box) {
            return;
        }
    } else {
        const bool scale_x = moves_x(handle) && start.width() > 1e-6;
        const bool scale_y = moves_y(handle) && start.height() > 1e-6;
        QPointF target = snapped_document_point_f(document_position_f(widget_point) + drag.grab_offset);
        if (drag.start_angle != 0.0) {
            // The pointer is turned back into the box's own axes, so the scaling below can treat a
            // turned box as an upright one.
            target = turned(target, centre, -drag.start_angle);
        }
        // The anchor is the point that stays fixed: the opposite corner or edge, or the centre
        // with Alt.
        const QPointF anchor = modifiers.testFlag(Qt::AltModifier)
                                   ? centre
                                   : QPointF(left_side(handle) ? start.right() : start.left(),
                                             top_side(handle) ? start.bottom() : start.top());
        const QPointF handle_point(left_side(handle) ? start.left() : start.right(),
                                   top_side(handle) ? start.top() : start.bottom());
        const QPointF reach = handle_point - anchor;
        // This factor makes the side 1 document unit long, for example 0.005 for a width of 200.
        // As the lower limit it also blocks zero and negative factors, so the box cannot collapse
        // or flip over.
        const double floor_x = start.width() > 1e-6 ? 1.0 / start.width() : 1.0;
        const double floor_y = start.height() > 1e-6 ? 1.0 / start.height() : 1.0;
        double fx = 1.0;
        double fy = 1.0;
        const QPointF pull = target - anchor;
        const double reach_length = QPointF::dotProduct(reach, reach);
        if (modifiers.testFlag(Qt::ShiftModifier) && scale_x && scale_y && reach_length > 0.0) {
            // Shift keeps the proportions by projecting the pull onto the diagonal. With a reach
            // of 100, 50 and a pull of 120, 80, t is 16000 / 12500 = 1.28 for both axes; without
            // Shift the factors would be 1.2 and 1.6.
            const double t = QPointF::dotProduct(pull, reach) / reach_length;
            fx = fy = std::max({t, floor_x, floor_y});
        } else {
            const double raw_x = scale_x && reach.x() != 0.0 ? pull.x() / reach.x() : 1.0;
            const double raw_y = scale_y && reach.y() != 0.0 ? pull.y() / reach.y() : 1.0;
            fx = std::max(raw_x, floor_x);
            fy = std::max(raw_y, floor_y);
        }
        const auto scaled = [&](QPointF p) {
            return QPointF(anchor.x() + (p.x() - anchor.x()) * fx, anchor.y() + (p.y() - anchor.y()) * fy);
        };
        box = QRectF(scaled(start.topLeft()), scaled(start.bottomRight()));
        if (drag.start_angle != 0.0) {
            // Scaling moved the centre, and the box turns about its new one. Turning that centre
            // about the old one keeps the anchor in the same place on the screen.
            box.moveCenter(turned(box.center(), centre, drag.start_angle));
        }
        // Without a change there is no live edit and no repaint, so a pointer moving within one
        // snap position costs little.
        if (box == drag.box) {
            return;
        }
    }
    drag.box = box;
    drag.angle = angle;
    drag.changed = true;
    if (drag.pending_pixel_shape) {
        set_pending_pixel_shape_geometry(box, handle == TransformHandle::Rotate ? angle : drag.start_angle);
    } else if (shape_resize_callback_) {
        ShapeBoxEdit edit;
        if (drag.has_path) {
            edit.path_id = drag.path_id;
        } else {
            edit.layer_id = drag.layer_id;
        }
        edit.start_box = start;
        edit.box = box;
        edit.rotation = handle == TransformHandle::Rotate;
        edit.angle = angle;
        // The callback may end the drag and leave the reference invalid, so nothing of it is read
        // after the call.
        const std::uint64_t run_id = drag.run_id;
        shape_resize_callback_(edit, ShapeResizePhase::live, run_id);
    }
    update();
}

bool CanvasWidget::release_shape_resize_handle(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    if (shape_point_drag_) {
        release_shape_point(event);
        return true;
    }
    if (!shape_resize_drag_) {
        return false;
    }
    // The release position is applied first, as it can differ from the last move. This can itself
    // run the callback, hence the new test for the drag.
    update_shape_resize_drag(event.position(), event.modifiers());
    if (!shape_resize_drag_) {
        return true;
    }
    // The drag is taken out and cleared before the callback runs, so whatever the callback asks
    // about the box gets the state after the drag.
    const ShapeResizeDrag drag = std::move(*shape_resize_drag_);
    shape_resize_drag_.reset();
    clear_move_snap_guides();
    if (!drag.pending_pixel_shape && shape_resize_callback_) {
        const bool rotation = drag.handle == TransformHandle::Rotate;
        const bool differs = rotation ? drag.angle != drag.start_angle : drag.box != drag.start_box;
        ShapeBoxEdit edit;
        if (drag.has_path) {
            edit.path_id = drag.path_id;
        } else {
            edit.layer_id = drag.layer_id;
        }
        edit.start_box = drag.start_box;
        edit.rotation = rotation;
        // A result that differs from the start is committed. If live edits went out but the shape
        // came back to its start, a cancel is sent so that the receiver can drop them. A pending
        // pixel shape needs neither, as it was changed directly.
        if (drag.moved && differs) {
            edit.box = drag.box;
            edit.angle = drag.angle;
            shape_resize_callback_(edit, ShapeResizePhase::commit, drag.run_id);
        } else if (drag.changed) {
            edit.box = drag.start_box;
            shape_resize_callback_(edit, ShapeResizePhase::cancel, drag.run_id);
        }
    }
    last_widget_position_ = event.position().toPoint();
    update_tool_cursor();
    update();
    return true;
}

// Ends a point drag or resize drag and puts the start state back. The callback hears of it only if
// a live edit was sent before; a pending pixel shape gets its old box and angle directly.
void CanvasWidget::cancel_shape_resize_drag() {
    cancel_shape_point_drag();
    if (shape_resize_drag_) {
        const ShapeResizeDrag drag = std::move(*shape_resize_drag_);
        shape_resize_drag_.reset();
        clear_move_snap_guides();
        if (drag.pending_pixel_shape) {
            set_pending_pixel_shape_geometry(drag.start_box, drag.start_angle);
        } else if (drag.changed && shape_resize_callback_) {
            ShapeBoxEdit edit;
            if (drag.has_path) {
                edit.path_id = drag.path_id;
            } else {
                edit.layer_id = drag.layer_id;
            }
            edit.start_box = edit.box = drag.start_box;
            edit.rotation = drag.handle == TransformHandle::Rotate;
            shape_resize_callback_(edit, ShapeResizePhase::cancel, drag.run_id);
        }
    }
    update_tool_cursor();
    update();
}

// Forgets both drags without restoring anything, calling back or repainting. Use
// cancel_shape_resize_drag where live changes have to be undone.
void CanvasWidget::abandon_shape_resize_drag() {
    shape_point_drag_.reset();
    shape_resize_drag_.reset();
    clear_move_snap_guides();
}

// During a drag the grabbed handle decides the cursor, even if the pointer has left it; otherwise
// the live points come first, then the handle under the pointer. False means that no cursor was
// set here.
bool CanvasWidget::apply_shape_resize_cursor(QPoint widget_point) {
    if (!shape_resize_drag_ && apply_shape_point_cursor(QPointF(widget_point))) {
        return true;
    }
    const TransformHandle handle =
        shape_resize_drag_ ? shape_resize_drag_->handle : shape_resize_handle_at(widget_point);
    if (handle == TransformHandle::None) {
        return false;
    }
    const double angle = shape_resize_box_angle();
    const std::optional<QRectF> box = shape_resize_box_rect();
    if (handle == TransformHandle::Rotate && box) {
        setCursor(transform_rotate_cursor_at(QPointF(widget_point), *box, angle, false));
    } else {
        set_transform_cursor_for_handle(handle, angle);
    }
    return true;
}

void CanvasWidget::draw_shape_resize_frame(QPainter& painter) {
    const std::optional<QRectF> box = shape_resize_box_rect();
    if (!box) {
        drawn_shape_resize_box_.reset();
        return;
    }
    const double angle = shape_resize_box_angle();
    // Remembers what is now on the screen, so refresh_shape_resize_box can tell that an old frame
    // must be wiped even after the box itself is gone.
    drawn_shape_resize_box_ = std::pair(*box, angle);
    draw_transform_frame(painter, *box, angle, false);
}

void CanvasWidget::draw_shape_resize_handles(QPainter& painter) const {
    if (const std::optional<QRectF> box = shape_resize_box_rect()) {
        draw_transform_handle_squares(painter, *box, shape_resize_box_angle(), false);
    }
}

// If nothing was drawn before and nothing is to be shown now, the repaint is spared.
void CanvasWidget::refresh_shape_resize_box() {
    // The box, its handles and the points can move anywhere on a document
    // change; one repaint covers the old and the new place.
    if (drawn_shape_resize_box_ || drawn_shape_points_ || shape_resize_box_rect() || shape_live_points()) {
        update();
    }
}

// May be empty: each call is guarded, and layers and paths then simply stay unedited.
void CanvasWidget::set_shape_resize_callback(ShapeResizeCallback callback) {
    shape_resize_callback_ = std::move(callback);
}

}  // namespace velmor::ui
