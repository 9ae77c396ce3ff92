// The window's close: the edit lock refuses it, pending edits are
// committed, each modified document is asked about (last opened first), a
// downloaded update is handed over, and only then are the preferences
// written and the auxiliary windows closed.

#include <QCloseEvent>
#include <QTimer>

#include <optional>
#include <vector>

#include "ui/brushes/brush_dynamics_button.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/recovery/document_recovery_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/update_install.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/document_float_window.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/tile_preview_window.h"
#include "ui/window/window_close.h"
#include "ui/window/window_layout_p.h"
#include "ui/window/window_updates.h"

namespace velmor::ui {

namespace {

// A refused close leaves the documents that are still open on screen.
void show_hidden_float_windows(const DocumentSessionStore& store) {
    for (const std::int64_t id : store.ids()) {
        const DocumentSession* session = store.find_by_id(id);
        if (session != nullptr && session->float_window != nullptr && !session->float_window->isVisible()) {
            session->float_window->show();
        }
    }
}

// Always true: the filter consumes a refused close.
bool refuse_close(const DocumentSessionStore& store, QCloseEvent& event) {
    show_hidden_float_windows(store);
    event.ignore();
    return true;
}

}  // namespace

bool handle_window_close_event(MainWindow& window, QCloseEvent& event) {
    DocumentSessionStore& store = window.session_store();
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return refuse_close(store, event);
    }
    window.finish_active_text_editor();
    // A gradient fill still rendering lands first, so that the question about
    // unsaved changes sees it.
    finish_pending_gradient_fill_bake(window);

    const std::vector<std::int64_t> ids = store.ids();
    const MainWindow::CloseBatchScope batch(window, ids);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        DocumentSession* session = window.session_with_id(*it);
        if (session == nullptr || !window.session_is_modified(*session)) {
            continue;
        }
        stop_animation_preview_for(window, &session->document);
        if (!window.confirm_close_session(*session)) {
            return refuse_close(store, event);
        }
        session = window.session_with_id(*it);
        if (session != nullptr &&
            !window.close_document_session(*session, MainWindow::CloseConfirmation::confirmed)) {
            return refuse_close(store, event);
        }
    }

    if (std::optional<UpdateInstallerLaunch> launch = take_pending_update_launch(window)) {
        const UpdateLaunchResult result = launch_update_installer(*launch);
        if (result.status != Launched) {
            // Said on the next turn, and not at all when the window goes first.
            QTimer::singleShot(0, &window, [target = &window, result, url = launch->download_url] {
                show_update_launch_failure(*target, result, url);
            });
            return refuse_close(store, event);
        }
    }

    // Screen modes are left and the geometry and panel layout saved.
    run_window_close_handling(window);
    delete_recent_thumbnails_for_list_view(window);
    window.finish_pending_asset_writes();
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->flush_pending_brush_rotation();
    }
    window.save_tool_settings();
    // The colours too, also those a colour drag put off: a window closed and
    // never destroyed writes nothing later.
    window.save_color_settings();
    if (DocumentRecoveryCoordinator* recovery = window.recovery_coordinator()) {
        recovery->stop_timer();
    }
    if (TilePreviewWindow* tile_preview = tile_preview_window(window)) {
        tile_preview->close();
    }
    for (BrushTipPicker* picker : window.findChildren<BrushTipPicker*>()) {
        picker->hide_window_for_shutdown();
    }
    for (BrushDynamicsButton* button : window.findChildren<BrushDynamicsButton*>()) {
        button->hide_window_for_shutdown();
    }
    window.hide_shape_appearance_panel_for_shutdown();
    if (AnimationPreviewWindow* animation = animation_preview_window(window)) {
        animation->close();
    }
    for (const std::int64_t id : store.ids()) {
        const DocumentSession* session = store.find_by_id(id);
        if (session != nullptr && session->float_window != nullptr) {
            session->float_window->hide();
        }
    }
    event.accept();
    return false;
}

}  // namespace velmor::ui
