/*
 * Merges or flattens layers on copies of the document and swaps the finished copy in as one undo
 * step. Each command first calls start_merge, which commits pending edits and records the shown
 * session, then takes the preview lock and starts a processing operation on the canvas. Pixels are
 * rendered on a worker thread, except that a visible copy with vector content goes through a merge
 * plan and its dialog. finish_merge is the one place where the document is replaced, and it does
 * so only if the recorded session is still shown, so a failure before it leaves the layers as they
 * were.
 */
#include "ui/window/layers/merge_visible_copy.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QImage>
#include <QPointer>
#include <QStatusBar>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <span>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/layer_merge_dialog.h"
#include "ui/layers/layer_merge_plan.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Ends the canvas's processing operation however the command ends.
struct ProcessingGuard {
    // Guarded because the canvas may be destroyed during the wait; the destructor then does
    // nothing.
    QPointer<CanvasWidget> canvas;
    bool armed = false;
    ~ProcessingGuard() {
        if (armed && canvas) {
            canvas->end_processing_operation();
        }
    }
};

// The whole document with its transparency, at its own depth, on a thread of
// its own while the canvas (when there is one) keeps painting; over white when asked.
PixelBuffer render_visible_layers(CanvasWidget* canvas, Document copy, bool onto_white = false) {
    // The worker owns its document, so nothing it reads is shared with the GUI thread while the
    // canvas paints.
    std::future<PixelBuffer> result = std::async(std::launch::async, [copy = std::move(copy), onto_white] {
        // Made inside the worker so that it is in force around the render there.
        const ScopedDocumentDepthRender deep;
        const QImage image = qimage_from_document(copy, true);
        if (image.isNull()) {
            // Thrown on the worker, kept in the future and thrown again by get() below, where the
            // calling command catches it.
            throw std::runtime_error("Could not render the visible layers");
        }
        PixelBuffer pixels = pixels_from_image_at_depth(image, copy.color_state().depth);
        return onto_white ? composite_onto_white(pixels) : pixels;
    });
    // Polls the future in waits of up to 16 ms, about one frame, for as long as the render takes.
    // Without a running operation this is skipped and get() simply blocks.
    if (canvas != nullptr && canvas->processing_operation_active()) {
        canvas->wait_for_processing_operation(
            [&result] { return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; },
            true);
    }
    return result.get();
}

// What every merge command knows from its start: the canvas and the session it shows.
struct MergeStart {
    MainWindow& window;
    CanvasWidget* canvas = nullptr;
    std::int64_t session_id = 0;

    // Compares session ids and not canvas pointers, so it never has to touch a canvas that may be
    // gone. Needed after each dialog or wait, during which the user may have switched documents.
    [[nodiscard]] bool still_shown() const {
        const DocumentSession* now = window.session_for_canvas(window.active_canvas());
        return now != nullptr && now->id == session_id && window.has_active_document();
    }
};

// Commits the running transform and the text editor (the merge shows what the
// user sees), then finds the shown session; none without one.
std::optional<MergeStart> start_merge(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->free_transform_active()) {
        canvas->commit_free_transform();
    }
    window.finish_active_text_editor();
    // Read again after both commits, so that the stored canvas is the one active once they are
    // done.
    canvas = window.active_canvas();
    const DocumentSession* shown = window.session_for_canvas(canvas);
    if (shown == nullptr || !window.has_active_document()) {
        return std::nullopt;
    }
    return MergeStart{window, canvas, shown->id};
}

// The guard is armed only after the operation has begun, so it never ends one that did not start.
// Without a canvas it stays unarmed.
void begin_processing(const MergeStart& start, ProcessingGuard& guard, const QString& label) {
    guard.canvas = start.canvas;
    if (start.canvas != nullptr) {
        start.canvas->begin_processing_operation(label, -1);
        guard.armed = true;
    }
}

// One undo step, the new document, the canvas and the panels; nothing when the
// wait showed another session.
void finish_merge(const MergeStart& start, MainWindow::PreviewDialogEditLock& lock, Document result,
                  std::uint64_t active, const QString& undo_label, const QString& done) {
    if (!start.still_shown()) {
        return;
    }
    MainWindow& window = start.window;
    // Set on the result while it is still separate, so the document never appears with an active
    // id from the old layer list.
    result.set_active_layer(active);
    lock.release();
    // Has to precede the assignment below, which overwrites the state that undo must bring back.
    window.push_undo_snapshot(undo_label);
    // Pointers to layers of the old document are invalid from here on, which is why the commands
    // hand over a layer id.
    window.document() = std::move(result);
    // The path selection, edit target and selected ids may refer to layers that no longer exist,
    // so they are reset before the panels are refreshed.
    if (CanvasWidget* now = window.active_canvas()) {
        now->clear_path_edit_selection();
        now->set_layer_edit_target(LayerEditTarget::Content);
        now->set_selected_layer_ids({active});
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.refresh_document_info();
    set_paths_panel_deselected_layer(window, std::nullopt);
    refresh_paths_panel(window);
    if (CanvasWidget* now = window.active_canvas()) {
        now->document_changed();
    }
    window.statusBar()->showMessage(done);
}

// Hidden layers, or hidden layers inside visible ones.
bool any_layer_hidden(const std::vector<Layer>& layers) {
    // A hidden layer settles it without a look at its children. A visible group counts when
    // something at any depth inside it is hidden; an empty list gives false.
    return std::any_of(layers.begin(), layers.end(),
                       [](const Layer& layer) { return !layer.visible() || any_layer_hidden(layer.children()); });
}

// True for a single plain layer that covers the canvas exactly and has nothing left to bake in.
// Its name and locks don't matter.
bool already_flat(const Document& document) {
    if (document.layers().size() != 1) {
        return false;
    }
    const Layer& layer = document.layers().front();
    const Rect bounds = layer.bounds();
    return layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) && layer.visible() &&
           layer.opacity() >= 1.0 && layer.fill_opacity() >= 1.0 && layer.blend_mode() == BlendMode::normal &&
           !layer.mask().has_value() && layer.vector_mask() == nullptr && layer.layer_style().empty() &&
           layer.pixels().format().channel_count == 3 && bounds.x == 0 && bounds.y == 0 &&
           bounds.width == document.width() && bounds.height == document.height();
}

}  // namespace

void merge_visible_to_new_layer(MainWindow& window) {
    const std::optional<MergeStart> start = start_merge(window);
    if (!start) {
        return;
    }
    const QString failed = tr("Could not copy the visible layers. The original layers are unchanged.");
    const Document copy = window.document();
    const Document visible = visible_document_for_merge_copy(copy);
    if (visible.layers().empty()) {
        window.statusBar()->showMessage(tr("No visible layers to copy"));
        return;
    }
    std::vector<std::uint64_t> ids;
    // Top-level ids only; nested layers come along with their groups.
    for (const Layer& layer : visible.layers()) {
        ids.push_back(layer.id());
    }
    // Decides the whole route: with vectors the user chooses options and a plan is rendered,
    // without them the image is simply rendered to pixels.
    const bool vectors = merge_selection_contains_vectors(visible, ids);

    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    std::optional<LayerMergeOptions> options;
    // The dialog may hand back the document it rendered for its preview, which is then used
    // instead of rendering again.
    std::optional<Document> previewed;
    MergeStart shown = *start;
    if (vectors) {
        options = show_layer_merge_dialog(&window, visible, ids, true, &previewed);
        if (!options || !start->still_shown()) {
            return;
        }
        // The dialog ran for a while, so the canvas is read again; the session id stays the same,
        // as just checked.
        shown.canvas = window.active_canvas();
    }
    ProcessingGuard processing;
    begin_processing(shown, processing, tr("Merging layers..."));

    // New ids and layers go into this copy, so an exception halfway leaves the shown document
    // alone.
    Document result = copy;
    std::uint64_t new_id = 0;
    try {
        if (vectors) {
            const LayerMergePlan plan = plan_layer_merge(visible, ids, *options, true);
            std::optional<Document> merged = std::move(previewed);
            if (!merged) {
                if (shown.canvas == nullptr) {
                    return;
                }
                merged = render_layer_merge_with_processing(shown.canvas, visible, plan, {});
            }
            // A temporary wrapper that lets several merged layers be cloned as one tree. Its id of
            // 0 is a placeholder.
            Layer group(0, "", LayerKind::group);
            for (const Layer& layer : merged->layers()) {
                group.add_child(layer);
            }
            // A single merged layer is added by itself. With three, the group holding the three is
            // added.
            const Layer source = group.children().size() == 1 ? group.children().front() : group;
            // The merged layers come from another document whose ids may already be in use in the
            // result, so the clone is made with ids of the result.
            std::optional<Layer> clone = clone_layer_tree_with_document_ids(result, source);
            if (!clone) {
                throw std::runtime_error("Could not duplicate merged layer resources");
            }
            clone->set_name("Merged Visible (Copy)");
            // Runs before the clone is added, or the clone would be hidden too. Only the top level
            // is changed, which hides the contents of groups as well and keeps their own
            // visibility flags.
            if (options->hide_originals) {
                for (Layer& layer : result.layers()) {
                    layer.set_visible(false);
                }
            }
            // Read before the layer is moved away on the next line.
            new_id = clone->id();
            result.add_layer(std::move(*clone));
        } else {
            // The whole copy can be rendered here, since hidden layers don't show in the image.
            Layer* added = result.add_pixel_layer("Merged Visible (Copy)", render_visible_layers(shown.canvas, copy));
            if (added == nullptr) {
                throw std::runtime_error("Could not add the merged layer");
            }
            new_id = added->id();
        }
    } catch (const std::exception&) {
        window.show_status_error(failed);
        return;
    }
    finish_merge(shown, lock, std::move(result), new_id, tr("Merge visible (copy)"),
                 tr("Created a merged copy of the visible layers"));
}

void merge_visible_layers(MainWindow& window) {
    const std::optional<MergeStart> start = start_merge(window);
    if (!start) {
        return;
    }
    const Document copy = window.document();
    if (!merge_visible_available(copy)) {
        window.show_status_error(tr("Merge Visible needs at least two visible layers"));
        return;
    }
    // The merged layer takes over this layer's id, name and colour label, so the layer stays the
    // same one to anything that refers to it by id.
    const std::uint64_t target_id = merge_visible_target(copy);
    const Layer* target = copy.find_layer(target_id);
    if (target == nullptr) {
        return;
    }
    const Layer* background = background_layer(copy.layers(), copy.width(), copy.height());
    // Only when the merge lands on a visible background is the result made opaque over white and
    // given the two locks. Otherwise transparency is kept.
    const bool onto_background = background != nullptr && background->id() == target_id && background->visible();
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    ProcessingGuard processing;
    begin_processing(*start, processing, tr("Merging layers..."));
    Document result = copy;
    try {
        Layer merged(target_id, target->name(), render_visible_layers(start->canvas, copy, onto_background));
        merged.set_color_label(target->color_label());
        if (onto_background) {
            set_layer_locks_position(merged, true);
            set_layer_locks_transparent_pixels(merged, true);
        }
        // Only the layer list is replaced; everything else in the result stays as copied.
        result.layers() = merge_visible_layer_stack(copy, target_id, std::move(merged));
    } catch (const std::exception&) {
        window.show_status_error(tr("Could not merge the layers. The original layers are unchanged."));
        return;
    }
    finish_merge(*start, lock, std::move(result), target_id, tr("Merge visible"), tr("Merged the visible layers"));
}

void merge_selected_to_new_layer(MainWindow& window) {
    const std::optional<MergeStart> start = start_merge(window);
    if (!start) {
        return;
    }
    // Checked here because the command takes the same lock further down, and another preview
    // dialog may be holding it.
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    const QString nothing = tr("No visible selected layers to merge");
    const Document copy = window.document();
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    // The first selected layer gives the new layer its name and its place in the stack.
    const Layer* anchor = ids.empty() ? nullptr : copy.find_layer(ids.front());
    if (anchor == nullptr) {
        window.statusBar()->showMessage(nothing);
        return;
    }
    // Built from the copy, so that the render sees the selected layers without the rest of the
    // document.
    Document selected = selected_document_for_merge_copy(copy, ids);
    if (selected.layers().empty()) {
        window.statusBar()->showMessage(nothing);
        return;
    }
    const std::uint64_t anchor_id = anchor->id();
    const std::string name = anchor->name() + " (merged)";
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    ProcessingGuard processing;
    begin_processing(*start, processing, tr("Merging layers..."));
    Document result = copy;
    std::uint64_t new_id = 0;
    try {
        PixelBuffer pixels = render_visible_layers(start->canvas, std::move(selected));
        // The id comes from the result, not from the selected document, so that it is unique where
        // the layer is inserted. The originals stay, as only an insertion follows.
        new_id = result.allocate_layer_id();
        insert_layer_after_anchor(result, Layer(new_id, name, std::move(pixels)), anchor_id);
    } catch (const std::exception&) {
        window.show_status_error(tr("Could not merge the selected layers. The original layers are unchanged."));
        return;
    }
    finish_merge(*start, lock, std::move(result), new_id, tr("Merge selected (copy)"),
                 tr("Merged the selected layers into a new layer"));
}

void flatten_image(MainWindow& window) {
    const std::optional<MergeStart> start = start_merge(window);
    if (!start) {
        return;
    }
    const Document copy = window.document();
    if (copy.layers().empty()) {
        window.statusBar()->showMessage(tr("No layers to flatten"));
        return;
    }
    // Comes before the question about hidden layers, so a flat image is never asked about.
    if (already_flat(copy)) {
        window.statusBar()->showMessage(tr("The image is already flat"));
        return;
    }
    // Unattended, the question is not shown and nothing is flattened.
    if (any_layer_hidden(copy.layers()) &&
        (show_warning_message(&window, tr("Flatten Image"), tr("Discard hidden layers?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
                              QStringLiteral("flattenDiscardHiddenMessageBox")) != QMessageBox::Ok ||
         !start->still_shown())) {
        return;
    }
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    ProcessingGuard processing;
    begin_processing(*start, processing, tr("Flattening image..."));
    Document result = copy;
    std::uint64_t background = 0;
    try {
        PixelBuffer pixels = render_visible_layers(start->canvas, copy, true);
        result.layers().clear();
        // The active layer was just removed, so its id is cleared before the new layer is added.
        result.clear_active_layer();
        Layer* added = result.add_pixel_layer("Background", std::move(pixels));
        if (added == nullptr) {
            throw std::runtime_error("Could not add the Background layer");
        }
        set_layer_locks_position(*added, true);
        set_layer_locks_transparent_pixels(*added, true);
        background = added->id();
    } catch (const std::exception&) {
        window.show_status_error(tr("Could not flatten the image. The layers are unchanged."));
        return;
    }
    // finish_merge tests this too, but the next line already changes the session. Without the test
    // here, another document's collapsed groups could be cleared.
    if (!start->still_shown()) {
        return;
    }
    window.session().collapsed_groups.clear();
    finish_merge(*start, lock, std::move(result), background, tr("Flatten image"), tr("Flattened the image"));
}

// Returns a buffer of the same size and bit depth with three channels, so the alpha is gone from
// the result and not merely set to opaque.
PixelBuffer composite_onto_white(const PixelBuffer& source) {
    PixelBuffer out(source.width(), source.height(), with_bit_depth(PixelFormat::rgb8(), source.format().depth));
    // Colour is composited as stored: linear floats stay linear.
    const DeepDomain domain = source.format().depth == BitDepth::f32 ? DeepDomain::linear : DeepDomain::display;
    const int width = source.width();
    parallel_for_row_bands(source.height(), 64, 16, [&](int begin, int end) {
        // Each band has its own row buffer of four floats per pixel and reuses it for its rows, so
        // bands share no scratch memory.
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = begin; y < end; ++y) {
            load_rgba_row(source, y, 0, width, domain, row);
            for (std::size_t i = 0; i < row.size(); i += 4) {
                // Only alpha is clamped. Colour is left as loaded, so float values above white are
                // not cut off here.
                const float a = std::clamp(row[i + 3] / 255.0F, 0.0F, 1.0F);
                // The share of white that shows through, on the 0 to 255 scale of the row. With
                // alpha 51, a is 0.2 and white is 204, so a channel of 100 becomes 20 + 204 = 224.
                // Alpha 0 gives pure white, and alpha 255 leaves the colour unchanged.
                const float white = (1.0F - a) * 255.0F;
                for (std::size_t c = 0; c < 3; ++c) {
                    row[i + c] = row[i + c] * a + white;
                }
                row[i + 3] = 255.0F;
            }
            // Each row belongs to one band, so the bands can write to the shared output without a
            // lock.
            store_rgba_row(out, y, 0, width, domain, row);
        }
    });
    return out;
}

}  // namespace velmor::ui
