// Vector mask commands of the Layer menu and the Layers rows: add (reveal
// all, hide all, the work path), delete, disable, link and rasterize into
// the layer mask, each over a scope of layers in one undo step.

#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/vector_mask_bake.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Looks the text up in the MainWindow context, which free functions like these have to name
// themselves. A text without a translation comes back as written.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

bool has_vector_content(const Layer& layer) { return layer.vector_shape() != nullptr; }
bool has_vector_mask(const Layer& layer) { return layer.vector_mask() != nullptr; }

// False when no layer is active or there are no targets. The commands move the canvas's edit
// target only when their first target is the active layer.
bool active_is_first(MainWindow& window, const std::vector<std::uint64_t>& targets) {
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    return active && !targets.empty() && targets.front() == *active;
}

// A true result also means active_canvas() was not null, and callers dereference it on that ground
// without a check of their own.
bool canvas_edits_vector_mask(MainWindow& window, const std::vector<std::uint64_t>& targets) {
    CanvasWidget* canvas = window.active_canvas();
    return canvas != nullptr && active_is_first(window, targets) &&
           canvas->layer_edit_target() == LayerEditTarget::VectorMask;
}

// Sets a copy of each target's vector mask changed by `edit`.
template <typename Edit>
void edit_vector_masks(MainWindow& window, const std::vector<std::uint64_t>& targets, Edit edit) {
    for (const std::uint64_t id : targets) {
        Layer* layer = window.document().find_layer(id);
        // An id whose layer is gone, or whose layer has no vector mask, is passed over and the
        // other targets are still edited.
        if (layer == nullptr || layer->vector_mask() == nullptr) {
            continue;
        }
        LayerVectorMask mask = *layer->vector_mask();
        edit(mask);
        layer->set_vector_mask(std::move(mask));
        // Goes with each set_vector_mask call in these commands. No update_vector_mask_raster
        // follows, unlike in add_vector_mask: the edits passed in change only the disabled and
        // unlinked flags, not the path, density or feather.
        mark_layer_vector_block_dirty(*layer);
    }
}

// Translates the message itself, so callers pass the source text. With repaint false the canvas is
// not told of a document change, which the link command uses.
void finish(MainWindow& window, const char* message, bool repaint = true) {
    refresh_layer_list_keeping_selection(window);
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas(); canvas != nullptr && repaint) {
        canvas->document_changed();
    }
    window.statusBar()->showMessage(tr(message));
}

}  // namespace

// Returns the active layer if the command can run on it, else shows the reason and returns null.
// needs_mask is true for commands on an existing vector mask and false for adding one. Without a
// document it returns null with no message.
Layer* vector_mask_command_layer(MainWindow& window, bool needs_mask) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    Layer* layer = active ? window.document().find_layer(*active) : nullptr;
    // The first matching case wins, so the order decides what the user reads: a locked layer that
    // already has a vector mask is reported as not editable, not as already having one.
    const char* refusal = nullptr;
    if (layer == nullptr) {
        refusal = "Select a layer to work with vector masks";
    } else if (!needs_mask && has_vector_content(*layer)) {
        refusal = "Put shape layers in a group and apply the vector mask to that group.";
    } else if (!vector_lock_reason(*layer).empty()) {
        refusal = "This layer's vector data is preserved but can't be edited.";
    } else if (needs_mask && !has_vector_mask(*layer)) {
        refusal = "The active layer has no vector mask";
    } else if (!needs_mask && has_vector_mask(*layer)) {
        refusal = "The active layer already has a vector mask";
    }
    if (refusal != nullptr) {
        window.show_status_error(tr(refusal));
        return nullptr;
    }
    return layer;
}

// Collects the layers of the scope that the command can work on. An empty result means that the
// user has already been told why, or that no document is open, so callers just return.
std::vector<std::uint64_t> vector_mask_command_ids(MainWindow& window, bool needs_mask, MaskCommandScope scope) {
    if (!window.has_active_document()) {
        return {};
    }
    window.select_only_layer_if_none_active();
    // Applies the same conditions as vector_mask_command_layer, but drops unfit layers without a
    // message. When adding to a plain layer, a layer that has a vector mask and a shape layer,
    // only the plain one is kept.
    std::vector<std::uint64_t> targets = mask_command_targets(window, scope, [needs_mask](const Layer& layer) {
        if (!needs_mask && has_vector_content(layer)) {
            return false;
        }
        return vector_lock_reason(layer).empty() && has_vector_mask(layer) == needs_mask;
    });
    // With no fit layer in the scope, the active layer is checked alone. This mostly serves to
    // show the refusal, but if that layer passes it becomes the single target.
    if (targets.empty()) {
        if (const Layer* layer = vector_mask_command_layer(window, needs_mask)) {
            targets.push_back(layer->id());
        }
    }
    return targets;
}

void add_vector_mask(MainWindow& window, bool hide_all, bool from_work_path) {
    const std::vector<std::uint64_t> targets = vector_mask_command_ids(window, false, MaskCommandScope::SelectedLayers);
    if (targets.empty()) {
        return;
    }
    Document& doc = window.document();
    LayerVectorMask mask;
    if (from_work_path) {
        const DocumentPath* work = doc.work_path();
        const auto empty = [](const PathSubpath& subpath) { return subpath.anchors.empty(); };
        // all_of is true for an empty range, so a work path with no subpaths is refused just like
        // one whose subpaths have no anchors.
        if (work == nullptr || std::all_of(work->path().subpaths.begin(), work->path().subpaths.end(), empty)) {
            window.show_status_error(tr("Draw a work path first"));
            return;
        }
        mask.path = work->path();
    }
    // Without a work path the mask's path stays empty, and this flag is all that tells hide all
    // from reveal all.
    mask.inverted = hide_all;
    // Taken after the last refusal and before the first change, so a refused command leaves no
    // undo step and one undo covers all the targets.
    window.push_undo_snapshot(tr("Add vector mask"));
    const Rect canvas_rect{0, 0, doc.width(), doc.height()};
    for (const std::uint64_t id : targets) {
        Layer* layer = doc.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // One mask value serves every target, so it is copied here and not moved.
        layer->set_vector_mask(mask);
        mark_layer_vector_block_dirty(*layer);
        update_vector_mask_raster(*layer, canvas_rect);
    }
    refresh_layer_list_keeping_selection(window);
    CanvasWidget* canvas = window.active_canvas();
    // The edit target changes between the two refreshes, so that the controls are refreshed with
    // the new target in place.
    if (canvas != nullptr && active_is_first(window, targets)) {
        canvas->set_layer_edit_target(LayerEditTarget::VectorMask);
    }
    window.refresh_layer_controls();
    if (canvas != nullptr) {
        canvas->document_changed();
    }
    window.statusBar()->showMessage(
        from_work_path ? tr("Added a vector mask")
                       : tr("Added a vector mask. Draw a path or shape with the Pen or a shape tool to mask the layer"));
}

void delete_active_vector_mask(MainWindow& window, MaskCommandScope scope) {
    const std::vector<std::uint64_t> targets = vector_mask_command_ids(window, true, scope);
    if (targets.empty()) {
        return;
    }
    window.push_undo_snapshot(tr("Delete vector mask"));
    for (const std::uint64_t id : targets) {
        if (Layer* layer = window.document().find_layer(id)) {
            layer->clear_vector_mask();
            erase_vector_mask_blocks(*layer);
        }
    }
    // The mask is gone, so an edit target left on it would point at nothing. It goes back to the
    // content before finish refreshes the controls.
    if (canvas_edits_vector_mask(window, targets)) {
        window.active_canvas()->set_layer_edit_target(LayerEditTarget::Content);
    }
    finish(window, "Deleted the vector mask");
}

void set_active_layer_vector_mask_disabled(MainWindow& window, bool disabled, MaskCommandScope scope) {
    std::vector<std::uint64_t> targets = vector_mask_command_ids(window, true, scope);
    // Layers already in the wanted state are dropped, so a command that changes nothing adds no
    // undo step. The mask can be dereferenced because the ids were collected with needs_mask true.
    std::erase_if(targets, [&](std::uint64_t id) {
        const Layer* layer = window.document().find_layer(id);
        return layer == nullptr || layer->vector_mask()->disabled == disabled;
    });
    if (targets.empty()) {
        return;
    }
    window.push_undo_snapshot(tr(disabled ? "Disable vector mask" : "Enable vector mask"));
    edit_vector_masks(window, targets, [disabled](LayerVectorMask& mask) { mask.disabled = disabled; });
    finish(window, disabled ? "Disabled the vector mask" : "Enabled the vector mask");
}

void set_active_layer_vector_mask_linked(MainWindow& window, bool linked, MaskCommandScope scope) {
    std::vector<std::uint64_t> targets = vector_mask_command_ids(window, true, scope);
    if (targets.empty()) {
        // Even when there is no target the list is refreshed, so the rows are brought back in line
        // with the document.
        if (window.has_active_document()) {
            refresh_layer_list_keeping_selection(window);
        }
        return;
    }
    std::erase_if(targets, [&](std::uint64_t id) {
        const Layer* layer = window.document().find_layer(id);
        // The stored flag has the opposite sense of the argument. To link, linked is true: a mask
        // with unlinked true stays in the list and has the flag cleared below, while one with
        // unlinked false is already linked and is dropped.
        return layer == nullptr || layer->vector_mask()->unlinked != linked;
    });
    if (targets.empty()) {
        return;
    }
    window.push_undo_snapshot(tr(linked ? "Link vector mask" : "Unlink vector mask"));
    edit_vector_masks(window, targets, [linked](LayerVectorMask& mask) { mask.unlinked = !linked; });
    finish(window, linked ? "Layer and vector mask linked" : "Layer and vector mask unlinked", false);
}

void rasterize_active_vector_mask(MainWindow& window, MaskCommandScope scope) {
    const std::vector<std::uint64_t> targets = vector_mask_command_ids(window, true, scope);
    if (targets.empty()) {
        return;
    }
    window.push_undo_snapshot(tr("Rasterize vector mask"));
    Document& doc = window.document();
    for (const std::uint64_t id : targets) {
        if (Layer* layer = doc.find_layer(id)) {
            bake_vector_mask(*layer, doc.width(), doc.height());
        }
    }
    // Asked before the list refresh and acted on after it. The switch has to come ahead of the
    // controls refresh, which is why finish is not used here.
    const bool to_layer_mask = canvas_edits_vector_mask(window, targets);
    refresh_layer_list_keeping_selection(window);
    if (to_layer_mask) {
        // The result now lives in the layer mask, so editing carries on there.
        window.active_canvas()->set_layer_edit_target(LayerEditTarget::LayerMask);
    }
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.statusBar()->showMessage(tr("Rasterized the vector mask into the layer mask"));
}

void toggle_vector_mask_disabled(MainWindow& window) {
    const std::vector<std::uint64_t> targets = vector_mask_command_ids(window, true, MaskCommandScope::SelectedLayers);
    if (targets.empty()) {
        return;
    }
    // The first target decides for all, so a mixed selection ends in one state. If the first mask
    // is enabled and the second disabled, both end up disabled, and the second is skipped as
    // already being so.
    const bool disabled = window.document().find_layer(targets.front())->vector_mask()->disabled;
    set_active_layer_vector_mask_disabled(window, !disabled, MaskCommandScope::SelectedLayers);
}

}  // namespace velmor::ui
