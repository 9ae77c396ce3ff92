// The window-wide brush keys: size, opacity and hardness steps, tip rotation,
// preset stepping and three direct presets. They have no buttons; each is a
// window action with a command id in the "brush" category, enabled only while
// a document is open.

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QSpinBox>
#include <QStatusBar>

#include <array>
#include <cmath>
#include <functional>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/shape_tool_settings.h"
#include "ui/dialogs/brush_size_step.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// One command that changes a value by a set number of units. The amount carries the sign, and the
// opacity flag decides between step_tool_opacity and step_brush_size.
struct FixedStep {
    const char* object_name;
    const char* text;
    const char* command_id;
    int amount;
    bool opacity;
};

// QT_TRANSLATE_NOOP merely marks a text for extraction and leaves a plain literal, which lets the
// table be constexpr. The translation happens when the action is made. These commands start
// without a shortcut, as the loop over them passes an empty key sequence.
constexpr std::array<FixedStep, 8> kFixedSteps{{
    {"brushSizeMinus1Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Size -1"), "brush.size_minus_1", -1,
     false},
    {"brushSizePlus1Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Size +1"), "brush.size_plus_1", 1,
     false},
    {"brushSizeMinus10Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Size -10"), "brush.size_minus_10",
     -10, false},
    {"brushSizePlus10Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Size +10"), "brush.size_plus_10", 10,
     false},
    {"toolOpacityMinus1Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Tool Opacity -1"),
     "brush.opacity_minus_1", -1, true},
    {"toolOpacityPlus1Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Tool Opacity +1"), "brush.opacity_plus_1",
     1, true},
    {"toolOpacityMinus10Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Tool Opacity -10"),
     "brush.opacity_minus_10", -10, true},
    {"toolOpacityPlus10Action", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Tool Opacity +10"),
     "brush.opacity_plus_10", 10, true},
}};

// A step through the presets, with its default key. The direction is -1 or 1; with to_end set it
// names the end to jump to, so -1 means the first preset and 1 the last.
struct PresetStep {
    const char* object_name;
    const char* text;
    const char* command_id;
    Qt::Key key;
    bool shift;
    int direction;
    bool to_end;
};

constexpr std::array<PresetStep, 4> kPresetSteps{{
    {"previousPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Previous Preset"), "brush.preset_previous",
     Qt::Key_Comma, false, -1, false},
    {"nextPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Next Preset"), "brush.preset_next",
     Qt::Key_Period, false, 1, false},
    {"firstPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "First Preset"), "brush.preset_first",
     Qt::Key_Comma, true, -1, true},
    {"lastPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Last Preset"), "brush.preset_last",
     Qt::Key_Period, true, 1, true},
}};

// The preset_id is compared with the item data of the preset combo box, so it has to match the
// data stored there and not the visible, translated text.
struct DirectPreset {
    const char* object_name;
    const char* text;
    const char* command_id;
    const char* preset_id;
};

constexpr std::array<DirectPreset, 3> kDirectPresets{{
    {"brushPencilPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Tool: Pencil Preset"),
     "brush.preset_pencil", "pencil"},
    {"brushInkPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Tool: Ink Preset"),
     "brush.preset_ink", "ink"},
    {"brushAirbrushPresetAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Tool: Airbrush Preset"),
     "brush.preset_airbrush", "airbrush"},
}};

// The shape tools whose size keys can act on a stroke width. The line tool is not among them and
// keeps using the brush size control.
[[nodiscard]] bool has_draw_modes(CanvasTool tool) {
    return tool == T::Rect || tool == T::Ellipse || tool == T::Polygon || tool == T::CustomShape;
}

[[nodiscard]] QKeySequence key(Qt::Key key, bool shift) {
    return QKeySequence(QKeyCombination(shift ? Qt::ShiftModifier : Qt::NoModifier, key));
}

}  // namespace

// A widget may be registered more than once, and one matching entry is enough. An entry with an
// empty tool list serves every tool, while a widget without an entry serves none.
bool OptionsBar::option_widget_serves_tool(const QWidget* widget, CanvasTool tool) const {
    return std::any_of(registrations_.begin(), registrations_.end(), [widget, tool](const Registration& entry) {
        return entry.widget == widget &&
               (entry.tools.empty() || std::find(entry.tools.begin(), entry.tools.end(), tool) != entry.tools.end());
    });
}

void OptionsBar::build_brush_key_actions() {
    // Window commands: made once per window, and they reach whichever bar
    // the window has when they run.
    const auto make = [this](const char* object_name, const char* text, const char* command_id,
                             const QKeySequence& shortcut, bool bound, std::function<void(OptionsBar&)> run) {
        // The command id decides whether the action exists already. A second bar built for the
        // same window therefore adds no duplicates, and an id used twice in the tables would lose
        // its second action.
        if (window_.hotkeys().find_command(QLatin1String(command_id)) != nullptr) {
            return;
        }
        auto* action = new QAction(window_text(text), &window_);
        action->setObjectName(QLatin1String(object_name));
        // The role is cleared because Qt by default guesses a menu role from an action's text, and
        // on macOS that can move the action into the application menu.
        if (bound) {
            bind_action_text(action, text);
            action->setMenuRole(QAction::NoRole);
        }
        // These actions sit in no menu or toolbar here, so they have to be added to the window
        // itself for their shortcuts to work.
        window_.addAction(action);
        window_.register_hotkey(action, QLatin1String(command_id), shortcut, QStringLiteral("brush"));
        window_.register_document_action(action);
        // The handler holds the window and not the bar that made it. The bar is looked up at each
        // trigger, and nothing happens if the window has none; with the window as context, the
        // connection ends along with it.
        connect(action, &QAction::triggered, &window_, [&window = window_, run = std::move(run)] {
            if (OptionsBar* bar = options_bar_of(window)) {
                run(*bar);
            }
        });
    };
    // The final 0 asks step_brush_size for a proportional step, one that depends on the current
    // size, instead of a fixed number of units.
    make("brushSmallerAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Smaller"), "brush.smaller",
         key(Qt::Key_BracketLeft, false), false, [](OptionsBar& bar) { bar.step_brush_size(-1, false, 0); });
    make("brushLargerAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Larger"), "brush.larger",
         key(Qt::Key_BracketRight, false), false, [](OptionsBar& bar) { bar.step_brush_size(1, false, 0); });
    make("brushMuchSmallerAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Much Smaller"),
         "brush.much_smaller", QKeySequence(), false, [](OptionsBar& bar) { bar.step_brush_size(-1, true, 0); });
    make("brushMuchLargerAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Much Larger"),
         "brush.much_larger", QKeySequence(), false, [](OptionsBar& bar) { bar.step_brush_size(1, true, 0); });
    // The table entry is captured by value, so each action keeps its own copy after the loop has
    // moved on.
    for (const FixedStep& step : kFixedSteps) {
        make(step.object_name, step.text, step.command_id, QKeySequence(), true, [step](OptionsBar& bar) {
            if (step.opacity) {
                bar.step_tool_opacity(step.amount);
            } else {
                // Splits the signed amount into a direction and a size, which step_brush_size
                // multiplies together again: -10 is passed as direction -1 and amount 10.
                bar.step_brush_size(step.amount < 0 ? -1 : 1, false, std::abs(step.amount));
            }
        });
    }
    make("brushSofterAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Softer"), "brush.softer",
         key(Qt::Key_BracketLeft, true), true, [](OptionsBar& bar) { bar.step_brush_hardness(-1); });
    make("brushHarderAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Harder"), "brush.harder",
         key(Qt::Key_BracketRight, true), true, [](OptionsBar& bar) { bar.step_brush_hardness(1); });
    make("brushRotateLeftAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rotate Brush Left"),
         "brush.rotate_left", QKeySequence(), true, [](OptionsBar& bar) { bar.rotate_brush_tip(-1); });
    make("brushRotateRightAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rotate Brush Right"),
         "brush.rotate_right", QKeySequence(), true, [](OptionsBar& bar) { bar.rotate_brush_tip(1); });
    for (const PresetStep& step : kPresetSteps) {
        make(step.object_name, step.text, step.command_id, key(step.key, step.shift), true,
             [step](OptionsBar& bar) { bar.step_active_tool_preset(step.direction, step.to_end); });
    }
    for (const DirectPreset& preset : kDirectPresets) {
        make(preset.object_name, preset.text, preset.command_id, QKeySequence(), true,
             [preset](OptionsBar& bar) { bar.activate_brush_preset_tool(QLatin1String(preset.preset_id)); });
    }
}

// Changes whichever size the current tool uses. A nonzero amount is taken literally as a positive
// count of units; 0 selects proportional_brush_step, and large matters only in that case. The
// direction has to be -1 or 1, because it is multiplied with the step.
void OptionsBar::step_brush_size(int direction, bool large, int amount) {
    const CanvasTool tool = window_.current_tool();
    const CanvasWidget* canvas = this->canvas();
    if (has_draw_modes(tool) && canvas != nullptr &&
        canvas->vector_tool_mode() == static_cast<int>(VectorToolMode::Pixels)) {
        // Pixel shapes step their stroke width.
        auto* width = window_.findChild<QDoubleSpinBox*>(QStringLiteral("vectorStrokeWidthSpin"));
        if (width == nullptr || !width->isEnabled()) {
            return;
        }
        // The width may be fractional, but steps work on whole numbers. It is rounded first and
        // raised to at least 1, so 2.6 counts as 3 and 0.3 as 1.
        const int value = std::max(1, static_cast<int>(std::lround(width->value())));
        const int step = amount != 0 ? amount : proportional_brush_step(value, direction, large);
        // Clamped after the sum, so a big step lands on the bound: 4 with a step of -10 gives -6
        // and is set to 1.
        width->setValue(std::clamp(value + direction * step, 1, 1000));
        return;
    }
    // The defaults serve every tool without a case of its own. The selection brush changes the
    // control but keeps the limit of 1024.
    const char* name = "brushSizeSpin";
    int limit = 1024;
    if (tool == T::QuickSelect) {
        name = "quickSelectSizeSpin";
        limit = 512;
    } else if (tool == T::SelectionBrush) {
        name = "selectionBrushSizeSpin";
    } else if (tool == T::MagneticLasso) {
        name = "magneticLassoWidthSpin";
        limit = 256;
    }
    // A bar that lacks the control for this tool makes the key do nothing.
    auto* spin = qobject_cast<QSpinBox*>(find_control(QLatin1String(name)));
    if (spin == nullptr) {
        return;
    }
    const int value = spin->value();
    const int step = amount != 0 ? amount : proportional_brush_step(value, direction, large);
    // The spin box's own handler hands the size on and saves it.
    spin->setValue(std::clamp(value + direction * step, 1, limit));
}

// Runs the other way round from the size step: the canvas changes its value first, and the
// controls are then brought in line with it. If the canvas returns false, nothing is synced or
// saved.
void OptionsBar::step_tool_opacity(int delta) {
    CanvasWidget* canvas = this->canvas();
    if (canvas == nullptr || !canvas->step_tool_opacity(delta)) {
        return;
    }
    // The step may have changed the smudge strength, so the stored setting is taken from the
    // canvas before the save is scheduled.
    settings_.smudge_strength = canvas->smudge_strength();
    sync_brush_controls_from_canvas();
    window_.schedule_save_tool_settings();
    refresh_document_info_of(window_);
}

// The selection brush has a control for hardness itself. The other tools store softness, so for
// them the value is turned round before and after the step.
void OptionsBar::step_brush_hardness(int direction) {
    const CanvasTool tool = window_.current_tool();
    // Callers pass the value read back from the spin box after setting it, so the message shows
    // what the control accepted.
    const auto report = [this](int hardness) {
        window_.statusBar()->showMessage(window_text("Brush hardness: %1%").arg(hardness));
    };
    if (tool == T::SelectionBrush) {
        auto* hardness = qobject_cast<QSpinBox*>(find_control(QStringLiteral("selectionBrushHardnessSpin")));
        if (hardness != nullptr) {
            hardness->setValue(stepped_brush_hardness(hardness->value(), direction));
            report(hardness->value());
        }
        return;
    }
    const CanvasWidget* canvas = this->canvas();
    // Line, rectangle and ellipse use no softness unless they draw pixels. A missing canvas counts
    // as not drawing pixels, so the key does nothing then.
    const bool vector_line = (tool == T::Line || tool == T::Rect || tool == T::Ellipse) &&
                             (canvas == nullptr ||
                              canvas->vector_tool_mode() != static_cast<int>(VectorToolMode::Pixels));
    auto* softness = qobject_cast<QSpinBox*>(find_control(QStringLiteral("brushSoftnessSpin")));
    if (!tool_shows_brush_softness(tool) || vector_line || softness == nullptr) {
        return;
    }
    // Hardness is 100 minus softness. A softness of 30 is a hardness of 70; if the step returns
    // 80, the softness becomes 20.
    softness->setValue(100 - stepped_brush_hardness(100 - softness->value(), direction));
    report(100 - softness->value());
}

// Moves to another brush preset, or hands the key to step_gradient_preset when the preset combo
// box is absent or does not serve the current tool.
void OptionsBar::step_active_tool_preset(int direction, bool to_end) {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")));
    if (canvas() == nullptr) {
        return;
    }
    if (combo == nullptr || !option_widget_serves_tool(combo, window_.current_tool())) {
        (void)step_gradient_preset(direction, to_end);
        return;
    }
    // Holds combo box indexes, not preset numbers. Separators and commands lie between the
    // presets, so adding 1 to the current index could land on an entry that must not be chosen.
    std::vector<int> candidates;
    for (int index = 0; index < combo->count(); ++index) {
        // Separators carry no data; the command entries begin with "__".
        const QString data = combo->itemData(index).toString();
        if (!data.isEmpty() && !data.startsWith(u"__")) {
            candidates.push_back(index);
        }
    }
    if (candidates.empty()) {
        return;
    }
    const int count = static_cast<int>(candidates.size());
    // The search fails when the combo box has no selection or stands on an entry that was filtered
    // out, and the branch below handles that.
    const auto position = std::find(candidates.begin(), candidates.end(), combo->currentIndex());
    int target = 0;
    // The same direction picks opposite ends in the two cases: 1 with to_end goes to the last
    // candidate, while 1 without a current candidate goes to the first.
    if (to_end || position == candidates.end()) {
        // Without a current candidate, a step enters from the far end.
        const bool first = to_end ? direction < 1 : direction >= 1;
        target = first ? candidates.front() : candidates.back();
    } else {
        const int at = static_cast<int>(position - candidates.begin());
        // Steps wrap round. With five candidates, going back from position 0 gives (0 + 5 - 1) % 5
        // = 4, and going on from 4 gives 0. The count is added because % of a negative number
        // stays negative in C++.
        target = candidates[static_cast<std::size_t>(direction < 1 ? (at + count - 1) % count : (at + 1) % count)];
    }
    // With a single candidate the target can be the current index. The combo box then reports no
    // change, but the message still appears.
    combo->setCurrentIndex(target);
    window_.statusBar()->showMessage(window_text("Brush preset: %1").arg(combo->itemText(target)));
}

void OptionsBar::activate_brush_preset_tool(const QString& preset_id) {
    auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("brushPresetCombo")));
    if (canvas() == nullptr || combo == nullptr) {
        return;
    }
    // The tool is switched before the preset is looked up, so the index refers to the combo box as
    // the switch left it. A preset id that is not found still leaves the Brush tool active.
    window_.activate_tool(T::Brush);
    const int index = combo->findData(preset_id);
    if (index < 0) {
        return;
    }
    if (combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
    }
    window_.statusBar()->showMessage(window_text("Brush preset: %1").arg(combo->itemText(index)));
}

}  // namespace velmor::ui
