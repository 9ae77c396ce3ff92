#pragma once

// Telling a trackpad's scrolling from a mouse wheel's notches: from the
// event's deltas, the device Qt reports, the time since the previous event
// (a burst of events no more than 400 ms apart keeps the decision of its
// first event) and the user's preference; the conversions the canvas uses
// for unphased scrolling and pinching; and the platform hooks for touchpad
// manipulation and frameless windows, which do nothing on this platform.
// Interface thread only: the shared classifier is process-wide and unlocked.

#include <QColor>
#include <QPointF>
#include <QWindow>

#include <chrono>
#include <cstdint>

#include "ui/canvas/canvas_input_settings.h"

class QWheelEvent;
class QWidget;

namespace velmor::ui {

enum class WheelSourceHint : std::int32_t { None = 0, Wheel = 1, Trackpad = 2 };

struct WheelEvidence {
    WheelSourceHint source = WheelSourceHint::None;       // what the platform says about this event
    WheelSourceHint device_hint = WheelSourceHint::None;  // weaker; used only without a source
    bool discrete = false;       // lines or pages: only wheels send them
    bool whole_notches = false;  // the angle delta is a whole number of 120-unit notches
    bool has_delta = false;
};

class WheelBurstClassifier {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Not (0, 0) and both components multiples of 120.
    [[nodiscard]] static bool whole_notches(QPoint angle_delta) noexcept;
    [[nodiscard]] bool is_trackpad(QPoint angle_delta, TimePoint time, WheelSourceHint hint) noexcept;
    [[nodiscard]] bool is_trackpad(const WheelEvidence& evidence, TimePoint time) noexcept;
    void reset() noexcept;
    // A burst opened as trackpad at `time`, as a touchpad device does.
    void open_trackpad_burst(TimePoint time) noexcept;

    [[nodiscard]] bool active() const noexcept { return active_; }
    [[nodiscard]] bool trackpad() const noexcept { return trackpad_; }

private:
    [[nodiscard]] bool within(TimePoint time) const noexcept;
    bool decide_delta(bool has_delta, bool trackpad_if_new, TimePoint time) noexcept;

    bool active_ = false;
    bool trackpad_ = false;
    TimePoint last_time_{};
};

[[nodiscard]] WheelEvidence current_wheel_evidence(const QWheelEvent& event);
// No hint on this platform.
[[nodiscard]] WheelSourceHint current_wheel_source_hint() noexcept;
[[nodiscard]] bool wheel_evidence_is_trackpad(WheelBurstClassifier& classifier, const WheelEvidence& evidence,
                                              ScrollDevicePreference preference, bool platform_reports_phases,
                                              WheelBurstClassifier::TimePoint time) noexcept;
// The platform marks trackpad scrolling with phases ("cocoa", "wayland…");
// computed once per process.
[[nodiscard]] bool platform_reports_scroll_phases();
// For events without a scroll phase, with the shared classifier and the present time.
[[nodiscard]] bool unphased_wheel_event_is_trackpad(const QWheelEvent& event, ScrollDevicePreference preference);
// The same with an explicit time, for tests of the burst timing.
[[nodiscard]] bool unphased_wheel_event_is_trackpad(const QWheelEvent& event, ScrollDevicePreference preference,
                                                    WheelBurstClassifier::TimePoint time);
// Clears the shared classifier's flags; its time stays.
void reset_wheel_burst_for_testing() noexcept;

// A browser build's wheel event.
struct BrowserWheelEvent {
    int delta_mode = 0;  // 0 pixels; others lines or pages
    double delta_x = 0.0;
    double delta_y = 0.0;
    bool has_legacy_deltas = false;
    double legacy_x = 0.0;
    double legacy_y = 0.0;
    bool alternate_rule = false;  // the small-vertical-delta rule
};
[[nodiscard]] WheelEvidence classify_browser_wheel_event(const BrowserWheelEvent& event) noexcept;
[[nodiscard]] WheelEvidence windows_wheel_evidence(bool first_condition, bool second_condition, int interval,
                                                   bool touchpad) noexcept;

// 1.1 when `direction` > 0, else 0.9.
[[nodiscard]] double stepped_wheel_zoom_factor(const QWheelEvent& event, double direction) noexcept;
// The pixel delta when not null, else the angle delta × 100 / 120.
[[nodiscard]] QPointF unphased_scroll_pixel_delta(const QWheelEvent& event);
[[nodiscard]] double unphased_scroll_pan_scale() noexcept;
// exp(0.01 × d) with a pixel delta, else 1.1^(angle / 120); d is y, or x when y is 0.
[[nodiscard]] double unphased_pinch_zoom_factor(const QWheelEvent& event, QPointF adjusted_delta);

// Turns a platform's manipulation stream (absolute offsets and a running
// scale) into pans and zoom steps.
class TouchpadManipulationTracker {
public:
    struct Update {
        double pan_x = 0.0;
        double pan_y = 0.0;
        double zoom_factor = 1.0;
    };
    void reset() noexcept;
    // Invalid input (not finite, scale not positive) changes nothing.
    [[nodiscard]] Update update(double x, double y, double scale, double pixel_ratio) noexcept;

private:
    double last_x_ = 0.0;
    double last_y_ = 0.0;
    double last_scale_ = 1.0;
};

enum class WindowCornerRadius : std::int32_t { Default = 0, None = 1, Round = 2, Small = 3 };

// Platform hooks; they do nothing here (the process-wide installers are in
// ui/canvas/canvas_input_setup.h).
void ensure_touchpad_direct_manipulation(QWidget* widget) noexcept;
void apply_frameless_window_effects_on_show(QWidget* widget, WindowCornerRadius radius) noexcept;
void apply_rounded_window_corners(WId window, WindowCornerRadius radius) noexcept;
void apply_frameless_window_shadow(WId window) noexcept;
void apply_window_border_color(WId window) noexcept;
[[nodiscard]] int frameless_main_window_style(int style) noexcept;
// Red + green × 256 + blue × 65536.
[[nodiscard]] std::uint32_t dwm_border_colorref(const QColor& color);

}  // namespace velmor::ui
