// The Clone Source panel in a popup menu of the real main window: its
// widgets and ranges, the state it shows, and the signals that clicks and
// typing send, recorded; set_state sends none.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/tools/clone_source_panel.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// The tests push a whole State into the panel with set_state, then read the child widgets back by
// object name, and watch the other direction with QSignalSpy while they click and type. GoogleTest
// builds a fresh fixture for each test, so the window, menu and panel start new each time. The
// panel sits in a real popup because visibility and menu height mean something only once the menu
// is shown. Tests that ask about either call popup first and close the menu at the end.
struct CloneSourcePanelWindow : testing::Test {
    CloneSourcePanelWindow() {
        menu = new QMenu(&harness.window());
        menu->setObjectName(QStringLiteral("cloneSourceMenu"));
        panel = new CloneSourcePanel(menu);
        auto* action = new QWidgetAction(menu);
        // The action takes ownership of the panel and is itself a child of the menu, so deleting
        // the menu destroys all three.
        action->setDefaultWidget(panel);
        menu->addAction(action);
    }
    // This body runs before the members are destroyed, so the menu leaves the window's list of
    // children while the window still exists, and the window does not delete it a second time.
    ~CloneSourcePanelWindow() override { delete menu; }

    // Finds a widget by object name and type. The check is EXPECT because ASSERT returns without a
    // value and cannot be used in a function that returns one; a missing name is reported and null
    // is returned.
    template <typename T>
    T* child(const char* name) const {
        T* found = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Builds a state in which one slot is active and has a source point; the other fields keep
    // State's defaults, and several tests rely on them. The slot counts from 0 and indexes the
    // arrays unchecked, so it must be a valid slot.
    [[nodiscard]] CloneSourcePanel::State set_source(int slot, QPoint point) const {
        CloneSourcePanel::State s;
        s.enabled = true;
        s.active_slot = slot;
        s.slot_set[static_cast<std::size_t>(slot)] = true;
        s.slot_point[static_cast<std::size_t>(slot)] = point;
        return s;
    }
    // Replaces the content of a spin box as a user would. Selecting first makes the keys overwrite
    // the old number instead of adding to it, and Return commits the entry.
    void type_into(QAbstractSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    test::WindowHarness harness;
    QMenu* menu = nullptr;
    CloneSourcePanel* panel = nullptr;
};

TEST_F(CloneSourcePanelWindow, WidgetsAndRangesAreThoseOfThePanel) {
    EXPECT_EQ(panel->objectName(), QStringLiteral("cloneSourcePanel"));
    // Slots count from 0 in code and from 1 on screen: slot_button(0) is named
    // cloneSourceSlotButton1 and reads "1".
    for (int i = 0; i < 4; ++i) {
        QToolButton* button = panel->slot_button(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QStringLiteral("cloneSourceSlotButton%1").arg(i + 1));
        EXPECT_EQ(button->text(), QString::number(i + 1));
        EXPECT_TRUE(button->property("cloneSourceSlot").toBool());
        EXPECT_TRUE(button->isCheckable());
    }
    // An index just past either end gives null; it is not clamped to the nearest button.
    EXPECT_EQ(panel->slot_button(4), nullptr);
    EXPECT_EQ(panel->slot_button(-1), nullptr);
    QSpinBox* x = child<QSpinBox>("cloneSourceOffsetXSpin");
    EXPECT_EQ(x->minimum(), -1000000);
    EXPECT_EQ(x->maximum(), 1000000);
    EXPECT_EQ(x->suffix(), QStringLiteral(" px"));
    QDoubleSpinBox* scale = child<QDoubleSpinBox>("cloneSourceScaleSpin");
    EXPECT_DOUBLE_EQ(scale->minimum(), 10.0);
    EXPECT_DOUBLE_EQ(scale->maximum(), 400.0);
    EXPECT_EQ(scale->decimals(), 1);
    EXPECT_DOUBLE_EQ(scale->value(), 100.0);
    QDoubleSpinBox* rotation = child<QDoubleSpinBox>("cloneSourceRotationSpin");
    EXPECT_DOUBLE_EQ(rotation->minimum(), -180.0);
    EXPECT_DOUBLE_EQ(rotation->maximum(), 180.0);
    // With wrapping, a step up from 180 continues at -180, so the angle can be turned round
    // without a stop.
    EXPECT_TRUE(rotation->wrapping());
    QSpinBox* opacity = child<QSpinBox>("cloneSourceOverlayOpacitySpin");
    EXPECT_EQ(opacity->minimum(), 1);
    EXPECT_EQ(opacity->maximum(), 100);
    // The rest are checked for presence only. Looking them up as QWidget lets one loop cover
    // labels, buttons, spin boxes and dividers.
    for (const char* name : {"cloneSourcePointLabel", "cloneSourceOffsetYSpin", "cloneSourceOffsetInfoButton",
                             "cloneSourceFlipHorizontalButton", "cloneSourceFlipVerticalButton",
                             "cloneSourceClearButton", "cloneSourceResetButton", "cloneSourceOverlayCheck",
                             "cloneSourcePointDivider", "cloneSourceOffsetDivider", "cloneSourceTransformDivider"}) {
        EXPECT_NE(panel->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

// set_state is not called here, so these are the values the panel has from its construction.
TEST_F(CloneSourcePanelWindow, BeforeADocumentEverythingButTheOverlayIsOff) {
    // isVisible is true only when all the ancestors are shown too. Without the popup the scale
    // check below would fail and the info button check would pass for the wrong reason.
    menu->popup(QPoint(10, 10));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(panel->slot_button(i)->isEnabled());
    }
    EXPECT_EQ(child<QLabel>("cloneSourcePointLabel")->text(), QStringLiteral("Not set: Alt-click the canvas"));
    EXPECT_FALSE(child<QPushButton>("cloneSourceClearButton")->isEnabled());
    EXPECT_FALSE(child<QSpinBox>("cloneSourceOffsetXSpin")->isEnabled());
    EXPECT_EQ(child<QSpinBox>("cloneSourceOffsetXSpin")->value(), 0);
    EXPECT_FALSE(child<QToolButton>("cloneSourceOffsetInfoButton")->isVisible());
    EXPECT_TRUE(child<QDoubleSpinBox>("cloneSourceScaleSpin")->isVisible());
    EXPECT_FALSE(child<QDoubleSpinBox>("cloneSourceScaleSpin")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("cloneSourceOverlayCheck")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("cloneSourceOverlayCheck")->isChecked());
    menu->close();
}

TEST_F(CloneSourcePanelWindow, TheInfoTextFollowsAlignedAndTheOffset) {
    menu->popup(QPoint(10, 10));
    QToolButton* info = child<QToolButton>("cloneSourceOffsetInfoButton");
    // One state is changed step by step and sent again whole, so each set_state differs from the
    // one before only in the fields just assigned.
    CloneSourcePanel::State s = set_source(1, QPoint(12, 34));
    panel->set_state(s);
    EXPECT_EQ(child<QLabel>("cloneSourcePointLabel")->text(), QStringLiteral("12, 34"));
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->toolTip(), QStringLiteral("Your next stroke sets the offset."));
    EXPECT_EQ(panel->slot_button(1)->toolTip(), QStringLiteral("Source 2: 12, 34"));
    EXPECT_EQ(panel->slot_button(0)->toolTip(), QStringLiteral("Source 1: not set"));
    // A known offset makes the hint needless: the info button hides and the two spin boxes show
    // the offset instead.
    s.offset_set = true;
    s.offset = QPoint(-5, 7);
    panel->set_state(s);
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(child<QSpinBox>("cloneSourceOffsetXSpin")->value(), -5);
    EXPECT_EQ(child<QSpinBox>("cloneSourceOffsetYSpin")->value(), 7);
    // offset_set is still true here, so this shows that aligned being off takes precedence: the
    // hint returns with another text and the offset can no longer be edited.
    s.aligned = false;
    panel->set_state(s);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->toolTip(), QStringLiteral("Aligned is off: every stroke starts at the source point."));
    EXPECT_FALSE(child<QSpinBox>("cloneSourceOffsetXSpin")->isEnabled());
    menu->close();
}

TEST_F(CloneSourcePanelWindow, SetStateEmitsNothingAndTheHealingBrushHidesTheTransform) {
    // The spies are attached before set_state so that they would catch a signal sent while the
    // widgets are being filled.
    QSignalSpy picked(panel, &CloneSourcePanel::slot_picked);
    QSignalSpy offsets(panel, &CloneSourcePanel::offset_edited);
    QSignalSpy transforms(panel, &CloneSourcePanel::transform_edited);
    QSignalSpy overlays(panel, &CloneSourcePanel::overlay_edited);
    CloneSourcePanel::State s = set_source(2, QPoint(1, 2));
    // Offset, transform and overlay all get values unlike those the panel starts with, so the
    // widgets really change and an unblocked change signal would be counted.
    s.offset = QPoint(3, 4);
    s.offset_set = true;
    s.transform = CloneSourceTransform{150.0, 30.0, true, false};
    s.overlay_shown = false;
    s.overlay_opacity = 40;
    panel->set_state(s);
    EXPECT_EQ(picked.count() + offsets.count() + transforms.count() + overlays.count(), 0);
    EXPECT_TRUE(panel->slot_button(2)->isChecked());
    EXPECT_FALSE(child<QSpinBox>("cloneSourceOverlayOpacitySpin")->isEnabled());

    menu->popup(QPoint(10, 10));
    // The height is taken while the transform rows are still shown, as the measure for the
    // comparison after they hide.
    const int tall = menu->height();
    s.transform_enabled = false;
    panel->set_state(s);
    for (const char* name : {"cloneSourceScaleSpin", "cloneSourceRotationSpin", "cloneSourceFlipHorizontalButton",
                             "cloneSourceFlipVerticalButton", "cloneSourceResetButton", "cloneSourceTransformDivider"}) {
        EXPECT_FALSE(panel->findChild<QWidget*>(QString::fromLatin1(name))->isVisible()) << name;
    }
    // The open menu follows the panel's new height.
    EXPECT_LT(menu->height(), tall);
    menu->close();
}

TEST_F(CloneSourcePanelWindow, ClicksAndTypingSendTheirSignals) {
    menu->popup(QPoint(10, 10));
    // A disabled widget ignores clicks, so the state must enable what is used below: a set source
    // for Clear, an offset for the spin boxes, and a scale of 150 so that Reset has something to
    // undo.
    CloneSourcePanel::State s = set_source(2, QPoint(5, 6));
    s.offset_set = true;
    s.transform = CloneSourceTransform{150.0, 0.0, false, false};
    panel->set_state(s);
    // Attached after set_state, so the counts below come from the clicks and keys alone.
    QSignalSpy picked(panel, &CloneSourcePanel::slot_picked);
    QSignalSpy cleared(panel, &CloneSourcePanel::clear_source_requested);
    QSignalSpy offsets(panel, &CloneSourcePanel::offset_edited);
    QSignalSpy transforms(panel, &CloneSourcePanel::transform_edited);
    QSignalSpy overlays(panel, &CloneSourcePanel::overlay_edited);

    QTest::mouseClick(panel->slot_button(3), Qt::LeftButton);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.takeFirst().at(0).toInt(), 3);

    QTest::mouseClick(child<QPushButton>("cloneSourceClearButton"), Qt::LeftButton);
    ASSERT_EQ(cleared.count(), 1);
    // The earlier click on slot 3 did not change what is cleared: the signal carries the
    // active_slot of the last set_state, which is 2.
    EXPECT_EQ(cleared.takeFirst().at(0).toInt(), 2);  // the third slot counts from 0

    type_into(child<QSpinBox>("cloneSourceOffsetXSpin"), QStringLiteral("-12"));
    // Typing may signal for an intermediate number such as -1 as well, so only a minimum count is
    // required and the last signal is compared. Its Y is the untouched default of 0.
    ASSERT_GE(offsets.count(), 1);
    EXPECT_EQ(offsets.last().at(0).toPoint(), QPoint(-12, 0));

    QTest::mouseClick(child<QToolButton>("cloneSourceFlipVerticalButton"), Qt::LeftButton);
    ASSERT_EQ(transforms.count(), 1);
    // The signal carries the whole transform, so the scale of 150 comes along with the flip.
    // Taking the entry out empties the spy, and Reset can again be checked for exactly one signal.
    const auto flipped = transforms.takeFirst().at(0).value<CloneSourceTransform>();
    EXPECT_EQ(flipped, (CloneSourceTransform{150.0, 0.0, false, true}));

    QTest::mouseClick(child<QPushButton>("cloneSourceResetButton"), Qt::LeftButton);
    ASSERT_EQ(transforms.count(), 1);
    EXPECT_EQ(transforms.takeFirst().at(0).value<CloneSourceTransform>(), CloneSourceTransform{});

    QTest::mouseClick(child<QCheckBox>("cloneSourceOverlayCheck"), Qt::LeftButton);
    ASSERT_EQ(overlays.count(), 1);
    EXPECT_FALSE(overlays.first().at(0).toBool());
    // The overlay signal sends both values together; 100 is the opacity that set_source left at
    // its default.
    EXPECT_EQ(overlays.first().at(1).toInt(), 100);
    menu->close();
}

TEST_F(CloneSourcePanelWindow, ResetFollowsTheIdentityAndAFocusedScaleKeepsItsValue) {
    CloneSourcePanel::State s = set_source(0, QPoint(0, 0));
    // A full turn leaves the picture as it was, so 360 degrees counts as the identity and Reset
    // stays disabled, while 90 enables it.
    s.transform.rotation_degrees = 360.0;
    panel->set_state(s);
    EXPECT_FALSE(child<QPushButton>("cloneSourceResetButton")->isEnabled());
    s.transform.rotation_degrees = 90.0;
    panel->set_state(s);
    EXPECT_TRUE(child<QPushButton>("cloneSourceResetButton")->isEnabled());

    menu->popup(QPoint(10, 10));
    QDoubleSpinBox* scale = child<QDoubleSpinBox>("cloneSourceScaleSpin");
    scale->setFocus();
    // Focus may arrive only after events are processed, so the check is retried instead of being
    // made once.
    QTRY_VERIFY(scale->hasFocus());
    // With one decimal, 100.04 rounds to 100.0, so the focused box keeps what it shows. 120.0 is a
    // real change and replaces the value despite the focus.
    s.transform.scale_percent = 100.04;
    panel->set_state(s);
    EXPECT_DOUBLE_EQ(scale->value(), 100.0);
    s.transform.scale_percent = 120.0;
    panel->set_state(s);
    EXPECT_DOUBLE_EQ(scale->value(), 120.0);
    menu->close();
}

}  // namespace
}  // namespace velmor::ui
