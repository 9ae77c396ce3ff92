// The Layers panel's navigation: folders opened and closed from their rows,
// alone, with their nested folders or all at once; a layer's row revealed
// with its folders opened and a hiding filter removed; and the canvas zoomed
// to a layer's content.

#include <QLineEdit>
#include <QStatusBar>

#include <set>
#include <vector>

#include "core/model/layer_bounds.h"
#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/panels/layer_list_filter_match.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/panels/layer_selection.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

// Either half of the filter is enough: text in the name box counts even with no document open,
// while the stored criteria belong to a session and are read only once a document is active.
bool MainWindow::layer_list_filter_active() const {
    if (layer_name_filter_edit_ && !layer_name_filter_edit_->text().isEmpty()) {
        return true;
    }
    return has_active_document() && layer_list_filter_has_criteria(session().layer_list_filter);
}

void MainWindow::toggle_layer_folder_expanded(std::uint64_t folder_id, bool nested) {
    if (!has_active_document()) {
        return;
    }
    const Layer* folder = document().find_layer(folder_id);
    if (folder == nullptr || folder->kind() != LayerKind::group) {
        return;
    }
    std::set<std::uint64_t>& collapsed = session().collapsed_groups;
    // The clicked folder's state, read before the set changes, decides for the whole group. With
    // an open folder holding one closed and one open folder, a nested toggle closes all three
    // instead of flipping each.
    const bool was_collapsed = collapsed.contains(folder_id);
    std::set<std::uint64_t> targets{folder_id};
    if (nested) {
        collect_layer_group_ids(folder->children(), targets);
    }
    for (const std::uint64_t id : targets) {
        if (was_collapsed) {
            collapsed.erase(id);
        } else {
            collapsed.insert(id);
        }
    }
    refresh_layer_list(false, {});
    QString message;
    if (nested) {
        message = was_collapsed ? tr("Folder and nested folders expanded") : tr("Folder and nested folders collapsed");
    } else {
        message = was_collapsed ? tr("Folder expanded") : tr("Folder collapsed");
    }
    statusBar()->showMessage(message);
}

void MainWindow::toggle_all_layer_folders_expanded(std::uint64_t folder_id) {
    if (!has_active_document()) {
        return;
    }
    const Layer* folder = document().find_layer(folder_id);
    if (folder == nullptr || folder->kind() != LayerKind::group) {
        return;
    }
    std::set<std::uint64_t>& collapsed = session().collapsed_groups;
    QString message;
    // Again the clicked row alone picks the direction. Closing adds the folder ids of the whole
    // tree to the set, and ids already there stay.
    if (collapsed.contains(folder_id)) {
        collapsed.clear();
        message = tr("All folders expanded");
    } else {
        collect_layer_group_ids(document().layers(), collapsed);
        message = tr("All folders collapsed");
    }
    refresh_layer_list(false, {});
    statusBar()->showMessage(message);
}

// Gets the layer's row to exist first, by opening folders and loosening the filter, and only then
// selects and scrolls to it. An id that is not in the tree leaves folders, filter and selection
// untouched.
void MainWindow::reveal_layer_in_layer_list(std::uint64_t layer_id, bool from_panel) {
    if (layer_list_ == nullptr || !has_active_document()) {
        return;
    }
    DocumentSession& owner = session();
    std::vector<std::uint64_t> ancestors;
    if (!collect_layer_ancestor_groups(owner.document.layers(), layer_id, ancestors)) {
        return;
    }
    bool rebuild = false;
    for (const std::uint64_t folder : ancestors) {
        // The erase stands before the || so that it runs for every ancestor, even after an earlier
        // one has already asked for a rebuild.
        rebuild = owner.collapsed_groups.erase(folder) > 0 || rebuild;
    }
    if (layer_list_filter_active()) {
        LayerListFilter& filter = owner.layer_list_filter;
        // A request from outside the panel moves a selected-only filter to this layer, so that the
        // filter can stay on instead of being cleared below.
        if (!from_panel && filter.selected_only && filter.selected_ids != std::set<std::uint64_t>{layer_id}) {
            filter.selected_ids = {layer_id};
            rebuild = true;
        }
        const Layer* layer = owner.document.find_layer(layer_id);
        const QString name_text = layer_name_filter_edit_ ? layer_name_filter_edit_->text() : QString();
        if (layer == nullptr || !layer_name_matches_filter(*layer, name_text) ||
            !layer_matches_list_filter(*layer, filter, layer_id, document_background_layer(),
                                       owner.document.layers())) {
            clear_layer_list_filter_silently();
            rebuild = true;
        }
    }
    // Layers in closed folders have no row, so null is normal here. After a rebuild the old
    // pointer may belong to a deleted item, hence the second lookup.
    QListWidgetItem* item = layer_row_item(layer_list_, layer_id);
    if (item == nullptr || rebuild) {
        // The document's active layer may still be another one. This id stands in for it while the
        // rebuild tests the filter, and is reset at once so that later refreshes use the real one.
        pending_refresh_active_layer_id_ = layer_id;
        refresh_layer_list(false, {});
        pending_refresh_active_layer_id_.reset();
        item = layer_row_item(layer_list_, layer_id);
        if (item == nullptr) {
            return;
        }
    }
    // Not blocked: the selection handlers react as to a click. The view's
    // own scroll to a new current row waits, so the rule below decides.
    const bool auto_scroll = layer_list_->hasAutoScroll();
    layer_list_->setAutoScroll(false);
    layer_list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    layer_list_->setAutoScroll(auto_scroll);
    scroll_layer_row_into_view(*layer_list_, item, from_panel);
    restyle_layer_rows(layer_list_);
    report_layer_selection_count(selected_layer_ids());
}

void MainWindow::zoom_canvas_to_layer_content(std::uint64_t layer_id) {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    const Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || layer->kind() == LayerKind::adjustment) {
        return;
    }
    // The outline bounds come first; the render bounds serve only when there is no outline or it
    // is empty. After this step the optional holds a value, so it can be read without a further
    // check.
    std::optional<Rect> bounds = move_layer_outline_bounds(*layer);
    if (!bounds.has_value() || bounds->empty()) {
        bounds = layer_render_bounds(*layer);
    }
    if (bounds->empty()) {
        return;
    }
    QRect rect = to_qrect(*bounds);
    // A single pixel would give an extreme zoom, so it gets 16 pixels on each side: a 1 by 1 rect
    // at (100, 50) becomes 33 by 33 at (84, 34). A line one pixel thick but longer is left as it
    // is.
    if (rect.width() <= 1 && rect.height() <= 1) {
        rect = rect.adjusted(-16, -16, 16, 16);
    }
    active_canvas_->zoom_to_document_rect(rect);
}

}  // namespace velmor::ui
