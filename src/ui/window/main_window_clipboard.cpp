// Edit > Cut, Copy and Paste while a colour picker holds the keyboard focus.

#include <QApplication>
#include <QStatusBar>

#include <optional>

#include "ui/color_panel/color_picker.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/open/dropped_files.h"
#include "ui/tools/color_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

[[nodiscard]] VelmorColorPicker* focused_color_picker() { return color_picker_ancestor_of(QApplication::focusWidget()); }

}  // namespace

void MainWindow::copy_selection() {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        const QColor color = picker->copy_color_to_clipboard();
        statusBar()->showMessage(tr("Copied color %1").arg(color.name()));
        return;
    }
    show_status_error(command_not_available_message(tr("&Copy")));
}

void MainWindow::cut_selection() {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        bool from_custom_slot = false;
        const QColor color = picker->cut_color_to_clipboard(from_custom_slot);
        statusBar()->showMessage((from_custom_slot ? tr("Cut custom color %1") : tr("Copied color %1")).arg(color.name()));
        return;
    }
    show_status_error(command_not_available_message(tr("Cu&t")));
}

void MainWindow::paste_clipboard(bool in_place) {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        if (const std::optional<QColor> color = picker->paste_color_from_clipboard()) {
            statusBar()->showMessage(tr("Pasted color %1").arg(color->name()));
        } else {
            show_status_error(tr("The clipboard does not contain a color"));
        }
        return;
    }
    // Clipboard text that names files opens them, or adds them as layers.
    if (paste_clipboard_text_paths(*this, in_place)) {
        return;
    }
    show_status_error(command_not_available_message(in_place ? tr("Paste in Place") : tr("&Paste")));
}

}  // namespace velmor::ui
