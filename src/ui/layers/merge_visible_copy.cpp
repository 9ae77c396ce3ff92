/*
 * Adds a merged copy of the visible layers to the active document as one undoable step. The work
 * is done on a copy of the document: without vector content the whole document is rendered to one
 * pixel layer, otherwise the Merge Layers dialog supplies options and the merge plan is carried
 * out. Both the dialog and the wait for the render let events run, so the session is checked again
 * before the result replaces the window's document. Errors before that point leave the document
 * untouched.
 */
#include "ui/layers/merge_visible_copy.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QStatusBar>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_merge_dialog.h"
#include "ui/layers/layer_merge_plan.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/layers/layer_tree_copies.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Ends the canvas's processing operation however the command ends.
struct ProcessingGuard {
    // A QPointer turns null if the widget is destroyed while events run, so the destructor does
    // not call into a dead canvas.
    QPointer<CanvasWidget> canvas;
    // Set only after begin_processing_operation, so that each end call has its begin.
    bool armed = false;
    ~ProcessingGuard() {
        if (armed && canvas) {
            canvas->end_processing_operation();
        }
    }
};

// The whole document with its transparency, at its own depth, on a thread of
// its own while the canvas (when there is one) keeps painting.
PixelBuffer render_visible_layers(CanvasWidget* canvas, Document copy) {
    // Read before the document is moved into the task, since copy must not be used after that.
    const BitDepth depth = copy.color_state().depth;
    std::future<QImage> result = std::async(std::launch::async, [copy = std::move(copy)] {
        const ScopedDocumentDepthRender deep;
        return qimage_from_document(copy, true);
    });
    // With a processing operation running, the canvas polls the future in 16 ms slices and can
    // keep painting. Without one, get() below simply blocks until the render is done.
    if (canvas != nullptr && canvas->processing_operation_active()) {
        canvas->wait_for_processing_operation(
            [&result] { return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; },
            true);
    }
    // get() also rethrows whatever the worker threw, which lands in the caller's catch block.
    const QImage image = result.get();
    if (image.isNull()) {
        throw std::runtime_error("Could not render the visible layers");
    }
    return pixels_from_image_at_depth(image, depth);
}

}  // namespace

void merge_visible_to_new_layer(MainWindow& window) {
    window.finish_active_text_editor();
    CanvasWidget* canvas = window.active_canvas();
    // The copy shows the transform the user sees, so it is committed first.
    if (canvas != nullptr && canvas->free_transform_active()) {
        canvas->commit_free_transform();
        // Fetched again because the commit may have changed which canvas is active.
        canvas = window.active_canvas();
    }
    const DocumentSession* shown = window.session_for_canvas(canvas);
    if (shown == nullptr || !window.has_active_document()) {
        return;
    }
    // The id is kept for comparison, not the session pointer, which might not outlive the dialog
    // or the wait.
    const std::int64_t session_id = shown->id;
    const QString failed = tr("Could not copy the visible layers. The original layers are unchanged.");
    const Document start = window.document();
    const Document visible = visible_document_for_merge_copy(start);
    if (visible.layers().empty()) {
        window.statusBar()->showMessage(tr("No visible layers to copy"));
        return;
    }
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : visible.layers()) {
        ids.push_back(layer.id());
    }
    const bool vectors = merge_selection_contains_vectors(visible, ids);
    const auto still_shown = [&] {
        const DocumentSession* now = window.session_for_canvas(window.active_canvas());
        return now != nullptr && now->id == session_id && window.has_active_document();
    };

    // Held through the dialog and the render, and released just before the undo snapshot is
    // pushed.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    std::optional<LayerMergeOptions> options;
    std::optional<Document> previewed;
    if (vectors) {
        // The dialog may hand back a finished merge in previewed, which is then used below in
        // place of a second render.
        options = show_layer_merge_dialog(&window, visible, ids, true, &previewed);
        if (!options || !still_shown()) {
            return;
        }
        canvas = window.active_canvas();
    }
    ProcessingGuard processing{canvas};
    if (canvas != nullptr) {
        canvas->begin_processing_operation(tr("Merging layers..."), -1);
        processing.armed = true;
    }

    // Every change goes into this copy, so an exception leaves the window's document as it was.
    Document result = start;
    std::uint64_t new_id = 0;
    try {
        if (vectors) {
            const LayerMergePlan plan = plan_layer_merge(visible, ids, *options, true);
            std::optional<Document> merged = std::move(previewed);
            if (!merged) {
                if (canvas == nullptr) {
                    return;
                }
                merged = render_layer_merge_with_processing(canvas, visible, plan, {});
            }
            // The merge can leave several layers. They are wrapped in a group so they can be
            // cloned and added as one tree, while a single layer is taken out and added without
            // the group.
            Layer group(0, "", LayerKind::group);
            for (const Layer& layer : merged->layers()) {
                group.add_child(layer);
            }
            const Layer source = group.children().size() == 1 ? group.children().front() : group;
            // The clone gets ids that belong to result, because the merged layers come from
            // another Document value.
            std::optional<Layer> copy = clone_layer_tree_with_document_ids(result, source);
            if (!copy) {
                throw std::runtime_error("Could not duplicate merged layer resources");
            }
            copy->set_name("Merged Visible (Copy)");
            if (options->hide_originals) {
                // Done before the copy is added, otherwise the copy would be hidden too. Only
                // top-level layers are switched off; those inside groups keep their own flag.
                for (Layer& layer : result.layers()) {
                    layer.set_visible(false);
                }
            }
            // The id is read first because add_layer takes the moved layer.
            new_id = copy->id();
            result.add_layer(std::move(*copy));
        } else {
            PixelBuffer pixels = render_visible_layers(canvas, start);
            Layer* added = result.add_pixel_layer("Merged Visible (Copy)", std::move(pixels));
            if (added == nullptr) {
                throw std::runtime_error("Could not add the merged layer");
            }
            new_id = added->id();
        }
    } catch (const std::exception&) {
        window.show_status_error(failed);
        return;
    }
    // The wait ran events: the result belongs only to the document it was made from.
    if (!still_shown()) {
        return;
    }
    result.set_active_layer(new_id);
    lock.release();
    // The snapshot is pushed while the window still holds the old document; after the assignment
    // below, undo would have nothing to go back to.
    window.push_undo_snapshot(tr("Merge visible (copy)"));
    window.document() = std::move(result);
    if (CanvasWidget* now = window.active_canvas()) {
        now->clear_path_edit_selection();
        now->set_layer_edit_target(LayerEditTarget::Content);
        now->set_selected_layer_ids({new_id});
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.refresh_document_info();
    if (CanvasWidget* now = window.active_canvas()) {
        now->document_changed();
    }
    window.statusBar()->showMessage(tr("Created a merged copy of the visible layers"));
}

}  // namespace velmor::ui
