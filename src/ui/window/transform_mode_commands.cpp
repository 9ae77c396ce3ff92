/*
 * Runs the transform commands on the active canvas, which does the transforming itself. The
 * starting commands first close a running text edit and make sure a layer is active, because
 * either can change what the transform would act on. The layer transforms then test the position
 * lock and report a refusal in the status bar. Commands that change the options shown for the
 * session refresh the options bar last.
 */
#include "ui/window/transform_mode_commands.h"

#include <QCoreApplication>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

}  // namespace

// Tries the picked path components first, and only then looks at the layer's lock and starts the
// box. With the lock test first, a locked layer would also block its paths.
void transform_active_layer_dialog(MainWindow& window) {
    CanvasWidget* canvas = window.has_active_document() ? window.active_canvas() : nullptr;
    if (canvas == nullptr) {
        window.show_status_error(tr("Select a pixel layer to transform"));
        return;
    }
    window.finish_active_text_editor();
    window.select_only_layer_if_none_active();
    // Path components picked on the canvas transform even on a position-locked layer.
    if (canvas->begin_path_transform()) {
        return;
    }
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    if (active && window.layer_id_locks_position(*active)) {
        window.show_status_error(tr("Layer position is locked."));
        return;
    }
    if (!canvas->begin_free_transform()) {
        window.show_status_error(tr("Select a pixel layer to transform"));
    }
}

// Does nothing without a canvas or a running transform, so callers need no test of their own.
void commit_running_free_transform(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->free_transform_active()) {
        canvas->commit_free_transform();
    }
}

void transform_active_layer_mode(MainWindow& window, TransformDistortMode mode) {
    if (!window.has_active_document()) {
        return;
    }
    window.finish_active_text_editor();
    window.select_only_layer_if_none_active();
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        window.show_status_error(tr("Select a pixel layer to transform"));
        return;
    }
    // The lock is tested only when a new session would start. A running one has passed its start
    // already, and this call merely switches its mode.
    if (!canvas->free_transform_active()) {
        const std::optional<std::uint64_t> active = window.document().active_layer_id();
        if (active && window.layer_id_locks_position(*active)) {
            window.show_status_error(tr("Layer position is locked."));
            return;
        }
    }
    if (!canvas->begin_free_transform_mode(mode)) {
        window.show_status_error(tr("Select a pixel layer to transform"));
        return;
    }
    refresh_options_bar(window);
}

void warp_transform_active_layer(MainWindow& window) {
    CanvasWidget* canvas = window.has_active_document() ? window.active_canvas() : nullptr;
    if (canvas == nullptr) {
        window.show_status_error(tr("Select a pixel layer to warp"));
        return;
    }
    window.finish_active_text_editor();
    window.select_only_layer_if_none_active();
    // Warp acts on the layer itself, so the lock is tested without the exception for paths that
    // Free Transform makes.
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    if (active && window.layer_id_locks_position(*active)) {
        window.show_status_error(tr("Layer position is locked."));
        return;
    }
    (void)canvas->begin_warp_transform();
    refresh_options_bar(window);
}

// Has no lock test, since it moves the selection outline and not the layer.
void transform_selection(MainWindow& window) {
    CanvasWidget* canvas = window.has_active_document() ? window.active_canvas() : nullptr;
    if (canvas == nullptr) {
        return;
    }
    window.finish_active_text_editor();
    (void)canvas->begin_transform_selection();
    refresh_options_bar(window);
}

}  // namespace velmor::ui
