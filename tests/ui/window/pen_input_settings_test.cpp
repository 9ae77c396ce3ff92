// The window's pen and input settings: seeded and fresh preferences, what is
// stored back, what reaches a canvas, and the pen button actions the canvas
// hands back.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <functional>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

// Compares the whole struct with a default-built one first, then pins the single defaults by
// number, so that changing a default in the struct itself also fails here.
TEST(PenInputSettings, FreshStoreGivesTheDefaultsAndWritesNothing) {
    test::WindowHarness harness(false);
    const MainWindow& window = harness.window();
    EXPECT_EQ(window.pen_input_settings(), PenInputSettings{});
    const PenInputSettings& pen = window.pen_input_settings();
    EXPECT_TRUE(pen.enabled);
    EXPECT_EQ(pen.pressure_size_min_percent, 20);
    EXPECT_EQ(pen.pressure_opacity_min_percent, 15);
    EXPECT_EQ(pen.primary_button_action, PenButtonAction::Pan);
    EXPECT_EQ(pen.secondary_button_action, PenButtonAction::PickColor);
    EXPECT_FALSE(pen.tilt_shape);
    EXPECT_EQ(pen.tilt_min_roundness_percent, 35);
    EXPECT_TRUE(window.wheel_zooms());
    EXPECT_EQ(window.scroll_device(), ScrollDevicePreference::Automatic);
    EXPECT_FALSE(window.shift_keeps_transform_aspect());
    EXPECT_TRUE(window.show_transform_values());
    EXPECT_TRUE(window.snap_transforms_to_pixel_grid());
    EXPECT_TRUE(window.escape_commits_text());
    // Reading the preferences must not write them. The input keys would show up as an [input]
    // section, while the transform values switch belongs to the view group and is therefore looked
    // for by its bare key name.
    EXPECT_FALSE(harness.settings_bytes().contains("[input]"));
    EXPECT_FALSE(harness.settings_bytes().contains("showTransformValues"));
}

TEST(PenInputSettings, SeededValuesAreClampedAndTokensReadExactly) {
    using Check = std::function<bool(const MainWindow&)>;
    // One row of the table: the keys to store before the window starts, a check on the finished
    // window and a label for the failure message.
    struct Case {
        std::vector<std::pair<const char*, QVariant>> stored;
        Check holds;
        const char* what;
    };
    // Lifts a check on the pen settings to a check on the window. The inner lambda copies the
    // check, because it is returned and called long after this call has ended.
    const auto pen = [](const std::function<bool(const PenInputSettings&)>& check) {
        return [check](const MainWindow& window) { return check(window.pen_input_settings()); };
    };
    // The helpers from here on capture the expected value by copy for the same reason: the check
    // they return runs in the loop below.
    const auto size_min = [&](int expected) {
        return pen([expected](const PenInputSettings& p) { return p.pressure_size_min_percent == expected; });
    };
    const auto primary = [&](PenButtonAction expected) {
        return pen([expected](const PenInputSettings& p) { return p.primary_button_action == expected; });
    };
    const auto secondary = [&](PenButtonAction expected) {
        return pen([expected](const PenInputSettings& p) { return p.secondary_button_action == expected; });
    };
    const auto device = [](ScrollDevicePreference expected) {
        return [expected](const MainWindow& window) { return window.scroll_device() == expected; };
    };
    // Numbers are clamped to 1..100, and text that is no number ends at 1 like a stored 0, not at
    // the default of 20. Tokens match by exact letter case: "PickColor" is unknown and gives None,
    // whereas an empty token falls back to the default PickColor. The older barrelButtonPans key
    // counts when no primaryButtonAction is stored. An unknown scroll device falls back to
    // Automatic.
    const Case cases[] = {
        {{{"input/pen/pressureSizeMinPercent", 0}}, size_min(1), "size 0"},
        {{{"input/pen/pressureSizeMinPercent", -5}}, size_min(1), "size -5"},
        {{{"input/pen/pressureSizeMinPercent", QStringLiteral("lots")}}, size_min(1), "size text"},
        {{{"input/pen/pressureSizeMinPercent", 250}}, size_min(100), "size 250"},
        {{{"input/pen/pressureSizeMinPercent", 100}}, size_min(100), "size 100"},
        {{{"input/pen/pressureOpacityMinPercent", 0}},
         pen([](const PenInputSettings& p) { return p.pressure_opacity_min_percent == 1; }), "opacity 0"},
        {{{"input/pen/tiltMinRoundnessPercent", 101}},
         pen([](const PenInputSettings& p) { return p.tilt_min_roundness_percent == 100; }), "tilt 101"},
        {{{"input/pen/barrelButtonPans", false}}, primary(PenButtonAction::None), "older key off"},
        {{{"input/pen/barrelButtonPans", true}}, primary(PenButtonAction::Pan), "older key on"},
        {{{"input/pen/primaryButtonAction", QStringLiteral("none")}, {"input/pen/barrelButtonPans", true}},
         primary(PenButtonAction::None), "stored none beats the older key"},
        {{{"input/pen/primaryButtonAction", QStringLiteral("decreaseBrushSize")}},
         primary(PenButtonAction::DecreaseBrushSize), "last token"},
        {{{"input/pen/secondaryButtonAction", QStringLiteral("PickColor")}}, secondary(PenButtonAction::None),
         "letter case"},
        {{{"input/pen/secondaryButtonAction", QString()}}, secondary(PenButtonAction::PickColor), "empty"},
        {{{"input/pen/secondaryButtonAction", QStringLiteral("toggleEraser")}},
         secondary(PenButtonAction::ToggleEraser), "toggle eraser"},
        {{{"input/scrollDevice", QStringLiteral("trackpad")}}, device(ScrollDevicePreference::Trackpad), "trackpad"},
        {{{"input/scrollDevice", QStringLiteral("Wheel")}}, device(ScrollDevicePreference::Automatic), "Wheel"},
        {{{"input/wheelZooms", false}}, [](const MainWindow& w) { return !w.wheel_zooms(); }, "wheel pans"},
        {{{"view/showTransformValues", false}}, [](const MainWindow& w) { return !w.show_transform_values(); },
         "transform values"},
        {{{"input/escapeCommitsText", false}}, [](const MainWindow& w) { return !w.escape_commits_text(); },
         "escape cancels"},
    };
    for (const Case& c : cases) {
        // Each row gets a harness of its own, so keys stored for one case can't leak into the
        // next, and the window under test starts from exactly these values.
        test::WindowHarness harness(
            [&c](QSettings& settings) {
                for (const auto& [key, value] : c.stored) {
                    settings.setValue(QLatin1String(key), value);
                }
            },
            false);
        EXPECT_TRUE(c.holds(harness.window())) << c.what;
    }
}

TEST(PenInputSettings, SavingWritesTokensAndTheNextWindowReadsThemBack) {
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    // A reference to the window's live settings. Changing them here stores nothing until
    // save_pen_input_settings is called, and the same reference serves as the expected value
    // further down.
    PenInputSettings& pen = Access::pen(window);
    pen.enabled = false;
    pen.pressure_size_min_percent = 42;
    pen.use_eraser_tip = false;
    pen.primary_button_action = PenButtonAction::Undo;
    pen.secondary_button_action = PenButtonAction::IncreaseBrushSize;
    pen.tilt_shape = true;
    // These flags are the opposite of the fresh defaults checked in the first test: wheel zoom
    // off, a fixed scroll device, the aspect switch on and the last three off. A second window
    // that merely started with defaults would therefore fail.
    Access::set_input_flags(window, false, ScrollDevicePreference::Wheel, true, false, false, false);
    window.save_pen_input_settings();
    EXPECT_EQ(harness.setting(QStringLiteral("input/pen/primaryButtonAction")), QStringLiteral("undo"));
    EXPECT_EQ(harness.setting(QStringLiteral("input/pen/secondaryButtonAction")), QStringLiteral("increaseBrushSize"));
    EXPECT_EQ(harness.setting(QStringLiteral("input/scrollDevice")), QStringLiteral("wheel"));

    // A second window is built while the first is still alive, so the values can reach it only
    // through the store. Comparing the whole struct also covers the pen fields that were not
    // changed above.
    MainWindow next;
    EXPECT_EQ(next.pen_input_settings(), pen);
    EXPECT_FALSE(next.wheel_zooms());
    EXPECT_EQ(next.scroll_device(), ScrollDevicePreference::Wheel);
    EXPECT_TRUE(next.shift_keeps_transform_aspect());
    EXPECT_FALSE(next.show_transform_values());
    EXPECT_FALSE(next.snap_transforms_to_pixel_grid());
    EXPECT_FALSE(next.escape_commits_text());

    // A value outside the enumeration is stored as none.
    pen.primary_button_action = static_cast<PenButtonAction>(11);
    // The primary action went above the range, this one goes below it. Both ends must be caught
    // before a token is picked by value.
    pen.secondary_button_action = static_cast<PenButtonAction>(-1);
    window.save_pen_input_settings();
    EXPECT_EQ(harness.setting(QStringLiteral("input/pen/primaryButtonAction")), QStringLiteral("none"));
    EXPECT_EQ(harness.setting(QStringLiteral("input/pen/secondaryButtonAction")), QStringLiteral("none"));
}

TEST(PenInputSettings, EveryNewCanvasGetsTheSettingsClampedAgain) {
    test::WindowHarness harness(
        [](QSettings& settings) {
            // The seeded values differ from the defaults, so a canvas that was never handed the
            // settings would show up.
            settings.setValue(QStringLiteral("input/pen/pressureOpacityMinPercent"), 64);
            settings.setValue(QStringLiteral("input/wheelZooms"), false);
            settings.setValue(QStringLiteral("input/scrollDevice"), QStringLiteral("trackpad"));
            settings.setValue(QStringLiteral("input/shiftKeepsTransformAspect"), true);
            settings.setValue(QStringLiteral("input/snapTransformsToPixelGrid"), false);
        },
        false);
    MainWindow& window = harness.window();
    const CanvasWidget& canvas = *harness.add_blank_document().canvas;
    EXPECT_EQ(canvas.pen_input_settings(), window.pen_input_settings());
    // The opacity minimum also has to reach the settings that the canvas draws with, not just the
    // copy it hands back.
    EXPECT_EQ(canvas.pen_settings().opacity_minimum, 64);
    EXPECT_FALSE(canvas.wheel_zooms());
    EXPECT_EQ(canvas.scroll_device(), ScrollDevicePreference::Trackpad);
    EXPECT_TRUE(canvas.shift_keeps_transform_aspect());
    EXPECT_FALSE(canvas.snap_transforms_to_pixel_grid());
    // The one switch left unseeded: it arrives with its default of on.
    EXPECT_TRUE(canvas.show_transform_drag_values());

    // A canvas without a window shows that the canvas clamps for itself and doesn't rely on the
    // window having done so: 0 becomes 1, 500 becomes 100 and -1 becomes 1.
    CanvasWidget other;
    PenInputSettings wild;
    wild.pressure_size_min_percent = 0;
    wild.pressure_opacity_min_percent = 500;
    wild.tilt_min_roundness_percent = -1;
    // The pen sample is set before the settings. Settings with the pen enabled must leave it in
    // place, and switching the pen off must drop it, so no old pressure outlives the pen input.
    other.set_pen_input_sample(CanvasWidget::PenInputSample{});
    other.set_pen_input_settings(wild);
    EXPECT_EQ(other.pen_input_settings().pressure_size_min_percent, 1);
    EXPECT_EQ(other.pen_input_settings().pressure_opacity_min_percent, 100);
    EXPECT_EQ(other.pen_input_settings().tilt_min_roundness_percent, 1);
    EXPECT_TRUE(other.pen_input_sample().has_value());
    wild.enabled = false;
    other.set_pen_input_settings(wild);
    EXPECT_FALSE(other.pen_input_sample().has_value());
}

TEST(PenButtons, TheCanvasCallbackRunsSwapUndoAndTheBrushSizeSteps) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document();
    CanvasWidget& canvas = *session.canvas;
    // The callback that the window installed on the canvas. Calling it directly stands for a press
    // of the pen button, with no tablet event needed, and the check below keeps an empty callback
    // from being called.
    const auto& press = canvas.pen_button_action_callback();
    ASSERT_TRUE(press);

    // Two different colors make the swap visible. The test ends with blue still in front, which
    // proves that none of the later presses swapped again.
    canvas.set_primary_color(Qt::red);
    canvas.set_secondary_color(Qt::blue);
    press(PenButtonAction::SwapColors);
    EXPECT_EQ(canvas.primary_color(), QColor(Qt::blue));
    EXPECT_EQ(canvas.secondary_color(), QColor(Qt::red));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Swapped foreground/background"));

    // The snapshot is pushed before the change, so it holds the old resolution: undo goes from 72
    // back to 300, and redo returns to 72.
    window.push_undo_snapshot(QStringLiteral("Resize"));
    session.document.print_settings().horizontal_resolution = 72.0;
    press(PenButtonAction::Undo);
    EXPECT_EQ(session.document.print_settings().horizontal_resolution, 300.0);
    press(PenButtonAction::Redo);
    EXPECT_EQ(session.document.print_settings().horizontal_resolution, 72.0);

    // Without a brush size control the steps do nothing.
    press(PenButtonAction::IncreaseBrushSize);
    // The window now has a spin box with the object name brushSizeSpin, and from here on the same
    // presses change a value. The window is its parent and deletes it.
    auto* size = new QSpinBox(&window);
    size->setObjectName(QStringLiteral("brushSizeSpin"));
    size->setRange(1, 1024);
    struct Step {
        int from;
        PenButtonAction action;
        int to;
    };
    // The steps fit a factor of 1.1 with rounding: 100 goes up to 110, and down to 100 / 1.1 =
    // 90.9, which becomes 91. From 1 the factor alone would round back to 1, so a step up moves by
    // at least one. The ends of the range, 1 and 1024, hold.
    for (const Step& step : {Step{100, PenButtonAction::IncreaseBrushSize, 110},
                             Step{100, PenButtonAction::DecreaseBrushSize, 91},
                             Step{110, PenButtonAction::DecreaseBrushSize, 100},
                             Step{1, PenButtonAction::IncreaseBrushSize, 2},
                             Step{1, PenButtonAction::DecreaseBrushSize, 1},
                             Step{1024, PenButtonAction::IncreaseBrushSize, 1024}}) {
        // The value is set anew for each step, so no case depends on the result of the one before.
        size->setValue(step.from);
        press(step.action);
        EXPECT_EQ(size->value(), step.to) << step.from << " " << static_cast<int>(step.action);
    }

    // The canvas's own actions do nothing here.
    for (PenButtonAction action : {PenButtonAction::None, PenButtonAction::Pan, PenButtonAction::PickColor}) {
        press(action);
    }
    // 1024 is what the last step left behind.
    EXPECT_EQ(size->value(), 1024);
    EXPECT_EQ(canvas.primary_color(), QColor(Qt::blue));
}

// Goes through the same canvas callback as a real button press. The first press has no earlier
// tool to return to, the later pair goes from the Lasso to the Eraser and back.
TEST(PenButtons, ToggleEraserReturnsToTheToolBefore) {
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *harness.add_blank_document().canvas;
    const auto& press = canvas.pen_button_action_callback();

    // The Eraser picked from the palette before any toggle: the first toggle goes to the Brush.
    window.activate_tool(CanvasTool::Eraser);
    press(PenButtonAction::ToggleEraser);
    EXPECT_EQ(window.current_tool(), CanvasTool::Brush);

    window.activate_tool(CanvasTool::Lasso);
    press(PenButtonAction::ToggleEraser);
    EXPECT_EQ(window.current_tool(), CanvasTool::Eraser);
    // The window and the canvas each hold a current tool, and the toggle has to move both.
    EXPECT_EQ(canvas.tool(), CanvasTool::Eraser);
    press(PenButtonAction::ToggleEraser);
    EXPECT_EQ(window.current_tool(), CanvasTool::Lasso);
    EXPECT_EQ(canvas.tool(), CanvasTool::Lasso);
}

}  // namespace
}  // namespace velmor::ui
