// Pen tablet input: each tablet event becomes the canvas's pen sample and is
// then handled as the canvas's own mouse input (a left-button press, move or
// release), a middle-button pan, a zoom drag, or a barrel-button action.
// Events the canvas does not consume stay ignored, so Qt makes its own mouse
// events of them.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Each tablet event is turned into a pen sample, stored where the mouse handlers can read it, and
// offered to a chain of cases whose order decides who gets it: a running brush adjustment, the
// start of one, a pan, a zoom, a barrel-button action, and last ordinary painting. A case that
// takes the event makes it accepted; otherwise it is ignored. Pans and painting reach the canvas
// through mouse events built here and handled at once, while flags for pan, zoom and barrel
// gestures carry a decision over to the later moves and the release.
constexpr qint64 kPenProximityMs = 500;
// Used to ask whether a barrel button is still held.
constexpr Qt::MouseButtons kBarrelButtons = Qt::RightButton | Qt::MiddleButton;

[[nodiscard]] int pointer_kind(QPointingDevice::PointerType type) noexcept {
    switch (type) {
        case QPointingDevice::PointerType::Pen:
            return 1;
        case QPointingDevice::PointerType::Eraser:
            return 2;
        case QPointingDevice::PointerType::Cursor:
            return 3;
        default:
            return 0;
    }
}

// Other tablet events, such as the pen entering or leaving proximity, are left unconsumed by the
// dispatch.
[[nodiscard]] bool is_tablet_pointer_event(QEvent::Type type) noexcept {
    return type == QEvent::TabletPress || type == QEvent::TabletMove || type == QEvent::TabletRelease;
}

}  // namespace

PenButtonAction CanvasWidget::pen_action_for_button(Qt::MouseButton button) const noexcept {
    switch (button) {
        // Qt reports the barrel buttons as mouse buttons: right is the primary setting here,
        // middle the secondary.
        case Qt::MiddleButton:
            return pen_input_settings_.secondary_button_action;
        case Qt::RightButton:
            return pen_input_settings_.primary_button_action;
        default:
            return PenButtonAction::None;
    }
}

bool CanvasWidget::pen_recently_in_proximity() const {
    // A negative time means that no tablet event has been seen. The limit is inclusive: an event
    // at 700 ms still counts at 1200 ms, but not at 1201 ms.
    return last_tablet_event_ms_ >= 0 && pen_proximity_clock_.elapsed() - last_tablet_event_ms_ <= kPenProximityMs;
}

// Positions, buttons and modifiers are always filled in. The axis values depend on what the device
// reports, and each has a flag that tells a real reading from the default.
CanvasWidget::PenInputSample CanvasWidget::pen_input_sample_from_tablet_event(const QTabletEvent& event) const {
    PenInputSample sample;
    sample.widget_position = event.position();
    sample.document_position = document_position_f(event.position());
    sample.button = event.button();
    sample.buttons = event.buttons();
    sample.modifiers = event.modifiers();
    const QPointingDevice* device = event.pointingDevice();
    // Without a device no capability is known, so the axis flags keep their defaults.
    if (device == nullptr) {
        return sample;
    }
    using Capability = QInputDevice::Capability;
    const QInputDevice::Capabilities capabilities = device->capabilities();
    const auto finite = [](double value) { return std::isfinite(value); };

    sample.has_pressure = capabilities.testFlag(Capability::Pressure);
    // std::clamp lets NaN through, so the finite test has to come first; a bad reading leaves the
    // default in place while the flag stays set.
    if (sample.has_pressure && finite(event.pressure())) {
        sample.pressure = static_cast<float>(std::clamp(event.pressure(), 0.0, 1.0));
    }
    // One tilt axis is enough for the flag. An axis with no finite value counts as upright, 0.
    sample.has_tilt = capabilities.testFlag(Capability::XTilt) || capabilities.testFlag(Capability::YTilt);
    if (sample.has_tilt) {
        QPointF tilt(finite(event.xTilt()) ? event.xTilt() : 0.0, finite(event.yTilt()) ? event.yTilt() : 0.0);
        if (rotation_degrees_ != 0.0) {
            // The screen tilt in document directions: only the view's rotation applies.
            tilt = CanvasViewTransform(1.0, QPointF(), rotation_degrees_, QSizeF(1.0, 1.0)).map_vector_to_document(tilt);
        }
        sample.x_tilt = static_cast<float>(tilt.x());
        sample.y_tilt = static_cast<float>(tilt.y());
    }
    sample.has_tangential_pressure = capabilities.testFlag(Capability::TangentialPressure);
    if (sample.has_tangential_pressure && finite(event.tangentialPressure())) {
        sample.tangential_pressure = static_cast<float>(std::clamp(event.tangentialPressure(), -1.0, 1.0));
    }
    sample.has_rotation = capabilities.testFlag(Capability::Rotation);
    if (sample.has_rotation) {
        sample.rotation = finite(event.rotation()) ? event.rotation() : 0.0;
        if (rotation_degrees_ != 0.0) {
            // The pen's angle is made relative to the turned document: 100 degrees in a view
            // turned by 30 gives 70.
            sample.rotation = CanvasViewTransform::normalized_angle(sample.rotation - rotation_degrees_);
        }
    }
    sample.has_z_position = capabilities.testFlag(Capability::ZPosition);
    if (sample.has_z_position && finite(event.z())) {
        sample.z_position = static_cast<float>(event.z());
    }
    sample.pointer_type = pointer_kind(device->pointerType());
    sample.device_id = static_cast<std::uint64_t>(device->uniqueId().numericId());
    return sample;
}

void CanvasWidget::tabletEvent(QTabletEvent* event) {
    if (event == nullptr) {
        pen_sample_.reset();
        return;
    }
    if (!pen_input_settings_.enabled) {
        pen_sample_.reset();
        // The sample is cleared first so that the mouse events that follow are not painted with
        // old pen pressure.
        QWidget::tabletEvent(event);  // ignored: Qt turns it into mouse events
        return;
    }
    // Recorded before dispatch, and also for events nobody consumes, so handlers that ask about
    // pen proximity already count this event.
    last_tablet_event_ms_ = pen_proximity_clock_.elapsed();
    const PenInputSample sample = pen_input_sample_from_tablet_event(*event);
    last_pen_sample_ = sample;
    // This has to be set before the dispatch, because the mouse handlers run inside it and brush
    // smoothing reads pen_sample_.
    pen_sample_ = sample;
    if (dispatch_tablet_as_mouse(*event, sample)) {
        event->accept();
        // The sample is dropped only after the release has been handled, so the last piece of a
        // stroke still has its pen values. After a press or move it stays, which lets timer ticks
        // between events use it.
        if (event->type() == QEvent::TabletRelease) {
            pen_sample_.reset();
        }
        return;
    }
    pen_sample_.reset();
    event->ignore();
}

bool CanvasWidget::tablet_event_should_pan(const PenInputSample& sample, QEvent::Type type) const {
    // A running stroke and a press of the pen tip take precedence over a held barrel button.
    if (stroke_running_ || (type == QEvent::TabletPress && sample.button == Qt::LeftButton)) {
        return false;
    }
    const PenInputSettings& settings = pen_input_settings_;
    // Both fields are needed: a move names no single button and shows held ones only in buttons,
    // while a release names its button in button after it has left buttons.
    const auto maps = [&](PenButtonAction action) {
        return (sample.button == Qt::RightButton && settings.primary_button_action == action) ||
               (sample.button == Qt::MiddleButton && settings.secondary_button_action == action) ||
               (sample.buttons.testFlag(Qt::RightButton) && settings.primary_button_action == action) ||
               (sample.buttons.testFlag(Qt::MiddleButton) && settings.secondary_button_action == action);
    };
    return maps(PenButtonAction::Pan);
}

bool CanvasWidget::tablet_event_should_zoom(const PenInputSample& sample, QEvent::Type type) const {
    // Any release ends an active zoom drag, whichever button it names, so the drag cannot outlive
    // the gesture. This is why the test precedes the stroke check.
    if (type == QEvent::TabletRelease && zoom_drag_.active) {
        return true;
    }
    if (stroke_running_ || (type == QEvent::TabletPress && sample.button == Qt::LeftButton)) {
        return false;
    }
    const PenInputSettings& settings = pen_input_settings_;
    return (sample.button == Qt::RightButton && settings.primary_button_action == PenButtonAction::Zoom) ||
           (sample.button == Qt::MiddleButton && settings.secondary_button_action == PenButtonAction::Zoom) ||
           (sample.buttons.testFlag(Qt::RightButton) && settings.primary_button_action == PenButtonAction::Zoom) ||
           (sample.buttons.testFlag(Qt::MiddleButton) && settings.secondary_button_action == PenButtonAction::Zoom);
}

bool CanvasWidget::dispatch_tablet_as_mouse(const QTabletEvent& event, const PenInputSample& sample) {
    const QEvent::Type type = event.type();
    if (!is_tablet_pointer_event(type)) {
        return false;
    }
    const bool press = type == QEvent::TabletPress;
    const bool release = type == QEvent::TabletRelease;
    const QEvent::Type mouse_type = press     ? QEvent::MouseButtonPress
                                    : release ? QEvent::MouseButtonRelease
                                              : QEvent::MouseMove;

    // Alt and the barrel button resize and soften the brush.
    if (brush_adjust_.active) {
        // While the adjustment runs it takes each pointer event, and it ends on any release or
        // once the barrel button is no longer held, so none of its moves can paint.
        if (!release && sample.buttons.testFlag(Qt::RightButton)) {
            update_brush_adjust_drag(sample.widget_position.toPoint());
        } else {
            end_brush_adjust_drag(true);
        }
        return true;
    }
    // Tested ahead of pan, zoom and the button actions, so Alt with the barrel button wins over
    // whatever that button is set to do.
    if (press && sample.button == Qt::RightButton && sample.modifiers.testFlag(Qt::AltModifier) &&
        document_ != nullptr && !pointer_gesture_active() && tool_supports_brush_adjust_drag(tool_)) {
        begin_brush_adjust_drag(sample.widget_position.toPoint(), true);
        return true;
    }
    // A pan a barrel button started ends with its release.
    if (release && pen_button_pan_) {
        pen_button_pan_ = false;
        // The pan was sent as a middle-button drag, so its end is a middle release with no buttons
        // held.
        send_synthesised_mouse_event(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, sample);
        return true;
    }
    if (tablet_event_should_pan(sample, type)) {
        // This follows the mouse convention: press and release name the button that changed, a
        // move names none, and the held set is empty on release.
        const Qt::MouseButton button = press || release ? Qt::MiddleButton : Qt::NoButton;
        const Qt::MouseButtons buttons = release ? Qt::MouseButtons() : Qt::MouseButtons(Qt::MiddleButton);
        send_synthesised_mouse_event(mouse_type, button, buttons, sample);
        pen_button_pan_ = press && panning();
        return true;
    }
    if (tablet_event_should_zoom(sample, type)) {
        if (press) {
            begin_zoom_drag(sample.widget_position);
            // Marks the barrel gesture so that events following the zoom are swallowed further
            // down while a barrel button is held.
            pen_button_gesture_ = true;
        } else if (release) {
            end_zoom_drag();
            // With both barrel buttons down, releasing one ends the zoom, but the flag stays until
            // the other is up as well.
            if (!(sample.buttons & kBarrelButtons)) {
                pen_button_gesture_ = false;
            }
        } else {
            update_zoom_drag(sample.widget_position);
        }
        return true;
    }
    if (press && (sample.button == Qt::RightButton || sample.button == Qt::MiddleButton)) {
        pen_button_gesture_ = true;
        // Pan and zoom were handled above, so what arrives here is a one-time action or none. The
        // result is not used: the press is consumed even if its button does nothing.
        perform_pen_button_action(pen_action_for_button(sample.button), sample);
        return true;
    }
    // A tip press with no barrel button held clears a flag left over from an earlier gesture,
    // which would otherwise swallow the whole stroke.
    if (press && sample.button == Qt::LeftButton && !(sample.buttons & kBarrelButtons)) {
        pen_button_gesture_ = false;
    }
    // Moves and releases belonging to a barrel action stop here and never turn into painting.
    if (pen_button_gesture_) {
        if (release && !(sample.buttons & kBarrelButtons)) {
            pen_button_gesture_ = false;
        }
        return true;
    }
    if (press) {
        send_synthesised_mouse_event(mouse_type, Qt::LeftButton, Qt::LeftButton, sample);
    } else if (release) {
        send_synthesised_mouse_event(mouse_type, Qt::LeftButton, Qt::NoButton, sample);
    } else {
        Qt::MouseButtons buttons = sample.buttons;
        // A pen touching the surface drags; a hovering one only moves the pointer.
        if (stroke_running_ || (sample.has_pressure && sample.pressure > 0.0f)) {
            buttons |= Qt::LeftButton;
        }
        send_synthesised_mouse_event(mouse_type, Qt::NoButton, buttons, sample);
    }
    return true;
}

void CanvasWidget::send_synthesised_mouse_event(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                                const PenInputSample& sample) {
    const QPointF global = mapToGlobal(QPointF(sample.widget_position.toPoint()));
    QMouseEvent mouse(type, sample.widget_position, global, button, buttons, sample.modifiers,
                      QPointingDevice::primaryPointingDevice());
    // Restoring the earlier value instead of false keeps the mark intact if a handler sends
    // another such event while this one is running.
    const bool was_synthesising = tablet_synthesised_;
    tablet_synthesised_ = true;
    switch (type) {
        case QEvent::MouseButtonPress:
            // The handlers are called directly rather than through the event queue, so the event
            // can live on the stack and its effects are complete on return.
            mousePressEvent(&mouse);
            break;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(&mouse);
            break;
        default:
            mouseMoveEvent(&mouse);
            break;
    }
    tablet_synthesised_ = was_synthesising;
}

bool CanvasWidget::perform_pen_button_action(PenButtonAction action, const PenInputSample& sample) {
    // The pixel under the pen: rounding would take the next pixel from the right or lower half of one.
    const QPoint point(static_cast<int>(std::floor(sample.document_position.x())),
                       static_cast<int>(std::floor(sample.document_position.y())));
    switch (action) {
        case PenButtonAction::SwapColors:
        case PenButtonAction::Undo:
        case PenButtonAction::Redo:
        case PenButtonAction::ToggleEraser:
        case PenButtonAction::IncreaseBrushSize:
        case PenButtonAction::DecreaseBrushSize:
            if (pen_button_action_callback_) {
                // The copy keeps the function alive for the whole call even if the callback
                // replaces or clears the member.
                const auto callback = pen_button_action_callback_;
                callback(action);
            }
            return true;
        case PenButtonAction::SetCloneSource:
            if (tool_ == CanvasTool::Clone || tool_ == CanvasTool::HealingBrush) {
                set_clone_source(point);
            } else {
                report_status_error(QCoreApplication::translate(
                    "velmor::ui::CanvasWidget", "Select the Clone or Healing Brush tool to set a sample source"));
            }
            return true;
        case PenButtonAction::PickColor:
            pick_color(point);
            return true;
        case PenButtonAction::None:
        case PenButtonAction::Pan:
        case PenButtonAction::Zoom:
            break;
    }
    // These three do nothing at this point: pan and zoom are drags, which the dispatch handles
    // itself.
    return false;
}

void CanvasWidget::begin_zoom_drag(QPointF widget_position) {
    // Anchor and last position start at the same point; the anchor stays fixed as the zoom centre
    // while the last position follows the pen.
    zoom_drag_ = ZoomDrag{true, widget_position, widget_position};
    setCursor(Qt::SizeVerCursor);
}

void CanvasWidget::update_zoom_drag(QPointF widget_position) {
    if (!zoom_drag_.active) {
        return;
    }
    // Widget y grows downwards, so moving the pen up gives a positive step and zooms in.
    const double dy = zoom_drag_.last.y() - widget_position.y();
    zoom_drag_.last = widget_position;
    if (std::abs(dy) >= 0.001) {
        // The zoom is exponential in the distance: 70 pixels up about doubles it, since 1.01 to
        // the 70th is 2.007, and the same way back undoes it, short of any zoom limits.
        zoom_at_widget_point(zoom_drag_.anchor, std::pow(1.01, dy));
    }
}

void CanvasWidget::end_zoom_drag() {
    if (!zoom_drag_.active) {
        return;
    }
    zoom_drag_.active = false;
    // The drag's cursor is removed before the tool's own cursor is chosen again.
    unsetCursor();
    refresh_tool_cursor();
}

}  // namespace velmor::ui
