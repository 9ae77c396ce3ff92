// The shape clipboard: copied shapes keep their group numbers and, from a
// shape layer, a copy of that layer reduced to them with the patterns it
// paints with; a paste renumbers them after the target's shapes so that
// every paste adds a new set.

#include "ui/window/paths/path_component_clipboard.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/pattern_store.h"
#include "core/vector/path_components.h"
#include "core/vector/shape_component_colors.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Texts are looked up under the MainWindow context, so they must be filed there to be found
// translated.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The canvas hands out groups as int while the path component functions take std::int32_t; the
// order is kept.
[[nodiscard]] std::vector<std::int32_t> as_groups(const std::vector<int>& groups) {
    return std::vector<std::int32_t>(groups.begin(), groups.end());
}

// The shape layer the path tools edit, when they edit one.
[[nodiscard]] Layer* target_shape_layer(MainWindow& window, const CanvasWidget& canvas) {
    // Gives null unless the edited path belongs to a shape layer that is still in the document and
    // still has shape content. Callers rely on this and dereference vector_shape() without a check
    // of their own.
    const PathEditOwnerKey owner = canvas.path_edit_target_owner_key();
    if (owner.kind != PathEditTargetKind::shape_layer) {
        return nullptr;
    }
    Layer* layer = window.document().find_layer(owner.id);
    return layer != nullptr && layer->vector_shape() != nullptr ? layer : nullptr;
}

// Patterns the destination lacks; those it knows by id stay as they are.
void adopt_missing_patterns(Document& document, const std::vector<PatternResource>& resources) {
    PatternStore& store = document.metadata().pattern_store;
    for (const PatternResource& resource : resources) {
        if (store.find(resource.id) == nullptr) {
            store.adopt(resource);
        }
    }
}

// What a paste reads from the payload, taken before anything can replace it.
struct PastedShapes {
    // The shapes are there for every paste; the layers and patterns are empty when the copy was
    // not made from a shape layer.
    VectorPath shapes;
    std::vector<Layer> shape_layers;
    std::vector<PatternResource> patterns;
};

// The part that gives pasted shapes their own paint in a layer of parts.
[[nodiscard]] VectorShapePart pasted_part(const PastedShapes& pasted, const Layer& target,
                                          std::vector<std::int32_t> groups) {
    // The target's own paint is the fallback when no shape layer was copied along. It is
    // dereferenced below, so the target must have shape content.
    const VectorShapeContent* source = target.vector_shape();
    if (!pasted.shape_layers.empty() && pasted.shape_layers.front().vector_shape() != nullptr) {
        source = pasted.shape_layers.front().vector_shape();
    }
    VectorShapePart part;
    part.groups = std::move(groups);
    // A source with parts gives the paint of its first part, and all pasted groups share it:
    // shapes copied from a red part followed by a blue one arrive as a single red part.
    part.fill = source->parts.empty() ? source->fill : source->parts.front().fill;
    part.stroke = source->parts.empty() ? source->stroke : source->parts.front().stroke;
    // The reference point comes from the layer pasted into, not from the layer the shapes were
    // copied from.
    part.effects_reference_point = layer_effects_reference_point(target);
    return part;
}

// The text needs a %1, which is filled in after translation so that a translation can place the
// number freely.
void show_count(MainWindow& window, const char* text, std::size_t count) {
    window.statusBar()->showMessage(window_text(text).arg(QString::number(count)));
}

// A new shape layer of the copied shapes, above the selected (or active) layer.
void paste_as_new_layer(MainWindow& window, const PastedShapes& pasted) {
    Document& document = window.document();
    std::optional<Layer> layer;
    if (!pasted.shape_layers.empty()) {
        const Layer& source = pasted.shape_layers.front();
        // Cloning gives the layer ids of this document, and the clipboard's copy stays unchanged
        // for the next paste.
        layer = clone_layer_tree_with_document_ids(document, source);
        if (layer && layer->vector_shape() != nullptr) {
            layer->set_link_group(0);
            layer->set_name(unused_duplicate_layer_name(window, source.name()));
            VectorShapeContent content = *layer->vector_shape();
            make_first_component_paint(content.path);
            write_shape_layer_content(window, *layer, std::move(content));
        } else {
            // Without a usable clone the optional is emptied, so that the step below builds a
            // layer from the bare path instead.
            layer.reset();
        }
    }
    if (!layer) {
        VectorPath path = pasted.shapes;
        make_first_component_paint(path);
        layer = shape_layer_from_subpaths(window, std::move(path.subpaths));
    }
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    // The anchor may still be empty when nothing is selected and no layer is active; it is worked
    // out before the insertion changes the layers.
    const std::optional<std::uint64_t> anchor =
        !selected.empty() ? std::optional<std::uint64_t>(selected.front()) : document.active_layer_id();
    // The id is read here because the layer is moved into the document on the next line.
    const std::uint64_t id = layer->id();
    insert_layer_after_anchor(document, std::move(*layer), anchor);
    document.set_active_layer(id);
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    // A layer still marked as deselected in the panel is forgotten before the rows are rebuilt, so
    // that the rebuild sees the new state.
    if (paths_panel_deselected_layer(window)) {
        set_paths_panel_deselected_layer(window, std::nullopt);
    }
    refresh_paths_panel(window);
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
}

}  // namespace

bool path_component_clipboard_holds_shapes(const MainWindow& window) {
    const ClipboardPayload* payload = clipboard_payload(window);
    return payload != nullptr && payload->copied_shapes.has_value();
}

void copy_path_components(MainWindow& window, bool cut) {
    // This has to come first: the active canvas and its target path are dereferenced below without
    // further checks.
    if (!path_component_clipboard_active(window)) {
        return;
    }
    // Only a cut changes the document, so a plain copy goes ahead under the lock. A refused cut
    // returns before the clipboard is touched and leaves its old contents in place.
    if (cut && window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    CanvasWidget& canvas = *window.active_canvas();
    const std::vector<int> selection = canvas.path_edit_selected_groups();
    const std::vector<std::int32_t> groups = as_groups(selection);
    ClipboardPayload payload;
    payload.copied_shapes = path_components(*canvas.path_edit_target_path(), groups);
    if (const Layer* layer = target_shape_layer(window, canvas)) {
        Layer copy = *layer;
        // The reduction works on a copy of the layer, so the document's layer keeps all its
        // shapes. It comes before the patterns are collected, so that they are looked up for the
        // copied shapes and not for the ones left behind.
        copy.set_vector_shape(vector_shape_content_for_groups(*layer->vector_shape(), groups));
        collect_referenced_pattern_resources(copy, window.document().metadata().pattern_store,
                                             payload.pattern_resources);
        payload.copied_shape_layers.push_back(std::move(copy));
    }
    payload.source_session_id = window.session().id;
    // The payload is complete before a cut removes anything, because it is read from the live
    // target path.
    set_clipboard_payload(window, std::move(payload));
    if (cut) {
        // The removal pushes no step of its own, so the step must be opened here. Cutting 2 of 5
        // shapes leaves 3 in the target, and one undo brings the 2 back.
        window.push_undo_snapshot(window_text("Cut shapes"));
        remove_path_components_in_open_undo_step(window, selection);
        refresh_paths_panel(window);
        window.refresh_layer_thumbnails();
        window.refresh_layer_controls();
        show_count(window, "Cut %1 shape(s)", selection.size());
    } else {
        show_count(window, "Copied %1 shape(s)", selection.size());
    }
    refresh_path_edit_action_states(window);
}

// False means there was nothing here to paste or nowhere to paste it. True means the request was
// dealt with, even when the edit lock refused it or the document went away during the commit.
bool paste_path_components(MainWindow& window) {
    const ClipboardPayload* held = clipboard_payload(window);
    CanvasWidget* canvas = window.active_canvas();
    if (held == nullptr || !held->copied_shapes || canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return true;
    }
    // The payload is read after the free transform commits and the step is pushed; keep what the paste needs.
    const PastedShapes pasted{*held->copied_shapes, held->copied_shape_layers, held->pattern_resources};
    if (canvas->free_transform_active()) {
        canvas->commit_free_transform();
        // The canvas is fetched again because the commit may have changed which one is active.
        canvas = window.active_canvas();
        if (canvas == nullptr || !window.has_active_document()) {
            return true;
        }
    }
    const std::size_t count = all_groups(pasted.shapes).size();
    const PathEditTargetKind kind = canvas->path_edit_target_kind();
    // Patterns join the document after the step is pushed, so that undo takes them away again.
    window.push_undo_snapshot(window_text("Paste shapes"));
    adopt_missing_patterns(window.document(), pasted.patterns);
    // The target is looked up only after the undo step and the patterns, so that no pointer into
    // the document is held across those changes.
    const VectorPath* target = canvas->path_edit_target_path();
    // A text path takes no pasted shapes; they become a layer of their own, as they do when no
    // path is targeted.
    if (kind == PathEditTargetKind::none || kind == PathEditTargetKind::text_path || target == nullptr) {
        paste_as_new_layer(window, pasted);
        show_count(window, "Pasted %1 shape(s)", count);
        refresh_path_edit_action_states(window);
        return true;
    }
    VectorPath combined = *target;
    // The map leads from each copied group number to its new one in the combined path. Only the
    // new numbers matter from here on: they name the pasted part's groups and the selection.
    const std::map<std::int32_t, std::int32_t> renumbered = append_path_components(combined, pasted.shapes);
    std::vector<int> added;
    for (const auto& [from, to] : renumbered) {
        added.push_back(to);
    }
    if (Layer* layer = kind == PathEditTargetKind::shape_layer ? target_shape_layer(window, *canvas) : nullptr) {
        VectorShapeContent content = *layer->vector_shape();
        content.path = std::move(combined);
        // A layer without parts paints all its shapes alike, so the pasted ones simply join in.
        // Once there are parts, the new groups need one that names them.
        if (!content.parts.empty()) {
            content.parts.push_back(pasted_part(pasted, *layer, as_groups(added)));
        }
        write_shape_layer_content(window, *layer, std::move(content));
    } else {
        canvas->replace_path_edit_target(std::move(combined), {}, {});
    }
    // The new groups can be selected only now, after the combined path has been written to the
    // target.
    canvas->select_path_groups(added);
    refresh_paths_panel(window);
    window.refresh_layer_thumbnails();
    window.refresh_layer_controls();
    show_count(window, "Pasted %1 shape(s)", count);
    refresh_path_edit_action_states(window);
    return true;
}

// The caller must have pushed the undo step already. It should also pass its own list of groups,
// since the canvas selection is cleared before the list is last used.
void remove_path_components_in_open_undo_step(MainWindow& window, const std::vector<int>& groups) {
    CanvasWidget* canvas = window.active_canvas();
    const VectorPath* target = canvas != nullptr ? canvas->path_edit_target_path() : nullptr;
    if (target == nullptr) {
        return;
    }
    const std::vector<std::int32_t> removed = as_groups(groups);
    VectorPath rest = path_without_components(*target, removed);
    Layer* layer = target_shape_layer(window, *canvas);
    (void)canvas->clear_path_edit_selection();
    if (layer != nullptr) {
        // Cutting 3 of 3 shapes removes the whole layer, while cutting 2 of 3 rewrites it with the
        // one left. Targets other than shape layers stay and are given the empty path.
        if (rest.subpaths.empty()) {
            window.remove_layers_in_open_undo_step({layer->id()});
            return;
        }
        VectorShapeContent content = *layer->vector_shape();
        content.path = std::move(rest);
        // The live shape data of the removed groups goes with them, or the content would still
        // describe shapes its path no longer has.
        drop_live_shape_origination(content, removed);
        write_shape_layer_content(window, *layer, std::move(content));
        return;
    }
    canvas->replace_path_edit_target(std::move(rest), groups, {});
}

}  // namespace velmor::ui
