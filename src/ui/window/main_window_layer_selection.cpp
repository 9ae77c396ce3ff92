// The Layers panel's selection: what commands and scripts ask of it, the one
// way to select layers from code, the selection commands and the step that
// keeps the document's active layer, the canvas and the readouts in line
// with the list.

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <unordered_set>

#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/panels/layer_selection.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Ids come out in row order, top row first, so an index into the result is also a row number;
// step_layer_selection relies on that. Layers without a row, such as those inside a closed folder,
// are absent.
std::vector<std::uint64_t> listed_layer_ids(const QListWidget& list) {
    std::vector<std::uint64_t> ids;
    ids.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        ids.push_back(layer_id_of(list.item(row)));
    }
    return ids;
}

}  // namespace

std::vector<std::uint64_t> MainWindow::selected_layer_ids() const { return ui::selected_layer_ids(layer_list_); }

// Without an open document a null pointer is passed in place of the document, so document() is not
// called when there is none.
std::vector<std::uint64_t> MainWindow::selected_or_active_layer_ids() const {
    return ui::selected_or_active_layer_ids(layer_list_, has_active_document() ? &document() : nullptr);
}

// Ids that no longer name a layer are dropped, and if none remain the selection stays as it was.
// An empty request is different: it means deselect. Folders, filters and rows are put right first,
// because only a listed row can be selected.
void MainWindow::select_layers_in_layer_list(const std::vector<std::uint64_t>& layer_ids,
                                             std::uint64_t current_layer_id, bool from_panel) {
    if (layer_list_ == nullptr || !has_active_document()) {
        return;
    }
    if (layer_ids.empty()) {
        deselect_all_layers();
        return;
    }
    DocumentSession& owner = session();
    const Document& doc = owner.document;
    const QString name_text = layer_name_filter_edit_ ? layer_name_filter_edit_->text() : QString();
    bool all_listed = true;
    bool rebuild = false;
    std::vector<std::uint64_t> valid;
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = doc.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        valid.push_back(id);
        std::vector<std::uint64_t> ancestors;
        (void)collect_layer_ancestor_groups(doc.layers(), id, ancestors);
        // Opens every closed folder above the layer, since a row inside a closed one is not
        // listed. erase() returns 1 only for a folder that was in the collapsed set, so folders
        // already open cause no rebuild.
        for (const std::uint64_t folder : ancestors) {
            if (owner.collapsed_groups.erase(folder) > 0) {
                rebuild = true;
            }
        }
        // The name filter is a case-insensitive substring test. With "sky" typed, "Blue Sky" is
        // found at index 5 and keeps the filter, while "Ground" gives -1 and makes the filter go.
        if (!name_text.isEmpty() &&
            QString::fromStdString(layer->name()).indexOf(name_text, 0, Qt::CaseInsensitive) < 0) {
            all_listed = false;
        }
        // A layer that passes the name test can still have no row yet, and that alone is enough to
        // ask for a rebuild.
        if (layer_row_item(layer_list_, id) == nullptr) {
            rebuild = true;
        }
    }
    if (valid.empty()) {
        return;
    }
    LayerListFilter& filter = owner.layer_list_filter;
    if (filter.kind_bits != 0 || filter.property_bits != 0 || filter.color_label_bits != 0 || filter.selected_only) {
        // With the selected-only filter on, a selection made from code replaces the set of ids the
        // filter shows. A choice made in the panel leaves that set alone, so the other rows stay
        // listed while the user clicks among them.
        if (!from_panel && filter.selected_only) {
            const std::set<std::uint64_t> wanted(valid.begin(), valid.end());
            if (wanted != filter.selected_ids) {
                filter.selected_ids = wanted;
                rebuild = true;
            }
        }
    }
    // One requested layer that fails the name test is enough to clear the filter, as otherwise
    // only part of the request could be selected.
    if (!all_listed) {
        clear_layer_list_filter_silently();
        rebuild = true;
    }
    // The wanted current layer is held in the member only while the list is refreshed. Resetting
    // it straight afterwards keeps a later, unrelated refresh from finding this id.
    if (rebuild) {
        pending_refresh_active_layer_id_ = current_layer_id;
        refresh_layer_list(false, {});
        pending_refresh_active_layer_id_.reset();
    }
    QItemSelectionModel* selection_model = layer_list_->selectionModel();
    if (selection_model == nullptr || layer_list_->model() == nullptr) {
        return;
    }
    // Rows are matched by id and only after the rebuild, because opening folders or changing the
    // filter shifts row numbers.
    const std::unordered_set<std::uint64_t> wanted(valid.begin(), valid.end());
    QItemSelection selection;
    int new_current = -1;
    for (int row = 0; row < layer_list_->count(); ++row) {
        const std::uint64_t id = layer_id_of(layer_list_->item(row));
        if (!wanted.contains(id)) {
            continue;
        }
        const QModelIndex index = layer_list_->model()->index(row, 0);
        selection.select(index, index);
        if (id == current_layer_id) {
            new_current = row;
        }
    }
    // Leaving here keeps the present selection. Passing an empty selection on with ClearAndSelect
    // would wipe it.
    if (selection.isEmpty()) {
        return;
    }
    // The current row moves first and with NoUpdate, which leaves the selection untouched.
    // set_active_layer_from_selection reads the current item to pick the active layer, so it must
    // already be in place when the selection changes.
    if (new_current >= 0) {
        selection_model->setCurrentIndex(layer_list_->model()->index(new_current, 0), QItemSelectionModel::NoUpdate);
    }
    // Has to be compared before select() runs, since afterwards the two would match.
    const bool same = selection_model->selection() == selection;
    selection_model->select(selection, QItemSelectionModel::ClearAndSelect);
    // Selecting what is already selected emits no change signal. The step is therefore called
    // directly, so that moving only the current row within a multi-selection still changes the
    // active layer.
    if (same) {
        set_active_layer_from_selection();
    }
    if (new_current >= 0) {
        scroll_layer_row_into_view(*layer_list_, layer_list_->item(new_current), from_panel);
    }
    restyle_layer_rows(layer_list_);
}

void MainWindow::deselect_all_layers() {
    if (!has_active_document() || layer_list_ == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    {
        // This silences the list widget's own signals only; the selection model is a separate
        // object and still tells the view to repaint. clear() drops the current index along with
        // the selection, so no current item is left to become active again.
        const QSignalBlocker blocker(layer_list_);
        if (QItemSelectionModel* selection_model = layer_list_->selectionModel()) {
            selection_model->clear();
        }
    }
    document().clear_active_layer();
    if (CanvasWidget* canvas = active_canvas_) {
        // The edit target goes back to the layer content, as no mask can be the target once no
        // layer is active.
        canvas->set_layer_edit_target(LayerEditTarget::Content);
        canvas->set_selected_layer_ids({});
        update_layer_target_styles(layer_list_, std::nullopt, canvas->layer_edit_target());
    }
    report_layer_selection_count({});
    restyle_layer_rows(layer_list_);
    update_document_action_state();
    refresh_layer_controls();
}

void MainWindow::select_all_layers() {
    if (!has_active_document() || layer_list_ == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // Works on the listed rows, so layers hidden by a filter or a closed folder are not picked one
    // by one. The background layer is taken out, and a list holding nothing else ends with the
    // status message.
    std::vector<std::uint64_t> ids = listed_layer_ids(*layer_list_);
    if (const Layer* background = document_background_layer()) {
        std::erase(ids, background->id());
    }
    if (ids.empty()) {
        statusBar()->showMessage(tr("No layers to select"));
        return;
    }
    // The active layer stays current if it is among the ids. Otherwise the topmost one takes over:
    // with ids 7, 5, 3 and active layer 9, layer 7 becomes current.
    const std::optional<std::uint64_t> active = document().active_layer_id();
    const std::uint64_t current =
        active && std::find(ids.begin(), ids.end(), *active) != ids.end() ? *active : ids.front();
    if (active_canvas_ != nullptr) {
        active_canvas_->show_move_transform_box_for_layer_pick();
    }
    select_layers_in_layer_list(ids, current, false);
}

// Only the sign of delta counts: positive moves up the panel, towards row 0, and negative moves
// down, always by one row. With extend the neighbouring row joins the selection instead of
// replacing it.
void MainWindow::step_layer_selection(int delta, bool extend) {
    if (!has_active_document() || delta == 0 || layer_list_ == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const std::vector<std::uint64_t> rows = listed_layer_ids(*layer_list_);
    if (rows.empty()) {
        return;
    }
    const bool up = delta > 0;
    const auto row_of = [&rows](std::uint64_t id) -> std::optional<int> {
        const auto found = std::find(rows.begin(), rows.end(), id);
        return found == rows.end() ? std::nullopt : std::optional<int>(static_cast<int>(found - rows.begin()));
    };
    std::optional<int> anchor;
    if (const std::optional<std::uint64_t> active = document().active_layer_id()) {
        anchor = row_of(*active);
    }
    std::vector<std::uint64_t> selected = selected_layer_ids();
    // Extending starts from the outermost selected row in the direction of travel, not from the
    // active one. With rows 2 and 3 selected and 3 active, a step up gives anchor min(3, 2) = 2
    // and target 1, so rows 1 to 3 end up selected.
    if (extend) {
        for (const std::uint64_t id : selected) {
            const std::optional<int> row = row_of(id);
            if (!row) {
                continue;
            }
            anchor = !anchor ? *row : (up ? std::min(*anchor, *row) : std::max(*anchor, *row));
        }
    }
    const int last = static_cast<int>(rows.size()) - 1;
    // With no anchor, a step up enters at the bottom row and a step down at the top. A plain step
    // past the end wraps: in five rows, up from row 0 gives -1 and then row 4. An extending step
    // stops at the end instead.
    int target = anchor ? (up ? *anchor - 1 : *anchor + 1) : (up ? last : 0);
    if (target < 0 || target > last) {
        if (extend) {
            return;
        }
        target = up ? last : 0;
    }
    if (active_canvas_ != nullptr) {
        active_canvas_->show_move_transform_box_for_layer_pick();
    }
    const std::uint64_t target_id = rows[static_cast<std::size_t>(target)];
    // Extending without an anchor has nothing to grow from, so it falls through to selecting the
    // target alone.
    if (extend && anchor) {
        if (std::find(selected.begin(), selected.end(), target_id) == selected.end()) {
            selected.push_back(target_id);
        }
        select_layers_in_layer_list(selected, target_id, false);
    } else {
        select_layers_in_layer_list({target_id}, target_id, false);
    }
}

void MainWindow::select_only_layer_if_none_active() {
    if (!has_active_document() || layer_list_ == nullptr || preview_dialog_edit_locked() ||
        document().active_layer_id()) {
        return;
    }
    if (const std::optional<std::uint64_t> only = only_layer_id(document().layers())) {
        select_layers_in_layer_list({*only}, *only, false);
    }
}

// Returns true when no document is open as well, so true does not prove that there is a layer to
// work on. A document's only layer is selected first, which spares the user the message in that
// case.
bool MainWindow::require_target_layer(const QString& command_name) {
    select_only_layer_if_none_active();
    if (!has_active_document()) {
        return true;
    }
    if (selected_or_active_layer_ids().empty()) {
        show_select_layer_first(command_name);
        return false;
    }
    return true;
}

void MainWindow::show_select_layer_first(const QString& command_name) {
    show_status_error(select_layer_first_message(command_name));
}

void MainWindow::report_layer_selection_count(const std::vector<std::uint64_t>& layer_ids) {
    // Counts layers, not rows: everything inside a selected folder is included at any depth. Each
    // layer is visited once, so a folder with three plain layers, selected together with one of
    // them, gives 4 and not 5.
    std::size_t count = 0;
    if (has_active_document() && !layer_ids.empty()) {
        const std::unordered_set<std::uint64_t> wanted(layer_ids.begin(), layer_ids.end());
        const std::function<void(const std::vector<Layer>&, bool)> walk = [&](const std::vector<Layer>& layers,
                                                                             bool inside) {
            for (const Layer& layer : layers) {
                const bool counted = inside || wanted.contains(layer.id());
                count += counted ? 1 : 0;
                walk(layer.children(), counted);
            }
        };
        walk(document().layers(), false);
    }
    statusBar()->showMessage(count == 1 ? tr("1 layer selected") : tr("%1 layers selected").arg(count));
}

void MainWindow::set_active_layer_from_selection() {
    // While the list is being rebuilt its selection is only passing through, and acting on it
    // could change the active layer.
    if (layer_list_ == nullptr || layer_list_rebuilding_) {
        return;
    }
    CanvasWidget* canvas = active_canvas_;
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        // The refresh waits for the event loop because select_layers_in_layer_list can call this
        // step and goes on using row numbers afterwards. With the window as context, the call is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { refresh_layer_list(false, {}); });
        return;
    }
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    QPointer<CanvasWidget> processing = canvas;
    if (canvas != nullptr) {
        canvas->begin_processing_operation(tr("Selecting layers..."), -1);
        canvas->tick_processing_operation();
    }
    // Every return below this point must call finish(), or the canvas would stay in its processing
    // state. The QPointer turns null if the canvas is destroyed meanwhile, and the end call is
    // then skipped.
    const auto finish = [&] {
        if (processing) {
            processing->end_processing_operation();
        }
        log_ui_profile("set_active_layer_from_selection", elapsed_ms_since(start));
    };
    const std::vector<std::uint64_t> ids = selected_layer_ids();
    // An empty selection clears the active layer only if rows are listed; an empty list says
    // nothing about what the user wants. deselect_all_layers clears the active layer, so this
    // branch is not taken again for the same state.
    if (ids.empty() && layer_list_->count() > 0 && has_active_document() && document().active_layer_id()) {
        deselect_all_layers();
        finish();
        return;
    }
    if (canvas != nullptr) {
        canvas->set_selected_layer_ids(ids);
    }
    report_layer_selection_count(ids);
    // A selection can exist without a current item. The topmost selected row then becomes current,
    // with the list's signals blocked so that the change does not start this step again from
    // within.
    if (layer_list_->currentItem() == nullptr) {
        int first = -1;
        for (int row = 0; row < layer_list_->count(); ++row) {
            if (layer_list_->item(row)->isSelected()) {
                first = row;
                break;
            }
        }
        if (first < 0) {
            finish();
            return;
        }
        const QSignalBlocker blocker(layer_list_);
        layer_list_->selectionModel()->setCurrentIndex(layer_list_->model()->index(first, 0),
                                                       QItemSelectionModel::NoUpdate);
    }
    const std::uint64_t current = layer_id_of(layer_list_->currentItem());
    if (has_active_document() && document().find_layer(current) != nullptr) {
        // The edit target is reset only when another layer becomes active. Reselecting the active
        // layer leaves a mask chosen as target in place.
        if (document().active_layer_id() != current) {
            document().set_active_layer(current);
            if (canvas != nullptr) {
                canvas->set_layer_edit_target(LayerEditTarget::Content);
            }
        }
        if (canvas != nullptr) {
            update_layer_target_styles(layer_list_, document().active_layer_id(), canvas->layer_edit_target());
            canvas->tick_processing_operation();
        }
        restyle_layer_rows(layer_list_);
        update_document_action_state();
    }
    refresh_layer_controls();
    finish();
}

}  // namespace velmor::ui
