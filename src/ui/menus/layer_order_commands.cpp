// The Layer menu's commands on the layer tree: delete, move, bring to front,
// send to back, reverse, move out of a folder, duplicate, rename, colour
// labels and the Hide & Lock marks.

#include <QAction>
#include <QRegion>
#include <QInputDialog>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/document_flip.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/smart_object_placement.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/theme_events.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers_panel_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {

namespace {

// A command that only moves the selected layers keeps them selected.
void refresh_after_structure_change(MainWindow& window, bool keep_selection = false) {
    // Call this once the document already holds its final tree, because the list, the controls and
    // the canvas are refreshed from it in turn. Without `keep_selection` the list takes the plain
    // refresh, which suits commands that add or remove layers.
    if (keep_selection) {
        refresh_layer_list_keeping_selection(window, true);
    } else {
        window.refresh_layer_list(true);
    }
    window.refresh_layer_controls();
    // There may be no canvas, so the repaint is conditional while the list and controls are
    // refreshed regardless.
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
}

// Copies that render from their own pixels or shapes repaint where they
// draw, effects included; any other kind, or a smart-filter stack, repaints
// the whole document.
void repaint_duplicates(CanvasWidget& canvas, const Document& document, const std::vector<std::uint64_t>& copy_ids) {
    // The region gathers one rectangle per copy, so copies lying far apart need not repaint the
    // space between them.
    QRegion area;
    for (const std::uint64_t id : copy_ids) {
        const Layer* copy = document.find_layer(id);
        const bool plain = copy != nullptr && copy->smart_filter_stack() == nullptr &&
                           (copy->kind() == LayerKind::pixel || copy->kind() == LayerKind::text ||
                            copy->kind() == LayerKind::vector);
        // One copy that is missing or not plain settles the matter for the whole batch: the area
        // gathered so far is dropped and the full repaint covers the other copies too.
        if (!plain) {
            canvas.document_changed();
            return;
        }
        const Rect bounds = layer_render_bounds(*copy);
        area += QRect(bounds.x, bounds.y, bounds.width, bounds.height);
    }
    // Copies without any render bounds, such as blank layers, give an empty region. That case goes
    // to the full repaint instead of passing on an empty area.
    if (area.isEmpty()) {
        canvas.document_changed();
    } else {
        canvas.document_changed_effect_bounds(area);
    }
}

// Walks the tree to any depth. Equal names collapse in the set, which is enough for
// `duplicate_layers`, since it only needs to know which names are taken.
void collect_names(const std::vector<Layer>& layers, std::set<std::string>& names) {
    for (const Layer& layer : layers) {
        names.insert(layer.name());
        collect_names(layer.children(), names);
    }
}

// One sibling list: a selected layer passes its unselected neighbour; the
// children of unselected layers are visited first.
bool move_selected_one_place(std::vector<Layer>& siblings, const std::set<std::uint64_t>& selected, int step) {
    // Works in place and returns whether anything changed position, so a caller can drop the
    // attempt before recording history. Index 0 is the bottom of the stack. Only the sign of
    // `step` counts: a positive one raises layers by one index and any other lowers them.
    bool moved = false;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        const Layer& layer = std::as_const(siblings)[i];
        // A selected folder carries its children along, so its own list is left alone even when
        // some of them are selected too.
        if (!selected.contains(layer.id()) && !layer.children().empty()) {
            // The recursive call stands to the left of `||` on purpose: with the operands swapped,
            // a move in one folder would short-circuit the visits to later folders.
            moved = move_selected_one_place(siblings[i].children(), selected, step) || moved;
        }
    }
    // A list of one has no neighbour to pass, and for an empty list `size() - 1` below would wrap
    // around to a huge index.
    if (siblings.size() < 2) {
        return moved;
    }
    const auto is_selected = [&](std::size_t i) { return selected.contains(std::as_const(siblings)[i].id()); };
    if (step > 0) {
        // Raising must scan from the top down so that a selected block moves as one. With [A, B,
        // C] and A, B selected, B passes C to give [A, C, B], then A passes C to give [C, A, B].
        // Scanning upward would leave A behind, and would carry a lone selected layer all the way
        // to the top.
        for (std::size_t i = siblings.size() - 1; i-- > 0;) {
            if (is_selected(i) && !is_selected(i + 1)) {
                std::swap(siblings[i], siblings[i + 1]);
                moved = true;
            }
        }
    } else {
        // The mirror case scans upward. With [A, B, C] and B, C selected, B passes A to give [B,
        // A, C], then C passes A to give [B, C, A]. A selected layer already at index 0 stays
        // there.
        for (std::size_t i = 1; i < siblings.size(); ++i) {
            if (is_selected(i) && !is_selected(i - 1)) {
                std::swap(siblings[i], siblings[i - 1]);
                moved = true;
            }
        }
    }
    return moved;
}

// A position in a layer tree, with `parent_id` 0 for the top level and null `siblings` for nothing
// found. It points into the tree it was found in, so it must be used before that tree is changed.
struct RemovalAnchor {
    const std::vector<Layer>* siblings = nullptr;
    std::size_t index = 0;
    std::uint64_t parent_id = 0;
};

// The removed layer lowest in the panel's top-to-bottom order.
void find_removal_anchor(const std::vector<Layer>& siblings, std::uint64_t parent_id,
                         const std::set<std::uint64_t>& removed, RemovalAnchor& anchor) {
    // High indexes are the upper rows, so the walk goes down the panel and each hit overwrites the
    // previous one; the last hit is the lowest. Folders being removed are not entered, so the
    // anchor's parent is a layer that stays.
    for (std::size_t i = siblings.size(); i-- > 0;) {
        const Layer& layer = siblings[i];
        if (removed.contains(layer.id())) {
            anchor = RemovalAnchor{&siblings, i, parent_id};
        } else {
            find_removal_anchor(layer.children(), layer.id(), removed, anchor);
        }
    }
}

// Prefers the nearest kept sibling below the anchor, then the nearest above it, then the enclosing
// folder. With [A, B, C, D] and B, C removed, the anchor is B and A is chosen. With A, B removed,
// nothing lies below A, so the upward search skips B and finds C.
std::optional<std::uint64_t> layer_to_activate_after_removal(const std::vector<Layer>& tree,
                                                              const std::set<std::uint64_t>& removed) {
    RemovalAnchor anchor;
    find_removal_anchor(tree, 0, removed, anchor);
    // None of the ids is in the tree, so there is no position to choose from.
    if (anchor.siblings == nullptr) {
        return std::nullopt;
    }
    const std::vector<Layer>& siblings = *anchor.siblings;
    for (std::size_t i = anchor.index; i-- > 0;) {
        if (!removed.contains(siblings[i].id())) {
            return siblings[i].id();
        }
    }
    for (std::size_t i = anchor.index + 1; i < siblings.size(); ++i) {
        if (!removed.contains(siblings[i].id())) {
            return siblings[i].id();
        }
    }
    // The whole sibling list is going, so its folder takes over. At the top level there is no such
    // folder, and the caller gets no layer.
    if (anchor.parent_id != 0) {
        return anchor.parent_id;
    }
    return std::nullopt;
}

// The found roots in panel order, topmost first.
void find_roots_top_down(const std::vector<Layer>& siblings, const std::set<std::uint64_t>& roots,
                         std::vector<std::uint64_t>& found) {
    // The set is ordered by id, not by position, so this walk is what restores stacking order. Ids
    // missing from the tree simply do not appear in the result, and the search stops at a root
    // without looking inside it.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (roots.contains(it->id())) {
            found.push_back(it->id());
        } else {
            find_roots_top_down(it->children(), roots, found);
        }
    }
}

// A folder counts as soon as a smart object sits at any depth inside it, so
// `transform_selected_layers` can refuse the folder as a whole.
[[nodiscard]] bool holds_smart_object(const Layer& layer) {
    if (layer_is_smart_object(layer)) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [](const Layer& child) { return holds_smart_object(child); });
}

// A layer command runs only on an open document and never under a preview
// dialog's edit lock, which it reports.
[[nodiscard]] bool layer_command_admitted(MainWindow& window) {
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return false;
    }
    return window.has_active_document();
}

}  // namespace

// Makes the same checks as `layer_command_admitted`, but also refreshes the layer list when the
// edit lock refuses the command. A missing document fails without a message.
bool MainWindow::layer_tree_command_ready() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        refresh_layer_list();
        return false;
    }
    return has_active_document();
}

void MainWindow::delete_active_layer() {
    // The ids are read only with a document open. Afterwards an empty list means either no
    // document, which ends quietly, or no selection, which is reported.
    std::vector<std::uint64_t> ids =
        has_active_document() ? selected_or_active_layer_ids() : std::vector<std::uint64_t>{};
    if (!ids.empty()) {
        delete_layers(std::move(ids));
    } else if (has_active_document()) {
        show_select_layer_first(tr("Delete Layer"));
    }
}

void MainWindow::delete_layers(std::vector<std::uint64_t> ids) {
    if (!layer_tree_command_ready()) {
        return;
    }
    // The ids are reduced before the snapshot, so a request that leaves nothing to delete adds no
    // history step.
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(document().layers(), ids);
    if (roots.empty()) {
        return;
    }
    push_undo_snapshot(tr("Delete layer"));
    remove_layers_in_open_undo_step(roots);
    // The count is the number of roots removed, which can be smaller than the number of ids passed
    // in.
    fire_theme_event(ThemeSoundEvent::LayerDeleted, {{QStringLiteral("count"), static_cast<int>(roots.size())}});
}

// Pushes no snapshot of its own: the caller must have opened the undo step, as `delete_layers`
// does. The ids are reduced again here because a caller may pass any list.
void MainWindow::remove_layers_in_open_undo_step(std::vector<std::uint64_t> ids) {
    if (!has_active_document()) {
        return;
    }
    Document& edited = document();
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(edited.layers(), ids);
    if (roots.empty()) {
        return;
    }
    const std::set<std::uint64_t> removed(roots.begin(), roots.end());
    // The successor has to be chosen while the removed layers are still in the tree, since the
    // choice depends on their positions.
    const std::optional<std::uint64_t> next_active = layer_to_activate_after_removal(edited.layers(), removed);
    for (const std::uint64_t id : roots) {
        (void)edited.remove_layer(id);
    }
    // A found successor becomes active even if the previously active layer survived. Without one,
    // the active id is cleared only when it points to a layer that has just gone, so the document
    // does not keep a dangling id.
    if (next_active && edited.find_layer(*next_active) != nullptr) {
        edited.set_active_layer(*next_active);
    } else if (edited.active_layer_id() && edited.find_layer(*edited.active_layer_id()) == nullptr) {
        edited.clear_active_layer();
    }
    refresh_after_structure_change(*this);
}

void MainWindow::move_active_layer(int step) {
    if (!layer_tree_command_ready()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        show_select_layer_first(tr("Arrange"));
        return;
    }
    // A zero step would otherwise be taken as a move down, because the helper tests only for a
    // positive step.
    if (step == 0) {
        return;
    }
    // The move is tried on a copy of the tree. If nothing moves or the background rule refuses the
    // result, the document and its history stay as they were.
    std::vector<Layer> proposed = document().layers();
    if (!move_selected_one_place(proposed, std::set<std::uint64_t>(ids.begin(), ids.end()), step) ||
        refuse_background_stack_change(proposed)) {
        return;
    }
    push_undo_snapshot(tr("Move layer"));
    // This replaces the whole tree, so pointers and references to layers taken before this line
    // must not be used after it.
    document().layers() = std::move(proposed);
    refresh_after_structure_change(*this, true);
}

void MainWindow::arrange_selected_layers_to_end(bool to_front) {
    if (!layer_tree_command_ready()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        show_select_layer_first(tr("Arrange"));
        return;
    }
    const Layer* background = document_background_layer();
    // The background is kept as an id, which stays meaningful in the copied tree below, where a
    // pointer into the document's own tree would not.
    const std::optional<std::uint64_t> background_id =
        background != nullptr ? std::optional<std::uint64_t>(background->id()) : std::nullopt;
    std::set<std::uint64_t> moving(ids.begin(), ids.end());
    // The background does not travel with the selection. If it was the only layer selected, the
    // set is now empty and the command ends without a message or an undo step.
    if (background_id) {
        moving.erase(*background_id);
    }
    if (moving.empty()) {
        return;
    }
    std::vector<Layer> proposed = document().layers();
    // The background's id goes along as well, so the arrangement can take account of it even when
    // it was not selected.
    if (!arrange_layers_to_end(proposed, moving, to_front, background_id) ||
        refuse_background_stack_change(proposed)) {
        return;
    }
    push_undo_snapshot(to_front ? tr("Bring to front") : tr("Send to back"));
    document().layers() = std::move(proposed);
    refresh_after_structure_change(*this, true);
}

void MainWindow::reverse_selected_layers() {
    if (!layer_tree_command_ready()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    const Layer* background = document_background_layer();
    const std::optional<std::uint64_t> background_id =
        background != nullptr ? std::optional<std::uint64_t>(background->id()) : std::nullopt;
    // An empty selection has no check of its own; it is passed on like any other, and a false
    // result leads to the message below.
    std::vector<Layer> proposed = document().layers();
    if (!reverse_layers(proposed, std::set<std::uint64_t>(ids.begin(), ids.end()), background_id)) {
        show_status_error(tr("Select two or more layers in the same folder to reverse their order"));
        return;
    }
    if (refuse_background_stack_change(proposed)) {
        return;
    }
    push_undo_snapshot(tr("Reverse layers"));
    document().layers() = std::move(proposed);
    refresh_after_structure_change(*this, true);
}

void MainWindow::move_selected_layers_out_of_folder(bool above) {
    if (!layer_tree_command_ready()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    // Unlike the Arrange commands, an empty selection ends quietly here.
    if (ids.empty()) {
        return;
    }
    // Both refusals are decided on the copy, so the snapshot is pushed only for a tree that will
    // really be stored.
    std::vector<Layer> proposed = document().layers();
    if (!move_layers_out_of_folder(proposed, std::set<std::uint64_t>(ids.begin(), ids.end()), above)) {
        show_status_error(tr("The selected layers are not in a folder"));
        return;
    }
    if (refuse_background_stack_change(proposed)) {
        return;
    }
    push_undo_snapshot(tr("Move layer out of folder"));
    document().layers() = std::move(proposed);
    refresh_after_structure_change(*this, true);
}

void MainWindow::duplicate_active_layer() {
    // A running free transform is committed first, so the copies are taken from its result. The
    // commit comes before the target check, which then sees the document as it will be copied.
    commit_running_free_transform(*this);
    if (!require_target_layer(tr("Duplicate Layer")) || !has_active_document()) {
        return;
    }
    const std::vector<std::uint64_t> copies = duplicate_layers(selected_or_active_layer_ids());
    // Copied artboards go beside the others, inside the same step.
    if (std::any_of(copies.begin(), copies.end(), [this](std::uint64_t id) {
            const Layer* layer = document().find_layer(id);
            return layer != nullptr && layer_is_artboard(*layer);
        })) {
        // This runs after `duplicate_layers` has pushed its snapshot, so one undo takes back both
        // the copies and their placement. After a failed duplication the id list is empty and this
        // is not reached.
        place_duplicated_artboards(copies);
    }
}

// Returns the ids of the new layers, topmost first, or an empty list when nothing was duplicated.
// Layers linked to the given ones are copied along with them.
std::vector<std::uint64_t> MainWindow::duplicate_layers(std::vector<std::uint64_t> ids) {
    if (!layer_command_admitted(*this)) {
        return {};
    }
    commit_running_free_transform(*this);
    // The document is checked again after the commit, before `document()` is used.
    if (!has_active_document()) {
        return {};
    }
    const Document& current = document();
    const std::vector<std::uint64_t> roots =
        root_drop_layer_ids(current.layers(), with_linked_layer_ids(current.layers(), std::move(ids)));
    if (roots.empty()) {
        return {};
    }
    std::vector<std::uint64_t> sources;
    // From here on `sources` runs from top to bottom, whatever order the caller's ids had. Both
    // the naming and the placing below depend on this.
    find_roots_top_down(current.layers(), std::set<std::uint64_t>(roots.begin(), roots.end()), sources);
    if (sources.empty()) {
        return {};
    }

    // A smart object's copy needs its own smart-filter cache record; refuse
    // before anything changes when one is missing or repeated.
    for (const std::uint64_t id : sources) {
        const Layer* source = current.find_layer(id);
        if (source == nullptr ||
            !smart_filter_records_available_for_clone(*source, current.metadata().smart_filter_effects_store)) {
            show_status_error(tr("Smart Filter cache data could not be duplicated safely"));
            return {};
        }
    }

    // The copies are made on a scratch document first, so that a failure
    // leaves the document and its history untouched.
    Document scratch = current;
    std::set<std::string> names;
    collect_names(scratch.layers(), names);
    // New link groups are numbered above the largest in use: if that is 3, the first free number
    // is 4. The counter and the map are shared by all the copies, so sources that were linked to
    // each other can be given one common new group.
    std::uint32_t next_group = largest_link_group(scratch.layers()) + 1;
    std::map<std::uint32_t, std::uint32_t> group_numbers;
    PhotoshopLayerIdAllocator psd_ids = PhotoshopLayerIdAllocator::from_layers(scratch.layers());

    // Lowest source first, so equally named layers get " copy", then " copy 2".
    std::vector<Layer> copies;
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        // The source is copied by value because the clone call receives `scratch` as a mutable
        // document, and a reference into its tree might not outlive a change to it.
        const Layer source = *std::as_const(scratch).find_layer(*it);
        std::optional<Layer> cloned = clone_layer_tree_with_document_ids(scratch, source, nullptr, &psd_ids);
        if (!cloned) {
            show_status_error(tr("Smart Filter cache data could not be duplicated safely"));
            // Leaving here discards only `scratch`; no snapshot has been pushed yet.
            return {};
        }
        Layer copy = std::move(*cloned);
        Document& edited = scratch;
        clear_background_locks_if_copy_of_background(copy, *it, edited.layers(), edited.width(), edited.height());
        const std::string name = next_duplicate_name(source.name(), names);
        // The name is recorded at once so that the next copy in this same run cannot be given it
        // again.
        names.insert(name);
        copy.set_name(name);
        separate_copied_link_groups(copy, group_numbers, next_group);
        copies.push_back(std::move(copy));
    }
    // One block directly above the topmost source, in the sources' order;
    // artboards stay at the top level beside the artboard that holds it.
    std::vector<std::uint64_t> copy_ids;
    // The anchor moves onto each copy just inserted, so the copies stack upward. With [A, B, C]
    // from the bottom and A, B duplicated, A' goes above B and B' above A', giving [A, B, A', B',
    // C]. Ids are inserted at the front, so `copy_ids` ends as [B', A'].
    std::uint64_t anchor = sources.front();
    for (Layer& copy : copies) {
        // The id is read before the layer is moved away below.
        const std::uint64_t id = copy.id();
        copy_ids.insert(copy_ids.begin(), id);
        if (layer_is_artboard(copy)) {
            insert_layer_after_anchor(scratch, std::move(copy), anchor);
        } else {
            // The place is looked up anew for each copy, because the previous insertion may have
            // moved the vector's storage and shifted indexes. The anchor is in `scratch`: first a
            // source, later a copy already inserted.
            const std::optional<LayerLocation> place = find_layer_location(scratch.layers(), anchor);
            place->siblings->insert(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index + 1),
                                    std::move(copy));
        }
        anchor = id;
    }
    scratch.set_active_layer(copy_ids.front());
    // All that can fail has been done by now, so the snapshot is followed directly by the
    // replacement of the document.
    push_undo_snapshot(tr("Duplicate layer"));
    document() = std::move(scratch);
    // Plain copies get their rows in place; anything else rebuilds the list.
    if (insert_duplicated_layer_rows(copy_ids)) {
        refresh_layer_controls();
        if (CanvasWidget* canvas = active_canvas()) {
            repaint_duplicates(*canvas, document(), copy_ids);
        }
    } else {
        refresh_after_structure_change(*this);
    }
    // The copies become the selection on either path, with the topmost one as the current layer.
    select_layers_in_layer_list(copy_ids, copy_ids.front(), false);
    return copy_ids;
}

void MainWindow::rename_active_layer() {
    select_only_layer_if_none_active();
    if (!has_active_document()) {
        return;
    }
    const std::optional<std::uint64_t> active = document().active_layer_id();
    if (!active) {
        show_select_layer_first(tr("Rename Layer"));
        return;
    }
    const Layer* layer = document().find_layer(*active);
    if (layer == nullptr) {
        return;
    }
    const std::uint64_t id = *active;
    // Renaming inside the row needs a visible list and at most one selected layer. If there is no
    // row or the row refuses to edit, the dialog below takes over.
    if (layer_list_ != nullptr && layer_list_->isVisible() && selected_layer_ids().size() <= 1) {
        if (QListWidgetItem* item = layer_list_->item_for_layer_id(id); item != nullptr &&
                                                                        layer_list_->begin_inline_rename(item)) {
            return;
        }
    }
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("velmorRenameLayerDialog"));
    dialog.setWindowTitle(tr("Rename Layer"));
    dialog.setLabelText(tr("Name"));
    dialog.setTextValue(QString::fromStdString(layer->name()));
    // Events are still handled while the dialog is open, so the active document can change under
    // it. The session id is compared afterwards so that the name is not applied to a layer of
    // another document.
    const std::int64_t session_id = session().id;
    if (exec_dialog(dialog) != QDialog::Accepted || !has_active_document() || session().id != session_id) {
        return;
    }
    // The id is passed rather than `layer`, since that pointer may no longer be valid after the
    // dialog.
    apply_layer_rename(id, dialog.textValue());
}

void MainWindow::set_layer_color_action(std::uint16_t label, QAction* action) {
    // Labels beyond the table are ignored, so the index is in range.
    if (label < layer_color_actions_.size()) {
        layer_color_actions_[label] = action;
    }
}

void MainWindow::refresh_layer_color_action_states() {
    std::optional<std::uint16_t> shared;
    // Starting as mixed means that without a document, or under the edit lock, every mark is
    // cleared.
    bool mixed = true;
    if (has_active_document() && !preview_dialog_edit_locked()) {
        mixed = false;
        for (const std::uint64_t id : selected_or_active_layer_ids()) {
            const Layer* layer = document().find_layer(id);
            if (layer == nullptr) {
                continue;
            }
            // A stored label above 11 is shown as 0. Labels 3 and 3 tick action 3, 3 and 5 tick
            // none, and 15 and 0 both count as 0 and tick action 0.
            const std::uint16_t label = layer->color_label() <= 11 ? layer->color_label() : 0;
            if (shared && *shared != label) {
                mixed = true;
                break;
            }
            shared = label;
        }
    }
    for (std::size_t label = 0; label < layer_color_actions_.size(); ++label) {
        if (QAction* action = layer_color_actions_[label]) {
            // With no layer selected, `shared` is empty and every action is unticked.
            action->setChecked(!mixed && shared && *shared == label);
        }
    }
}

void MainWindow::set_selected_layers_color(std::uint16_t label) {
    if (!layer_command_admitted(*this)) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    const Document& current = document();
    // Stored labels are compared as they are, so a layer holding 15 counts as a change when 0 is
    // chosen, although its mark already showed 0.
    const bool changes = std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
        const Layer* layer = current.find_layer(id);
        return layer != nullptr && layer->color_label() != label;
    });
    if (!changes) {
        // A checkable action flips its own mark when triggered, so the marks are set again even
        // though no layer changes.
        refresh_layer_color_action_states();
        return;
    }
    push_undo_snapshot(tr("Layer color"));
    Document& edited = document();
    for (const std::uint64_t id : ids) {
        if (Layer* layer = edited.find_layer(id)) {
            layer->set_color_label(label);
        }
    }
    refresh_layer_list();
    if (!ids.empty()) {
        const std::optional<std::uint64_t> active = edited.active_layer_id();
        // The active layer stays current if it still exists; otherwise the first of the coloured
        // layers takes its place.
        select_layers_in_layer_list(ids, active && edited.find_layer(*active) != nullptr ? *active : ids.front(),
                                    false);
    }
    refresh_layer_color_action_states();
}

void MainWindow::toggle_selected_layers_transparency_lock() {
    if (!has_active_document()) {
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        show_select_layer_first(tr("Lock Transparent Pixels"));
        return;
    }
    const Document& current = document();
    // One layer without the bit is enough to lock, and only a selection that has it throughout is
    // unlocked. Flags 1 and 3 both contain bit 1, so they unlock; flags 1 and 2 do not, so they
    // lock. An id without a layer counts as unlocked.
    const bool lock = std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
        const Layer* layer = current.find_layer(id);
        return layer == nullptr || (layer_lock_flags(*layer) & 1u) == 0;
    });
    set_active_layer_lock_flag(1u, lock);
}

void MainWindow::refresh_layer_menu_lock_and_style_states() {
    // The list stays empty without a document or under the edit lock, which unticks all the lock
    // marks below.
    std::vector<std::uint64_t> ids;
    const bool counts = has_active_document() && !preview_dialog_edit_locked();
    if (counts) {
        ids = selected_or_active_layer_ids();
    }
    const auto all_have = [&](unsigned bits) {
        // `std::all_of` is true for an empty range, so without this test the locks would appear
        // ticked with nothing selected.
        if (ids.empty()) {
            return false;
        }
        const Document& current = document();
        return std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
            const Layer* layer = current.find_layer(id);
            // All the requested bits must be set. For mask 7, flags 3 give 3 and fail, while flags
            // 15 give 7 and pass.
            return layer != nullptr && (layer_lock_flags(*layer) & bits) == bits;
        });
    };
    const auto mark = [](QAction* action, bool checked) {
        if (action != nullptr) {
            action->setChecked(checked);
        }
    };
    mark(layer_control_actions_.lock_transparent_pixels, all_have(1u));
    mark(layer_menu_lock_actions_.lock_image_pixels, all_have(2u));
    mark(layer_menu_lock_actions_.lock_position, all_have(4u));
    mark(layer_menu_lock_actions_.lock_all, all_have(7u));
    mark(layer_control_actions_.prevent_auto_nesting, all_have(8u));

    const bool styles_editable = counts && can_edit_layer_styles();
    for (QAction* action : layer_style_effect_actions_) {
        if (action != nullptr) {
            action->setEnabled(styles_editable);
        }
    }
    if (QAction* show_styles = layer_menu_lock_actions_.show_layer_styles) {
        const Layer* active = nullptr;
        if (has_active_document() && document().active_layer_id()) {
            active = document().find_layer(*document().active_layer_id());
        }
        const bool styled = active != nullptr && !active->layer_style().empty();
        // `styled` is false when there is no active layer, so testing it first keeps
        // `active->id()` from being reached through a null pointer.
        show_styles->setEnabled(counts && styled && !layer_is_effectively_locked(document().layers(), active->id()));
        // The tick follows the layer's own setting even while the action is disabled, for example
        // on a locked layer.
        show_styles->setChecked(styled && active->layer_style().effects_visible);
    }
}

void MainWindow::set_layer_link_actions(QAction* link, QAction* unlink, QAction* select_linked) {
    // The order matters: `refresh_layer_link_action_states` reads index 0 as link, 1 as unlink and
    // 2 as select linked.
    layer_link_actions_ = {link, unlink, select_linked};
}

// Needs two existing layers that do not already share one link group, where group 0 means not
// linked. Two layers with groups 0 and 0, 0 and 3, or 3 and 5 can be linked; 3 and 3 cannot.
bool MainWindow::can_link_selected_layers() const {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return false;
    }
    const std::vector<Layer>& tree = document().layers();
    std::set<std::uint32_t> groups;
    // Layers are counted apart from the groups because the set merges equal numbers: two unlinked
    // layers give one entry.
    std::size_t found = 0;
    for (const std::uint64_t id : selected_or_active_layer_ids()) {
        if (find_layer_in_tree(tree, id) != nullptr) {
            ++found;
            groups.insert(effective_link_group(tree, id));
        }
    }
    return found >= 2 && !(groups.size() == 1 && *groups.begin() != 0);
}

bool MainWindow::selected_layers_have_links() const {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return false;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    // One linked layer in the selection is enough, so Unlink and Select Linked are also available
    // for a mixed selection.
    return std::any_of(ids.begin(), ids.end(),
                       [&](std::uint64_t id) { return effective_link_group(document().layers(), id) != 0; });
}

bool MainWindow::selected_layers_are_one_link_group() const {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return false;
    }
    const std::vector<Layer>& tree = document().layers();
    std::set<std::uint32_t> groups;
    for (const std::uint64_t id : selected_or_active_layer_ids()) {
        if (find_layer_in_tree(tree, id) != nullptr) {
            groups.insert(effective_link_group(tree, id));
        }
    }
    // A single selected layer that belongs to a group also counts as one group. The size is tested
    // first, so `begin()` is not dereferenced on an empty set.
    return groups.size() == 1 && *groups.begin() != 0;
}

void MainWindow::refresh_layer_link_action_states() {
    const bool one = selected_layers_are_one_link_group();
    // The first action both links and unlinks, so it stays enabled for a complete group, which
    // `can_link_selected_layers` alone would reject.
    const bool linkable = one || can_link_selected_layers();
    const bool linked = selected_layers_have_links();
    if (QAction* link = layer_link_actions_[0]) {
        link->setEnabled(linkable);
        const QString text = one ? tr("U&nlink Layers") : tr("&Link Layers");
        // The text is set only when it differs, so repeated refreshes leave the action untouched.
        if (link->text() != text) {
            link->setText(text);
        }
    }
    for (QAction* action : {layer_link_actions_[1].data(), layer_link_actions_[2].data()}) {
        if (action != nullptr) {
            action->setEnabled(linked);
        }
    }
    set_layer_footer_link_tooltip(*this, one, linkable);
}

// `ids` is the selection read before the link change; it is put back once the list has been
// refreshed.
void MainWindow::reselect_after_link_change(const std::vector<std::uint64_t>& ids) {
    refresh_layer_list();
    if (!ids.empty()) {
        const std::optional<std::uint64_t> active = document().active_layer_id();
        select_layers_in_layer_list(ids, active && document().find_layer(*active) != nullptr ? *active : ids.front(),
                                    false);
    }
    refresh_layer_link_action_states();
    if (CanvasWidget* canvas = active_canvas()) {
        // Linking does not edit any layer's pixels, so the canvas is only asked to redraw itself,
        // without a document change.
        canvas->update();
    }
    refresh_options_bar(*this);
}

void MainWindow::link_selected_layers() {
    if (!layer_command_admitted(*this)) {
        return;
    }
    // This also refuses layers that already form one group, with the same message.
    if (!can_link_selected_layers()) {
        show_status_error(tr("Select two or more layers to link"));
        return;
    }
    // The selection is read before the snapshot and used both for the change and for restoring the
    // rows.
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    push_undo_snapshot(tr("Link Layers"));
    (void)link_layers(document().layers(), ids);
    reselect_after_link_change(ids);
}

void MainWindow::unlink_selected_layers() {
    if (!layer_command_admitted(*this)) {
        return;
    }
    if (!selected_layers_have_links()) {
        show_status_error(tr("The selected layers are not linked"));
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    push_undo_snapshot(tr("Unlink Layers"));
    (void)unlink_layers(document().layers(), ids);
    reselect_after_link_change(ids);
}

void MainWindow::toggle_selected_layers_link() {
    // Under the edit lock the test is false, so control passes to `link_selected_layers`, which
    // reports the lock.
    if (selected_layers_are_one_link_group()) {
        unlink_selected_layers();
    } else {
        link_selected_layers();
    }
}

void MainWindow::select_linked_layers() {
    if (!layer_command_admitted(*this)) {
        return;
    }
    if (!selected_layers_have_links()) {
        show_status_error(tr("The selected layers are not linked"));
        return;
    }
    // Only the selection grows, so no snapshot is pushed. The check above has already shown that
    // at least one layer is selected.
    const std::vector<std::uint64_t> ids = with_linked_layer_ids(document().layers(), selected_or_active_layer_ids());
    const std::optional<std::uint64_t> active = document().active_layer_id();
    select_layers_in_layer_list(ids, active && document().find_layer(*active) != nullptr ? *active : ids.front(),
                                false);
    refresh_options_bar(*this);
}

// The shared path of the flips and rotations. It returns true only after `change` has been run on
// the editable layers, so callers can tie their refreshes and messages to the result.
bool MainWindow::transform_selected_layers(const QString& command_name, const QString& smart_object_message,
                                           const QString& undo_label,
                                           const std::function<Rect(Document&, std::uint64_t)>& change) {
    // A missing document and a canvas showing a channel both end the command without a message.
    if (!has_active_document() || (active_canvas() != nullptr && canvas_in_channel_view(*active_canvas()))) {
        return false;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return false;
    }
    select_only_layer_if_none_active();
    const std::vector<std::uint64_t> targets = selected_or_active_layer_ids();
    if (targets.empty()) {
        show_select_layer_first(command_name);
        return false;
    }
    // One smart object refuses the whole command, and this is tested before the locks, so even a
    // locked smart object blocks it. Pixel-locked layers are merely skipped: with three targets
    // and one locked, the other two are changed.
    const Document& current = document();
    for (const std::uint64_t id : targets) {
        if (const Layer* layer = current.find_layer(id); layer != nullptr && holds_smart_object(*layer)) {
            show_status_error(smart_object_message);
            return false;
        }
    }
    const std::vector<std::uint64_t> editable = layer_ids_without_image_pixel_lock(targets);
    if (editable.empty()) {
        show_status_error(tr("Layer pixels are locked."));
        return false;
    }
    push_undo_snapshot(undo_label);
    // `change` returns the area it touched on one layer. The areas are united into a single
    // rectangle, so the canvas is told once for the whole selection, and one undo step covers it
    // all.
    Rect changed{};
    for (const std::uint64_t id : editable) {
        changed = unite_rect(changed, change(document(), id));
    }
    if (CanvasWidget* canvas = active_canvas()) {
        canvas->document_changed(QRect(changed.x, changed.y, changed.width, changed.height));
    }
    return true;
}

void MainWindow::flip_active_layer_horizontal() {
    if (transform_selected_layers(tr("Flip Horizontal"),
                                  tr("Use Free Transform or rasterize Smart Objects before flipping"),
                                  tr("Flip horizontal"), flip_layer_horizontal)) {
        refresh_layer_list();
        refresh_layer_controls();
    }
}

void MainWindow::flip_active_layer_vertical() {
    (void)transform_selected_layers(tr("Flip Vertical"),
                                    tr("Use Free Transform or rasterize Smart Objects before flipping"),
                                    tr("Flip vertical"), flip_layer_vertical);
}

void MainWindow::rotate_active_layers(const QString& done_message, Rect (*rotation)(Document&, std::uint64_t)) {
    // `rotation` is a plain function pointer that converts to the `std::function` parameter. The
    // message appears only when the rotation was carried out, so an error shown by the shared path
    // is not overwritten.
    if (transform_selected_layers(tr("Rotate"), tr("Use Free Transform or rasterize Smart Objects before rotating"),
                                  tr("Rotate layer"), rotation)) {
        refresh_layer_list();
        refresh_layer_controls();
        statusBar()->showMessage(done_message);
    }
}

void MainWindow::rotate_active_layers_clockwise() {
    rotate_active_layers(tr("Rotated layer clockwise"), rotate_layer_clockwise);
}

void MainWindow::rotate_active_layers_counterclockwise() {
    rotate_active_layers(tr("Rotated layer counterclockwise"), rotate_layer_counterclockwise);
}

void MainWindow::rotate_active_layers_180() { rotate_active_layers(tr("Rotated layer 180 degrees"), rotate_layer_180); }

void MainWindow::set_layer_effects_visible(std::uint64_t layer_id, bool visible) {
    (void)apply_layer_effect_row_edit(
        *this, layer_id, visible ? tr("Show Layer Styles") : tr("Hide Layer Styles"),
        visible ? tr("Layer styles shown") : tr("Layer styles hidden"),
        [visible](LayerStyle& style) {
            // The return value tells whether the style was altered, so a layer already in the
            // wanted state is reported as unchanged.
            if (style.effects_visible == visible) {
                return false;
            }
            style.effects_visible = visible;
            return true;
        },
        LayerEffectRowEdit::visibility, 0, QString());
}

}  // namespace velmor::ui
