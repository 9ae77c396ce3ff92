/*
 * Sets or clears the colour behind the canvas, from a given value or through a colour dialog, and
 * brings the vector preview action in line with the window's settings. Both colour routes end in
 * keep(), which normalises the value before it is stored. While the dialog is open, its proposals
 * go straight to the canvases, and this code stores nothing until it returns.
 */
#include "ui/window/canvas_backdrop_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QSignalBlocker>

#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// An invalid colour counts as none, so QColor() gives an empty result, while (10, 20, 30) at alpha
// 128 comes back with alpha 255.
[[nodiscard]] std::optional<QColor> normalised(std::optional<QColor> color) {
    if (!color.has_value() || !color->isValid()) {
        return std::nullopt;
    }
    color->setAlpha(255);
    return color;
}

void keep(MainWindow& window, std::optional<QColor> color) {
    store_canvas_backdrop_override(window, normalised(std::move(color)));
}

}  // namespace

void set_canvas_backdrop_color_preference(MainWindow& window, std::optional<QColor> color) {
    keep(window, std::move(color));
}

void choose_custom_canvas_backdrop_color(MainWindow& window) {
    // Read before the dialog opens; an empty value is kept as well, and storing it again clears
    // the override.
    const std::optional<QColor> before = window.view_settings().backdrop_color_override;
    const CanvasWidget* current = window.active_canvas();
    const QColor start = current != nullptr ? current->backdrop_color() : theme().canvas_backdrop;
    const std::optional<QColor> chosen = request_velmor_color(
        &window, start, QCoreApplication::translate("velmor::ui::MainWindow", "Canvas Background Color"),
        [&window](const QColor& proposed) {
            for (CanvasWidget* canvas : open_document_canvases(window)) {
                canvas->set_backdrop_color_override(proposed);
            }
        });
    // Applying again also takes back the live preview of a cancelled dialog.
    keep(window, chosen.has_value() ? chosen : before);
}

void refresh_vector_preview_action(MainWindow& window) {
    auto* action = window.findChild<QAction*>(QStringLiteral("viewVectorPreviewAction"));
    if (action == nullptr) {
        return;
    }
    // Without the blocker, setChecked() would emit toggled() on a change and run whatever the
    // toggle is connected to.
    const QSignalBlocker quiet(action);
    const bool on = window.view_settings().vector_preview;
    action->setChecked(on);
    // The explanation is the action's tooltip detail, so it is the second line.
    refresh_action_tooltip(action);
    QString tooltip = action->toolTip();
    if (const CanvasWidget* canvas = window.active_canvas();
        canvas != nullptr && on && !canvas->vector_preview_status().isEmpty()) {
        tooltip += u'\n';
        tooltip += canvas->vector_preview_status();
    }
    action->setToolTip(tooltip);
}

}  // namespace velmor::ui
