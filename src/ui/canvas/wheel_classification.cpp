/*
 * Decides whether a wheel event came from a trackpad or a notched wheel, and turns unphased deltas
 * into pans and zoom factors. Evidence is gathered from a Qt event, browser fields or Windows
 * readings, filtered by the user's preference, and judged by a WheelBurstClassifier, where the
 * first delta of a burst settles the ones that follow unless a named source overrides it. The Qt
 * entry points share one classifier, so events must reach them in the order they happened. The
 * manipulation tracker keeps its own state and takes no part in that decision.
 */
#include "ui/canvas/wheel_classification.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>

namespace velmor::ui {

namespace {

// Exactly 400 ms apart still belongs to the burst.
constexpr std::chrono::nanoseconds kBurstGap{400000001};

// Zero passes, so a purely vertical (0, 120) counts as whole notches; negative multiples pass too,
// as -240 % 120 is 0.
[[nodiscard]] bool multiple_of_notch(int value) noexcept { return value % 120 == 0; }

[[nodiscard]] WheelBurstClassifier& shared_classifier() noexcept {
    static WheelBurstClassifier classifier;
    return classifier;
}

[[nodiscard]] bool from_touchpad(const QWheelEvent& event) {
    const QPointingDevice* device = event.pointingDevice();
    return device != nullptr && device->type() == QInputDevice::DeviceType::TouchPad;
}

}  // namespace

bool WheelBurstClassifier::whole_notches(QPoint angle_delta) noexcept {
    return !angle_delta.isNull() && multiple_of_notch(angle_delta.x()) && multiple_of_notch(angle_delta.y());
}

// The stored time means nothing without an active burst, so active_ is tested first; reset()
// relies on this, as it leaves last_time_ alone.
bool WheelBurstClassifier::within(TimePoint time) const noexcept { return active_ && time - last_time_ < kBurstGap; }

// A delta outside a burst opens one with `trackpad_if_new`; inside, that argument is ignored. With
// a 120 notch at 0 ms (wheel), a delta of 15 at 300 ms is still wheel, and so is one at 650 ms,
// because each event moves the window on.
bool WheelBurstClassifier::decide_delta(bool has_delta, bool trackpad_if_new, TimePoint time) noexcept {
    const bool inside = within(time);
    if (!has_delta) {
        // An event without a delta prolongs a running burst but can't open one.
        if (!inside) {
            return false;
        }
        last_time_ = time;
        return trackpad_;
    }
    if (!inside) {
        trackpad_ = trackpad_if_new;
        active_ = true;
    }
    last_time_ = time;
    return trackpad_;
}

bool WheelBurstClassifier::is_trackpad(QPoint angle_delta, TimePoint time, WheelSourceHint hint) noexcept {
    // A hint overrules even a running burst and rewrites its decision, so later events without a
    // hint inherit it.
    if (hint != WheelSourceHint::None) {
        trackpad_ = hint == WheelSourceHint::Trackpad;
        active_ = true;
        last_time_ = time;
        return trackpad_;
    }
    return decide_delta(!angle_delta.isNull(), !whole_notches(angle_delta), time);
}

bool WheelBurstClassifier::is_trackpad(const WheelEvidence& evidence, TimePoint time) noexcept {
    if (evidence.source != WheelSourceHint::None) {
        trackpad_ = evidence.source == WheelSourceHint::Trackpad;
        active_ = true;
        last_time_ = time;
        return trackpad_;
    }
    // The device hint outranks the notch test, but both matter only when a new burst opens.
    const bool new_decision = evidence.device_hint != WheelSourceHint::None
                                  ? evidence.device_hint == WheelSourceHint::Trackpad
                                  : !evidence.whole_notches;
    return decide_delta(evidence.has_delta, new_decision, time);
}

void WheelBurstClassifier::reset() noexcept {
    active_ = false;
    trackpad_ = false;
}

void WheelBurstClassifier::open_trackpad_burst(TimePoint time) noexcept {
    trackpad_ = true;
    active_ = true;
    last_time_ = time;
}

WheelEvidence current_wheel_evidence(const QWheelEvent& event) {
    WheelEvidence evidence;
    if (!event.angleDelta().isNull()) {
        evidence.has_delta = true;
        evidence.whole_notches = WheelBurstClassifier::whole_notches(event.angleDelta());
    } else {
        // With pixel deltas alone whole_notches stays false, so such an event opens a burst as
        // trackpad.
        evidence.has_delta = !event.pixelDelta().isNull();
    }
    evidence.source = from_touchpad(event) ? WheelSourceHint::Trackpad : WheelSourceHint::None;
    return evidence;
}

WheelSourceHint current_wheel_source_hint() noexcept { return WheelSourceHint::None; }

bool wheel_evidence_is_trackpad(WheelBurstClassifier& classifier, const WheelEvidence& evidence,
                                ScrollDevicePreference preference, bool platform_reports_phases,
                                WheelBurstClassifier::TimePoint time) noexcept {
    switch (preference) {
        case ScrollDevicePreference::Wheel:
            return false;
        case ScrollDevicePreference::Automatic:
            // When the platform reports phases the classifier isn't called, so its burst state
            // stays as it was.
            return !platform_reports_phases && classifier.is_trackpad(evidence, time);
        case ScrollDevicePreference::Trackpad: {
            // Discrete evidence is judged unaltered, so a Wheel source on it still decides.
            if (evidence.discrete) {
                return classifier.is_trackpad(evidence, time);
            }
            // This preference drops claims of a wheel but keeps claims of a trackpad. Whole
            // notches can still open a burst as wheel.
            WheelEvidence judged = evidence;
            if (judged.device_hint == WheelSourceHint::Wheel) {
                judged.device_hint = WheelSourceHint::None;
            }
            if (judged.source == WheelSourceHint::Wheel) {
                judged.source = WheelSourceHint::None;
            }
            return classifier.is_trackpad(judged, time);
        }
    }
    return false;
}

bool platform_reports_scroll_phases() {
    // The first call fixes the answer for the process, so it must come after the application
    // object has chosen its platform. The prefix test also accepts names such as "wayland-egl".
    static const bool phases = [] {
        const QString name = QGuiApplication::platformName();
        return name.compare(QLatin1String("cocoa"), Qt::CaseInsensitive) == 0 ||
               name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
    }();
    return phases;
}

bool unphased_wheel_event_is_trackpad(const QWheelEvent& event, ScrollDevicePreference preference) {
    return unphased_wheel_event_is_trackpad(event, preference, std::chrono::steady_clock::now());
}

bool unphased_wheel_event_is_trackpad(const QWheelEvent& event, ScrollDevicePreference preference,
                                      WheelBurstClassifier::TimePoint time) {
    if (preference == ScrollDevicePreference::Wheel) {
        return false;
    }
    if (preference == ScrollDevicePreference::Automatic && platform_reports_scroll_phases()) {
        return false;
    }
    WheelBurstClassifier& classifier = shared_classifier();
    // A touchpad overrules a running wheel burst, and events from other devices within the next
    // 400 ms inherit its decision.
    if (from_touchpad(event)) {
        classifier.open_trackpad_burst(time);
        return true;
    }
    WheelEvidence evidence = current_wheel_evidence(event);
    evidence.source = WheelSourceHint::None;
    return classifier.is_trackpad(evidence, time);
}

void reset_wheel_burst_for_testing() noexcept { shared_classifier().reset(); }

WheelEvidence classify_browser_wheel_event(const BrowserWheelEvent& event) noexcept {
    // Legacy deltas have the opposite sign, so a match is a sum near 0. The limit lies just above
    // 1 so that a difference of 1 survives floating-point rounding.
    constexpr double kTolerance = 1.000001;
    const bool none = event.delta_x == 0.0 && event.delta_y == 0.0;
    WheelEvidence evidence;
    const auto wheel = [&evidence, none](bool discrete) {
        evidence.source = WheelSourceHint::Wheel;
        evidence.discrete = discrete;
        evidence.whole_notches = true;
        evidence.has_delta = discrete ? !none : true;
        return evidence;
    };
    if (event.delta_mode != 0) {
        return wheel(true);
    }
    // Without movement the default evidence is returned: no source and no delta.
    if (none) {
        return evidence;
    }
    if (!event.has_legacy_deltas) {
        return wheel(false);
    }
    // How the horizontal pair matches: 0 no movement, 1 legacy is -delta, 2 legacy is -3 × delta,
    // 3 neither. For a delta of 10, legacy -10 gives 1, -30 gives 2 and -120 gives 3.
    int hx = 3;
    if (event.delta_x == 0.0 && event.legacy_x == 0.0) {
        hx = 0;
    } else if (std::abs(event.delta_x + event.legacy_x) <= kTolerance) {
        hx = 1;
    } else if (std::abs(3.0 * event.delta_x + event.legacy_x) <= kTolerance) {
        hx = 2;
    }
    const bool y_zero = event.delta_y == 0.0 && event.legacy_y == 0.0;
    const bool y_three_miss = !y_zero && std::abs(event.delta_y + event.legacy_y) > kTolerance &&
                              std::abs(3.0 * event.delta_y + event.legacy_y) > kTolerance;
    // Example: delta 4 with legacy -120 misses both matches (116 and 108 off) and is below 60, so
    // trackpad; delta 100 with legacy -120 misses too (20 and 180 off) and is a wheel.
    if (event.delta_x == 0.0 && event.alternate_rule && y_three_miss) {
        if (std::abs(event.delta_y) < 60.0) {
            evidence.source = WheelSourceHint::Trackpad;
            evidence.has_delta = true;
            return evidence;
        }
        return wheel(true);
    }
    if (hx == 3 || y_three_miss) {
        return wheel(true);
    }
    const double delta = y_zero ? event.delta_x : event.delta_y;
    // Big needs exactly one moving axis. A vertical 100 with legacy -100 names no source and only
    // looks like whole notches, so a running trackpad burst keeps it; a vertical 10 is named
    // trackpad.
    const bool big = ((hx == 0) != y_zero) && std::abs(delta) >= 90.0;
    evidence.has_delta = true;
    if (big) {
        evidence.whole_notches = true;
    } else {
        evidence.source = WheelSourceHint::Trackpad;
    }
    return evidence;
}

WheelEvidence windows_wheel_evidence(bool first_condition, bool second_condition, int interval,
                                     bool touchpad) noexcept {
    WheelEvidence evidence;
    if (touchpad) {
        evidence.source = WheelSourceHint::Trackpad;
    } else if (first_condition && second_condition) {
        // 150 names a trackpad outright; 151 gives just the weaker wheel hint, which a running
        // burst outvotes. has_delta stays false here, and while it is false a device hint can't
        // open a burst.
        if (interval < 151) {
            evidence.source = WheelSourceHint::Trackpad;
        } else {
            evidence.device_hint = WheelSourceHint::Wheel;
        }
    }
    return evidence;
}

double stepped_wheel_zoom_factor(const QWheelEvent& event, double direction) noexcept {
    Q_UNUSED(event);
    // The steps aren't inverses: one in and one out leaves 1.1 × 0.9 = 0.99 of the zoom.
    return direction > 0.0 ? 1.1 : 0.9;
}

QPointF unphased_scroll_pixel_delta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) {
        return QPointF(event.pixelDelta());
    }
    return QPointF(event.angleDelta().x() * 100.0 / 120.0, event.angleDelta().y() * 100.0 / 120.0);
}

double unphased_scroll_pan_scale() noexcept { return 1.0; }

// `adjusted_delta` counts only when the event has a pixel delta. A d of 10 gives exp(0.1), about
// 1.105. By angle, 120 gives 1.1 and -120 gives 1 / 1.1, so opposite turns cancel out.
double unphased_pinch_zoom_factor(const QWheelEvent& event, QPointF adjusted_delta) {
    if (!event.pixelDelta().isNull()) {
        const double d = adjusted_delta.y() != 0.0 ? adjusted_delta.y() : adjusted_delta.x();
        return std::exp(0.01 * d);
    }
    const QPoint angle = event.angleDelta();
    const double d = angle.y() != 0 ? angle.y() : angle.x();
    return std::pow(1.1, d / 120.0);
}

void TouchpadManipulationTracker::reset() noexcept {
    last_x_ = 0.0;
    last_y_ = 0.0;
    // One, not zero, because update() divides by it.
    last_scale_ = 1.0;
}

TouchpadManipulationTracker::Update TouchpadManipulationTracker::update(double x, double y, double scale,
                                                                        double pixel_ratio) noexcept {
    Update result;
    if (!std::isfinite(x) || !std::isfinite(y) || !(scale > 0.0) || !std::isfinite(scale)) {
        return result;
    }
    // A step either zooms or pans. If the scale goes from 1 to 1.1 while x goes from 0 to 30, the
    // factor is 1.1 and the pan 0; x is stored all the same, so a next x of 40 at ratio 2 pans by
    // 5 instead of jumping by 20.
    if (std::abs(scale / last_scale_ - 1.0) > 3e-5) {
        result.zoom_factor = scale / last_scale_;
    } else {
        const double ratio = pixel_ratio > 0.0 ? pixel_ratio : 1.0;
        result.pan_x = (x - last_x_) / ratio;
        result.pan_y = (y - last_y_) / ratio;
    }
    last_x_ = x;
    last_y_ = y;
    last_scale_ = scale;
    return result;
}

void ensure_touchpad_direct_manipulation(QWidget* widget) noexcept { Q_UNUSED(widget); }
void apply_frameless_window_effects_on_show(QWidget* widget, WindowCornerRadius radius) noexcept {
    Q_UNUSED(widget);
    Q_UNUSED(radius);
}
void apply_rounded_window_corners(WId window, WindowCornerRadius radius) noexcept {
    Q_UNUSED(window);
    Q_UNUSED(radius);
}
void apply_frameless_window_shadow(WId window) noexcept { Q_UNUSED(window); }
void apply_window_border_color(WId window) noexcept { Q_UNUSED(window); }
int frameless_main_window_style(int style) noexcept { return style; }

// Alpha is dropped. Red 255, green 128, blue 0 gives 255 + 32768 = 33023.
std::uint32_t dwm_border_colorref(const QColor& color) {
    const QColor rgb = color.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) + static_cast<std::uint32_t>(rgb.green()) * 256u +
           static_cast<std::uint32_t>(rgb.blue()) * 65536u;
}

}  // namespace velmor::ui
