// Image > Auto All: Auto Tone, Auto Contrast and Auto Color on the active
// layer as one recipe under one progress dialog, one undo step "Auto All".

#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "filters/filter_types.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/image_commands.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/adjustment_records_p.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {


// The depth is read only after the helper has accepted the layer. Layers with 32-bit float
// channels are refused.
bool correctable(const Layer* layer) {
    return editable_rgb_layer_any_depth(layer) && layer->pixels().format().depth != BitDepth::f32;
}

// Runs in three stages: refuse unsuitable targets, compute on a copy of the pixels, then look the
// layer up again and commit. Until the commit the layer's pixels are not written by the filters,
// so cancelling needs no rollback.
void run_auto_all(MainWindow& window) {
    const QString name = MainWindow::tr("Auto All");
    if (!window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->quick_mask_active()) {
        window.show_status_error(MainWindow::tr("Filters are unavailable in Quick Mask mode"));
        return;
    }
    // While a document channel or mask component is the edit target, the layer's RGB pixels are
    // not what is being edited, so the command stops.
    if (canvas != nullptr) {
        const LayerEditTarget target = canvas->layer_edit_target();
        if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
            window.show_status_error(MainWindow::tr("Filters are unavailable while viewing a document channel"));
            return;
        }
    }
    // The id is kept rather than a reference, because the session can be closed while the progress
    // dialog processes events.
    const std::int64_t session_id = window.session().id;
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = std::as_const(window.document()).active_layer_id();
    if (!active) {
        window.show_select_layer_first(name);
        return;
    }
    const std::uint64_t id = *active;
    const QString not_editable = MainWindow::tr("Select an editable RGB pixel layer");
    // Checked before the prompt below, so nobody is asked to rasterize a layer that would be
    // refused anyway.
    if (!correctable(std::as_const(window.document()).find_layer(id))) {
        window.show_status_error(not_editable);
        return;
    }
    if (window.layer_id_locks_image_pixels(id)) {
        window.show_status_error(MainWindow::tr("Layer pixels are locked."));
        return;
    }
    if (!prompt_rasterize_procedural_layer(window, id, name)) {
        return;
    }
    // The prompt may have changed the layer, so it is fetched and tested afresh instead of reusing
    // the earlier result.
    const Layer* layer = std::as_const(window.document()).find_layer(id);
    if (!correctable(layer)) {
        window.show_status_error(not_editable);
        return;
    }
    if (layer_is_smart_object(*layer)) {
        window.show_status_error(
            MainWindow::tr("Rasterize the Smart Object before applying destructive filters or adjustments"));
        return;
    }

    const Rect bounds = layer->bounds();
    // This copy is both the input of the filters and the baseline for the "no changes" test. The
    // layer pointer is not used after this point.
    const PixelBuffer saved = layer->pixels();
    canvas = window.active_canvas();
    // Without a selection, a default-constructed FilterSelection is passed on.
    const FilterSelection selection =
        canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
    const auto [foreground, background] = canvas_rgb_colors(canvas);
    const FilterRegistry& registry = window.filter_registry();
    FilterRecipe recipe;
    // The order matters: each correction shifts the values that the next one would measure, so
    // reordering the list can change the picture.
    for (const char* filter : {"velmor.filters.auto_tone", "velmor.filters.auto_contrast", "velmor.filters.auto_color"}) {
        FilterRecipeEntry entry;
        entry.invocation = registry.default_invocation(filter, foreground, background);
        recipe.entries.push_back(std::move(entry));
    }

    // Held through the commit: the progress dialog runs events.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    PixelBuffer result;
    {
        // The inner block ends the processing scope and the dialog before the commit, and also on
        // cancel or an exception.
        CanvasProcessingScope processing(canvas);
        QProgressDialog progress(MainWindow::tr("Applying %1...").arg(name), MainWindow::tr("Cancel"), 0, 100,
                                 &window);
        progress.setObjectName(QStringLiteral("adjustmentProgressDialog"));
        progress.setWindowModality(Qt::WindowModal);
        // A run that finishes within about a second does not flash a dialog.
        progress.setMinimumDuration(1000);
        remember_dialog_position(progress);
        progress.setValue(0);
        QPointer<MainWindow> guarded(&window);
        try {
            run_filter_compute_with_progress(
                progress,
                [name](const QString& stage) { return MainWindow::tr("Applying %1...\n%2").arg(name, stage); },
                [guarded] {
                    // The canvas is looked up at each tick, since the window or its active canvas
                    // may change while events run.
                    if (guarded != nullptr && guarded->active_canvas() != nullptr) {
                        guarded->active_canvas()->tick_processing_operation();
                    }
                },
                [&](FilterProgress& reporter) {
                    result = build_filter_preview_pixels(saved, selection, bounds, registry, recipe, &reporter);
                });
        } catch (const FilterCancelled&) {
            window.statusBar()->showMessage(MainWindow::tr("Cancelled %1").arg(name));
            return;
        }
        progress.setValue(100);
    }
    // Both lookups use ids, so a closed session or a deleted layer ends in a quiet return instead
    // of a stale pointer.
    DocumentSession* session = window.session_with_id(session_id);
    Layer* target = session != nullptr ? session->document.find_layer(id) : nullptr;
    if (target == nullptr) {
        return;  // closed or gone meanwhile: nothing to record against
    }
    // Compared before the snapshot, so a run without effect leaves no empty undo step.
    if (pixel_buffers_equal(result, saved)) {
        window.statusBar()->showMessage(MainWindow::tr("%1 made no changes").arg(name));
        return;
    }
    // The snapshot has to come before the write, or undo would restore the corrected pixels. The
    // layer is then looked up again rather than trusting a pointer from before the snapshot.
    window.push_undo_snapshot(*session, name, 0);
    target = session->document.find_layer(id);
    set_layer_pixels_preserving_origin(*target, std::move(result), bounds);
    if (session->canvas != nullptr) {
        // Only the layer's area is reported as changed. Bounds at 10, 20 with size 300 by 200 give
        // a rectangle covering x 10 to 309 and y 20 to 219.
        session->canvas->document_changed(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
    }
    window.refresh_layer_thumbnails();
    window.statusBar()->showMessage(MainWindow::tr("Applied %1").arg(name));
}

}  // namespace

// Turns a filter failure into a message box, so that no standard exception escapes into Qt's event
// handling.
void auto_all_adjustments(MainWindow& window) {
    try {
        run_auto_all(window);
    } catch (const std::exception& error) {
        show_critical_message(&window, MainWindow::tr("Filter failed"), translate_data_text(error.what()),
                              QStringLiteral("filterFailedMessageBox"));
    }
}

}  // namespace velmor::ui
