/*
 * Warps the active layer's pixels with a mesh that the user shapes in a dialog. A row of checks
 * turns down unsuitable targets, and text or shape layers are rasterized after a question. The
 * dialog then works on an 8-bit copy and hands back only a mesh, which is rendered onto a saved
 * copy of the pixels at their own depth. The selection is applied to that result, and only then
 * are the undo snapshot taken and the layer written, so cancelling or failing in the dialog or the
 * render leaves the pixels as they were.
 */
#include "ui/window/liquify/liquify_command.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <optional>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "core/retouch/liquify_mesh.h"
#include "core/vector/vector_content.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/liquify/liquify_workspace.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Free functions have no tr() of their own, so the texts are looked up in the main window's
// translation context.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

[[nodiscard]] bool liquifiable(const Layer* layer) {
    return editable_rgb_layer_any_depth(layer) && layer->pixels().format().depth != BitDepth::f32;
}

// Text and shape layers are not pixel layers until rasterized: they go on to
// the rasterize question instead of being refused before it.
[[nodiscard]] bool rasterizable(const Layer* layer) {
    return layer != nullptr && (layer->kind() == LayerKind::text || layer_is_text(*layer) ||
                                layer_is_vector_shape(*layer)) &&
           layer->pixels().format().depth != BitDepth::f32;
}

}  // namespace

void liquify_active_layer(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->quick_mask_active()) {
        window.show_status_error(tr("Liquify is unavailable in Quick Mask mode"));
        return;
    }
    if (canvas != nullptr) {
        const LayerEditTarget target = canvas->layer_edit_target();
        if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
            window.show_status_error(tr("Liquify is unavailable while viewing a document channel"));
            return;
        }
    }
    // Comes before the id is read, so that a layer made active here is the one that gets edited.
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> layer_id = std::as_const(window.document()).active_layer_id();
    if (!layer_id) {
        window.show_select_layer_first(tr("Liquify"));
        return;
    }
    const Layer* layer = std::as_const(window.document()).find_layer(*layer_id);
    if (!liquifiable(layer) && !rasterizable(layer)) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    if (layer_is_smart_object(*layer)) {
        window.show_status_error(tr("Rasterize the Smart Object before using Liquify"));
        return;
    }
    if (window.layer_id_locks_image_pixels(*layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return;
    }
    if (!prompt_rasterize_procedural_layer(window, *layer_id, tr("Liquify"))) {
        return;
    }
    // Looked up again because rasterizing may have changed or replaced the layer. One that passed
    // only as rasterizable above must now pass as a pixel layer.
    layer = std::as_const(window.document()).find_layer(*layer_id);
    if (!liquifiable(layer)) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }

    // A copy, not a reference: it feeds the dialog and the render, then serves as the original for
    // the selection blend and the final comparison.
    const PixelBuffer saved = layer->pixels();
    const Rect bounds = layer->bounds();
    const bool deep = saved.format().depth != BitDepth::u8;
    // Without a selection the region stays empty, which further down means that the whole layer is
    // edited.
    const FilterSelection selection =
        canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
    // The reduced depth serves the dialog only; the final render starts from `saved`, so a deeper
    // layer does not lose its precision to the preview.
    const PixelBuffer source = deep ? convert_pixel_buffer_depth(saved, BitDepth::u8, SampleKind::color) : saved;
    const double ppi = window.document_field_units().ppi;
    // A resolution of 0 or less falls back to 300, while 72 is passed on as 72.
    const std::optional<LiquifyMesh> mesh =
        request_liquify(&window, source, bounds, selection.region, ppi > 0.0 ? ppi : 300.0);
    if (!mesh) {
        window.statusBar()->showMessage(tr("Cancelled Liquify"));
        return;
    }
    if (mesh->is_identity()) {
        window.statusBar()->showMessage(tr("Liquify made no changes"));
        return;
    }

    // Still empty after the block means that the render was cancelled; errors return from the
    // catch instead.
    std::optional<PixelBuffer> result;
    {
        // The inner block ends the processing state and closes the progress dialog before the
        // layer is changed.
        const CanvasProcessingScope processing(window.active_canvas());
        QProgressDialog progress_dialog(tr("Applying Liquify..."), tr("Cancel"), 0, 100, &window);
        progress_dialog.setObjectName(QStringLiteral("liquifyProgressDialog"));
        progress_dialog.setWindowModality(Qt::WindowModal);
        // In milliseconds: work expected to finish within a second shows no dialog.
        progress_dialog.setMinimumDuration(1000);
        remember_dialog_position(progress_dialog);
        // The canvas may be destroyed while the computation runs; the guarded pointer then turns
        // null and the tick does nothing.
        const QPointer<CanvasWidget> tick_canvas(window.active_canvas());
        try {
            run_filter_compute_with_progress(
                progress_dialog, [](const QString&) { return tr("Applying Liquify..."); },
                [tick_canvas] {
                    if (tick_canvas) {
                        tick_canvas->tick_processing_operation();
                    }
                },
                [&](FilterProgress& progress) {
                    // True means carry on, also when no callback is set. A false from the callback
                    // makes the render return no buffer.
                    const LiquifyRenderProgress check = [&progress](int done, int total) {
                        return !progress.callback || progress.callback(done, total, FilterProgressStage::Distorting);
                    };
                    if (!deep) {
                        result = mesh->render(saved, check);
                        return;
                    }
                    // Edited in a copy, since `saved` must keep the original pixels for the steps
                    // after the render.
                    PixelBuffer edited = saved;
                    bool cancelled = false;
                    apply_eight_bit_edit_at_depth(edited, [&](PixelBuffer& eight) {
                        std::optional<PixelBuffer> rendered = mesh->render(eight, check);
                        if (!rendered) {
                            // The edit callback returns nothing, so this flag is what tells a
                            // cancelled render from a finished one; `edited` is then dropped and
                            // `result` stays empty.
                            cancelled = true;
                            return;
                        }
                        eight = std::move(*rendered);
                    });
                    if (!cancelled) {
                        result = std::move(edited);
                    }
                });
        } catch (const std::exception& error) {
            window.show_status_error(QString::fromUtf8(error.what()));
            return;
        }
    }
    if (!result) {
        window.statusBar()->showMessage(tr("Cancelled Liquify"));
        return;
    }
    if (!selection.region.isEmpty()) {
        // The mesh is rendered over the whole layer, so pixels outside the selection are put back
        // first, and the blend then deals with partly selected ones. Both need the bounds to place
        // the layer's buffer in the document.
        restore_pixels_outside_selection(*result, saved, selection.region, bounds);
        blend_by_selection_coverage(*result, saved, QRect(bounds.x, bounds.y, bounds.width, bounds.height),
                                    selection);
    }
    // Compared after the selection is applied: a warp that moved only unselected pixels ends here
    // without an undo step.
    if (pixel_buffers_equal(*result, saved)) {
        window.statusBar()->showMessage(tr("Liquify made no changes"));
        return;
    }
    // Must precede the write, so that the undo step holds the old pixels. The writable layer is
    // looked up only afterwards, by id, since the earlier pointer dates from before the dialogs.
    window.push_undo_snapshot(tr("Liquify"));
    Layer* target = window.document().find_layer(*layer_id);
    if (target == nullptr) {
        return;
    }
    set_layer_pixels_preserving_origin(*target, std::move(*result), bounds);
    // Asked for anew, because the canvas fetched at the start may no longer be the active one.
    if (CanvasWidget* shown = window.active_canvas(); shown != nullptr) {
        shown->document_changed(QRect(bounds.x, bounds.y, bounds.width, bounds.height));
    }
    window.refresh_layer_thumbnails();
    window.schedule_palette_compliance_check();
    window.statusBar()->showMessage(tr("Applied Liquify"));
}

}  // namespace velmor::ui
