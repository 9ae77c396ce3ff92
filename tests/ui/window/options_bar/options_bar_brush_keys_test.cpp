// The window-wide brush keys of the real window: size, opacity and hardness
// steps on the active tool's fields, tip rotation, preset stepping and the
// direct presets; and the options bar's attention pulse on a real control.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cmath>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/tools/option_attention_pulse.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Drives the real main window with key presses and registered actions, then compares what the
// options bar's fields show with what the canvas holds. Tests that touch the canvas first open a
// 64 by 48 document, let posted events run, and pick a tool through choose; only then do they step
// a value, since the steps act on the active tool. The same fixture serves the checks of the
// attention pulse, the bar's refresh and the measuring of a label's ink.
struct KeysWindow {
    KeysWindow() {
        // The resize comes before settle, so the layout it causes is finished when the constructor
        // returns.
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Dereferences the active canvas without a check, so it must not be null; the tests here open
    // a document before they call this.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Looks the field up by object name among the bar's descendants and returns null if there is
    // none. Hidden fields are found too, which lets a test read the Brush's size while another
    // tool is active.
    [[nodiscard]] QSpinBox* spin(const char* name) {
        return bar().content()->findChild<QSpinBox*>(QLatin1String(name));
    }
    [[nodiscard]] QAction* action(const char* id) { return window().registered_action(QLatin1String(id)); }
    // A failed ASSERT leaves only this helper, and the test goes on after it. QAction::trigger
    // does nothing on a disabled action, so a check that a value stays put passes whether the
    // command is disabled or declines the tool.
    void trigger(const char* id) {
        QAction* found = action(id);
        ASSERT_NE(found, nullptr) << id;
        found->trigger();
        settle();
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }

    // Handling one event can post another, so a single pass may stop halfway through a chain of
    // updates; three passes let such follow-ups run.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

// Pins the three names each command is known by. They cannot be derived from one another:
// brush.opacity_minus_10 has the object name toolOpacityMinus10Action, and brush.preset_next has
// nextPresetAction.
TEST(BrushKeys, EveryKeyIsABrushCommandWithItsDefaultShortcut) {
    KeysWindow w;
    const struct {
        const char* id;
        const char* object_name;
        QKeySequence shortcut;
    } cases[] = {
        {"brush.smaller", "brushSmallerAction", QKeySequence(Qt::Key_BracketLeft)},
        {"brush.larger", "brushLargerAction", QKeySequence(Qt::Key_BracketRight)},
        {"brush.much_smaller", "brushMuchSmallerAction", {}},
        {"brush.much_larger", "brushMuchLargerAction", {}},
        {"brush.size_minus_1", "brushSizeMinus1Action", {}},
        {"brush.size_plus_10", "brushSizePlus10Action", {}},
        {"brush.opacity_minus_10", "toolOpacityMinus10Action", {}},
        {"brush.softer", "brushSofterAction", QKeySequence(Qt::ShiftModifier | Qt::Key_BracketLeft)},
        {"brush.harder", "brushHarderAction", QKeySequence(Qt::ShiftModifier | Qt::Key_BracketRight)},
        {"brush.rotate_left", "brushRotateLeftAction", {}},
        {"brush.preset_previous", "previousPresetAction", QKeySequence(Qt::Key_Comma)},
        {"brush.preset_next", "nextPresetAction", QKeySequence(Qt::Key_Period)},
        {"brush.preset_first", "firstPresetAction", QKeySequence(Qt::ShiftModifier | Qt::Key_Comma)},
        {"brush.preset_last", "lastPresetAction", QKeySequence(Qt::ShiftModifier | Qt::Key_Period)},
        {"brush.preset_airbrush", "brushAirbrushPresetAction", {}},
    };
    for (const auto& c : cases) {
        const HotkeyCommand* command = w.window().hotkeys().find_command(QLatin1String(c.id));
        ASSERT_NE(command, nullptr) << c.id;
        EXPECT_EQ(command->category, u"brush") << c.id;
        ASSERT_NE(command->action, nullptr) << c.id;
        EXPECT_EQ(command->action->objectName(), QLatin1String(c.object_name)) << c.id;
        // An empty sequence in the table stands for no default shortcut. The registry must then
        // hold an empty list, not a list with one empty sequence in it.
        const QList<QKeySequence> expected = c.shortcut.isEmpty() ? QList<QKeySequence>{}
                                                                  : QList<QKeySequence>{c.shortcut};
        EXPECT_EQ(command->default_shortcuts, expected) << c.id;
        // No document open: nothing to change.
        EXPECT_FALSE(command->action->isEnabled()) << c.id;
    }
    // Without NoRole, Qt on macOS may move an action into the application menu because of its
    // text.
    EXPECT_EQ(w.action("brush.size_plus_1")->menuRole(), QAction::NoRole);
}

// Covers which field a size step reaches, how far it goes and where it stops. The bracket step is
// not fixed: it is 3 from a Brush size of 25 and 4 from a Selection Brush size of 40.
TEST(BrushKeys, BracketKeysStepTheActiveToolsSize) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    QSpinBox* size = w.spin("brushSizeSpin");
    ASSERT_NE(size, nullptr);
    size->setValue(25);
    ASSERT_TRUE(w.action("brush.larger")->isEnabled());
    // A key sent to the canvas, not a triggered action, so the default shortcut is tested along
    // with the step: 25 becomes 28 in both the field and the canvas.
    QTest::keyClick(&w.canvas(), Qt::Key_BracketRight);
    EXPECT_EQ(size->value(), 28);
    EXPECT_EQ(w.canvas().brush_size(), 28);
    // From 28 the step down is 3 again, so one press each way ends at the starting size.
    QTest::keyClick(&w.canvas(), Qt::Key_BracketLeft);
    EXPECT_EQ(size->value(), 25);
    size->setValue(100);
    // The large step is 30 from 100 upwards and 30 from 130 downwards, so this pair also returns
    // to its start. The commands with a number in their id add just that number: 100 - 10 = 90,
    // then 90 + 1 = 91.
    w.trigger("brush.much_larger");
    EXPECT_EQ(size->value(), 130);
    w.trigger("brush.much_smaller");
    EXPECT_EQ(size->value(), 100);
    w.trigger("brush.size_minus_10");
    EXPECT_EQ(size->value(), 90);
    w.trigger("brush.size_plus_1");
    EXPECT_EQ(size->value(), 91);
    // 1 is the lower end, so a further step down leaves it there. The value also serves as a
    // marker for the checks below that other tools do not touch the Brush.
    size->setValue(1);
    w.trigger("brush.smaller");
    EXPECT_EQ(size->value(), 1);

    // The Magnetic Lasso's edge width, never past 256; the brush stays.
    w.choose(CanvasTool::MagneticLasso);
    QSpinBox* width = w.spin("magneticLassoWidthSpin");
    ASSERT_NE(width, nullptr);
    // 250 is close enough to the limit that one step would pass it, so the result is cut to 256.
    // The second press starts on the limit and must neither pass it nor wrap.
    width->setValue(250);
    QTest::keyClick(&w.canvas(), Qt::Key_BracketRight);
    EXPECT_EQ(width->value(), 256);
    EXPECT_EQ(w.canvas().magnetic_lasso_width(), 256);
    QTest::keyClick(&w.canvas(), Qt::Key_BracketRight);
    EXPECT_EQ(width->value(), 256);
    // Still the 1 set above: the steps went to the active tool's field alone.
    EXPECT_EQ(size->value(), 1);

    // Quick Select's own size, never past 512.
    w.choose(CanvasTool::QuickSelect);
    QSpinBox* quick = w.spin("quickSelectSizeSpin");
    ASSERT_NE(quick, nullptr);
    // Only 12 below the limit, so the large step is cut short at 512.
    quick->setValue(500);
    w.trigger("brush.much_larger");
    EXPECT_EQ(quick->value(), 512);
    EXPECT_EQ(w.canvas().quick_select_size(), 512);
    EXPECT_EQ(size->value(), 1);

    w.choose(CanvasTool::SelectionBrush);
    QSpinBox* selection_brush = w.spin("selectionBrushSizeSpin");
    ASSERT_NE(selection_brush, nullptr);
    // Starts at 40, where the step is 4, and the field and the canvas must both show 44.
    selection_brush->setValue(40);
    w.trigger("brush.larger");
    EXPECT_EQ(selection_brush->value(), 44);
    EXPECT_EQ(w.canvas().selection_brush_size(), 44);
}

// The Brush's field holds softness, the Selection Brush's holds hardness, and the two are
// complements: softness 60 means hardness 40. The commands go to the next multiple of 25 in
// hardness instead of adding a fixed amount, and the message names hardness for both tools.
TEST(BrushKeys, SofterAndHarderMoveThroughQuarterHardness) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    QSpinBox* softness = w.spin("brushSoftnessSpin");
    ASSERT_NE(softness, nullptr);
    // Hardness 40 lies between 25 and 50. Harder therefore ends at hardness 50, which is softness
    // 50, and softer from the same start ends at hardness 25, which is softness 75.
    softness->setValue(60);
    w.trigger("brush.harder");
    EXPECT_EQ(softness->value(), 50);
    EXPECT_EQ(w.canvas().brush_softness(), 50);
    EXPECT_EQ(w.status(), u"Brush hardness: 50%");
    softness->setValue(60);
    QTest::keyClick(&w.canvas(), Qt::Key_BracketLeft, Qt::ShiftModifier);
    EXPECT_EQ(softness->value(), 75);
    // Softness 0 is full hardness, so harder has no quarter left to go to.
    softness->setValue(0);
    w.trigger("brush.harder");
    EXPECT_EQ(softness->value(), 0);

    // The Selection Brush steps its own hardness.
    w.choose(CanvasTool::SelectionBrush);
    QSpinBox* hardness = w.spin("selectionBrushHardnessSpin");
    ASSERT_NE(hardness, nullptr);
    // This field holds hardness itself, so no complement is taken: the next quarter below 80 is
    // 75.
    hardness->setValue(80);
    w.trigger("brush.softer");
    EXPECT_EQ(hardness->value(), 75);
    EXPECT_EQ(w.canvas().selection_brush_hardness(), 75);
    EXPECT_EQ(w.status(), u"Brush hardness: 75%");
    // The Brush keeps the 0 it had before the tool changed.
    EXPECT_EQ(softness->value(), 0);

    // A tool without a softness keeps everything.
    w.choose(CanvasTool::Move);
    w.trigger("brush.softer");
    EXPECT_EQ(softness->value(), 0);
    EXPECT_EQ(hardness->value(), 75);
}

// The same commands change a different quantity for each tool, and the status message names it:
// opacity for the Brush and the Gradient, strength for Smudge.
TEST(BrushKeys, OpacityStepsChangeTheToolsOwnValue) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    QSpinBox* opacity = w.spin("brushOpacitySpin");
    ASSERT_NE(opacity, nullptr);
    opacity->setValue(50);
    w.trigger("brush.opacity_plus_10");
    EXPECT_EQ(w.canvas().brush_opacity(), 60);
    EXPECT_EQ(opacity->value(), 60);
    EXPECT_EQ(w.status(), u"Brush opacity: 60%");
    // 95 + 10 would be 105; the result stops at 100.
    opacity->setValue(95);
    w.trigger("brush.opacity_plus_10");
    EXPECT_EQ(w.canvas().brush_opacity(), 100);

    w.choose(CanvasTool::Smudge);
    // The start value is set on the canvas here, not in the field. The step has to count from it
    // and bring the field along, so both read 49.
    w.canvas().set_smudge_strength(50);
    w.trigger("brush.opacity_minus_1");
    EXPECT_EQ(w.canvas().smudge_strength(), 49);
    EXPECT_EQ(w.spin("smudgeStrengthSpin")->value(), 49);
    EXPECT_EQ(w.status(), u"Smudge strength: 49%");

    w.choose(CanvasTool::Gradient);
    // 5 - 10 would be negative; the result stops at 0.
    w.canvas().set_gradient_opacity(5);
    w.trigger("brush.opacity_minus_10");
    EXPECT_EQ(w.canvas().gradient_opacity(), 0);
    EXPECT_EQ(w.status(), u"Gradient opacity: 0%");

    w.choose(CanvasTool::Move);
    w.trigger("brush.opacity_minus_10");
    // Move has no such value, so the Brush keeps its 100 and Smudge its 49.
    EXPECT_EQ(w.canvas().brush_opacity(), 100);
    EXPECT_EQ(w.canvas().smudge_strength(), 49);
}

// Angles run from just above -180 up to and including 180, and each command turns by one degree.
// 179 + 1 gives 180, which stays positive, while the next turn would be 181 and becomes -179.
TEST(BrushKeys, RotationWrapsAtHalfATurn) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    // A roundness other than 100 shows that turning the tip leaves its other shape value alone.
    w.canvas().set_brush_base_shape(179.0, 80);
    w.trigger("brush.rotate_right");
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 180.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 80);
    EXPECT_TRUE(w.status().startsWith(u"Brush angle: 180")) << w.status().toStdString();
    w.trigger("brush.rotate_right");
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), -179.0);
    // Two turns back cross the seam the other way: -179 to 180, then 180 to 179.
    w.trigger("brush.rotate_left");
    w.trigger("brush.rotate_left");
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 179.0);
    // The Line tool's strokes have no tip shape.
    w.choose(CanvasTool::Line);
    w.trigger("brush.rotate_right");
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 179.0);
}

// The combo mixes presets with a separator and command entries. Stepping must go round among the
// presets alone, because landing on another entry would select something that is no preset.
TEST(BrushKeys, PresetStepsWrapAndSkipTheCommandItems) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    auto* combo = w.bar().content()->findChild<QComboBox*>(QStringLiteral("brushPresetCombo"));
    ASSERT_NE(combo, nullptr);
    // Holds the combo indices of the real presets, in order. An entry counts when its data is not
    // empty, which drops the separator, and does not start with two underscores, which drops the
    // commands.
    std::vector<int> candidates;
    for (int index = 0; index < combo->count(); ++index) {
        const QString data = combo->itemData(index).toString();
        if (!data.isEmpty() && !data.startsWith(u"__")) {
            candidates.push_back(index);
        }
    }
    // With only two presets, the one after the first would also be the last, and a plain step
    // could not be told from a wrap.
    ASSERT_GE(candidates.size(), 3U);
    // The separator before the two command entries is no preset either.
    ASSERT_LT(candidates.back() + 1, combo->count());
    EXPECT_TRUE(combo->itemData(candidates.back() + 1).toString().isEmpty());
    w.trigger("brush.preset_last");
    EXPECT_EQ(combo->currentIndex(), candidates.back());
    // From the last preset the next one is the first, not the separator that follows it in the
    // combo.
    QTest::keyClick(&w.canvas(), Qt::Key_Period);
    EXPECT_EQ(combo->currentIndex(), candidates.front());
    EXPECT_EQ(w.status(), QStringLiteral("Brush preset: ") + combo->itemText(candidates.front()));
    // The wrap in the other direction, from the first preset to the last.
    w.trigger("brush.preset_previous");
    EXPECT_EQ(combo->currentIndex(), candidates.back());
    w.trigger("brush.preset_first");
    EXPECT_EQ(combo->currentIndex(), candidates.front());
    w.trigger("brush.preset_next");
    EXPECT_EQ(combo->currentIndex(), candidates[1]);
    // The combo applies what it selects.
    const QString id = combo->currentData().toString();
    EXPECT_FALSE(id.isEmpty());

    // A tool the preset combo does not serve keeps the preset.
    w.choose(CanvasTool::Move);
    w.trigger("brush.preset_next");
    EXPECT_EQ(combo->currentIndex(), candidates[1]);
}

// A direct preset works from a tool that has no presets: it switches to the Brush and selects its
// own entry in the combo.
TEST(BrushKeys, ADirectPresetActivatesTheBrushWithIt) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Move);
    w.trigger("brush.preset_pencil");
    EXPECT_EQ(w.window().current_tool(), CanvasTool::Brush);
    auto* combo = w.bar().content()->findChild<QComboBox*>(QStringLiteral("brushPresetCombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentData().toString(), u"pencil");
    // The size comes from the pencil preset, which shows that it was applied to the canvas and not
    // just selected in the combo.
    EXPECT_EQ(w.canvas().brush_size(), 4);
    EXPECT_TRUE(w.status().startsWith(u"Brush preset: ")) << w.status().toStdString();
    w.trigger("brush.preset_airbrush");
    EXPECT_EQ(combo->currentData().toString(), u"airbrush");
    EXPECT_TRUE(w.canvas().brush_build_up());
}

// The pulse is a widget laid over the control. One object is kept per control: it is started again
// on a repeated call and hidden, not deleted, when the fade ends, so the pointer stays usable
// through the whole test.
TEST(OptionAttentionPulse, APulseOutlinesTheControlAndFadesOut) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    w.choose(CanvasTool::Brush);
    QSpinBox* flow = w.spin("brushFlowSpin");
    ASSERT_NE(flow, nullptr);
    // A control that is not shown gets no pulse, as the end of the test checks, so the rest
    // depends on this.
    ASSERT_TRUE(flow->isVisible());
    OptionAttentionPulse* pulse = pulse_option_control(flow);
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->objectName(), u"brushFlowSpinAttentionPulse");
    // Being a sibling of the control puts both geometries in the same coordinates; the comparison
    // below, 2 pixels wider on each side, relies on that.
    EXPECT_EQ(pulse->parentWidget(), flow->parentWidget());
    EXPECT_TRUE(pulse->isVisible());
    EXPECT_TRUE(pulse->property("pulseActive").toBool());
    EXPECT_EQ(pulse->geometry(), flow->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_DOUBLE_EQ(pulse->intensity(), 1.0);
    // The overlay covers the control, so without this attribute it would catch the clicks meant
    // for the field.
    EXPECT_TRUE(pulse->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(pulse->animation().duration(), 1000);
    EXPECT_EQ(pulse->animation().easingCurve().type(), QEasingCurve::InQuad);

    // Half way the fade is a quarter down; a second pulse reuses it from full strength.
    pulse->animation().setCurrentTime(500);
    // InQuad squares the progress: 500 of 1000 is 0.5, squared 0.25, and 1 - 0.25 = 0.75.
    EXPECT_NEAR(pulse->intensity(), 0.75, 1e-9);
    EXPECT_EQ(pulse_option_control(flow), pulse);
    EXPECT_DOUBLE_EQ(pulse->intensity(), 1.0);
    EXPECT_EQ(flow->parentWidget()->findChildren<OptionAttentionPulse*>().size(), 1);
    // Jumping to the full duration ends the animation without a wait of a whole second.
    pulse->animation().setCurrentTime(1000);
    KeysWindow::settle();
    EXPECT_FALSE(pulse->property("pulseActive").toBool());
    EXPECT_TRUE(pulse->isHidden());

    // A control the tool does not show gets no pulse.
    w.choose(CanvasTool::Move);
    // Move hides the flow field, so the call returns null and does not bring back the pulse left
    // from before.
    EXPECT_EQ(pulse_option_control(flow), nullptr);
    EXPECT_TRUE(pulse->isHidden());
    EXPECT_EQ(pulse_option_control(nullptr), nullptr);
}

// queue_refresh only notes that a refresh is wanted; the work waits for the event loop. That is
// why the flag is checked before any event runs and again after settle.
TEST(OptionsBarRefresh, AQueuedRefreshRunsOnceFromTheEventLoop) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    OptionsBar& bar = w.bar();
    EXPECT_FALSE(bar.refreshing());
    bar.queue_refresh();
    EXPECT_TRUE(bar.refresh_queued());
    // Asking again while a refresh is pending is allowed, and nothing may remain queued once the
    // events have run.
    bar.queue_refresh();
    // A tool switch behind the bar's back is shown by the queued refresh.
    auto* check = bar.content()->findChild<QWidget*>(QStringLiteral("wandContiguousCheck"));
    ASSERT_NE(check, nullptr);
    w.window().activate_tool(CanvasTool::MagicWand);
    KeysWindow::settle();
    EXPECT_FALSE(bar.refresh_queued());
    EXPECT_FALSE(bar.refreshing());
    EXPECT_TRUE(check->isVisible());
}

// The list returns to Brush at the end, so a set of controls is also checked after having been
// hidden and shown again.
TEST(OptionsBarRefresh, AToolSwitchLeavesEveryShownControlPlaced) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    for (const CanvasTool tool : {CanvasTool::Brush, CanvasTool::Move, CanvasTool::Marquee, CanvasTool::Brush}) {
        // Calls the window directly because choose would run events, and a layout finished only by
        // those would go unnoticed.
        w.window().activate_tool(tool);
        // Laid out within the refresh, before any event runs: no shown control
        // overlaps the one before it.
        const QWidget* previous = nullptr;
        // Relies on the registrations being listed in the order in which the controls stand from
        // left to right.
        for (const OptionsBar::Registration& entry : w.bar().registrations()) {
            if (entry.widget->isHidden()) {
                continue;
            }
            // A disabled QLayout places nothing, so one left off after the refresh would freeze
            // the controls where they are.
            EXPECT_TRUE(w.bar().content()->layout()->isEnabled());
            // Controls at different heights are not compared, since the x order says nothing about
            // overlap between them.
            if (previous != nullptr && previous->y() == entry.widget->y()) {
                EXPECT_GE(entry.widget->x(), previous->geometry().right()) << entry.widget->objectName().toStdString();
            }
            previous = entry.widget;
        }
    }
}

// Mix depends on two conditions, an open document and a wet value above 0. The test takes each
// away in turn and also goes through tool switches, because a refresh on a switch must not enable
// the field again.
TEST(OptionsBarRefresh, MixIsOffWithoutWetPaint) {
    KeysWindow w;
    w.choose(CanvasTool::MixerBrush);
    QSpinBox* wet = w.spin("mixerWetSpin");
    QSpinBox* mix = w.spin("mixerMixSpin");
    ASSERT_NE(wet, nullptr);
    ASSERT_NE(mix, nullptr);
    EXPECT_FALSE(mix->isEnabled());
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    // Leaving and returning makes the bar refresh for the Mixer Brush with the document open.
    w.choose(CanvasTool::Move);
    w.choose(CanvasTool::MixerBrush);
    // The check of mix below needs a start value above 0, as does the change to 0 after it.
    ASSERT_GT(wet->value(), 0);
    EXPECT_TRUE(mix->isEnabled());
    wet->setValue(0);
    EXPECT_FALSE(mix->isEnabled());
    // The refresh keeps it off; wet paint turns it on again.
    w.choose(CanvasTool::Move);
    w.choose(CanvasTool::MixerBrush);
    EXPECT_FALSE(mix->isEnabled());
    // Wet has to stay usable at 0, as raising it is what turns mix on again.
    EXPECT_TRUE(wet->isEnabled());
    wet->setValue(10);
    EXPECT_TRUE(mix->isEnabled());
    w.choose(CanvasTool::Brush);
    w.choose(CanvasTool::MixerBrush);
    EXPECT_TRUE(mix->isEnabled());
}

// Guards against a stale measurement: the insets must change with the text even when the size of
// the label does not, and with the size even when the text does not.
TEST(OptionsBarInk, TheInkOfALabelFollowsItsNewText) {
    KeysWindow w;
    w.harness.add_blank_document(64, 48);
    KeysWindow::settle();
    auto* label = new QLabel(QStringLiteral("I"), w.bar().content());
    // With the text held to the left, spare width collects on the right, so the right inset is the
    // one to compare.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->resize(80, 24);
    const QMargins narrow = options_bar_ink_insets(*label);
    // A second call with nothing changed must give the same answer.
    EXPECT_EQ(options_bar_ink_insets(*label), narrow);
    label->setText(QStringLiteral("IIIIIIII"));
    const QMargins wide = options_bar_ink_insets(*label);
    EXPECT_LT(wide.right(), narrow.right());
    // The text is unchanged and the label is 40 wider, so there is more room to the right of the
    // ink.
    label->resize(120, 24);
    EXPECT_GT(options_bar_ink_insets(*label).right(), wide.right());
    // Deleting a child takes it out of its parent's list, so the window will not delete it a
    // second time.
    delete label;
}

}  // namespace
}  // namespace velmor::ui
