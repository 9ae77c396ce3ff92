// The window's input settings: the pen, the wheel and scrolling device, the
// Free Transform options and Esc for text, stored under "input/" (and
// "view/showTransformValues"), handed to every canvas; and the pen button
// actions the canvas passes back.

#include <QAction>
#include <QCoreApplication>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <array>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/brush_size_step.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The stored tokens of actions 1 to 10, by value.
constexpr std::array<const char*, 10> kPenButtonActionTokens = {
    "pan", "zoom", "pickColor", "setCloneSource", "swapColors", "undo", "redo", "toggleEraser", "increaseBrushSize",
    "decreaseBrushSize"};

// Exact and case-sensitive; anything else, "none" and empty text included, is None.
[[nodiscard]] PenButtonAction pen_button_action_from_token(const QString& token) {
    for (std::size_t i = 0; i < kPenButtonActionTokens.size(); ++i) {
        // The array's order is tied to the enum's values: "zoom" at index 1 becomes action 2.
        // Reordering one without the other would give stored tokens a different meaning.
        if (token == QLatin1String(kPenButtonActionTokens[i])) {
            return static_cast<PenButtonAction>(i + 1);
        }
    }
    return PenButtonAction::None;
}

// The inverse of the lookup above: value 3 reads index 2, "pickColor". None and any value beyond
// the table become "none", so the result is never empty.
[[nodiscard]] QString pen_button_action_token(PenButtonAction action) {
    const int value = static_cast<int>(action);
    if (value < 1 || value > static_cast<int>(kPenButtonActionTokens.size())) {
        return QStringLiteral("none");
    }
    return QString::fromLatin1(kPenButtonActionTokens[static_cast<std::size_t>(value - 1)]);
}

// The fallback serves only a missing key. Stored text that isn't a number converts to 0 and ends
// up as 1, as does -5, while 250 becomes 100.
[[nodiscard]] std::int32_t percent_setting(const QSettings& settings, const char* key, int fallback) {
    return std::clamp(settings.value(QLatin1String(key), fallback).toInt(), 1, 100);
}

// For values stored as text, Qt reads empty text, "0" and "false" as false and other text as true.
[[nodiscard]] bool bool_setting(const QSettings& settings, const char* key, bool fallback) {
    return settings.value(QLatin1String(key), fallback).toBool();
}

}  // namespace

// The pen values are gathered in a local and assigned as a whole, then everything is handed to the
// active canvas. Another canvas gets the settings through its own call to
// apply_pen_input_settings.
void MainWindow::load_pen_input_settings() {
    QSettings settings = app_settings();
    PenInputSettings pen;
    pen.enabled = bool_setting(settings, "input/pen/enabled", true);
    pen.pressure_size = bool_setting(settings, "input/pen/pressureSize", true);
    pen.pressure_size_min_percent = percent_setting(settings, "input/pen/pressureSizeMinPercent", 20);
    pen.pressure_opacity = bool_setting(settings, "input/pen/pressureOpacity", true);
    pen.pressure_opacity_min_percent = percent_setting(settings, "input/pen/pressureOpacityMinPercent", 15);
    pen.use_eraser_tip = bool_setting(settings, "input/pen/useEraserTip", true);
    // Kept as text for now because empty and "none" mean different things here: empty asks for a
    // default, "none" is a stored choice. Both would turn into None once converted.
    QString primary = settings.value(QStringLiteral("input/pen/primaryButtonAction")).toString();
    QString secondary = settings.value(QStringLiteral("input/pen/secondaryButtonAction")).toString();
    if (primary.isEmpty()) {
        // The older key decides only while the action has never been stored.
        primary = bool_setting(settings, "input/pen/barrelButtonPans", true) ? QStringLiteral("pan")
                                                                            : QStringLiteral("none");
    }
    // Only an action never stored gets this default; a stored "none" stays without an action.
    if (secondary.isEmpty()) {
        secondary = QStringLiteral("pickColor");
    }
    // A token that isn't recognised turns the button off instead of falling back to the default,
    // and the next save then writes "none".
    pen.primary_button_action = pen_button_action_from_token(primary);
    pen.secondary_button_action = pen_button_action_from_token(secondary);
    pen.tilt_shape = bool_setting(settings, "input/pen/tiltShape", false);
    pen.tilt_min_roundness_percent = percent_setting(settings, "input/pen/tiltMinRoundnessPercent", 35);
    pen_input_settings_ = pen;

    wheel_zooms_ = bool_setting(settings, "input/wheelZooms", true);
    // No fallback is given, so a missing key hands empty text to the conversion, which decides the
    // device.
    scroll_device_ = scroll_device_from_settings_token(settings.value(QStringLiteral("input/scrollDevice")).toString());
    shift_keeps_transform_aspect_ = bool_setting(settings, "input/shiftKeepsTransformAspect", false);
    show_transform_values_ = bool_setting(settings, "view/showTransformValues", true);
    snap_transforms_to_pixel_grid_ = bool_setting(settings, "input/snapTransformsToPixelGrid", true);
    escape_commits_text_ = bool_setting(settings, "input/escapeCommitsText", true);

    // There may be no active canvas yet, which the called method accepts.
    apply_pen_input_settings(active_canvas_);
}

// Writes every value, defaults included, so after one save later changes to the built-in defaults
// no longer reach this user. Keys have to match those in load_pen_input_settings, or a setting
// would return to its default at the next load.
void MainWindow::save_pen_input_settings() const {
    QSettings settings = app_settings();
    const PenInputSettings& pen = pen_input_settings_;
    settings.setValue(QStringLiteral("input/pen/enabled"), pen.enabled);
    settings.setValue(QStringLiteral("input/pen/pressureSize"), pen.pressure_size);
    settings.setValue(QStringLiteral("input/pen/pressureSizeMinPercent"), pen.pressure_size_min_percent);
    settings.setValue(QStringLiteral("input/pen/pressureOpacity"), pen.pressure_opacity);
    settings.setValue(QStringLiteral("input/pen/pressureOpacityMinPercent"), pen.pressure_opacity_min_percent);
    settings.setValue(QStringLiteral("input/pen/useEraserTip"), pen.use_eraser_tip);
    // The token is never empty, so once this is written the older barrelButtonPans key is no
    // longer consulted.
    settings.setValue(QStringLiteral("input/pen/primaryButtonAction"), pen_button_action_token(pen.primary_button_action));
    settings.setValue(QStringLiteral("input/pen/secondaryButtonAction"),
                      pen_button_action_token(pen.secondary_button_action));
    settings.setValue(QStringLiteral("input/pen/tiltShape"), pen.tilt_shape);
    settings.setValue(QStringLiteral("input/pen/tiltMinRoundnessPercent"), pen.tilt_min_roundness_percent);
    settings.setValue(QStringLiteral("input/wheelZooms"), wheel_zooms_);
    settings.setValue(QStringLiteral("input/scrollDevice"), scroll_device_settings_token(scroll_device_));
    settings.setValue(QStringLiteral("input/shiftKeepsTransformAspect"), shift_keeps_transform_aspect_);
    settings.setValue(QStringLiteral("view/showTransformValues"), show_transform_values_);
    settings.setValue(QStringLiteral("input/snapTransformsToPixelGrid"), snap_transforms_to_pixel_grid_);
    settings.setValue(QStringLiteral("input/escapeCommitsText"), escape_commits_text_);
}

// Passes on the window's current members and does not read the settings, so a changed member has
// to be set before this is called. escape_commits_text_ is not among the values passed to the
// canvas.
void MainWindow::apply_pen_input_settings(CanvasWidget* canvas) const {
    if (canvas == nullptr) {
        return;
    }
    canvas->set_pen_input_settings(pen_input_settings_);
    canvas->set_wheel_zooms(wheel_zooms_);
    canvas->set_scroll_device(scroll_device_);
    canvas->set_shift_keeps_transform_aspect(shift_keeps_transform_aspect_);
    canvas->set_show_transform_drag_values(show_transform_values_);
    canvas->set_snap_transforms_to_pixel_grid(snap_transforms_to_pixel_grid_);
}

// Covers the actions that work on the window as a whole: colours, history, tool and brush size.
// Each one runs once per call, with no pressed or released state kept here.
void MainWindow::handle_pen_button_action(PenButtonAction action) {
    switch (action) {
        case PenButtonAction::SwapColors:
            swap_colors();
            return;
        case PenButtonAction::Undo:
            undo();
            return;
        case PenButtonAction::Redo:
            redo();
            return;
        case PenButtonAction::ToggleEraser:
            // With the brush active, the first press remembers it and picks the eraser, and the
            // second returns to the brush. If the eraser was chosen some other way, the press goes
            // back to the tool remembered last.
            if (current_tool_ == CanvasTool::Eraser) {
                activate_tool(tool_before_eraser_toggle_);
            } else {
                // Stored before the switch, since afterwards the current tool would already be the
                // eraser and the way back would be lost.
                tool_before_eraser_toggle_ = current_tool_;
                activate_tool(CanvasTool::Eraser);
            }
            return;
        case PenButtonAction::IncreaseBrushSize:
        case PenButtonAction::DecreaseBrushSize: {
            // Looked up by object name on each press, so renaming the spin box would make both
            // size actions do nothing.
            auto* size = findChild<QSpinBox*>(QStringLiteral("brushSizeSpin"));
            if (size == nullptr) {
                return;
            }
            // The sign is used twice: to pick the step for that direction and to apply it. From
            // 50, a step of 5 gives 55 when increasing and 45 when decreasing.
            const int direction = action == PenButtonAction::IncreaseBrushSize ? 1 : -1;
            const int value = size->value();
            // The spin box clamps to its range, and its own change handling resizes the brush.
            size->setValue(value + direction * proportional_brush_step(value, direction, false));
            return;
        }
        // Nothing is done for these here. They are listed by name instead of under a default, so
        // that a compiler can warn when a new action is left out of the switch.
        case PenButtonAction::None:
        case PenButtonAction::Pan:
        case PenButtonAction::Zoom:
        case PenButtonAction::PickColor:
        case PenButtonAction::SetCloneSource:
            return;
    }
}


}  // namespace velmor::ui
