// Wheel events and native zoom gestures: smooth (trackpad) scrolling pans or,
// with the zoom modifier, zooms at once; a notched wheel steps the zoom along
// a glide or scrolls by half its angle delta.

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/wheel_classification.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool wheel_trace_enabled() {
    static const bool enabled = std::getenv("VELMOR_WHEEL_TRACE") != nullptr;
    return enabled;
}

[[nodiscard]] int device_type(const QPointingDevice* device) {
    return device != nullptr ? static_cast<int>(device->type()) : -1;
}

[[nodiscard]] bool notch_multiple(int value) noexcept { return value % 120 == 0; }

}  // namespace

bool CanvasWidget::wheel_event_is_continuous_scroll(const QWheelEvent& event) {
    if (event.phase() == Qt::NoScrollPhase) {
        return false;
    }
    const QPoint angle = event.angleDelta();
    if (angle.isNull()) {
        return true;
    }
    if (!notch_multiple(angle.x()) || !notch_multiple(angle.y())) {
        return true;
    }
    return angle == 2 * event.pixelDelta();
}

double CanvasWidget::continuous_scroll_zoom_factor(double amount) { return std::pow(1.004, amount); }

double CanvasWidget::wheel_zoom_factor(const QWheelEvent& event) {
    const QPoint delta = !event.pixelDelta().isNull() ? event.pixelDelta() : event.angleDelta();
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    if (amount == 0) {
        return 1.0;
    }
    if (wheel_event_is_continuous_scroll(event)) {
        return continuous_scroll_zoom_factor(amount);
    }
    return stepped_wheel_zoom_factor(event, amount);
}

void CanvasWidget::wheelEvent(QWheelEvent* event) {
    if (wheel_trace_enabled()) {
        std::fprintf(stderr, "[wheel] pixel=(%d,%d) angle=(%d,%d) phase=%d inverted=%d device=%d mods=0x%x source=%d\n",
                     event->pixelDelta().x(), event->pixelDelta().y(), event->angleDelta().x(),
                     event->angleDelta().y(), static_cast<int>(event->phase()), event->inverted() ? 1 : 0,
                     device_type(event->pointingDevice()), static_cast<unsigned>(event->modifiers().toInt()),
                     static_cast<int>(current_wheel_source_hint()));
    }
    if (processing_wait_) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers own = event->modifiers();
    Qt::KeyboardModifiers m = own;
    // Under the style that gives the Zoom tool's wheel role to Control, Control and Alt trade places.
    if (tool_modifier(ToolModifierRole::WheelZoom, CanvasTool::Zoom) == Qt::ControlModifier) {
        m.setFlag(Qt::ControlModifier, own.testFlag(Qt::AltModifier));
        m.setFlag(Qt::AltModifier, own.testFlag(Qt::ControlModifier));
    }
    const bool zoom_held = m.testFlag(Qt::AltModifier);
    const QPointF position = event->position();
    const bool phased = event->phase() != Qt::NoScrollPhase;
    const bool smooth = phased ? wheel_event_is_continuous_scroll(*event)
                               : unphased_wheel_event_is_trackpad(*event, scroll_device_);
    const auto pan_by = [this](QPointF delta) {
        const QPointF before = pan_;
        pan_ += delta;
        constrain_pan();
        if (pan_ != before) {  // a fuzzy comparison
            update();
            notify_view_changed();
        }
    };

    if (smooth) {
        event->accept();
        if (event->phase() == Qt::ScrollBegin) {
            pressed_since_scroll_began_ = false;
        }
        if (view_gesture_blocked_by_pointer() ||
            (event->phase() == Qt::ScrollMomentum && pressed_since_scroll_began_)) {
            return;
        }
        QPointF d;
        if (phased) {
            d = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) * 0.125;
        } else {
            d = unphased_scroll_pixel_delta(*event);
        }
        if (d.isNull()) {
            return;
        }
        if (!phased && own.testFlag(Qt::ControlModifier)) {
            // A pinch the platform sends as a wheel with Control.
            const double f = unphased_pinch_zoom_factor(*event, d);
            if (event->pixelDelta().isNull() && WheelBurstClassifier::whole_notches(event->angleDelta())) {
                zoom_at_widget_point_animated(position, f);
            } else {
                zoom_at_widget_point(position, f);
            }
            return;
        }
        finish_zoom_animation();
        if (zoom_held) {
            const double f = phased ? wheel_zoom_factor(*event)
                                    : continuous_scroll_zoom_factor(d.y() != 0.0 ? d.y() : d.x());
            zoom_at_widget_point(position, f);
            return;
        }
        pan_by(phased ? d : d * unphased_scroll_pan_scale());
        return;
    }

    const QPoint angle = event->angleDelta();
    QPoint s;
    if (!angle.isNull() && notch_multiple(angle.x()) && notch_multiple(angle.y())) {
        s = angle;
    } else if (!event->pixelDelta().isNull()) {
        s = event->pixelDelta();
    } else {
        s = angle;
    }
    event->accept();
    if (s.isNull()) {
        return;
    }
    if (zoom_held) {
        zoom_at_widget_point_animated(position, wheel_zoom_factor(*event));
        return;
    }
    if (s.y() == 0) {
        finish_zoom_animation();
        pan_by(QPointF(s.x() * 0.5, 0.0));
        return;
    }
    const bool shift = m.testFlag(Qt::ShiftModifier);
    const bool control = m.testFlag(Qt::ControlModifier);
    if (wheel_zooms_ && !shift && !control) {
        zoom_at_widget_point_animated(position, stepped_wheel_zoom_factor(*event, s.y()));
        return;
    }
    finish_zoom_animation();
    const bool horizontal = shift || (!wheel_zooms_ && control);
    pan_by(horizontal ? QPointF(s.y() * 0.5, 0.0) : QPointF(0.0, s.y() * 0.5));
}

bool CanvasWidget::handle_native_gesture(QNativeGestureEvent* event) {
    if (wheel_trace_enabled()) {
        std::fprintf(stderr, "[wheel] gesture type=%d value=%.4f device=%d\n", static_cast<int>(event->gestureType()),
                     event->value(), device_type(event->pointingDevice()));
    }
    if (event->gestureType() != Qt::ZoomNativeGesture) {
        return false;
    }
    event->accept();
    if (!processing_wait_ && !view_gesture_blocked_by_pointer()) {
        zoom_at_widget_point(event->position(), 1.0 + event->value());
    }
    return true;
}

}  // namespace velmor::ui
