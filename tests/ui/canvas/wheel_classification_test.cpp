// Telling trackpad scrolling from wheel notches, and the conversions of
// unphased scrolling and pinching.

#include <gtest/gtest.h>

#include <QWheelEvent>

#include <chrono>
#include <cmath>

#include "ui/canvas/wheel_classification.h"

namespace velmor::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds an event without a scroll phase, so it takes the unphased path. Angle units follow Qt,
// where one ordinary notch is 120. Leaving out the pixel argument gives a null pixel delta, as
// from a device that reports angles alone.
QWheelEvent wheel(QPoint angle, QPoint pixel = QPoint()) {
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

TEST(WheelClassification, WholeNotches) {
    struct Case {
        QPoint delta;
        bool whole;
    };
    // A delta counts as whole when both axes are multiples of 120 and at least one of them is not
    // zero. {120, 30} fails because of its second axis, and {0, 0} fails although zero is a
    // multiple.
    const Case cases[] = {{{0, 120}, true}, {{240, -120}, true}, {{0, 0}, false}, {{0, 60}, false}, {{120, 30}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(WheelBurstClassifier::whole_notches(c.delta), c.whole) << c.delta.x() << ", " << c.delta.y();
    }
}

// Times are passed in as offsets from t0, so the test never sleeps. The gap is measured from the
// previous event and not from the start of the burst: 700 ms is still inside because the event
// before it came at 300 ms.
TEST(WheelClassification, ABurstKeepsTheDecisionOfItsFirstEvent) {
    WheelBurstClassifier classifier;
    const Clock::time_point t0 = Clock::now();
    // 7 is no multiple of 120, which makes this first event trackpad scrolling. The whole notches
    // that follow would be a wheel on their own and inherit the answer.
    EXPECT_TRUE(classifier.is_trackpad(QPoint(0, 7), t0, WheelSourceHint::None));
    EXPECT_TRUE(classifier.is_trackpad(QPoint(0, 120), t0 + 300ms, WheelSourceHint::None));
    // Exactly 400 ms still belongs to the burst; 401 ms of quiet starts a new one.
    EXPECT_TRUE(classifier.is_trackpad(QPoint(0, 120), t0 + 700ms, WheelSourceHint::None));
    // 1101 - 700 = 401 ms, so the burst is over and 120 is judged afresh as a wheel notch. This
    // also makes the running decision "wheel" for the zero delta at 1200 ms.
    EXPECT_FALSE(classifier.is_trackpad(QPoint(0, 120), t0 + 1101ms, WheelSourceHint::None));
    // A zero delta inside the burst keeps it; outside it is no trackpad.
    EXPECT_FALSE(classifier.is_trackpad(QPoint(0, 0), t0 + 1200ms, WheelSourceHint::None));
    // A new classifier has no burst to inherit from, so a zero delta gets the plain answer.
    WheelBurstClassifier fresh;
    EXPECT_FALSE(fresh.is_trackpad(QPoint(0, 0), t0, WheelSourceHint::None));
    // A hint decides and reopens the burst.
    EXPECT_TRUE(classifier.is_trackpad(QPoint(0, 120), t0 + 1250ms, WheelSourceHint::Trackpad));
    // 50 ms after the hinted event, a whole notch without a hint still counts as trackpad. The
    // hint therefore replaced the wheel decision of the running burst and did not just answer for
    // its own event.
    EXPECT_TRUE(classifier.is_trackpad(QPoint(0, 120), t0 + 1300ms, WheelSourceHint::None));
}

// The free function keeps its burst in one classifier shared by its callers, so state can leak
// between the parts of this test and into other tests. Each part starts from a reset for that
// reason.
TEST(WheelClassification, UnphasedEventsThroughTheSharedClassifier) {
    const Clock::time_point t0 = Clock::now();
    reset_wheel_burst_for_testing();
    const QWheelEvent fine = wheel(QPoint(0, 7));
    const QWheelEvent notch = wheel(QPoint(0, 120));
    EXPECT_TRUE(unphased_wheel_event_is_trackpad(fine, ScrollDevicePreference::Automatic, t0));
    EXPECT_TRUE(unphased_wheel_event_is_trackpad(notch, ScrollDevicePreference::Automatic, t0 + 300ms));
    // 701 - 300 = 401 ms, just past the gap that keeps a burst together.
    EXPECT_FALSE(unphased_wheel_event_is_trackpad(notch, ScrollDevicePreference::Automatic, t0 + 701ms));
    // The wheel preference decides alone.
    reset_wheel_burst_for_testing();
    EXPECT_FALSE(unphased_wheel_event_is_trackpad(fine, ScrollDevicePreference::Wheel, t0 + 2s));
    // Neither delta outside a burst: no trackpad.
    reset_wheel_burst_for_testing();
    EXPECT_FALSE(unphased_wheel_event_is_trackpad(wheel(QPoint()), ScrollDevicePreference::Trackpad, t0 + 3s));
    // Leaves no open burst behind for tests that run later in the same process.
    reset_wheel_burst_for_testing();
}

// Each block makes its own classifier, so no burst decision from one preference can colour the
// next.
TEST(WheelClassification, EvidenceUnderEachPreference) {
    const Clock::time_point t0 = Clock::now();
    WheelEvidence fine;
    fine.has_delta = true;
    WheelEvidence hinted_wheel = fine;
    hinted_wheel.source = WheelSourceHint::Wheel;
    {
        WheelBurstClassifier c;
        EXPECT_FALSE(wheel_evidence_is_trackpad(c, fine, ScrollDevicePreference::Wheel, false, t0));
    }
    {
        // Under a platform with phases an unphased event is a wheel.
        WheelBurstClassifier c;
        // The fourth argument says whether the platform reports phases. The same classifier at the
        // same time then answers true without phases, so the wheel answer given here must not be
        // stored as the decision of a burst.
        EXPECT_FALSE(wheel_evidence_is_trackpad(c, fine, ScrollDevicePreference::Automatic, true, t0));
        EXPECT_TRUE(wheel_evidence_is_trackpad(c, fine, ScrollDevicePreference::Automatic, false, t0));
    }
    {
        // The trackpad preference ignores a wheel source unless the event is discrete.
        WheelBurstClassifier c;
        EXPECT_TRUE(wheel_evidence_is_trackpad(c, hinted_wheel, ScrollDevicePreference::Trackpad, false, t0));
        WheelBurstClassifier d;
        WheelEvidence discrete = hinted_wheel;
        discrete.discrete = true;
        EXPECT_FALSE(wheel_evidence_is_trackpad(d, discrete, ScrollDevicePreference::Trackpad, false, t0));
    }
}

TEST(WheelClassification, Conversions) {
    // One notch of 120 angle units becomes 100 pixels. In the next check a pixel delta is present
    // and is returned unchanged, and the angle is ignored.
    EXPECT_EQ(unphased_scroll_pixel_delta(wheel(QPoint(0, 120))), QPointF(0, 100));
    EXPECT_EQ(unphased_scroll_pixel_delta(wheel(QPoint(0, 120), QPoint(3, -4))), QPointF(3, -4));
    // -240 is two notches back, hence 1.1 to the power -2, about 0.826. The passed pixel delta of
    // -200 plays no part while there is an angle.
    EXPECT_DOUBLE_EQ(unphased_pinch_zoom_factor(wheel(QPoint(0, -240)), QPointF(0, -200)), std::pow(1.1, -2.0));
    // Without an angle the factor comes from the delta passed in, (7, 0): exp(7 * 0.01). The
    // event's own pixel delta of 5 is not what counts.
    EXPECT_DOUBLE_EQ(unphased_pinch_zoom_factor(wheel(QPoint(0, 0), QPoint(0, 5)), QPointF(7, 0)), std::exp(0.07));
    EXPECT_DOUBLE_EQ(stepped_wheel_zoom_factor(wheel(QPoint(0, 120)), 1.0), 1.1);
    // A negative second argument reverses the direction. The step back is 1 - 0.1 = 0.9 and not 1
    // / 1.1, so one step in and one step out do not cancel exactly.
    EXPECT_DOUBLE_EQ(stepped_wheel_zoom_factor(wheel(QPoint(0, 120)), -1.0), 0.9);
    EXPECT_DOUBLE_EQ(unphased_scroll_pan_scale(), 1.0);
    // The capitalised token is not recognised and falls back to Automatic.
    EXPECT_EQ(scroll_device_from_settings_token(QStringLiteral("Trackpad")), ScrollDevicePreference::Automatic);
    // Red sits in the lowest byte: 1 + 512 + 196608 = 197121.
    EXPECT_EQ(dwm_border_colorref(QColor(1, 2, 3)), 1u + 2u * 256u + 3u * 65536u);
}

TEST(WheelClassification, TouchpadManipulation) {
    TouchpadManipulationTracker tracker;
    TouchpadManipulationTracker::Update u = tracker.update(4.0, 6.0, 1.00001, 2.0);
    EXPECT_DOUBLE_EQ(u.zoom_factor, 1.0);
    EXPECT_DOUBLE_EQ(u.pan_x, 2.0);
    EXPECT_DOUBLE_EQ(u.pan_y, 3.0);
    // The factor is relative to 1.00001, so the tiny change ignored before still moved the
    // baseline. No pan comes out together with this zoom, although x went from 4 to 8.
    u = tracker.update(8.0, 6.0, 1.00001 * 1.0001, 0.0);
    EXPECT_NEAR(u.zoom_factor, 1.0001, 1e-12);
    EXPECT_DOUBLE_EQ(u.pan_x, 0.0);
    // Invalid input changes nothing.
    u = tracker.update(NAN, 0.0, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(u.zoom_factor, 1.0);
    // 10 - 8 = 2: the baseline is the 8 of the last valid update, untouched by the NaN one. The
    // divisor of -1.0 acts as 1.
    u = tracker.update(10.0, 6.0, 1.00001 * 1.0001, -1.0);
    EXPECT_DOUBLE_EQ(u.pan_x, 2.0);
}

TEST(WheelClassification, BrowserEvents) {
    struct Case {
        const char* name;
        BrowserWheelEvent event;
        WheelSourceHint source;
        bool discrete;
        bool has_delta;
    };
    // A legacy delta that mirrors the pixel delta with the sign turned (4 and -4) points to a
    // trackpad, while 4 beside 50 points to a discrete wheel. The last flag turns that same
    // mismatch back into trackpad. 100 beside -100 mirrors too, but is too large to decide and
    // gives no source.
    const Case cases[] = {
        {"lines", {1, 0.0, 3.0, false, 0, 0, false}, WheelSourceHint::Wheel, true, true},
        {"nothing", {0, 0.0, 0.0, true, 0, 0, false}, WheelSourceHint::None, false, false},
        {"no legacy", {0, 0.0, 4.0, false, 0, 0, false}, WheelSourceHint::Wheel, false, true},
        {"legacy mirrors", {0, 0.0, 4.0, true, 0, -4, false}, WheelSourceHint::Trackpad, false, true},
        {"legacy misses", {0, 0.0, 4.0, true, 0, 50, false}, WheelSourceHint::Wheel, true, true},
        {"alternate small", {0, 0.0, 4.0, true, 0, 50, true}, WheelSourceHint::Trackpad, false, true},
        {"big notch", {0, 0.0, 100.0, true, 0, -100, false}, WheelSourceHint::None, false, true},
    };
    for (const Case& c : cases) {
        const WheelEvidence e = classify_browser_wheel_event(c.event);
        EXPECT_EQ(e.source, c.source) << c.name;
        EXPECT_EQ(e.discrete, c.discrete) << c.name;
        EXPECT_EQ(e.has_delta, c.has_delta) << c.name;
    }
    // 150 is the last value that still gives a trackpad source; at 151 the device hint names a
    // wheel. The third check has the first flag off and the last one on, which is also enough for
    // trackpad.
    EXPECT_EQ(windows_wheel_evidence(true, true, 150, false).source, WheelSourceHint::Trackpad);
    EXPECT_EQ(windows_wheel_evidence(true, true, 151, false).device_hint, WheelSourceHint::Wheel);
    EXPECT_EQ(windows_wheel_evidence(false, true, 10, true).source, WheelSourceHint::Trackpad);
}

}  // namespace
}  // namespace velmor::ui
