// The angle dial beside angle fields, in a dialog of the real window: the
// pointer, keys and wheel request whole degrees, the bound spin boxes take
// them, and the spin boxes' changes come back to the dial.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <utility>
#include <vector>

#include "support/window_harness.h"
#include "ui/filters/angle_dial.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// A dialog holding one dial (36 x 36 or 64 x 64, centre (18, 18) or (32, 32)).
struct DialDialog {
    // The dial belongs to the dialog through Qt's parent rule and is not deleted here. The dialog
    // is itself a member with a parent, so the probe must be destroyed before the window; the
    // tests declare the harness first for that. It is shown at once because the dial needs a
    // visible window to take focus.
    DialDialog(QWidget* parent, AngleDial::Mode mode) : dialog(parent) {
        dial = new AngleDial(mode, &dialog);
        dial->move(10, 10);
        dialog.resize(200, 120);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    AngleDial* dial = nullptr;
};

// Sends a vertical wheel turn straight to the widget and tells whether it was accepted. In Qt's
// units one notch is 120. There is no pixel delta, so the dial has to work from the angle delta.
bool send_wheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST(AngleDial, KeysWrapAFullTurnAndClampANarrowRange) {
    WindowHarness harness;
    DialDialog probe(&harness.window(), AngleDial::Mode::angle);
    AngleDial& dial = *probe.dial;
    EXPECT_EQ(dial.size(), QSize(36, 36));
    EXPECT_EQ(dial.angle_minimum(), -180.0);
    EXPECT_EQ(dial.angle_maximum(), 180.0);
    dial.setFocus();
    dial.set_angle(180);
    QTest::keyClick(&dial, Qt::Key_Right);
    // The range spans a full turn, so steps wrap: 180 + 1 = 181 becomes -179, and below -180 - 1 =
    // -181 becomes 179.
    EXPECT_EQ(dial.angle(), -179.0);
    dial.set_angle(-180);
    QTest::keyClick(&dial, Qt::Key_Left);
    EXPECT_EQ(dial.angle(), 179.0);
    QTest::keyClick(&dial, Qt::Key_Up, Qt::ShiftModifier);  // mode 0: Up turns the angle
    // Shift makes the step 15 degrees: 179 + 15 = 194, less 360 is -166.
    EXPECT_EQ(dial.angle(), -166.0);
    EXPECT_EQ(dial.property("angleDialAngle").toDouble(), -166.0);

    // The bounds come in reversed and are put in order as 0 to 90. This is less than a full turn,
    // so values stop at the ends: -166 is pulled up to 0, and Page Up from 80 stops at 90.
    dial.set_angle_range(90, 0);
    EXPECT_EQ(dial.angle(), 0.0);
    QTest::keyClick(&dial, Qt::Key_Left);
    EXPECT_EQ(dial.angle(), 0.0);
    dial.set_angle(80);
    QTest::keyClick(&dial, Qt::Key_PageUp);
    EXPECT_EQ(dial.angle(), 90.0);
    (void)dial.grab();
}

TEST(AngleDial, PointerAnglesAndAltitudes) {
    struct Case {
        QPointF offset;
        double expected;
    };
    // Widget y grows downwards, so an offset of -10 in y points up and gives 90. The last case
    // lies just below the negative x axis, at about -179.94 degrees; it rounds to -180, which is
    // reported as 180.
    const std::vector<Case> cases{{{-10, 0}, 180}, {{0, -10}, 90}, {{0, 10}, -90}, {{10, 0}, 0}, {{-10, 0.01}, 180}};
    for (const Case& c : cases) {
        EXPECT_EQ(AngleDial::angle_for_offset(c.offset), c.expected) << c.offset.x() << "," << c.offset.y();
    }
    // The altitude falls evenly from 90 at the centre to 0 at the rim: 15 of 30 gives 45. Beyond
    // the rim it stays 0, and a radius of zero also gives 0 and not a division by zero.
    EXPECT_EQ(AngleDial::altitude_for_distance(0, 30), 90.0);
    EXPECT_EQ(AngleDial::altitude_for_distance(15, 30), 45.0);
    EXPECT_EQ(AngleDial::altitude_for_distance(40, 30), 0.0);
    EXPECT_EQ(AngleDial::altitude_for_distance(5, 0), 0.0);

    WindowHarness harness;
    DialDialog probe(&harness.window(), AngleDial::Mode::angle);
    AngleDial& dial = *probe.dial;
    dial.set_angle_range(0, 360);
    QTest::mouseClick(&dial, Qt::LeftButton, {}, QPoint(18, 30));  // straight below
    // The offset (0, 12) means -90, which lies outside 0 to 360; a full turn is added to give 270.
    EXPECT_EQ(dial.angle(), 270.0);
    EXPECT_TRUE(dial.hasFocus());
    // One degree short of a full turn is enough to switch from wrapping to clamping, so the same
    // click now gives 0.
    dial.set_angle_range(0, 359);
    QTest::mouseClick(&dial, Qt::LeftButton, {}, QPoint(18, 30));  // narrower than a turn: clamped
    EXPECT_EQ(dial.angle(), 0.0);
    dial.set_angle(33);
    QTest::mouseClick(&dial, Qt::LeftButton, {}, QPoint(19, 18));  // within 2 px of the centre
    // So near the centre the direction means little. The offset (1, 0) would give 0, but the angle
    // is kept.
    EXPECT_EQ(dial.angle(), 33.0);

    DialDialog lighting(&harness.window(), AngleDial::Mode::angle_and_altitude);
    AngleDial& light = *lighting.dial;
    EXPECT_EQ(light.size(), QSize(64, 64));
    EXPECT_EQ(light.radius(), 30.0);
    QTest::mousePress(&light, Qt::LeftButton, {}, QPoint(47, 32));  // half-way to the rim, to the right
    EXPECT_TRUE(light.property("angleDialDragging").toBool());
    EXPECT_EQ(light.angle(), 0.0);
    // The press is 15 px from the centre with a radius of 30, so one click sets both values: angle
    // 0 and altitude 90 x (1 - 15/30) = 45.
    EXPECT_EQ(light.altitude(), 45.0);
    QTest::mouseMove(&light, QPoint(32, 0));
    QTest::mouseRelease(&light, Qt::LeftButton, {}, QPoint(32, 0));  // on the rim, straight up
    EXPECT_FALSE(light.property("angleDialDragging").toBool());
    EXPECT_EQ(light.angle(), 90.0);
    // The pointer is 32 px from the centre, past the radius of 30, so the altitude stops at 0
    // while the direction still counts.
    EXPECT_EQ(light.altitude(), 0.0);
    EXPECT_EQ(light.property("angleDialAltitude").toDouble(), 0.0);
    QTest::mouseClick(&light, Qt::LeftButton, {}, QPoint(33, 32));  // by the centre: about 90, angle kept
    EXPECT_EQ(light.angle(), 90.0);
    // The central zone holds back only the angle. The altitude follows the distance of 1 px: 90 x
    // (1 - 1/30) = 87.
    EXPECT_EQ(light.altitude(), 87.0);
    QTest::keyClick(&light, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&light, Qt::Key_Down);
    // In this mode Up and Down change the altitude, by 10 with Shift and by 1 without: 87 - 10 - 1
    // = 76. The two Shift steps up would reach 96 and are stopped at 90.
    EXPECT_EQ(light.altitude(), 76.0);
    QTest::keyClick(&light, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&light, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(light.altitude(), 90.0);
    EXPECT_EQ(light.angle(), 90.0);
    (void)light.grab();
}

TEST(AngleDial, WheelTurnsWholeNotchesOnlyWithFocus) {
    WindowHarness harness;
    DialDialog probe(&harness.window(), AngleDial::Mode::angle);
    AngleDial& dial = *probe.dial;
    dial.clearFocus();
    ASSERT_FALSE(dial.hasFocus());
    // Without focus the wheel event is left unaccepted and the angle stays put, so scrolling over
    // the dial does not change a value.
    EXPECT_FALSE(send_wheel(dial, 240));
    EXPECT_EQ(dial.angle(), 0.0);
    dial.setFocus();
    // With focus even half a notch is accepted, though it turns nothing yet.
    EXPECT_TRUE(send_wheel(dial, 60));
    EXPECT_EQ(dial.angle(), 0.0);
    EXPECT_TRUE(send_wheel(dial, 240));
    EXPECT_EQ(dial.angle(), 2.0);
    EXPECT_TRUE(send_wheel(dial, 240, Qt::ShiftModifier));
    // Each notch is one degree, or 15 with Shift: 2 + 2 x 15 = 32.
    EXPECT_EQ(dial.angle(), 32.0);
    // One unit short of three notches counts as two, so the dial goes back from 32 to 30.
    EXPECT_TRUE(send_wheel(dial, -359));
    EXPECT_EQ(dial.angle(), 30.0);
}

TEST(AngleDial, BoundSpinBoxesHoldTheValues) {
    WindowHarness harness;
    QDialog dialog(&harness.window());
    auto* angle = new QSpinBox(&dialog);
    angle->setRange(-180, 180);
    angle->setValue(120);
    auto* altitude = new QSpinBox(&dialog);
    altitude->setRange(0, 90);
    altitude->setValue(30);
    auto* dial = new AngleDial(AngleDial::Mode::angle_and_altitude, &dialog);
    // Binding copies the spin boxes' present values to the dial and marks both boxes with
    // properties, which name the dial and tell the altitude box from the angle box.
    bind_angle_dial(dial, angle, altitude);
    EXPECT_EQ(dial->angle(), 120.0);
    EXPECT_EQ(angle->property("velmor.angleDial").value<QObject*>(), dial);
    EXPECT_TRUE(altitude->property("velmor.angleDialAltitude").toBool());
    EXPECT_FALSE(angle->property("velmor.angleDialAltitude").toBool());
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);

    dial->setFocus();
    QTest::keyClick(dial, Qt::Key_Right, Qt::ShiftModifier);
    // The key asks for 120 + 15. The spin box takes the value, and its change brings the dial to
    // 135 as well.
    EXPECT_EQ(angle->value(), 135);
    EXPECT_EQ(dial->angle(), 135.0);
    QTest::keyClick(dial, Qt::Key_Up);
    EXPECT_EQ(altitude->value(), 31);
    angle->setValue(-45);
    EXPECT_EQ(dial->angle(), -45.0);

    // Set with signals blocked, the dial shows the old value until synced.
    {
        const QSignalBlocker blocker(altitude);
        altitude->setValue(70);
    }
    EXPECT_EQ(dial->altitude(), 31.0);
    // The blocked change sent no signal, so the dial must be told. The call gets only the spin box
    // and reaches the dial from there.
    sync_angle_dial(altitude);
    EXPECT_EQ(dial->altitude(), 70.0);

    // Once the spin box is gone, requests reach nothing and the dial keeps working.
    delete altitude;
    // The dial must not hold on to the deleted box: this altitude request is dropped, and the
    // angle box still follows the next key.
    QTest::keyClick(dial, Qt::Key_Down);
    EXPECT_EQ(angle->value(), -45);
    QTest::keyClick(dial, Qt::Key_Left);
    EXPECT_EQ(angle->value(), -46);
}

TEST(AngleDial, WrappedRealFieldTakesWholeDegreesAndShowsTypedOnes) {
    WindowHarness harness;
    QDialog dialog(&harness.window());
    auto* spin = new QDoubleSpinBox(&dialog);
    // The name is set before wrapping because the dial's own name is derived from it, and the
    // lookup below depends on that.
    spin->setObjectName(QStringLiteral("fillPathPatternAngleSpin"));
    spin->setRange(-180, 180);
    spin->setDecimals(1);
    QWidget* row = wrap_angle_field_with_dial(spin, &dialog);
    auto* dial = row->findChild<AngleDial*>(QStringLiteral("fillPathPatternAngleDial"));
    ASSERT_NE(dial, nullptr);
    // Wrapping moves the spin box into the new row, so it is no longer a direct child of the
    // dialog.
    EXPECT_EQ(spin->parentWidget(), row);
    dialog.resize(240, 80);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);

    const QPoint centre(dial->width() / 2, dial->height() / 2);
    QTest::mousePress(dial, Qt::LeftButton, {}, centre + QPoint(0, -12));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, centre + QPoint(0, -12));
    EXPECT_EQ(spin->value(), 90.0);
    spin->setValue(12.5);
    // Pointer and keys ask for whole degrees, but a value typed into the field is shown as it is,
    // fraction included.
    EXPECT_EQ(dial->angle(), 12.5);

    // A trailing "Spin" is replaced by "Dial"; a name without it just gets "Dial" added. The match
    // respects case, so "angleSPIN" keeps its ending.
    EXPECT_EQ(angle_dial_object_name(QStringLiteral("angle")), QStringLiteral("angleDial"));
    EXPECT_EQ(angle_dial_object_name(QStringLiteral("lightAngleSpin")), QStringLiteral("lightAngleDial"));
    EXPECT_EQ(angle_dial_object_name(QStringLiteral("angleSPIN")), QStringLiteral("angleSPINDial"));
}

}  // namespace
}  // namespace velmor::ui
