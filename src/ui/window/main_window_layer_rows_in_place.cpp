// The Layers panel's rows changed without the full rebuild: the rows of
// fresh duplicates inserted above their source, and one layer's row built
// again in its place. Each first checks that the list around the change
// still has the shape the document implies, and declines otherwise.

#include <QFont>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using Clock = std::chrono::steady_clock;

// The visibility chain and inherited lock bits below a list of folders, outermost first.
struct FolderChain {
    // The defaults describe a top-level row: nothing above hides it and no locks are inherited.
    bool visible = true;
    unsigned locks = 0;
};

// Holds both scroll positions from construction, to be put back once the rows have changed. A
// missing scroll bar is stored as 0 and skipped on restore.
struct ScrollValues {
    int vertical = 0;
    int horizontal = 0;

    explicit ScrollValues(const QListWidget& list)
        : vertical(list.verticalScrollBar() != nullptr ? list.verticalScrollBar()->value() : 0),
          horizontal(list.horizontalScrollBar() != nullptr ? list.horizontalScrollBar()->value() : 0) {}

    void restore(QListWidget& list) const {
        for (QScrollBar* bar : {list.verticalScrollBar(), list.horizontalScrollBar()}) {
            if (bar != nullptr) {
                // The range may have shrunk in between: a saved 500 with a new maximum of 420 is
                // restored as 420.
                bar->setValue(std::clamp(bar == list.verticalScrollBar() ? vertical : horizontal, bar->minimum(),
                                         bar->maximum()));
            }
        }
    }
};

// Top level is enough, because a folder inside another folder implies one at the top.
bool any_top_level_folder(const Document& document) {
    return std::any_of(document.layers().begin(), document.layers().end(),
                       [](const Layer& layer) { return layer.kind() == LayerKind::group; });
}

// An item without a stored depth reads as 0, the same as a top-level row.
int row_depth(const QListWidgetItem* item) { return item->data(role(LayerListItemRole::Depth)).toInt(); }

}  // namespace

// Returns false only from the checks ahead of the first change to the list, so a refusal leaves
// the rows as they were. The ids are expected top layer first, as one unbroken run of siblings
// with an existing layer directly beneath.
bool MainWindow::insert_duplicated_layer_rows(const std::vector<std::uint64_t>& duplicate_ids) {
    const Clock::time_point start = Clock::now();
    if (layer_list_ == nullptr || layer_list_rebuilding_ || !has_active_document() || duplicate_ids.empty() ||
        layer_list_filter_active() || layer_row_widgets_deferred()) {
        return false;
    }
    const Document& doc = document();
    // The stored folder state must still agree with the document; a first or last folder since
    // then declines the shortcut.
    if (document_has_folders_ != any_top_level_folder(doc)) {
        return false;
    }
    const std::size_t count = duplicate_ids.size();
    // The last id is the bottom duplicate, and siblings are stored bottom first. Index 0 is
    // refused because the insertion needs a layer below to anchor on, and the size test keeps
    // bottom + k inside the vector for the loop that follows.
    const std::optional<ConstLayerLocation> place = find_layer_location(doc.layers(), duplicate_ids.back());
    if (!place.has_value() || place->index == 0 || place->siblings->size() < place->index + count) {
        return false;
    }
    const std::vector<Layer>& siblings = *place->siblings;
    const std::size_t bottom = place->index;
    for (std::size_t k = 0; k < count; ++k) {
        const Layer& layer = siblings[bottom + k];
        // Matches the run in opposite directions: for ids {9, 8} the siblings from bottom up must
        // be 8, then 9. Folders are declined because only one row per duplicate is built, and
        // clipped layers because the definitions made below do not set the clipped state.
        if (layer.id() != duplicate_ids[count - 1 - k] || layer.kind() == LayerKind::group || layer.clipped()) {
            return false;
        }
    }
    // A clipped layer right above would now have a duplicate directly beneath it, and its row is
    // not rebuilt here.
    if (bottom + count < siblings.size() && siblings[bottom + count].clipped()) {
        return false;
    }
    QListWidgetItem* below = layer_row_item(layer_list_, siblings[bottom - 1].id());
    if (below == nullptr) {
        return false;
    }
    std::vector<std::uint64_t> ancestors;
    if (!collect_layer_ancestor_groups(doc.layers(), duplicate_ids.back(), ancestors)) {
        return false;
    }
    // Turned to outermost first, the order in which visibility and locks are passed down.
    std::reverse(ancestors.begin(), ancestors.end());
    if (row_depth(below) != static_cast<int>(ancestors.size())) {
        return false;
    }
    // An enclosing folder's definition, with its existing item.
    struct AncestorRow {
        LayerListRowDefinition definition;
    };
    std::vector<AncestorRow> ancestor_rows;
    FolderChain chain;
    for (std::size_t depth = 0; depth < ancestors.size(); ++depth) {
        const Layer* folder = doc.find_layer(ancestors[depth]);
        QListWidgetItem* item = folder == nullptr ? nullptr : layer_row_item(layer_list_, folder->id());
        if (item == nullptr) {
            return false;
        }
        // The row takes the chain as it stands before the folder itself is added, since a folder
        // does not inherit from itself.
        AncestorRow row;
        row.definition.layer = folder;
        row.definition.item = item;
        row.definition.depth = static_cast<int>(depth);
        row.definition.ancestors_visible = chain.visible;
        row.definition.inherited_lock_flags = chain.locks;
        ancestor_rows.push_back(row);
        chain.visible = chain.visible && folder->visible();
        // Only the three low bits are inherited; bit 8 stays with the folder that has it. An outer
        // folder with 1 and an inner one with 10 give (1 | 10) & 7 = 3 for the rows inside.
        chain.locks = (chain.locks | layer_lock_flags(*folder)) & 7u;
    }

    LayerListWidget& list = *layer_list_;
    const Layer* background = document_background_layer();
    const ScrollValues scroll(list);
    // Raised until the rows and records agree again, with no return in between. The entry checks
    // of both functions here decline while it is set.
    layer_list_rebuilding_ = true;
    list.cancel_inline_rename();
    // Blocks the list's signals until the function returns, so the selection changes made below do
    // not reach the list's listeners.
    const QSignalBlocker signals_blocked(&list);
    list.setUpdatesEnabled(false);
    const std::optional<std::uint64_t> active_id = doc.active_layer_id();
    const LayerEditTarget edit_target =
        active_canvas_ != nullptr ? active_canvas_->layer_edit_target() : LayerEditTarget::Content;
    const std::optional<std::uint64_t> live_text_id = live_text_session_layer_id();

    // Top first, inserted where the layer below stands, so they come right above it.
    int at = list.row(below);
    // Stays at the first new row while the insertion position moves on, because the records go in
    // at the same place.
    const int record_at = at;
    std::vector<LayerRowRecord> new_records;
    // Counts down so the top duplicate comes first. With two duplicates and the layer below at row
    // 5, siblings[bottom + 1] goes to row 5, siblings[bottom] to row 6, and the layer below ends
    // at row 7.
    for (std::size_t k = count; k-- > 0;) {
        const Layer& layer = siblings[bottom + k];
        LayerListRowDefinition definition;
        definition.layer = &layer;
        definition.depth = static_cast<int>(ancestors.size());
        definition.ancestors_visible = chain.visible;
        definition.inherited_lock_flags = chain.locks;
        definition.is_background = ancestors.empty() && background != nullptr && background->id() == layer.id();
        definition.item = make_layer_list_item(definition, active_id);
        // The item has to be in the list before a widget can be set on it. Inserting it also hands
        // its ownership to the list.
        list.insertItem(at++, definition.item);
        list.setItemWidget(definition.item,
                           make_layer_list_row_widget(definition, active_id, edit_target, live_text_id));
        LayerRowRecord record = layer_row_record_of(definition, active_id, edit_target, live_text_id);
        record.item = definition.item;
        record.has_widget = true;
        new_records.push_back(record);
    }
    update_layer_target_styles(&list, active_id, edit_target);
    QListWidgetItem* current = nullptr;
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const bool active = active_id.has_value() && layer_id_of(item) == *active_id;
        if (active) {
            current = item;
        }
        QFont font = item->font();
        // Any weight above Medium counts as bold. Fonts are written only where they disagree with
        // the active state, which is usually the old active row and the new one.
        if ((font.weight() > QFont::Medium) != active) {
            font.setWeight(active ? QFont::Bold : QFont::Normal);
            item->setFont(font);
        }
    }
    // The folders' layer counts changed.
    for (const AncestorRow& row : ancestor_rows) {
        row.definition.item->setData(Qt::ToolTipRole, tooltip_shown_as_typed(layer_list_item_tooltip(row.definition)));
    }
    if (current != nullptr) {
        // Leaves the active layer's row as the only selected one. Without an active layer the
        // branch below clears both the selection and the current item.
        list.setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
    } else if (list.selectionModel() != nullptr) {
        list.selectionModel()->clear();
    }
    // The records follow the rows, so the next refresh keeps them.
    if (layer_row_records_.size() + count == static_cast<std::size_t>(list.count()) && layer_row_context_.has_value()) {
        // Reached only if the old records plus the new ones equal the row count, for example 12 +
        // 2 for 14 rows. Inserting at the first new row keeps record n describing row n.
        layer_row_records_.insert(layer_row_records_.begin() + record_at, new_records.begin(), new_records.end());
        // The older records need two corrections: the active flag, which may have moved to a
        // duplicate, and the descendant count of each enclosing folder.
        for (LayerRowRecord& record : layer_row_records_) {
            record.active = active_id.has_value() && record.layer_id == *active_id;
            for (const AncestorRow& row : ancestor_rows) {
                if (record.layer_id == row.definition.layer->id()) {
                    record.descendants = layer_descendant_count(*row.definition.layer);
                }
            }
        }
    } else {
        // The records no longer line up with the rows. Dropping the context also keeps a later
        // insertion from extending them, as the test above requires one.
        layer_row_context_.reset();
    }
    layer_list_rebuilding_ = false;
    if (active_canvas_ != nullptr) {
        // Told directly, because the list's own selection signal is still blocked.
        active_canvas_->set_selected_layer_ids(selected_layer_ids());
    }
    restyle_layer_rows(&list);
    list.refresh_row_widths();
    // Follows the width refresh, which can change the horizontal range the saved value is clamped
    // to. Updates are still off, so the intermediate positions are not painted.
    scroll.restore(list);
    list.setUpdatesEnabled(true);
    list.viewport()->update();
    if (ui_profile_enabled()) {
        log_ui_profile("insert_duplicated_layer_rows", elapsed_ms_since(start),
                       "rows=" + std::to_string(list.count()) + " inserted=" + std::to_string(count));
    }
    return true;
}

// Rebuilds what one non-folder row shows while keeping its list item. As with the insertion, every
// refusal comes before the first change, so false means the row is untouched.
bool MainWindow::replace_layer_row_in_place(std::uint64_t layer_id) {
    const Clock::time_point start = Clock::now();
    if (layer_list_ == nullptr || layer_list_rebuilding_ || deferred_panel_refresh_depth_ > 0 ||
        !has_active_document() || layer_list_filter_active() || layer_row_widgets_deferred()) {
        return false;
    }
    const Document& doc = document();
    if (document_has_folders_ != any_top_level_folder(doc)) {
        return false;
    }
    LayerListWidget& list = *layer_list_;
    QListWidgetItem* item = layer_row_item(&list, layer_id);
    const std::optional<ConstLayerLocation> place = find_layer_location(doc.layers(), layer_id);
    if (item == nullptr || !place.has_value()) {
        return false;
    }
    const std::vector<Layer>& siblings = *place->siblings;
    const std::size_t index = place->index;
    const Layer& layer = siblings[index];
    if (layer.kind() == LayerKind::group) {
        return false;
    }
    // Checks all rows, not just this one: a row whose layer has left the document shows that the
    // list is out of date.
    for (int row = 0; row < list.count(); ++row) {
        if (doc.find_layer(layer_id_of(list.item(row))) == nullptr) {
            return false;
        }
    }
    const int row = list.row(item);
    // The list runs top first, so the sibling one index higher belongs one row up. For siblings A,
    // B, C and the row of B, C is expected above and A below. A folder above is exempt, because
    // rows of its contents may stand between the two.
    if (index + 1 < siblings.size() && siblings[index + 1].kind() != LayerKind::group &&
        (row == 0 || layer_id_of(list.item(row - 1)) != siblings[index + 1].id())) {
        return false;
    }
    // No exemption for folders on this side, since a folder's own row comes before its contents
    // and so directly follows this one.
    if (index > 0 && (row + 1 >= list.count() || layer_id_of(list.item(row + 1)) != siblings[index - 1].id())) {
        return false;
    }
    std::vector<std::uint64_t> ancestors;
    if (!collect_layer_ancestor_groups(doc.layers(), layer_id, ancestors) ||
        row_depth(item) != static_cast<int>(ancestors.size())) {
        return false;
    }
    FolderChain chain;
    // Walks the innermost-first list backwards, so the chain builds from the outermost folder as
    // in the insertion.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const Layer* folder = doc.find_layer(*it);
        if (folder == nullptr) {
            return false;
        }
        chain.visible = chain.visible && folder->visible();
        chain.locks = (chain.locks | layer_lock_flags(*folder)) & 7u;
    }

    const Layer* background = document_background_layer();
    LayerListRowDefinition definition;
    definition.layer = &layer;
    definition.depth = static_cast<int>(ancestors.size());
    definition.ancestors_visible = chain.visible;
    definition.inherited_lock_flags = chain.locks;
    // The clip flag alone is not enough: without an effective base beneath, the row is shown as an
    // ordinary one.
    definition.clipped = layer.clipped() && effective_clip_base(siblings, index) != nullptr;
    definition.is_background = ancestors.empty() && background != nullptr && background->id() == layer_id;
    const std::optional<std::uint64_t> active_id = doc.active_layer_id();
    const LayerEditTarget edit_target =
        active_canvas_ != nullptr ? active_canvas_->layer_edit_target() : LayerEditTarget::Content;
    const std::optional<std::uint64_t> live_text_id = live_text_session_layer_id();
    const ScrollValues scroll(list);
    layer_list_rebuilding_ = true;
    list.cancel_inline_rename();
    // Changing the text, check state or data of an item makes the list emit itemChanged, which
    // would look like an edit by the user.
    const QSignalBlocker signals_blocked(&list);

    // The item stays, with its place and selection; only what it shows is new.
    {
        // Serves only as a source to copy from. It is not put into the list, so the unique_ptr
        // frees it at the end of this block.
        const std::unique_ptr<QListWidgetItem> fresh(make_layer_list_item(definition, active_id));
        item->setText(fresh->text());
        item->setData(Qt::ToolTipRole, fresh->data(Qt::ToolTipRole));
        item->setCheckState(fresh->checkState());
        item->setFont(fresh->font());
        item->setSizeHint(fresh->sizeHint());
        // Only these roles are carried over; other data stored on the existing item stays.
        for (const LayerListItemRole value : {LayerListItemRole::LayerId, LayerListItemRole::Depth,
                                              LayerListItemRole::IsFolder, LayerListItemRole::FolderExpanded}) {
            item->setData(role(value), fresh->data(role(value)));
        }
    }
    definition.item = item;
    // The definition points at the kept item by now, not at the freed one. Setting the new widget
    // makes Qt delete the row's previous widget.
    list.setItemWidget(item, make_layer_list_row_widget(definition, active_id, edit_target, live_text_id));
    // The record is replaced only if it lies within the vector and refers to this very item.
    // Otherwise the records are out of step with the rows, and the context is dropped.
    if (static_cast<std::size_t>(row) < layer_row_records_.size() && layer_row_records_[row].item == item) {
        LayerRowRecord record = layer_row_record_of(definition, active_id, edit_target, live_text_id);
        record.item = item;
        record.has_widget = true;
        layer_row_records_[row] = record;
    } else {
        layer_row_context_.reset();
    }
    update_layer_target_styles(&list, active_id, edit_target);
    layer_list_rebuilding_ = false;
    restyle_layer_rows(&list);
    list.refresh_row_widths();
    // Comes after the restyling and the width refresh, so the clamp uses the final scroll ranges.
    scroll.restore(list);
    if (ui_profile_enabled()) {
        log_ui_profile("replace_layer_row_in_place", elapsed_ms_since(start), "rows=" + std::to_string(list.count()));
    }
    return true;
}

}  // namespace velmor::ui
