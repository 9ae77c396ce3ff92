// Dragging the on-canvas gradient handles: the ends, the whole line, stops
// and midpoints; stops added by a click on the line and removed by a drag off
// it. The canvas never edits the gradient itself: throttled live edits, the
// commit and the revert go out through the gradient fill edit callback.

#include <QApplication>
#include <QMouseEvent>
#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using Kind = GradientHandlePartKind;

constexpr double kRemoveDistance = 40.0;  // widget pixels off the line
// Shortest gap between two live edits of one drag, which allows about 30 a second. A change that
// comes sooner waits for a timer.
constexpr qint64 kLiveEditInterval = 33;  // milliseconds

std::size_t stop_count(const LayerStyleGradient& gradient, bool opacity) {
    return opacity ? gradient.definition.alpha_stops.size() : gradient.definition.color_stops.size();
}

bool is_end(Kind kind) { return kind == Kind::StartPoint || kind == Kind::EndPoint; }
bool is_stop(Kind kind) { return kind == Kind::ColorStop || kind == Kind::OpacityStop; }

// The distance of p from the infinite line through a and b; from a when they coincide.
double distance_to_line(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Written as a negation so that a length that is not a number also takes this branch instead
    // of reaching the division.
    if (!(length > 0.0)) {
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    }
    // The cross product divided by the line's length is the perpendicular distance. With a = (0,
    // 0), b = (10, 0) and p = (3, 4) it is |10 * 4 - 0 * 3| / 10 = 4.
    return std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / length;
}

// `end` turned around `anchor` onto the nearest multiple of 15°, its distance kept.
QPointF snapped_to_15_degrees(QPointF anchor, QPointF end) {
    const QPointF d = end - anchor;
    const double distance = std::hypot(d.x(), d.y());
    // Rounds the angle in steps of 15. An offset of (100, 40) has an angle of about 21.8°, which
    // is 1.45 steps and rounds to 1, so the end lands at 15° with its distance of about 107.7
    // unchanged.
    const double degrees = std::round(std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi / 15.0) * 15.0;
    const double radians = degrees * std::numbers::pi / 180.0;
    return anchor + QPointF(distance * std::cos(radians), distance * std::sin(radians));
}

// `removed` changes the text for the two stop kinds only. Drags of the line or of its opacity side
// take the default label.
QString commit_label(Kind kind, bool removed) {
    switch (kind) {
    case Kind::StartPoint:
        return QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Gradient Start Point");
    case Kind::EndPoint:
        return QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Gradient End Point");
    case Kind::ColorStop:
        return removed ? QCoreApplication::translate("velmor::ui::CanvasWidget", "Delete Color Stop")
                       : QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Color Stop");
    case Kind::OpacityStop:
        return removed ? QCoreApplication::translate("velmor::ui::CanvasWidget", "Delete Opacity Stop")
                       : QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Opacity Stop");
    case Kind::ColorMidpoint:
    case Kind::OpacityMidpoint:
        return QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Gradient Midpoint");
    default:
        return QCoreApplication::translate("velmor::ui::CanvasWidget", "Move Gradient");
    }
}

}  // namespace

// Not a silent query: a locked layer also puts an error in the status, so call it only when the
// user really tries to change the gradient.
bool CanvasWidget::gradient_handle_layer_locked(const Layer& layer) const {
    if (vector_lock_reason(layer).empty() && !layer_effectively_locks_image_pixels(layer)) {
        return false;
    }
    report_status_error(QCoreApplication::translate("velmor::ui::CanvasWidget",
                                                    "Unlock the Gradient Fill layer to change its gradient"));
    return true;
}

void CanvasWidget::send_gradient_fill_edit(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                           GradientFillEditPhase phase, std::uint64_t serial, const QString& label,
                                           GradientHandleTarget target) {
    if (gradient_fill_edit_callback_) {
        // The local copy keeps the callback alive if the receiver sets a new one during the call.
        const GradientFillEditCallback callback = gradient_fill_edit_callback_;
        callback(layer_id, gradient, phase, serial, label, target);
    }
}

// Returns whether the press is used up. On false no drag has started and the press is free for
// other handling; on true a drag has started, or the handle that was hit belongs to a locked
// layer.
bool CanvasWidget::press_gradient_fill_handle(const QMouseEvent& event) {
    // Shift is left out of the test on purpose, since it snaps the end handles to 15° steps during
    // the drag.
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::NoModifier) {
        return false;
    }
    const std::optional<GradientFillHandles> handles = gradient_fill_handles();
    Layer* layer = gradient_fill_handle_layer();
    if (!handles || layer == nullptr) {
        return false;
    }
    const GradientHandlePart part = gradient_fill_handle_part_at(event.position());
    // A press beside the handles drops the selected stop but still returns false.
    if (part.kind == Kind::None) {
        if (gradient_selected_stop_) {
            gradient_selected_stop_.reset();
            update();
        }
        return false;
    }
    if (gradient_handle_layer_locked(*layer)) {
        return true;
    }
    GradientFillHandleDrag drag;
    drag.layer_id = handles->layer_id;
    drag.bounds = handles->bounds;
    drag.target = handles->target;
    // start_gradient stays as it is for the whole drag: each move is computed from it and a revert
    // sends it back. current_gradient holds the latest result.
    drag.start_gradient = handles->gradient;
    drag.current_gradient = handles->gradient;
    drag.part = part;
    drag.current_index = part.index;
    drag.press_widget_pos = event.position();
    drag.last_widget_pos = event.position();
    drag.press_document_pos = document_position_f(event.position());
    drag.start_line = handles->line;
    // A new number for each drag, sent with its edits. The delayed preview compares it to tell its
    // own drag from a later one.
    drag.serial = ++gradient_edit_serial_;
    gradient_handle_drag_ = std::move(drag);
    if (is_stop(part.kind)) {
        gradient_selected_stop_ =
            GradientSelectedStop{handles->layer_id, part.kind == Kind::OpacityStop, part.index, handles->target};
    } else {
        gradient_selected_stop_.reset();
    }
    gradient_handle_hover_ = part;
    apply_gradient_handle_cursor(gradient_handle_cursor_for(part));
    update();
    return true;
}

// Each move is worked out afresh from the gradient and line at the press, not from the previous
// move. Rounding therefore does not add up, and a stop dragged off the line comes back when the
// pointer returns.
void CanvasWidget::update_gradient_fill_handle_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    if (!gradient_handle_drag_) {
        return;
    }
    GradientFillHandleDrag& drag = *gradient_handle_drag_;
    drag.last_widget_pos = widget_point;
    const Kind kind = drag.part.kind;
    // End handles follow the pointer at once. Other parts wait until the horizontal and vertical
    // offsets add up to the start distance, so that a click on the line can still add a stop. With
    // a distance of 10, an offset of (6, 3) is still a click and (6, 4) starts the drag. Once
    // `moved` is set, the test is skipped.
    if (!drag.moved && !is_end(kind)) {
        const QPointF d = widget_point - drag.press_widget_pos;
        if (std::abs(d.x()) + std::abs(d.y()) < QApplication::startDragDistance()) {
            return;
        }
    }
    drag.moved = true;

    const QPointF p = document_position_f(widget_point);
    LayerStyleGradient gradient = drag.start_gradient;
    // Remembered so that the status text is sent once, when the pointer passes the limit, and not
    // again on each move beyond it.
    const bool was_removing = drag.removing;
    drag.removing = false;
    drag.current_index = drag.part.index;
    // Parts without an index carry -1; the clamp keeps the index usable for the cases that need
    // one.
    const std::int32_t i = std::max(drag.part.index, 0);
    // Measured on the line as it was at the press, and with the reverse setting of that gradient.
    const double t = gradient_fill_line_location(drag.start_line, drag.start_gradient.reverse, p.x(), p.y());
    const GradientFillLine& line = drag.start_line;
    switch (kind) {
    case Kind::StartPoint:
    case Kind::EndPoint: {
        const bool start = kind == Kind::StartPoint;
        // The opposite end stays fixed and serves as the centre when Shift snaps the angle.
        const QPointF anchor = start ? QPointF(line.end_x, line.end_y) : QPointF(line.start_x, line.start_y);
        const QPointF end = modifiers.testFlag(Qt::ShiftModifier) ? snapped_to_15_degrees(anchor, p) : p;
        GradientFillLine placed = line;
        (start ? placed.start_x : placed.end_x) = end.x();
        (start ? placed.start_y : placed.end_y) = end.y();
        place_gradient_fill_line(gradient, drag.bounds, placed);
        break;
    }
    case Kind::Line:
    case Kind::OpacitySide: {
        // Both ends get the same offset, so length and angle are kept. A press at (10, 10) dragged
        // to (25, 5) moves each end by (15, -5).
        const QPointF shift = p - drag.press_document_pos;
        place_gradient_fill_line(
            gradient, drag.bounds,
            {line.start_x + shift.x(), line.start_y + shift.y(), line.end_x + shift.x(), line.end_y + shift.y()});
        break;
    }
    case Kind::ColorStop:
    case Kind::OpacityStop: {
        const bool opacity = kind == Kind::OpacityStop;
        const std::size_t count = stop_count(gradient, opacity);
        // Measured in widget pixels, so the distance needed to remove a stop looks the same at
        // each zoom level. The line counts as infinite, so dragging past one of its ends along its
        // direction does not remove the stop.
        const double off = distance_to_line(widget_point, widget_position_f(QPointF(line.start_x, line.start_y)),
                                            widget_position_f(QPointF(line.end_x, line.end_y)));
        // At least three stops are needed, so that two are left after a removal. A stop exactly 40
        // pixels away is kept.
        if (count >= 3 && off > kRemoveDistance) {
            drag.removing = true;
            drag.current_index = -1;
            opacity ? remove_gradient_alpha_stop(gradient, i) : remove_gradient_color_stop(gradient, i);
        } else {
            // Moving a stop past a neighbour can change its place in the list; the returned index
            // keeps track of the dragged one.
            drag.current_index =
                opacity ? move_gradient_alpha_stop(gradient, i, t) : move_gradient_color_stop(gradient, i, t);
        }
        break;
    }
    case Kind::ColorMidpoint:
    case Kind::OpacityMidpoint: {
        const bool opacity = kind == Kind::OpacityMidpoint;
        const std::size_t count = stop_count(gradient, opacity);
        // Midpoint i lies between stops i - 1 and i, so index 0 has no midpoint.
        if (i >= 1 && static_cast<std::size_t>(i) < count) {
            const auto location = [&](std::int32_t at) {
                const auto index = static_cast<std::size_t>(at);
                return static_cast<double>(opacity ? gradient.definition.alpha_stops[index].location
                                                   : gradient.definition.color_stops[index].location);
            };
            const double a = location(i - 1);
            const double b = location(i);
            // Two stops in the same place leave no span to divide by, so the midpoint is left
            // alone. With stops at 0.2 and 0.6, a pointer at 0.3 gives (0.3 - 0.2) / 0.4 = 0.25.
            if (std::abs(b - a) > 1e-6) {
                opacity ? set_gradient_alpha_midpoint(gradient, i, (t - a) / (b - a))
                        : set_gradient_color_midpoint(gradient, i, (t - a) / (b - a));
            }
        }
        break;
    }
    case Kind::None:
        break;
    }

    if (drag.removing) {
        apply_gradient_handle_cursor(GradientHandleCursor::RemoveCursor);
    } else if (is_end(kind) || kind == Kind::Line || kind == Kind::OpacitySide) {
        apply_gradient_handle_cursor(GradientHandleCursor::MoveCursor);
    } else {
        apply_gradient_handle_cursor(GradientHandleCursor::AlongLineCursor);
    }
    if (drag.removing && !was_removing && status_callback_) {
        status_callback_(QCoreApplication::translate("velmor::ui::CanvasWidget", "Release to delete this stop."));
    }

    // Nothing to send, but the pointer has moved and the removal cross is drawn at its position.
    if (gradient == drag.current_gradient) {
        update();
        return;
    }
    drag.current_gradient = std::move(gradient);
    const qint64 elapsed = gradient_live_edit_timer_.isValid() ? gradient_live_edit_timer_.elapsed() : 0;
    // The first edit of a drag goes out at once, even when the timer still runs from an earlier
    // drag. After that, a change 12 ms after the last edit is put off for 21 ms. Further moves set
    // no second timer, as the waiting one sends whatever gradient is current when it fires.
    if (drag.preview_sent && gradient_live_edit_timer_.isValid() && elapsed < kLiveEditInterval) {
        if (!drag.preview_scheduled) {
            drag.preview_scheduled = true;
            const std::uint64_t serial = drag.serial;
            QTimer::singleShot(static_cast<int>(std::max<qint64>(kLiveEditInterval - elapsed, 1)), this,
                               [this, serial] {
                                   // By now the drag may have ended, another may have begun, or
                                   // the preview may have gone out another way; each of these
                                   // makes the timer do nothing.
                                   if (gradient_handle_drag_ && gradient_handle_drag_->serial == serial &&
                                       gradient_handle_drag_->preview_scheduled) {
                                       send_gradient_fill_preview();
                                   }
                               });
        }
    } else {
        // The receiver may end the drag inside this call, so the `drag` reference must not be used
        // after it.
        send_gradient_fill_preview();
    }
    update();
}

void CanvasWidget::send_gradient_fill_preview() {
    if (!gradient_handle_drag_) {
        return;
    }
    GradientFillHandleDrag& drag = *gradient_handle_drag_;
    drag.preview_scheduled = false;
    if (!gradient_fill_edit_callback_) {
        return;
    }
    // A pointer that went away and came back between two sends needs no second edit with the same
    // gradient.
    if (drag.preview_sent && drag.current_gradient == drag.sent_gradient) {
        return;
    }
    // The bookkeeping is done before the call, so it is already right if the receiver comes back
    // into the canvas.
    drag.preview_sent = true;
    drag.sent_gradient = drag.current_gradient;
    gradient_live_edit_timer_.restart();
    // Copies: the receiver may end the drag.
    const GradientFillHandleDrag sent = drag;
    send_gradient_fill_edit(sent.layer_id, sent.current_gradient, GradientFillEditPhase::Live, sent.serial, QString(),
                            sent.target);
}

void CanvasWidget::refresh_gradient_handle_hover(QPointF widget_point) {
    const GradientHandlePart part =
        gradient_fill_handle_layer() != nullptr ? gradient_fill_handle_part_at(widget_point) : GradientHandlePart{};
    set_gradient_fill_handle_hover(part);
    apply_gradient_handle_cursor(gradient_handle_cursor_for(part));
    update();
}

bool CanvasWidget::release_gradient_fill_handle(const QMouseEvent& event) {
    if (!gradient_handle_drag_ || event.button() != Qt::LeftButton) {
        return false;
    }
    // Applies the release position first, so the commit holds the final place even if the last
    // preview was held back.
    update_gradient_fill_handle_drag(event.position(), event.modifiers());
    if (!gradient_handle_drag_) {
        return true;  // a live edit's receiver ended it
    }
    // The drag is taken out of the widget before an edit is sent. The receiver then sees no drag
    // in progress, and a preview timer still waiting finds nothing to send.
    const GradientFillHandleDrag drag = std::move(*gradient_handle_drag_);
    gradient_handle_drag_.reset();
    const Kind kind = drag.part.kind;
    if (drag.moved) {
        // A drag that ends where it began is no change: it commits nothing, and it sends a revert
        // only if the receiver has already seen a preview.
        if (drag.current_gradient != drag.start_gradient) {
            if (is_stop(kind)) {
                // A removed stop has no index any more, so the selection is dropped instead of
                // passing to a neighbour.
                if (drag.removing || drag.current_index < 0) {
                    gradient_selected_stop_.reset();
                } else {
                    gradient_selected_stop_ =
                        GradientSelectedStop{drag.layer_id, kind == Kind::OpacityStop, drag.current_index, drag.target};
                }
            }
            send_gradient_fill_edit(drag.layer_id, drag.current_gradient, GradientFillEditPhase::Commit, drag.serial,
                                    commit_label(kind, drag.removing), drag.target);
        } else if (drag.preview_sent) {
            send_gradient_fill_edit(drag.layer_id, drag.start_gradient, GradientFillEditPhase::Revert, drag.serial,
                                    QString(), drag.target);
        }
    } else if ((kind == Kind::Line || kind == Kind::OpacitySide) &&
               drag.start_gradient.definition.form == GradientForm::solid) {
        const bool opacity = kind == Kind::OpacitySide;
        // The hit may lie slightly beyond an end of the line, so the location is held within the
        // gradient: 1.02 becomes 1.0.
        const double t =
            std::clamp(gradient_fill_line_location(drag.start_line, drag.start_gradient.reverse,
                                                   drag.press_document_pos.x(), drag.press_document_pos.y()),
                       0.0, 1.0);
        LayerStyleGradient gradient = drag.start_gradient;
        const std::int32_t index =
            opacity ? add_gradient_alpha_stop(gradient, t) : add_gradient_color_stop(gradient, t);
        gradient_selected_stop_ = GradientSelectedStop{drag.layer_id, opacity, index, drag.target};
        send_gradient_fill_edit(drag.layer_id, gradient, GradientFillEditPhase::Commit, drag.serial,
                                opacity ? QCoreApplication::translate("velmor::ui::CanvasWidget", "Add Opacity Stop")
                                        : QCoreApplication::translate("velmor::ui::CanvasWidget", "Add Color Stop"),
                                drag.target);
    }
    // Runs after the commit, so hover and cursor are found from the gradient as the receiver left
    // it.
    refresh_gradient_handle_hover(event.position());
    return true;
}

// A revert goes out only when a preview did; otherwise the receiver has nothing to undo.
void CanvasWidget::cancel_gradient_fill_handle_drag() {
    if (!gradient_handle_drag_) {
        return;
    }
    const GradientFillHandleDrag drag = std::move(*gradient_handle_drag_);
    gradient_handle_drag_.reset();
    if (drag.preview_sent) {
        send_gradient_fill_edit(drag.layer_id, drag.start_gradient, GradientFillEditPhase::Revert, drag.serial,
                                QString(), drag.target);
    }
    gradient_handle_hover_ = {};
    apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
    update();
}

// Unlike a cancel, this sends no revert: the layer id in the drag belongs to a document that is
// being left behind.
void CanvasWidget::abandon_gradient_fill_handle_drag() {
    gradient_handle_drag_.reset();
    if (gradient_opacity_edit_) {
        // The edit is forgotten before its popup is closed, so code that runs on closing finds no
        // edit to finish. The guarded pointer covers a popup that has already been deleted.
        const QPointer<QFrame> popup = gradient_opacity_edit_->popup;
        gradient_opacity_edit_.reset();
        if (popup) {
            popup->close();
        }
    }
    gradient_handle_hover_ = {};
    // Set directly and not through apply_gradient_handle_cursor(), so the widget's real cursor is
    // not touched here.
    gradient_handle_cursor_ = GradientHandleCursor::NoCursor;
    gradient_bounds_cache_.reset();
    gradient_selected_stop_.reset();
    // Nothing of the old document's previews or commits reaches the new one.
    gradient_view_preview_.reset();
    gradient_view_source_.reset();
    gradient_view_selection_.clear();
    gradient_pending_commit_.reset();
    gradient_drag_hold_ = GradientDragHold{};
}

}  // namespace velmor::ui
