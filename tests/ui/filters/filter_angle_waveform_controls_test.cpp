// The angle dial and the waveform plot in a dialog of the real window:
// drags, keys and the wheel request values; the owner sets them back.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "support/window_harness.h"
#include "ui/filters/filter_angle_waveform_controls.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Shared by both dialog fixtures: the dial fills angles, the waveform fills waves. The bool is the
// "final" flag, false while a drag is under way and true for its release or for a key press.
struct Requests {
    std::vector<std::pair<int, bool>> angles;
    std::vector<std::pair<FilterWaveformValues, bool>> waves;
};

// A 104 x 104 dial whose owner applies every request.
struct DialDialog {
    // The callback captures this, so the object has to stay where it was built. It must also be
    // destroyed before the window that is its dialog's parent, since a parent deletes its children
    // and this dialog is a member, not a heap object. Declaring the harness first in each test
    // ensures that.
    explicit DialDialog(QWidget* parent) : dialog(parent) {
        dial = new FilterAngleDial(&dialog);
        // The centre (52, 52) follows from this size, and at_angle() relies on it.
        dial->setGeometry(0, 0, 104, 104);
        dial->set_angle_changed_callback([this](int angle, bool final) {
            requests.angles.emplace_back(angle, final);
            // The dial only requests an angle; without this call it would keep the old one, and
            // the next key or move would start from there. set_angle() makes no request itself, or
            // this would recurse.
            dial->set_angle(angle);
        });
        dialog.resize(200, 200);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    FilterAngleDial* dial = nullptr;
    Requests requests;
};

// The dial point at `degrees`, 30 px from the centre.
QPoint at_angle(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {static_cast<int>(std::lround(52 + 30 * std::cos(radians))),
            static_cast<int>(std::lround(52 - 30 * std::sin(radians)))};
}

// A press fixes the direction but not the number of turns. The 10° direction could mean 10, 370 or
// 730; 730 is closest to the current 700 but above the maximum of 720, so 370 is chosen.
TEST(FilterAngleDial, PressPicksTheNearestTurnInsideTheRange) {
    WindowHarness harness;
    DialDialog probe(&harness.window());
    probe.dial->set_range(0, 720);
    probe.dial->set_angle(700);
    const QPoint ten_degrees(92, 45);  // atan(7 / 40) = 9.93°
    QTest::mousePress(probe.dial, Qt::LeftButton, {}, ten_degrees);
    EXPECT_TRUE(probe.dial->property("filterAngleDragging").toBool());
    QTest::mouseRelease(probe.dial, Qt::LeftButton, {}, ten_degrees);
    ASSERT_EQ(probe.requests.angles.size(), 2U);
    EXPECT_EQ(probe.requests.angles[0], std::make_pair(370, false));
    // The release sends the value again with the final flag, even though it has not changed since
    // the press.
    EXPECT_EQ(probe.requests.angles[1], std::make_pair(370, true));
    EXPECT_EQ(probe.dial->property("filterAngleDegrees").toInt(), 370);
    EXPECT_FALSE(probe.dial->property("filterAngleDragging").toBool());
}

// The direction 200° is the same as -160°, so a dial that just wrapped the pointer's angle would
// jump to the other end. The bounds of 170 and 180 checked for each request exclude such a jump.
TEST(FilterAngleDial, DragPastTheEndSticksToTheLimit) {
    WindowHarness harness;
    DialDialog probe(&harness.window());
    probe.dial->set_angle(170);
    QTest::mousePress(probe.dial, Qt::LeftButton, {}, at_angle(170));
    for (int degrees = 172; degrees <= 200; degrees += 4) {
        QTest::mouseMove(probe.dial, at_angle(degrees));
    }
    QTest::mouseRelease(probe.dial, Qt::LeftButton, {}, at_angle(200));
    ASSERT_FALSE(probe.requests.angles.empty());
    for (const auto& [angle, final] : probe.requests.angles) {
        EXPECT_GE(angle, 170);
        EXPECT_LE(angle, 180);
    }
    // The last request is final and exactly at the limit, although the pointer is released 20°
    // beyond it.
    EXPECT_EQ(probe.requests.angles.back(), std::make_pair(180, true));
    EXPECT_EQ(probe.dial->angle(), 180);
}

TEST(FilterAngleDial, CentreAndOutsidePressesRequestNothing) {
    WindowHarness harness;
    DialDialog probe(&harness.window());
    probe.dial->set_angle(45);
    // One pixel from the centre is too close to give a usable direction, so no angle is requested,
    // yet the click still gives the dial focus.
    QTest::mouseClick(probe.dial, Qt::LeftButton, {}, QPoint(53, 52));
    EXPECT_TRUE(probe.dial->hasFocus());
    QTest::mouseClick(probe.dial, Qt::LeftButton, {}, QPoint(1, 1));  // beyond the face grown by 4
    EXPECT_TRUE(probe.requests.angles.empty());
    EXPECT_EQ(probe.dial->angle(), 45);
}

// The dial starts at 0, and setting the default does not move it: Shift+Up gives 15, not -15. Left
// then subtracts 1, and Home goes to the default of -30. End makes no request, hence three entries
// for four keys.
TEST(FilterAngleDial, KeysAndRange) {
    WindowHarness harness;
    DialDialog probe(&harness.window());
    probe.dial->set_default_angle(-30);
    probe.dial->setFocus();
    QTest::keyClick(probe.dial, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(probe.dial, Qt::Key_Left);
    QTest::keyClick(probe.dial, Qt::Key_Home);
    QTest::keyClick(probe.dial, Qt::Key_End);
    const std::vector<std::pair<int, bool>> expected{{15, true}, {14, true}, {-30, true}};
    EXPECT_EQ(probe.requests.angles, expected);

    // Reversed limits are put in order. The current angle and the default, both -30 by now, fall
    // below the new minimum and move up to 10.
    probe.dial->set_range(30, 10);
    EXPECT_EQ(probe.dial->minimum(), 10);
    EXPECT_EQ(probe.dial->maximum(), 30);
    EXPECT_EQ(probe.dial->angle(), 10);
    EXPECT_EQ(probe.dial->property("filterAngleDefaultDegrees").toInt(), 10);
    probe.requests.angles.clear();
    QTest::keyClick(probe.dial, Qt::Key_Down);  // already at the end: nothing
    EXPECT_TRUE(probe.requests.angles.empty());
    (void)probe.dial->grab();
}

struct WaveDialog {
    // In a 260 x 104 control the plot measures 240 x 84, which leaves 10 px on each side. The drag
    // test's coordinates depend on these numbers. As with the dial, the callback captures this and
    // has to write the values back.
    explicit WaveDialog(QWidget* parent) : dialog(parent) {
        wave = new FilterWaveformControl(&dialog);
        wave->setGeometry(0, 0, 260, 104);
        wave->set_values_changed_callback([this](FilterWaveformValues values, bool final) {
            requests.waves.emplace_back(values, final);
            wave->set_values(values);
        });
        dialog.resize(300, 150);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    FilterWaveformControl* wave = nullptr;
    Requests requests;
};

// Sends one wheel event synchronously and returns whether it was accepted. A delta of 120 is one
// notch of an ordinary wheel.
bool send_wheel(QWidget& widget, QPoint delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(50, 50), widget.mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // Cleared first, so that a true result comes from the handling and not from the event's
    // initial state.
    event.setAccepted(false);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// The press alone requests nothing. The first move climbs 42 of 84 px, half of the 64 amplitude
// range, so 12 becomes 44. The second would reach 76 and stops at 64, while 60 of 240 px to the
// right adds a quarter of 360 to the phase, 90. The wavelength stays at 48.
TEST(FilterWaveformControl, DragChangesAmplitudeAndPhase) {
    WindowHarness harness;
    WaveDialog probe(&harness.window());
    QTest::mousePress(probe.wave, Qt::LeftButton, {}, QPoint(100, 94));
    EXPECT_TRUE(probe.wave->property("filterWaveDragging").toBool());
    QTest::mouseMove(probe.wave, QPoint(100, 52));  // up by half the plot height
    QTest::mouseMove(probe.wave, QPoint(160, 10));  // up by the whole plot, right by 60 of 240
    QTest::mouseRelease(probe.wave, Qt::LeftButton, {}, QPoint(160, 10));
    ASSERT_EQ(probe.requests.waves.size(), 3U);
    EXPECT_EQ(probe.requests.waves[0].first, (FilterWaveformValues{44, 48, 0}));
    EXPECT_EQ(probe.requests.waves[1].first, (FilterWaveformValues{64, 48, 90}));
    EXPECT_EQ(probe.requests.waves[2], std::make_pair(FilterWaveformValues{64, 48, 90}, true));
    EXPECT_EQ(probe.wave->property("filterWaveAmplitude").toInt(), 64);
    EXPECT_EQ(probe.wave->property("filterWavePhase").toInt(), 90);
}

TEST(FilterWaveformControl, WheelKeysAndRanges) {
    WindowHarness harness;
    WaveDialog probe(&harness.window());
    probe.wave->set_values({12, 250, 0});
    // The step would pass the upper limit, so the wavelength stops at 256. The second notch has
    // nothing left to change: it is still accepted but makes no request. A purely horizontal delta
    // is not accepted, which leaves one request in all.
    EXPECT_TRUE(send_wheel(*probe.wave, QPoint(0, 120), Qt::ShiftModifier));
    EXPECT_EQ(probe.wave->values().wavelength, 256);
    EXPECT_TRUE(send_wheel(*probe.wave, QPoint(0, 120), Qt::ShiftModifier));
    EXPECT_FALSE(send_wheel(*probe.wave, QPoint(120, 0), Qt::NoModifier));
    EXPECT_EQ(probe.requests.waves.size(), 1U);

    probe.wave->setFocus();
    QTest::keyClick(probe.wave, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(probe.wave, Qt::Key_PageDown);
    QTest::keyClick(probe.wave, Qt::Key_Home);
    // Index 0 is the wheel's request. Shift+Right adds 15 to the phase, Page Down takes 4 off the
    // wavelength, and Home brings back wavelength 48 and phase 0.
    EXPECT_EQ(probe.requests.waves[1].first, (FilterWaveformValues{12, 256, 15}));
    EXPECT_EQ(probe.requests.waves[2].first, (FilterWaveformValues{12, 252, 15}));
    EXPECT_EQ(probe.requests.waves[3].first, (FilterWaveformValues{12, 48, 0}));

    probe.wave->set_values({500, -5, 999});
    // A phase of 999 is clamped to 360 and not wrapped round to 279.
    EXPECT_EQ(probe.wave->values(), (FilterWaveformValues{64, 4, 360}));
    // The limits are ordered field by field: amplitude and wavelength arrive reversed here, the
    // phase does not. The ranges become 0 to 10, 8 to 100 and 0 to 90, and the current values are
    // clamped into them.
    probe.wave->set_ranges({10, 100, 0}, {0, 8, 90});
    EXPECT_EQ(probe.wave->property("filterWaveMinimumWavelength").toInt(), 8);
    EXPECT_EQ(probe.wave->property("filterWaveMaximumAmplitude").toInt(), 10);
    EXPECT_EQ(probe.wave->values(), (FilterWaveformValues{10, 8, 90}));
    EXPECT_EQ(probe.wave->property("filterWaveDefaultWavelength").toInt(), 48);
    // With both amplitude limits at 0 there is no span to scale the curve by. grab() paints at
    // once, so this covers drawing in that state and while disabled.
    probe.wave->set_ranges({0, 0, 0}, {0, 8, 0});  // flat: amplitude range 0
    probe.wave->setEnabled(false);
    EXPECT_FALSE(probe.wave->grab().isNull());
}

}  // namespace
}  // namespace velmor::ui
