// Quick Mask mode from the window: the toggle of the Select menu's checkable
// entry and Q, and the interface that follows the current canvas's state.

#include <QAction>
#include <QSignalBlocker>
#include <QStatusBar>

#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// Switches the current canvas in and out of Quick Mask mode and keeps the interface in step with
// it. The canvas holds the mode, and the refresh at the end reads it back, so a refused toggle
// also refreshes to undo the check mark that the click already flipped. The options live in the
// window and are pushed to the open canvases, both while the dialog previews them and when it
// closes.
void MainWindow::toggle_quick_mask_mode() {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || canvas->document() == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        refresh_quick_mask_ui();
        return;
    }
    finish_active_text_editor();
    const bool was_on = canvas->quick_mask_active();
    canvas->set_quick_mask_active(!was_on);
    refresh_quick_mask_ui();
    statusBar()->showMessage(was_on ? tr("Exited Quick Mask mode") : tr("Entered Quick Mask mode"));
}

// Also serves as the dialog's preview, so it must not save anything.
void MainWindow::apply_quick_mask_options(const QuickMaskOptions& options) {
    view_.quick_mask_options = options;
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->set_quick_mask_selected_areas(options.selected_areas);
        canvas->set_quick_mask_overlay(options.color, options.opacity);
    }
    refresh_edit_target_chip();
}

void MainWindow::quick_mask_options_dialog(QWidget* parent) {
    const QuickMaskOptions before = view_.quick_mask_options;
    const std::optional<QuickMaskOptions> accepted = request_quick_mask_options(
        parent != nullptr ? parent : this, before,
        [this](const QuickMaskOptions& options) { apply_quick_mask_options(options); });
    // Cancelling applies the options from before the dialog, which undoes whatever the preview
    // left on the canvases.
    apply_quick_mask_options(accepted.value_or(before));
    if (!accepted) {
        return;
    }
    save_quick_mask_options(*accepted);
    statusBar()->showMessage(accepted->selected_areas
                                 ? tr("Paint black to select, white to mask, or gray for partial selection.")
                                 : tr("Paint white to select, black to mask, or gray for partial selection."));
}

void MainWindow::refresh_quick_mask_ui() {
    const CanvasWidget* canvas = active_canvas();
    const bool active = canvas != nullptr && canvas->document() != nullptr && canvas->quick_mask_active();
    if (QAction* action = quick_mask_action()) {
        // Without the blocker, setChecked would emit toggled as if the user had switched the mode.
        const QSignalBlocker blocker(action);
        action->setChecked(active);
    }
    refresh_color_buttons();
    update_document_action_state();
    refresh_document_info();
    refresh_channel_panel(*this);
}

}  // namespace velmor::ui
