// Layer > Merge Down: pixel merges are composited on a worker while the
// canvas shows progress; selections holding vector layers go through the
// merge planner.

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/smart_object_placement.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_content.h"
#include "ui/layers/layer_merge_dialog.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/render/render_profile.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Merges the chosen layers of the active document. merge_down reduces the selection to merge_ids,
// sorted by the depth-first walk below, where a layer precedes its children: 1, then 2 holding 3
// and 4, then 5 gives 1, 2, 3, 4, 5. One route lets a plan produce a whole new document; the other
// copies the layers into a scratch document, renders it and writes the pixels into a target layer.
// Both may run events while waiting, so each compares the session id again before taking an undo
// snapshot and editing.
void collect_layer_render_order(const std::vector<Layer>& layers, std::vector<std::uint64_t>& order) {
    for (const Layer& layer : layers) {
        order.push_back(layer.id());
        collect_layer_render_order(layer.children(), order);
    }
}

// What the merge document receives for a layer that is not a group or an
// adjustment: text drawn from its metadata; nothing when it cannot draw.
std::optional<Layer> renderable_merge_layer_copy(const Layer& layer) {
    if (!layer_has_rasterizable_content(layer)) {
        return std::nullopt;
    }
    Layer copy = layer;
    // Text is replaced in the copy, so the document's own text layer is untouched if the merge
    // stops later. Unless the outcome is a pixel layer with a non-empty buffer, the caller gets
    // nothing and leaves the layer out.
    if (!replace_text_layer_with_pixels(copy) || copy.kind() != LayerKind::pixel || copy.pixels().empty()) {
        return std::nullopt;
    }
    return copy;
}

// Supplies the copies for both merge routes. Groups and adjustments go over whole, since they
// would fail the pixel-kind test that other layers must pass.
std::optional<Layer> merge_copy_of(const Layer& layer) {
    if (layer.kind() == LayerKind::group || layer.kind() == LayerKind::adjustment) {
        return layer;
    }
    return renderable_merge_layer_copy(layer);
}

// Visible, and so is every enclosing group the merge does not share.
bool included_in_merge(const Document& doc, const Layer& layer, const std::set<std::uint64_t>& shared) {
    if (!layer.visible()) {
        return false;
    }
    std::vector<std::uint64_t> ancestors;
    collect_layer_ancestor_groups(doc.layers(), layer.id(), ancestors);
    // A top-level layer has no ancestors, and all_of on an empty list is true, so its own flag
    // decides. Example: 4 and 6 sit in hidden group 9 and shared is {9}, so both are included;
    // with 4 in a hidden group 5 inside 9, 4 drops out and 6 stays.
    return std::all_of(ancestors.begin(), ancestors.end(), [&](std::uint64_t id) {
        if (shared.count(id) != 0) {
            return true;
        }
        const Layer* group = doc.find_layer(id);
        return group != nullptr && group->visible();
    });
}

}  // namespace

void MainWindow::merge_down() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (!has_active_document()) {
        return;
    }
    // An open text edit must land in the document before its layers are read. The event pass can
    // run other queued work, hence the second document check below; user input stays queued
    // meanwhile.
    if (commit_active_text_editor()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!has_active_document()) {
        return;
    }
    select_only_layer_if_none_active();
    const QString no_layer = tr("Select a layer to merge down");
    const QString failed = tr("Could not merge the layers. The original layers are unchanged.");
    const QString label = tr("Merge down");
    // A reference, not a copy: after a wait that runs events, use it again only once the session
    // id has been matched.
    const Document& current = document();

    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    const std::set<std::uint64_t> selected(ids.begin(), ids.end());
    std::vector<std::uint64_t> roots;
    // Keeps the outermost selected layers. With ids 7 and 3, where 3 lies inside group 7, only 7
    // remains, because the group's copy already carries 3 and keeping both would draw it twice.
    // Repeated and unknown ids drop out too.
    for (const std::uint64_t id : ids) {
        if (std::find(roots.begin(), roots.end(), id) != roots.end() || current.find_layer(id) == nullptr) {
            continue;
        }
        std::vector<std::uint64_t> ancestors;
        collect_layer_ancestor_groups(current.layers(), id, ancestors);
        if (std::none_of(ancestors.begin(), ancestors.end(),
                         [&](std::uint64_t group) { return selected.count(group) != 0; })) {
            roots.push_back(id);
        }
    }
    if (roots.empty()) {
        show_status_error(no_layer);
        return;
    }
    std::vector<std::uint64_t> order;
    collect_layer_render_order(current.layers(), order);
    const auto position = [&order](std::uint64_t id) {
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin());
    };
    // Puts the roots in stacking order, whatever order they were picked in; the choice of target
    // and the scratch document both rely on it.
    std::stable_sort(roots.begin(), roots.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return position(a) < position(b); });

    std::vector<std::uint64_t> merge_ids;
    if (roots.size() == 1 && current.find_layer(roots.front())->kind() == LayerKind::group) {
        merge_ids = roots;
    } else if (roots.size() == 1) {
        // A single layer that is no group pairs with the sibling beneath it: index 2 takes index
        // 1, listed lower first. Index 0 has nothing below, and the search does not step out of
        // the enclosing folder.
        const std::optional<ConstLayerLocation> place = find_layer_location(current.layers(), roots.front());
        if (!place || place->index == 0) {
            show_status_error(tr("No layer below to merge"));
            return;
        }
        merge_ids = {(*place->siblings)[place->index - 1].id(), roots.front()};
    } else {
        merge_ids = roots;
    }

    const std::int64_t session_id = session().id;
    if (merge_selection_contains_vectors(current, merge_ids)) {
        std::optional<Document> merged;
        LayerMergePlan plan;
        const bool all_shapes = std::all_of(merge_ids.begin(), merge_ids.end(), [&](std::uint64_t id) {
            return layer_is_vector_shape(*current.find_layer(id));
        });
        bool shapes = false;
        try {
            plan = plan_layer_merge(current, merge_ids, LayerMergeOptions{}, false);
            // Two or more layers that are all vector shapes, with a plan that leaves exactly one
            // result layer, merge without a question.
            shapes = merge_ids.size() >= 2 && plan.has_merges && plan.result_layer_ids.size() == 1 && all_shapes;
            if (!shapes) {
                // The person chooses how the vector layers merge.
                std::optional<LayerMergeOptions> chosen;
                {
                    PreviewDialogEditLock lock = lock_preview_dialog_edits();
                    // The dialog works on its own copy because events run while it is open. It may
                    // fill merged through the last argument, in which case the render further down
                    // is skipped.
                    const Document copy = current;
                    chosen = show_layer_merge_dialog(this, copy, merge_ids, false, &merged);
                }
                if (!chosen || !has_active_document() || session().id != session_id) {
                    return;
                }
                plan = plan_layer_merge(document(), merge_ids, *chosen, false);
            }
            // Tested before has_merges, so a blocked plan explains itself instead of ending
            // silently.
            if (!plan.issues.empty()) {
                show_status_error(layer_merge_blocker_messages(document(), plan).join(QLatin1Char('\n')));
                return;
            }
            if (!plan.has_merges) {
                return;
            }
            if (!merged) {
                PreviewDialogEditLock lock = lock_preview_dialog_edits();
                merged = render_layer_merge_with_processing(active_canvas(), document(), plan,
                                                            [](const Layer& layer) { return merge_copy_of(layer); });
            }
        } catch (const std::exception&) {
            show_status_error(failed);
            return;
        }
        // The merge waits with events running: the document must still be the one merged.
        if (!has_active_document() || session().id != session_id) {
            return;
        }
        // The snapshot must come first, since the next line replaces the whole document. Layer
        // references taken earlier are not to be used after it.
        push_undo_snapshot(label);
        document() = std::move(*merged);
        refresh_layer_list(true);
        refresh_layer_controls();
        if (CanvasWidget* canvas = active_canvas()) {
            canvas->document_changed();
        }
        statusBar()->showMessage(shapes ? tr("Merged shapes down") : tr("Merged layers"));
        return;
    }

    PreviewDialogEditLock lock = lock_preview_dialog_edits();
    // Becomes null if the canvas is destroyed while events run, hence the test before each later
    // use.
    QPointer<CanvasWidget> canvas(active_canvas());
    if (canvas) {
        canvas->begin_processing_operation(tr("Merging layers..."), -1);
    }
    const auto end_processing = [&canvas] {
        if (canvas) {
            canvas->end_processing_operation();
        }
    };
    // Ends the progress display on every way out, early returns included. It refers to
    // end_processing, and through it to canvas, so it must be declared after both in order to be
    // destroyed before them.
    struct ProcessingGuard {
        const decltype(end_processing)& end;
        ~ProcessingGuard() { end(); }
    } guard{end_processing};

    // The worker renders this scratch document and leaves the live one alone. Depth, global light
    // and patterns are carried over so that the copies are drawn with the same document settings.
    auto merge = std::make_shared<Document>(current.width(), current.height(), current.format());
    merge->color_state().depth = current.color_state().depth;
    merge->metadata().global_light = current.metadata().global_light;
    merge->metadata().pattern_store = current.metadata().pattern_store;
    const std::set<std::uint64_t> shared = layer_shared_ancestor_groups(current.layers(), merge_ids);
    std::optional<std::uint64_t> target;
    Rect dirty{};
    for (const std::uint64_t id : merge_ids) {
        const Layer* layer = current.find_layer(id);
        if (layer == nullptr) {
            show_status_error(no_layer);
            return;
        }
        if (!included_in_merge(current, *layer, shared)) {
            continue;
        }
        std::optional<Layer> copy = merge_copy_of(*layer);
        if (!copy) {
            continue;
        }
        // The first layer that draws, hence the lowest, receives the result. Copies go in at the
        // top level, without their enclosing groups.
        if (!target) {
            target = id;
        }
        // Both extents count, since drawn text may cover a different area than its layer did. The
        // union bounds the render and later the repaint.
        dirty = unite_rect(dirty, layer_render_bounds(*layer));
        dirty = unite_rect(dirty, layer_render_bounds(*copy));
        merge->add_layer(std::move(*copy));
        if (canvas) {
            canvas->tick_processing_operation();
        }
    }
    if (!target) {
        statusBar()->showMessage(tr("Nothing to merge down"));
        return;
    }
    if (layer_id_locks_image_pixels(*target)) {
        show_status_error(tr("Target layer pixels are locked. Unlock image pixels to merge down."));
        return;
    }
    // Content outside the canvas is not kept: in an 800 by 600 document, layers spanning x -50 to
    // 150 and y 0 to 100 give an area of 150 by 100 at the origin.
    const Rect area = intersect_rect(dirty, Rect::from_size(current.width(), current.height()));
    if (area.empty()) {
        statusBar()->showMessage(tr("Nothing to merge down"));
        return;
    }
    const bool onto_white = layer_is_document_background(*target) && area.x == 0 && area.y == 0 &&
                            area.width == current.width() && area.height == current.height();
    if (onto_white) {
        // A background stays opaque: the result is put over white.
        PixelBuffer white(current.width(), current.height(), PixelFormat::rgba8());
        std::fill(white.mutable_bytes().begin(), white.mutable_bytes().end(), std::uint8_t{255});
        // Inserted at the front so that it is drawn beneath the copies.
        merge->layers().insert(merge->layers().begin(), Layer(0, "white", std::move(white)));
    }

    auto promise = std::make_shared<std::promise<QImage>>();
    std::future<QImage> result = promise->get_future();
    try {
        // The worker holds shared pointers and a plain value, so it depends on no local of this
        // function. Sharing the promise also keeps the lambda copyable, as a promise itself can
        // only be moved. A failed render travels through the future and is thrown again by
        // result.get(); the outer catch handles a worker that could not be started.
        run_tracked_background_worker([merge, area, promise] {
            try {
                const ScopedDocumentDepthRender deep;
                promise->set_value(
                    qimage_from_document_rect(*merge, QRect(area.x, area.y, area.width, area.height), true));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    } catch (const std::exception&) {
        show_status_error(failed);
        return;
    }
    // Polls the future in 16 ms slices to keep the canvas responsive. With no canvas or no active
    // operation this is skipped, and get() below blocks until the worker is done.
    if (canvas && canvas->processing_operation_active()) {
        canvas->wait_for_processing_operation(
            [&result] { return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; },
            true);
    }
    QImage image;
    try {
        image = result.get();
    } catch (const std::exception&) {
        show_status_error(failed);
        return;
    }
    // Another document may have become active during the wait, and the collected ids would then be
    // looked up in the wrong one.
    if (!has_active_document() || session().id != session_id) {
        return;
    }
    if (image.isNull()) {
        statusBar()->showMessage(tr("Nothing to merge down"));
        return;
    }
    PixelBuffer pixels = pixels_from_image_at_depth(image, current.color_state().depth);
    lock = PreviewDialogEditLock();
    push_undo_snapshot(label);
    Document& doc = document();
    Layer* merged = doc.find_layer(*target);
    if (merged == nullptr) {
        refresh_layer_list(true);
        refresh_layer_controls();
        show_status_error(no_layer);
        return;
    }
    // A pixel target keeps its id and name. Opacity, mask and styles are already part of the
    // render, so they are reset: an opaque pixel at opacity 0.5 came out at 0.5 and would show at
    // 0.25 if the value stayed. Text, smart object and vector data go because they no longer
    // describe the pixels.
    if (merged->kind() == LayerKind::pixel) {
        merged->set_pixels(std::move(pixels));
        merged->set_bounds(area);
        merged->set_opacity(1.0f);
        merged->set_fill_opacity(1.0f);
        merged->set_blend_mode(BlendMode::normal);
        merged->clear_mask();
        merged->layer_style() = LayerStyle{};
        clear_layer_text_metadata(*merged);
        strip_layer_smart_object_data(doc, *merged);
        strip_layer_vector_data(*merged);
        clear_layer_psd_style_source(*merged);
        merged->set_visible(true);
    } else {
        // A group or adjustment is replaced by a new pixel layer with the same id and name, and a
        // group's children go with it. The kept id is what set_active_layer relies on below.
        Layer replacement(merged->id(), merged->name(), std::move(pixels));
        replacement.set_bounds(area);
        *merged = std::move(replacement);
    }
    // Layers skipped as hidden or empty are removed as well, since their ids stayed in merge_ids.
    for (const std::uint64_t id : merge_ids) {
        if (id != *target) {
            doc.remove_layer(id);
        }
    }
    doc.set_active_layer(*target);
    dirty = unite_rect(dirty, area);
    refresh_layer_list(true);
    refresh_layer_controls();
    if (CanvasWidget* active = active_canvas()) {
        active->document_changed(QRect(dirty.x, dirty.y, dirty.width, dirty.height));
    }
    statusBar()->showMessage(merge_ids.size() == 2 ? tr("Merged layer down") : tr("Merged layers down"));
}

}  // namespace velmor::ui
