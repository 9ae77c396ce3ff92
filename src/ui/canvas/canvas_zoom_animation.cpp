// The zoom glide of wheel steps and the touchpad's pinch and pan. A glide
// moves the zoom geometrically and the pan about the step's fixed point, so
// the anchor stays exactly in place on every frame; a view change made by
// anyone else ends it where it is.

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// A step computes a target zoom and pan, stores them in zoom_animation_ beside the view on screen,
// and asks for a frame from the window or the timer. Each advance turns elapsed time into
// progress, and one routine writes the matching zoom_ and pan_ and announces the change. That
// routine also remembers what it wrote, which is how the next frame detects a foreign change. The
// override slots replace driver, duration and clock process-wide, for every canvas at once.
// Touchpad input bypasses the glide and changes the view directly.
constexpr int kFrameIntervalMs = 8;
constexpr int kDefaultDurationMs = 120;
constexpr double kZoomTolerance = 0.0001;

std::optional<CanvasWidget::ZoomAnimationDriver>& driver_override() {
    static std::optional<CanvasWidget::ZoomAnimationDriver> value;
    return value;
}

std::optional<int>& duration_override() {
    static std::optional<int> value;
    return value;
}

std::optional<qint64>& elapsed_override() {
    static std::optional<qint64> value;
    return value;
}


}  // namespace

int CanvasWidget::zoom_animation_duration_ms() {
    // The override wins even on the offscreen platform, so a glide can still be exercised there.
    if (duration_override()) {
        return *duration_override();
    }
    // Unattended automation runs on "offscreen": every step is immediate there.
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    return offscreen ? 0 : kDefaultDurationMs;
}

CanvasWidget::ZoomAnimationDriver CanvasWidget::zoom_animation_driver() {
    return driver_override().value_or(ZoomAnimationDriver::Timer);
}

void CanvasWidget::set_zoom_animation_driver_for_testing(std::optional<ZoomAnimationDriver> driver) {
    driver_override() = driver;
}

void CanvasWidget::set_zoom_animation_duration_for_testing(std::optional<int> duration_ms) {
    duration_override() = duration_ms;
}

void CanvasWidget::set_zoom_animation_elapsed_for_testing(std::optional<qint64> elapsed_ms) {
    elapsed_override() = elapsed_ms;
}

void CanvasWidget::zoom_at_widget_point_animated(QPointF widget_point, double factor) {
    const int duration = zoom_animation_duration_ms();
    if (duration < 1) {
        zoom_at_widget_point(widget_point, factor);
        return;
    }
    // The negated comparison also rejects NaN, which would otherwise reach the stored target.
    if (!std::isfinite(factor) || !(factor > 0.0)) {
        return;
    }
    // zoom_ and pan_ are borrowed below so that view_transform() and constrain_pan() work on the
    // target view; every exit must put the displayed values back.
    const double kept_zoom = zoom_;
    const QPointF kept_pan = pan_;
    // Consecutive steps compose on the target, never on an intermediate frame.
    if (zoom_animation_.active) {
        zoom_ = zoom_animation_.target_zoom;
        pan_ = zoom_animation_.target_pan;
    }
    const QPointF q = view_transform().map_to_document(widget_point);
    const double base_zoom = zoom_;
    const double target_zoom = clamp_logical_zoom(zoom_ * factor);
    // A step that clamping cancels leaves a running glide untouched, since nothing in
    // zoom_animation_ has been written yet.
    if (std::abs(target_zoom - base_zoom) < kZoomTolerance) {
        zoom_ = kept_zoom;
        pan_ = kept_pan;
        return;
    }
    zoom_ = target_zoom;
    pan_ = view_transform().pan_placing(q, widget_point);
    constrain_pan();
    zoom_animation_.target_zoom = zoom_;
    zoom_animation_.target_pan = pan_;
    zoom_ = kept_zoom;
    pan_ = kept_pan;
    // The new glide starts from the frame on screen: caught at 1.5 on the way from 1 to 2, a
    // doubling step glides from 1.5 to 4, if the limits allow it.
    zoom_animation_.start_zoom = kept_zoom;
    zoom_animation_.start_pan = kept_pan;
    zoom_animation_.last_zoom = kept_zoom;
    zoom_animation_.last_pan = kept_pan;
    zoom_animation_.duration_ms = duration;
    zoom_animation_.active = true;
    zoom_animation_.clock.start();
    zoom_animation_.frames = 0;
    zoom_animation_.last_elapsed_ms = 0;
    schedule_zoom_animation_frame();
}

void CanvasWidget::schedule_zoom_animation_frame() {
    // Only one source drives frames: a granted window request stops the timer, and a refused one
    // falls back to it. A timer already running is not restarted, so rapid steps cannot keep
    // postponing the next tick.
    if (zoom_animation_driver() == ZoomAnimationDriver::WindowUpdate && request_navigation_frame()) {
        zoom_animation_.timer.stop();
        return;
    }
    if (!zoom_animation_.timer.isActive()) {
        zoom_animation_.timer.start(kFrameIntervalMs, Qt::PreciseTimer, this);
    }
}

void CanvasWidget::finish_zoom_animation() {
    if (zoom_animation_.active) {
        apply_zoom_animation_progress(1.0);
    }
}

void CanvasWidget::advance_zoom_animation() {
    if (!zoom_animation_.active) {
        zoom_animation_.timer.stop();
        return;
    }
    const qint64 elapsed = elapsed_override().value_or(zoom_animation_.clock.elapsed());
    double t = static_cast<double>(elapsed) / std::max(zoom_animation_.duration_ms, 1);
    // Frames further apart than half the duration end the glide instead of stuttering.
    if (!frame_window_.isNull() && zoom_animation_.frames > 0 &&
        2 * (elapsed - zoom_animation_.last_elapsed_ms) > zoom_animation_.duration_ms) {
        t = 1.0;
    }
    ++zoom_animation_.frames;
    zoom_animation_.last_elapsed_ms = elapsed;
    apply_zoom_animation_progress(t);
}

void CanvasWidget::apply_zoom_animation_progress(double progress) {
    ZoomAnimation& a = zoom_animation_;
    if (!a.active) {
        return;
    }
    // QPointF compares fuzzily, as the framework does for every view value.
    if (!qFuzzyCompare(zoom_, a.last_zoom) || pan_ != a.last_pan) {
        // Ending here keeps the other party's view; even finish_zoom_animation() then does not
        // jump to the target.
        a.active = false;
        a.timer.stop();
        return;
    }
    // The stored target is assigned as is, so the final view carries no rounding from pow().
    if (progress >= 1.0) {
        zoom_ = a.target_zoom;
        pan_ = a.target_pan;
        a.active = false;
        a.timer.stop();
    } else {
        const double t = std::clamp(progress, 0.0, 1.0);
        // Cubic ease-out: half the time gives s = 0.875, so a doubling already shows 2^0.875,
        // about 1.83 times the start zoom.
        const double s = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
        const double ratio = a.target_zoom / a.start_zoom;
        // Equal zooms have no fixed point and would divide by zero below, so the pan moves
        // linearly. This happens when a glide from 1 to 2 is caught at 1.5 and a step of 0.75
        // makes 1.5 the new target.
        if (std::abs(ratio - 1.0) < 1e-9) {
            zoom_ = a.target_zoom;
            pan_ = a.start_pan + s * (a.target_pan - a.start_pan);
        } else {
            // The widget point both views map to the same document point.
            const QPointF fixed = (a.target_pan - ratio * a.start_pan) / (1.0 - ratio);
            const double scale = std::pow(ratio, s);
            zoom_ = a.start_zoom * scale;
            pan_ = scale * (a.start_pan - fixed) + fixed;
        }
    }
    a.last_zoom = zoom_;
    a.last_pan = pan_;
    update_tool_cursor();
    update();
    notify_view_changed();
}

void CanvasWidget::step_zoom_animation_for_testing(double progress) {
    if (zoom_animation_.active) {
        apply_zoom_animation_progress(progress);
    }
}

bool CanvasWidget::accepts_touchpad_manipulation() const {
    return has_document() && !processing_wait_ && !view_gesture_blocked_by_pointer();
}

void CanvasWidget::apply_touchpad_manipulation(QPointF pan_delta, double scale, QPointF anchor) {
    if (!accepts_touchpad_manipulation()) {
        return;
    }
    // A real scale change takes the whole event and its pan_delta is dropped; a scale that is 1,
    // zero, negative or not finite leaves just the pan.
    if (scale > 0.0 && std::isfinite(scale) && scale != 1.0) {
        zoom_at_widget_point(anchor, scale);
        return;
    }
    if (pan_delta.isNull()) {
        return;
    }
    // The glide must land first: panning in the middle would look like a foreign change to its
    // next frame and strand the zoom halfway.
    finish_zoom_animation();
    const QPointF before = pan_;
    pan_ += pan_delta;
    constrain_pan();
    if (pan_ != before) {
        update();
        notify_view_changed();
    }
}

}  // namespace velmor::ui
