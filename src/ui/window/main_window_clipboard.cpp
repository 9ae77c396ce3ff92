// Edit > Cut, Copy and Paste: a focused colour picker first, then the focused
// Palette panel's entries (not for a cut), then shapes selected with the path
// tools, then layers and pixels.

#include <QApplication>
#include <QStatusBar>

#include <optional>

#include "ui/color_panel/palette_panel.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/color_picker.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/main_window.h"
#include "ui/window/open/dropped_files.h"
#include "ui/window/paths/path_component_clipboard.h"
#include "ui/window/paths/path_component_commands.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {
namespace {

// A null result sends copy, cut and paste on to their next target.
[[nodiscard]] VelmorColorPicker* focused_color_picker() { return color_picker_ancestor_of(QApplication::focusWidget()); }

// Focus often sits on a control inside the panel, so a descendant counts as well as the panel
// itself. A missing panel or no focus at all gives false.
[[nodiscard]] bool holds_focus(const QWidget* panel) {
    const QWidget* focus = QApplication::focusWidget();
    return panel != nullptr && focus != nullptr && (focus == panel || panel->isAncestorOf(focus));
}

}  // namespace

void MainWindow::copy_selection() {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        const QColor color = picker->copy_color_to_clipboard();
        statusBar()->showMessage(tr("Copied color %1").arg(color.name()));
        return;
    }
    if (holds_focus(palette_panel_)) {
        copy_selected_palette_color();
        return;
    }
    if (path_component_clipboard_active(*this)) {
        copy_path_components(*this, false);
        return;
    }
    (void)copy_selected_pixels(*this, false);
}

void MainWindow::cut_selection() {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        // The picker reports through this flag where the color came from; while it stays false,
        // the message says the color was copied, not cut.
        bool from_custom_slot = false;
        const QColor color = picker->cut_color_to_clipboard(from_custom_slot);
        statusBar()->showMessage((from_custom_slot ? tr("Cut custom color %1") : tr("Copied color %1")).arg(color.name()));
        return;
    }
    // There is no Palette panel test here, so a cut made with the focus in that panel goes on to
    // the paths and pixels.
    if (path_component_clipboard_active(*this)) {
        copy_path_components(*this, true);
        return;
    }
    cut_selected_pixels(*this);
}

void MainWindow::paste_clipboard(bool in_place) {
    if (VelmorColorPicker* picker = focused_color_picker()) {
        if (const std::optional<QColor> color = picker->paste_color_from_clipboard()) {
            statusBar()->showMessage(tr("Pasted color %1").arg(color->name()));
        } else {
            show_status_error(tr("The clipboard does not contain a color"));
        }
        // Returns even when no color was found, so that a failed paste into the picker never drops
        // pixels into the document.
        return;
    }
    if (holds_focus(palette_panel_)) {
        paste_clipboard_color_to_palette();
        return;
    }
    // Comes after the two color targets, so pasting a color leaves a running transform alone,
    // while a paste into the document starts from the committed result.
    commit_running_free_transform(*this);
    // Path components are tried for a plain paste only. Each paste function returns false when it
    // did not handle the clipboard, which lets the next one try.
    if (!in_place && has_active_document() && paste_path_components(*this)) {
        return;
    }
    if (has_active_document() && paste_clipboard_content(*this, in_place)) {
        return;
    }
    // Clipboard text that names files opens them, or adds them as layers.
    if (paste_clipboard_text_paths(*this, has_active_document() && in_place)) {
        return;
    }
    show_status_error(tr("Clipboard does not contain an image"));
}

}  // namespace velmor::ui
