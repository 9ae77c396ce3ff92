// The tool options bar of the real window: which controls each tool shows,
// in order; what a person's clicks and keys on them do to the active canvas
// and the preferences file; the edit lock; collapsing at narrow widths.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

constexpr int kPastDebounceMs = 400;

// What is needed to register one command in place of a menu. The texts repeat in the table, since
// "Left Edges" is both an align and a distribute command; object name and command id are what tell
// such entries apart.
struct StandIn {
    const char* text;
    const char* object_name;
    const char* command_id;
};

// The Layer menu's align and distribute commands, registered as the menu will.
constexpr StandIn kAlignActions[] = {
    {"Left Edges", "layerAlignLeftAction", "layer.align_left"},
    {"Horizontal Centers", "layerAlignHCenterAction", "layer.align_horizontal_centers"},
    {"Right Edges", "layerAlignRightAction", "layer.align_right"},
    {"Top Edges", "layerAlignTopAction", "layer.align_top"},
    {"Vertical Centers", "layerAlignVCenterAction", "layer.align_vertical_centers"},
    {"Bottom Edges", "layerAlignBottomAction", "layer.align_bottom"},
    {"Left Edges", "layerDistributeLeftAction", "layer.distribute_left"},
    {"Horizontal Centers", "layerDistributeHCenterAction", "layer.distribute_horizontal_centers"},
    {"Right Edges", "layerDistributeRightAction", "layer.distribute_right"},
    {"Top Edges", "layerDistributeTopAction", "layer.distribute_top"},
    {"Vertical Centers", "layerDistributeVCenterAction", "layer.distribute_vertical_centers"},
    {"Bottom Edges", "layerDistributeBottomAction", "layer.distribute_bottom"},
    {"Distribute Horizontal &Spacing", "layerDistributeHSpacingAction", "layer.distribute_horizontal_spacing"},
    {"Distribute Vertical S&pacing", "layerDistributeVSpacingAction", "layer.distribute_vertical_spacing"},
};

// A window whose bar was built with the stand-in actions when asked for.
struct BarWindow {
    explicit BarWindow(bool with_align_actions = false) : hook(with_align_actions), harness() {
        window().resize(1800, 900);
        settle();
    }

    // Installs the hook for the window's construction only.
    struct Hook {
        // Without the request nothing is installed, and the window is built with whatever commands
        // its own menus register.
        explicit Hook(bool on) {
            if (!on) {
                return;
            }
            set_options_bar_prebuild_hook_for_testing([](MainWindow& window) {
                for (const StandIn& entry : kAlignActions) {
                    if (window.registered_action(QLatin1String(entry.command_id)) == nullptr) {
                        window.add_recipe_action(nullptr, {entry.text, entry.object_name, entry.command_id, {}, true},
                                                 {});
                    }
                }
            });
        }
        // The hook is a global setting, so it is emptied here to keep it from reaching windows of
        // later tests. As a member declared before the harness it is destroyed after it, and the
        // hook stays set until then.
        ~Hook() { set_options_bar_prebuild_hook_for_testing({}); }
    };

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Needs an open document, because the active canvas is dereferenced unchecked. It returns the
    // canvas that is active at the time of the call.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        // Finds hidden controls too, so a test can read one without choosing its tool first. The
        // result is null when either the name or the widget type does not match.
        return bar().content()->findChild<W*>(QLatin1String(name));
    }

    // The registered controls on screen, in order; labels by their text.
    [[nodiscard]] QStringList visible() {
        QStringList names;
        // Follows the registration order, which is the order the expected rows are written in.
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (entry.widget->isHidden()) {
                continue;
            }
            // Unnamed captions are listed by text. A label with a name, such as
            // selectionFeatherLabel in the Marquee row, is listed by that name instead.
            if (auto* label = qobject_cast<QLabel*>(entry.widget); label != nullptr && label->objectName().isEmpty()) {
                names.append(QStringLiteral("label:") + label->text());
            } else if (entry.widget->objectName() == u"optionSeparator") {
                names.append(QStringLiteral("|"));
            } else if (auto* tool = qobject_cast<QToolButton*>(entry.widget);
                       tool != nullptr && tool->defaultAction() != nullptr && tool->objectName().isEmpty()) {
                // The selection mode buttons have no name of their own and show up under their
                // action's name, for example selectionNewModeAction.
                names.append(tool->defaultAction()->objectName());
            } else {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }

    static void settle() {
        // Handling one event may post others, as when a resize leads to a new layout. Several
        // rounds let such chains run out before a test reads sizes or visibility.
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    void click_tool(const char* button) {
        // Searched from the window and not from the bar's content, since the tool buttons belong
        // to the palette.
        auto* slot = window().findChild<QToolButton*>(QLatin1String(button));
        // A failed ASSERT leaves just this helper, and the calling test goes on; it does stop the
        // null button from being clicked.
        ASSERT_NE(slot, nullptr) << button;
        QTest::mouseClick(slot, Qt::LeftButton);
        settle();
    }

    // Types the value into the spin box as a person does and confirms it.
    static void type_into(QSpinBox* spin, int value) {
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        // Selecting the old text makes the typed digits replace it instead of joining it; Return
        // then confirms the number.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        QTest::keyClick(spin, Qt::Key_Return);
    }

    // Must stay declared above the harness. Members are constructed in this order, and the hook
    // has to be set before the window is built.
    Hook hook;
    WindowHarness harness;
};

TEST(OptionsBar, TheBarSitsUnderTheMenuBarAsOneFixedToolBar) {
    BarWindow w;
    // "Options" is the object name by which the tool bar is found, separate from the title "Tool
    // Options" that people see.
    auto* bar = w.window().findChild<QToolBar*>(QStringLiteral("Options"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(w.window().toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->iconSize(), QSize(18, 18));
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Tool Options"));
    OptionsFlowContainer* content = w.bar().content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->objectName(), QStringLiteral("OptionsContent"));
    EXPECT_EQ(content->parentWidget(), bar);
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(6, 4, 0, 4));
    EXPECT_GE(content->height(), 34);
    // Every control of the bar is a child of the content widget.
    for (const OptionsBar::Registration& entry : w.bar().registrations()) {
        // control() searches beneath the content widget, and the flow layout arranges what lies in
        // it. A control with another parent would be missed by both.
        EXPECT_EQ(entry.widget->parentWidget(), content) << entry.widget->objectName().toStdString();
    }
}

TEST(OptionsBar, EachToolShowsItsOwnControlsInBuildOrder) {
    BarWindow w(true);
    w.harness.add_blank_document();
    // A count of searches through the window, compared at the end: switching tools must show and
    // hide the registered controls without looking widgets up again.
    const long long searches = options_bar_window_searches_for_testing();
    const QStringList align = {"moveAlignLeftButton",  "moveAlignHCenterButton",  "moveAlignRightButton",
                               "moveAlignTopButton",   "moveAlignVCenterButton",  "moveAlignBottomButton"};
    // The bar puts the vertical distribute buttons before the horizontal ones, unlike the align
    // buttons and unlike the command table above.
    const QStringList distribute = {"moveDistributeTopButton",  "moveDistributeVCenterButton",
                                    "moveDistributeBottomButton", "moveDistributeLeftButton",
                                    "moveDistributeHCenterButton", "moveDistributeRightButton"};
    struct Case {
        const char* palette_button;  // null: chosen by the command
        CanvasTool tool;
        QStringList expected;
    };
    // Several tools share controls: brushSizeSpin stands in the Brush, Mixer Brush, Smudge and
    // Eraser rows. A change to when such a control shows, or to where it is registered, therefore
    // affects more than one of these rows.
    const Case cases[] = {
        {"moveToolButton", CanvasTool::Move,
         QStringList{"moveAutoSelectCheck", "moveAutoSelectTargetCombo", "|", "moveTransformSkewButton",
                     "moveTransformDistortButton", "moveTransformPerspectiveButton", "moveWarpButton", "|"} +
             align + QStringList{"|"} + distribute +
             QStringList{"moveAlignMoreButton", "|", "moveShowTransformControlsCheck", "moveSnapCheck",
                         "artboardAutoNestCheck"}},
        {"brushToolButton", CanvasTool::Brush,
         {"label:Preset", "brushPresetCombo", "label:Tip", "brushTipPicker", "brushDynamicsButton", "|",
          "label:Size", "brushSizeSpin", "brushSizeSlider", "|", "label:Mode", "brushModeCombo", "label:Opacity",
          "brushOpacitySpin", "|", "label:Soft", "brushSoftnessSpin", "label:Flow", "brushFlowSpin",
          "brushAirbrushCheck", "|", "label:Smooth", "brushSmoothingSpin", "brushSmoothingOptionsButton"}},
        {nullptr, CanvasTool::MixerBrush,
         {"label:Preset", "brushPresetCombo", "label:Tip", "brushTipPicker", "|", "label:Size", "brushSizeSpin",
          "label:Soft", "brushSoftnessSpin", "|", "mixerCombinationCombo", "label:Wet", "mixerWetSpin", "label:Load",
          "mixerLoadSpin", "label:Mix", "mixerMixSpin", "label:Flow", "mixerFlowSpin", "mixerSampleAllLayersCheck",
          "|", "label:Smooth", "brushSmoothingSpin", "brushSmoothingOptionsButton"}},
        {nullptr, CanvasTool::Smudge,
         {"label:Preset", "brushPresetCombo", "|", "label:Size", "brushSizeSpin", "brushSizeSlider", "|",
          "label:Strength", "smudgeStrengthSpin", "|", "label:Soft", "brushSoftnessSpin"}},
        {"eraserToolButton", CanvasTool::Eraser,
         {"label:Preset", "brushPresetCombo", "label:Tip", "brushTipPicker", "|", "label:Size", "brushSizeSpin",
          "brushSizeSlider", "|", "label:Opacity", "brushOpacitySpin", "|", "label:Soft", "brushSoftnessSpin", "|",
          "label:Smooth", "brushSmoothingSpin", "brushSmoothingOptionsButton"}},
        {"marqueeToolButton", CanvasTool::Marquee,
         {"selectionNewModeAction", "selectionAddModeAction", "selectionSubtractModeAction",
          "selectionIntersectModeAction", "|", "selectionFeatherLabel", "selectionFeatherSpin",
          "selectionAntiAliasCheck", "|", "label:Radius", "selectionCornerRadiusSpin", "label:Style",
          "selectionStyleCombo"}},
    };
    for (const Case& c : cases) {
        if (c.palette_button != nullptr) {
            w.click_tool(c.palette_button);
        } else {
            // These tools are chosen by command, which has to lead to the same result in the bar
            // as a click on the palette.
            w.window().activate_tool(c.tool);
            BarWindow::settle();
        }
        // An ASSERT, because comparing rows would be pointless if the tool had not changed.
        ASSERT_EQ(w.window().current_tool(), c.tool) << tool_hotkey_id(c.tool).toStdString();
        EXPECT_EQ(w.visible(), c.expected) << tool_hotkey_id(c.tool).toStdString();
        // The exact rows already fix where separators stand; these checks state the general rule,
        // so a newly added case with a misplaced one fails with a clearer message.
        const QStringList shown = w.visible();
        // Never a leading, trailing or doubled separator.
        if (!shown.isEmpty()) {
            EXPECT_NE(shown.first(), QStringLiteral("|"));
            EXPECT_NE(shown.last(), QStringLiteral("|"));
        }
        for (qsizetype index = 1; index < shown.size(); ++index) {
            EXPECT_FALSE(shown[index] == u"|" && shown[index - 1] == u"|") << index;
        }
    }
    // No session runs, so its controls stay hidden.
    for (const std::vector<QWidget*>* list : {&w.bar().transform_session_widgets(), &w.bar().transform_field_widgets(),
                                              &w.bar().warp_field_widgets()}) {
        // An empty list would let the loop below pass without checking a single widget.
        EXPECT_FALSE(list->empty());
        for (QWidget* widget : *list) {
            EXPECT_TRUE(widget->isHidden()) << widget->objectName().toStdString();
        }
    }
    // Equal to the count taken before the first switch, so neither the tool changes nor the reads
    // above caused a search.
    EXPECT_EQ(options_bar_window_searches_for_testing(), searches);
}

TEST(OptionsBar, TheAlignButtonsMirrorTheLayerMenusOwnActions) {
    BarWindow w;
    w.harness.add_blank_document();
    w.click_tool("moveToolButton");
    EXPECT_EQ(w.visible(),
              (QStringList{"moveAutoSelectCheck", "moveAutoSelectTargetCombo", "|", "moveTransformSkewButton",
                           "moveTransformDistortButton", "moveTransformPerspectiveButton", "moveWarpButton", "|",
                           "moveAlignLeftButton", "moveAlignHCenterButton", "moveAlignRightButton",
                           "moveAlignTopButton", "moveAlignVCenterButton", "moveAlignBottomButton", "|",
                           "moveDistributeTopButton", "moveDistributeVCenterButton", "moveDistributeBottomButton",
                           "moveDistributeLeftButton", "moveDistributeHCenterButton", "moveDistributeRightButton",
                           "moveAlignMoreButton", "|", "moveShowTransformControlsCheck", "moveSnapCheck",
                           "artboardAutoNestCheck"}));
    // The button runs the menu's entry itself.
    QAction* action = w.window().registered_action(QStringLiteral("layer.align_top"));
    ASSERT_NE(action, nullptr);
    int triggered = 0;
    // Counting on the menu command's own signal proves that the button runs this very action, and
    // exactly once per click.
    QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    auto* button = w.control<QToolButton>("moveAlignTopButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered, 1);
}

TEST(OptionsBar, MirrorButtonsFollowTheirActionAndTriggerIt) {
    BarWindow w(true);
    w.harness.add_blank_document();
    w.click_tool("moveToolButton");
    QAction* action = w.window().registered_action(QStringLiteral("layer.align_top"));
    auto* button = w.control<QToolButton>("moveAlignTopButton");
    ASSERT_NE(button, nullptr);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered, 1);
    action->setEnabled(false);
    // The button follows immediately, with no refresh in between, because its state comes from the
    // action.
    EXPECT_FALSE(button->isEnabled());
    // The refresh leaves a mirror button's enabled state to its action.
    refresh_options_bar(w.window());
    // A document is open and no lock is held, so a refresh that treated this button like the other
    // controls would switch it on again.
    EXPECT_FALSE(button->isEnabled());
    action->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    // The more menu holds the spacing commands.
    auto* more = w.control<QToolButton>("moveAlignMoreButton");
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->menu(), nullptr);
    EXPECT_EQ(more->menu()->objectName(), QStringLiteral("moveAlignMoreMenu"));
    // The menu must hold the registered action itself, so that its enabled state and effect are
    // the same here as in the Layer menu.
    EXPECT_TRUE(more->menu()->actions().contains(
        w.window().registered_action(QStringLiteral("layer.distribute_horizontal_spacing"))));
}

TEST(OptionsBar, UnderTheEditLockOnlyViewControlsStayEnabled) {
    BarWindow w;
    // The tool is chosen before a document exists; its controls are built and can be found, but
    // stay disabled until one opens.
    w.click_tool("brushToolButton");
    auto* size = w.control<QSpinBox>("brushSizeSpin");
    auto* opacity = w.control<QSpinBox>("brushOpacitySpin");
    ASSERT_NE(size, nullptr);
    // No document: nothing to edit.
    EXPECT_FALSE(size->isEnabled());
    w.harness.add_blank_document();
    // Opening the document is enough to enable the controls; the test asks for no refresh.
    EXPECT_TRUE(size->isEnabled());
    EXPECT_TRUE(opacity->isEnabled());
    // A control that only changes the view.
    size->setProperty("optionsBarAllowedWhileLocked", true);
    {
        const MainWindow::PreviewDialogEditLock lock = w.window().lock_preview_dialog_edits();
        EXPECT_TRUE(size->isEnabled());
        for (const OptionsBar::Registration& entry : w.bar().registrations()) {
            // Hidden controls are skipped since nobody can reach them. Captions and separators are
            // registered as well and must be disabled with the rest.
            if (!entry.widget->isHidden() && entry.widget != size) {
                EXPECT_FALSE(entry.widget->isEnabled()) << entry.widget->objectName().toStdString();
            }
        }
    }
    // The lock ended with the braces, and the controls come back without a refresh from the test.
    EXPECT_TRUE(opacity->isEnabled());
}

TEST(OptionsBar, BrushControlsSetTheCanvasAndTheStoredSettings) {
    BarWindow w;
    w.harness.add_blank_document();
    w.click_tool("brushToolButton");
    // Lets writes still pending from opening the document and choosing the tool run out, so that
    // later reads of the settings concern the edits below.
    QTest::qWait(kPastDebounceMs);

    // The size slider's middle gives 257 on its curve, not 512.
    auto* slider = w.control<QSlider>("brushSizeSlider");
    ASSERT_NE(slider, nullptr);
    // Home and Page Up are the View menu's scroll keys; a focused slider keeps them.
    w.window().activateWindow();
    // Qt matches a window's shortcuts while that window is active. Without this the View menu
    // could not compete for the keys, and the test would not show that the slider keeps them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window()));
    slider->setFocus();
    // Home goes to the slider's lowest position, and ten page steps from there end at 500.
    // Starting at the end makes the result independent of the stored brush size.
    QTest::keyClick(slider, Qt::Key_Home);
    for (int step = 0; step < 10; ++step) {
        QTest::keyClick(slider, Qt::Key_PageUp);
    }
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(w.control<QSpinBox>("brushSizeSpin")->value(), 257);
    EXPECT_EQ(w.canvas().brush_size(), 257);
    // Continuous values wait for the debounce.
    EXPECT_NE(w.harness.setting("tools/brushSize").toInt(), 257);
    QTest::qWait(kPastDebounceMs);
    EXPECT_EQ(w.harness.setting("tools/brushSize").toInt(), 257);

    struct Case {
        const char* spin;
        int value;
        // A pointer to the canvas's getter, so that one loop can compare different properties; it
        // is called through the canvas with the .* operator.
        int (CanvasWidget::*read)() const noexcept;
        const char* key;
    };
    const Case cases[] = {
        {"brushOpacitySpin", 40, &CanvasWidget::brush_opacity, "tools/brushOpacity"},
        {"brushSoftnessSpin", 65, &CanvasWidget::brush_softness, "tools/brushSoftness"},
        {"brushFlowSpin", 30, &CanvasWidget::brush_flow, "tools/brushFlow"},
        {"brushSmoothingSpin", 20, &CanvasWidget::brush_smoothing, "tools/brushSmoothing"},
    };
    for (const Case& c : cases) {
        // Each case runs the full path: typed into the box, read from the canvas, then read from
        // the settings after the delay.
        BarWindow::type_into(w.control<QSpinBox>(c.spin), c.value);
        EXPECT_EQ((w.canvas().*c.read)(), c.value) << c.spin;
        QTest::qWait(kPastDebounceMs);
        EXPECT_EQ(w.harness.setting(QLatin1String(c.key)).toInt(), c.value) << c.key;
    }

    auto* airbrush = w.control<QCheckBox>("brushAirbrushCheck");
    QTest::mouseClick(airbrush, Qt::LeftButton, {}, airbrush->rect().center());
    EXPECT_TRUE(w.canvas().brush_build_up());
    QTest::qWait(kPastDebounceMs);
    EXPECT_TRUE(w.harness.setting("tools/brushAirbrush").toBool());

    // Paint mode: a discrete choice, written at once.
    auto* mode = w.control<QComboBox>("brushModeCombo");
    mode->setFocus();
    // One step down from the first mode reaches Dissolve. The stored text is read without a wait,
    // in contrast to the numbers above.
    QTest::keyClick(mode, Qt::Key_Down);
    EXPECT_EQ(w.canvas().brush_paint_mode(), (PaintMode{PaintModeKind::blend, BlendMode::dissolve}));
    EXPECT_EQ(w.harness.setting("tools/brushMode").toString(), QStringLiteral("dissolve"));
}

TEST(OptionsBar, BrushPresetsApplyTheirValuesAndNameThemselves) {
    BarWindow w;
    w.harness.add_blank_document();
    w.click_tool("brushToolButton");
    auto* preset = w.control<QComboBox>("brushPresetCombo");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->currentData().toString(), QStringLiteral("hard_round"));
    // Hard Round, Square, Pencil, Ink, Airbrush: four steps down.
    preset->setFocus();
    // Stepping applies the presets in between as well. The values checked below have to be the
    // last preset's own, with nothing left from Square, Pencil or Ink.
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(preset, Qt::Key_Down);
    }
    EXPECT_EQ(preset->currentData().toString(), QStringLiteral("airbrush"));
    const CanvasWidget& canvas = w.canvas();
    // The preset sets five properties of the canvas in one go. The two controls checked after them
    // show that the bar was updated along with it.
    EXPECT_EQ(canvas.brush_size(), 56);
    EXPECT_EQ(canvas.brush_opacity(), 100);
    EXPECT_EQ(canvas.brush_flow(), 12);
    EXPECT_EQ(canvas.brush_softness(), 100);
    EXPECT_TRUE(canvas.brush_build_up());
    EXPECT_TRUE(w.control<QCheckBox>("brushAirbrushCheck")->isChecked());
    EXPECT_EQ(w.control<QSpinBox>("brushFlowSpin")->value(), 12);
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Brush preset: Airbrush"));
    EXPECT_EQ(w.harness.setting("tools/brushPreset").toString(), QStringLiteral("airbrush"));
    EXPECT_TRUE(w.harness.settings_bytes().contains("brushPreset=airbrush"));

    // The command entries open their dialogs, put the combo back on the last
    // preset and, cancelled, apply nothing.
    test::DialogAnswerer answers;
    // The answers are set up before the combo changes, because choosing a command entry opens its
    // dialog, and the lines after it expect the dialog to be closed again. Rejecting stands for
    // Cancel.
    answers.expect("saveBrushPresetDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    answers.expect("brushPresetManager", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    for (const char* command : {"__saveBrush", "__manageBrushes"}) {
        // 70 differs from the 56 of the Airbrush preset. If putting the combo back applied the
        // preset again, the size would return to 56 and the check below would fail.
        w.control<QSpinBox>("brushSizeSpin")->setValue(70);
        preset->setCurrentIndex(preset->findData(QLatin1String(command)));
        EXPECT_EQ(preset->currentData().toString(), QStringLiteral("airbrush")) << command;
        EXPECT_EQ(w.canvas().brush_size(), 70) << command;
    }
    EXPECT_TRUE(answers.all_answered());
}

TEST(OptionsBar, MixerCombinationsFollowTheirFields) {
    BarWindow w;
    w.harness.add_blank_document();
    w.window().activate_tool(CanvasTool::MixerBrush);
    BarWindow::settle();
    auto* combination = w.control<QComboBox>("mixerCombinationCombo");
    auto* wet = w.control<QSpinBox>("mixerWetSpin");
    auto* load = w.control<QSpinBox>("mixerLoadSpin");
    auto* mix = w.control<QSpinBox>("mixerMixSpin");
    auto* flow = w.control<QSpinBox>("mixerFlowSpin");
    ASSERT_NE(combination, nullptr);
    // The canvas starts at 50, 50, 50: "Wet".
    EXPECT_EQ(combination->currentText(), QStringLiteral("Wet"));
    combination->setFocus();
    // The entry above "Wet" stands for 10, 5 and 100. The three boxes and the canvas must take
    // these values together.
    QTest::keyClick(combination, Qt::Key_Up);
    EXPECT_EQ(combination->currentText(), QStringLiteral("Moist, Heavy Mix"));
    EXPECT_EQ(wet->value(), 10);
    EXPECT_EQ(load->value(), 5);
    EXPECT_EQ(mix->value(), 100);
    EXPECT_EQ(w.canvas().mixer_wet(), 10);
    EXPECT_EQ(w.canvas().mixer_load(), 5);
    EXPECT_EQ(w.canvas().mixer_mix(), 100);

    // A load of 6 in place of 5 matches no named combination, so the combo turns to "Custom". That
    // entry has no values of its own and leaves Wet and Mix as they were.
    BarWindow::type_into(load, 6);
    EXPECT_EQ(combination->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(wet->value(), 10);
    EXPECT_EQ(mix->value(), 100);
    // Flow takes no part in the combinations.
    BarWindow::type_into(flow, 40);
    EXPECT_EQ(combination->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(w.canvas().mixer_flow(), 40);

    combination->setCurrentIndex(combination->findText(QStringLiteral("Dry")));
    EXPECT_EQ(wet->value(), 0);
    EXPECT_EQ(mix->value(), 0);
    // With Wet at 0 the Mix value has no use, so its box is disabled. This depends on the value of
    // another control and has to survive the general enabling in a refresh.
    EXPECT_FALSE(mix->isEnabled());
    // A refresh does not enable a dry brush's Mix again.
    refresh_options_bar(w.window());
    EXPECT_FALSE(mix->isEnabled());
    combination->setCurrentIndex(combination->findText(QStringLiteral("Wet")));
    EXPECT_TRUE(mix->isEnabled());
    // Load and Flow stop at 1; Wet and Mix reach 0.
    EXPECT_EQ(load->minimum(), 1);
    EXPECT_EQ(flow->minimum(), 1);
    EXPECT_EQ(wet->minimum(), 0);
    EXPECT_EQ(mix->minimum(), 0);

    QTest::qWait(kPastDebounceMs);
    struct Key {
        const char* key;
        int value;
    };
    // "Wet" was chosen last and set the first three values to 50. Flow keeps the 40 typed earlier,
    // because choosing a combination does not touch it.
    for (const Key& k : {Key{"tools/mixerWet", 50}, Key{"tools/mixerLoad", 50}, Key{"tools/mixerMix", 50},
                         Key{"tools/mixerFlow", 40}}) {
        EXPECT_EQ(w.harness.setting(QLatin1String(k.key)).toInt(), k.value) << k.key;
    }
}

TEST(OptionsBar, MoveAutoSelectIsWrittenAtOnceAndARefreshWritesNothing) {
    BarWindow w;
    w.harness.add_blank_document();
    // The start-up pattern preload stores its version when adopted: adopt it
    // now, so that it cannot land inside the byte comparison below.
    (void)w.window().pattern_library();
    w.click_tool("moveToolButton");
    // Delayed writes from the start must be over before the file is compared byte by byte further
    // down.
    QTest::qWait(kPastDebounceMs);
    auto* check = w.control<QCheckBox>("moveAutoSelectCheck");
    auto* target = w.control<QComboBox>("moveAutoSelectTargetCombo");
    ASSERT_NE(check, nullptr);
    // Reads the start state instead of assuming it, so the test holds whichever way auto-select
    // begins.
    const bool before = w.canvas().auto_select_layer();
    EXPECT_EQ(check->isChecked(), before);
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    EXPECT_EQ(w.canvas().auto_select_layer(), !before);
    EXPECT_EQ(w.harness.setting("tools/moveAutoSelect").toBool(), !before);

    target->setFocus();
    QTest::keyClick(target, Qt::Key_Down);
    EXPECT_EQ(target->currentText(), QStringLiteral("Group"));
    EXPECT_EQ(w.canvas().auto_select_target(), MoveAutoSelectTarget::Group);
    EXPECT_TRUE(w.harness.settings_bytes().contains("moveAutoSelectTarget=group"));

    // The canvas changes behind the bar; a refresh shows it and writes nothing.
    const QByteArray bytes = w.harness.settings_bytes();
    w.canvas().set_auto_select_layer(before);
    w.canvas().set_auto_select_target(MoveAutoSelectTarget::Layer);
    refresh_options_bar(w.window());
    EXPECT_EQ(check->isChecked(), before);
    EXPECT_EQ(target->currentIndex(), 0);
    // Waits past the delay, so that a write merely scheduled by the refresh would be caught as
    // well.
    QTest::qWait(kPastDebounceMs);
    EXPECT_EQ(w.harness.settings_bytes(), bytes);
}

TEST(OptionsBar, StoredBarValuesAreReadBackWithTheirLimits) {
    struct Case {
        const char* interpolation;
        int expected;
    };
    // Outside 0..5 at either end, or not a number: Bicubic.
    const Case cases[] = {{"0", 0}, {"5", 5}, {"6", 2}, {"9", 2}, {"-1", 2}, {"x", 2}};
    // Both ends are covered: "0" and "5" are kept, whereas "6", "9", "-1" and the text "x" fall
    // back to 2. They are not moved to the nearest limit, so "6" does not become 5.
    for (const Case& c : cases) {
        // Uses the harness directly, because BarWindow has no way to pass in settings that must be
        // there before the window reads them.
        WindowHarness harness([&c](QSettings& settings) {
            settings.setValue(QStringLiteral("tools/transformInterpolation"), QLatin1String(c.interpolation));
            settings.setValue(QStringLiteral("tools/mixerLoad"), 0);
            settings.setValue(QStringLiteral("tools/mixerWet"), 130);
            settings.setValue(QStringLiteral("tools/moveAutoSelect"), false);
            settings.setValue(QStringLiteral("tools/moveAutoSelectTarget"), QStringLiteral("Group"));
        });
        harness.add_blank_document();
        const OptionsBar& bar = *options_bar_of(harness.window());
        EXPECT_EQ(bar.tool_settings().transform_interpolation, c.expected) << c.interpolation;
        // The mixer numbers do go to their limits: a stored load of 0 becomes 1, and a wet of 130
        // becomes 100.
        EXPECT_EQ(harness.window().active_canvas()->mixer_load(), 1);
        EXPECT_EQ(harness.window().active_canvas()->mixer_wet(), 100);
        EXPECT_FALSE(harness.window().active_canvas()->auto_select_layer());
        // Only exactly "group" reads as the group.
        EXPECT_EQ(harness.window().active_canvas()->auto_select_target(), MoveAutoSelectTarget::Layer);
    }
}

TEST(OptionsBar, TooltipsNameTheLinuxModifierKeys) {
    BarWindow w;
    // No tool or document is needed here, since the controls exist and carry their tooltips while
    // hidden.
    EXPECT_EQ(w.control<QSlider>("brushSizeSlider")->toolTip(),
              QStringLiteral("Brush size: press [ or ], or Alt+Right-drag on the canvas"));
    EXPECT_EQ(w.control<QSpinBox>("brushSoftnessSpin")->toolTip(),
              QStringLiteral("Brush edge softness: Alt+Right-drag up or down on the canvas"));
}

TEST(OptionsBar, ANarrowWindowCollapsesTheSliderAndWrapsTheRow) {
    BarWindow w;
    w.harness.add_blank_document();
    w.click_tool("brushToolButton");
    auto* slider = w.control<QSlider>("brushSizeSlider");
    OptionsFlowContainer* content = w.bar().content();
    const long long searches = options_bar_window_searches_for_testing();
    // Wide enough for the whole Brush row. The height measured here is the reference for the
    // wrapped row below.
    w.window().resize(2400, 900);
    BarWindow::settle();
    EXPECT_FALSE(content->collapse_applied());
    EXPECT_FALSE(slider->isHidden());
    const int wide_height = content->height();

    w.window().resize(500, 900);
    BarWindow::settle();
    EXPECT_TRUE(content->collapse_applied());
    EXPECT_TRUE(slider->isHidden());
    // Hiding the slider alone does not make the row fit into 500 pixels, so the remaining controls
    // wrap and the content grows taller.
    EXPECT_GT(content->height(), wide_height);
    // The spin box stays, so the brush size can still be changed when the slider has gone.
    EXPECT_FALSE(w.control<QSpinBox>("brushSizeSpin")->isHidden());

    w.window().resize(2400, 900);
    BarWindow::settle();
    EXPECT_FALSE(content->collapse_applied());
    EXPECT_FALSE(slider->isHidden());
    // Resizing has to work with the registered controls as well; collapsing and expanding may not
    // search the window.
    EXPECT_EQ(options_bar_window_searches_for_testing(), searches);
}

TEST(OptionsBar, AStrokeDraggedOnTheCanvasPaintsWithTheBarsValues) {
    struct Case {
        int size;
        int opacity;
        bool beside_painted;  // two rows under the line
        bool fully_red;       // on the line
    };
    // A brush of size 1 colours just the line's own row, and at opacity 100 it leaves pure red.
    // Size 7 reaches 3 pixels to either side, so the row 2 below is touched, while opacity 50 lets
    // the grey show through.
    const Case cases[] = {{1, 100, false, true}, {7, 50, true, false}};
    for (const Case& c : cases) {
        BarWindow w;
        Document document(32, 32, PixelFormat::rgba8());
        PixelBuffer pixels(32, 32, PixelFormat::rgba8());
        // Fills every byte, alpha included, so an untouched pixel reads 200 four times. Any change
        // by the stroke then differs from that one value.
        std::fill(pixels.data().begin(), pixels.data().end(), 200);
        document.add_pixel_layer("Grey", pixels);
        document.set_active_layer(document.layers().back().id());
        DocumentSession& session = w.harness.add_document(std::move(document));
        w.click_tool("brushToolButton");
        BarWindow::type_into(w.control<QSpinBox>("brushSizeSpin"), c.size);
        BarWindow::type_into(w.control<QSpinBox>("brushOpacitySpin"), c.opacity);
        CanvasWidget& canvas = w.canvas();
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_primary_color(QColor(255, 0, 0));
        // At zoom 4 a document pixel covers 4 x 4 widget pixels, so adding 2 aims at its middle
        // and a rounding error cannot hit the neighbour. The offset has to change together with
        // the zoom.
        const auto at = [&canvas](int x, int y) { return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2); };
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(4, 10));
        // The mouse stops at 10 and 16 but not at 13, the column checked below. Paint found there
        // shows that the stroke is filled in between the reported positions.
        for (const int x : {10, 16, 22}) {
            QTest::mouseMove(&canvas, at(x, 10));
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(22, 10));
        // Reads from the session's document after the stroke, not from the local buffer, which
        // still holds the grey it was filled with.
        const auto pixel = [&session](int x, int y) {
            const std::uint8_t* p = session.document.layers().back().pixels().pixel(x, y);
            return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
        };
        constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 200};
        constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255};
        EXPECT_NE(pixel(13, 10), kGrey) << c.size;
        // Compares the outcome with the expected flag, so one line covers both cases: exact red
        // for the opaque brush, anything else for the half-opaque one.
        EXPECT_EQ(pixel(13, 10) == kRed, c.fully_red) << c.size;
        EXPECT_EQ(pixel(13, 12) != kGrey, c.beside_painted) << c.size;
    }
}

}  // namespace
}  // namespace velmor::ui
