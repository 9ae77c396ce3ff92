// Showing, hiding and isolating layers from the Layers panel. None of it is
// an undo step; the rows of single-layer changes are updated in place.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/model/layer_id_index.h"
#include "core/model/layer_tree.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_decorations_p.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using VisibilityList = std::vector<std::pair<std::uint64_t, bool>>;

// Pre-order over the whole tree, top-level layers bottom first.
void collect_layer_visibility(const std::vector<Layer>& layers, VisibilityList& out) {
    // A folder's entry comes just before those of its children, so a folder 5 holding 6 and 7
    // gives 5, 6, 7. Hidden folders are walked too, and the recorded flag is the layer's own one,
    // not whether a hidden parent keeps it from showing.
    for (const Layer& layer : layers) {
        out.emplace_back(layer.id(), layer.visible());
        collect_layer_visibility(layer.children(), out);
    }
}

// Sets each listed layer's visibility; true when one changed. Layers are
// found through the const tree walk, which moves no revision: visibility is
// no change of content.
bool apply_layer_visibility(Document& document, const VisibilityList& wanted) {
    bool changed = false;
    for (const auto& [id, visible] : wanted) {
        Layer* layer = document.find_layer(id);
        // Ids that no longer name a layer are skipped, so a list remembered earlier can still be
        // applied after layers were deleted. Layers already in the wanted state do not count as a
        // change.
        if (layer != nullptr && layer->visible() != visible) {
            layer->set_visible(visible);
            changed = true;
        }
    }
    return changed;
}

// Two of these lists are equal only when the same layers stand in the same order with the same
// flags. isolate_layer_visibility relies on that to notice that the tree was touched since it last
// ran.
VisibilityList layer_visibility_of(const Document& document) {
    VisibilityList list;
    collect_layer_visibility(document.layers(), list);
    return list;
}

// The check state, the eye and the labels of one row; `rebuilding` keeps the
// list's item signal from reaching the visibility commands again.
void show_row_visibility(QListWidget& list, QListWidgetItem* item, bool visible, bool& rebuilding) {
    // The earlier value is put back at the end instead of false, so a call made while the list is
    // already being rebuilt does not clear the flag too soon.
    const bool before = std::exchange(rebuilding, true);
    item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    // A row may have no widget yet; then only the check state of the item is updated.
    if (QWidget* row = list.itemWidget(item)) {
        if (auto* eye = row->findChild<QToolButton*>(QStringLiteral("layerVisibilityCheck"))) {
            // The rebuilding flag covers only the list's item signal, so the eye button needs its
            // own blocker to stay silent while it is set from here.
            const QSignalBlocker blocker(eye);
            eye->setChecked(visible);
            update_layer_visibility_button(eye, visible);
        }
        for (const char* name : {"layerRowName", "layerRowDetails"}) {
            if (auto* label = row->findChild<QLabel*>(QString::fromLatin1(name))) {
                label->setEnabled(visible);
            }
        }
    }
    rebuilding = before;
}

}  // namespace

// Connected to the list's itemChanged, which Qt emits for other item data as well as the check
// state. Changes made by the program are dropped through the rebuilding flag, and
// set_layer_visibility ignores a state the layer already has.
void MainWindow::set_layer_visibility_from_item(QListWidgetItem* item) {
    if (item == nullptr || layer_list_rebuilding_) {
        return;
    }
    set_layer_visibility(layer_id_of(item), item->checkState() == Qt::Checked);
}

// Changes one layer and patches its row in place. The early return for an unchanged state also
// keeps the session from being marked modified for nothing.
void MainWindow::set_layer_visibility(std::uint64_t layer_id, bool visible) {
    if (!has_active_document()) {
        return;
    }
    Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || layer->visible() == visible) {
        return;
    }
    layer->set_visible(visible);
    mark_session_modified(session());
    // Read before the row and canvas updates, because it decides at the end between a full list
    // rebuild and a mere restyle.
    const bool folder = layer->kind() == LayerKind::group;
    if (QListWidgetItem* item = layer_row_item(layer_list_, layer_id)) {
        show_row_visibility(*layer_list_, item, visible, layer_list_rebuilding_);
        if (QWidget* row = layer_list_->itemWidget(item)) {
            for (auto* button : row->findChildren<QToolButton*>()) {
                auto* badge = dynamic_cast<LayerRowBadgeButton*>(button);
                // A badge is dimmed exactly when its layer is hidden, so a dimmed value equal to
                // the new visibility is out of date. Showing a layer whose badge is dimmed
                // compares true with true and clears the property; a badge already right is not
                // repainted.
                if (badge != nullptr && badge->property(kLayerRowBadgeDimmedProperty).toBool() == visible) {
                    badge->setProperty(kLayerRowBadgeDimmedProperty, !visible);
                    badge->update();
                }
            }
        }
    }
    if (active_canvas_ != nullptr) {
        active_canvas_->layer_visibility_changed(layer_id);
    }
    // The rows inside a folder show its state, so a folder rebuilds them.
    if (folder) {
        refresh_layer_list(false, {});
    } else {
        restyle_layer_rows(layer_list_);
    }
    statusBar()->showMessage(visible ? tr("Layer shown") : tr("Layer hidden"));
}

// Shows the given layer and its ancestor folders and hides the others; a second call for the same
// layer puts the earlier state back. The session keeps the state from before and after the
// isolation, and that pair decides which of the two happens.
void MainWindow::isolate_layer_visibility(std::uint64_t layer_id) {
    if (!has_active_document()) {
        return;
    }
    Document& doc = document();
    std::vector<std::uint64_t> ancestor_ids;
    // A false result means the layer is not in the tree, and nothing is changed then.
    if (!collect_layer_ancestor_groups(doc.layers(), layer_id, ancestor_ids)) {
        return;
    }
    const VisibilityList current = layer_visibility_of(doc);
    std::optional<DocumentSession::VisibilityIsolation>& isolation = session().visibility_isolation;
    const auto finish = [this](const QString& message) {
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        refresh_layer_list(false, {});
        statusBar()->showMessage(message);
    };
    const bool unchanged_since = isolation.has_value() && isolation->visibility_after == current;
    if (unchanged_since && isolation->layer_id == layer_id) {
        // The stored list is applied before the reset, since the reset destroys it.
        apply_layer_visibility(doc, isolation->visibility_before);
        isolation.reset();
        finish(tr("Restored layer visibility"));
        return;
    }
    // Isolating A and then B with no change in between keeps the list taken before A, so a second
    // call for B returns to the state before both. If a layer was toggled in between, the present
    // state becomes the one to restore.
    if (!unchanged_since) {
        isolation = DocumentSession::VisibilityIsolation{};
        isolation->visibility_before = current;
    }
    const std::set<std::uint64_t> ancestors(ancestor_ids.begin(), ancestor_ids.end());
    // Everything off the path to the layer is hidden at every depth; the
    // layer's own children keep their state.
    VisibilityList wanted;
    const std::function<void(const std::vector<Layer>&)> isolate = [&](const std::vector<Layer>& layers) {
        for (const Layer& layer : layers) {
            if (layer.id() == layer_id) {
                wanted.emplace_back(layer.id(), true);
                // Skipping the recursion leaves the layer's descendants out of the list, so
                // apply_layer_visibility never touches them.
                continue;
            }
            // An ancestor folder has to be shown, or the layer inside it would stay out of sight.
            // With folder 1 holding 2 and 3, isolating 3 gives 1 shown, 2 hidden, 3 shown.
            wanted.emplace_back(layer.id(), ancestors.contains(layer.id()));
            isolate(layer.children());
        }
    };
    isolate(std::as_const(doc).layers());
    apply_layer_visibility(doc, wanted);
    isolation->layer_id = layer_id;
    // Taken from the document and not from the wanted list, which lacks the layer's descendants
    // and would not equal the full list compared on the next call.
    isolation->visibility_after = layer_visibility_of(doc);
    finish(tr("Hid other layers"));
}

// Writes the same flag to layers at every depth. The canvas and list are refreshed only when a
// flag really changed, while the status message appears either way.
void MainWindow::set_all_layers_visible(bool visible) {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    VisibilityList wanted = layer_visibility_of(document());
    for (auto& entry : wanted) {
        entry.second = visible;
    }
    const bool changed = apply_layer_visibility(document(), wanted);
    if (changed) {
        mark_session_modified(session());
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        refresh_layer_list(false, {});
    }
    statusBar()->showMessage(visible ? tr("Showed all layers") : tr("Hid all layers"));
}

void MainWindow::toggle_selected_layers_visibility() {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
    if (ids.empty()) {
        statusBar()->showMessage(tr("No layers selected"));
        return;
    }
    Document& doc = document();
    // One visible layer is enough to make the command hide. With A shown and B hidden, the first
    // call hides A and leaves B alone; the next finds none visible and shows both.
    const bool any_visible = std::any_of(ids.begin(), ids.end(), [&doc](std::uint64_t id) {
        const Layer* layer = doc.find_layer(id);
        return layer != nullptr && layer->visible();
    });
    bool changed = false;
    for (const std::uint64_t id : ids) {
        Layer* layer = doc.find_layer(id);
        if (layer != nullptr && layer->visible() == any_visible) {
            layer->set_visible(!any_visible);
            changed = true;
            if (active_canvas_ != nullptr) {
                active_canvas_->layer_visibility_changed(id);
            }
        }
    }
    if (changed) {
        mark_session_modified(session());
        // Read before the rebuild so that the selection can be restored around the same active
        // layer; without one, the first toggled id takes its place.
        const std::optional<std::uint64_t> active = doc.active_layer_id();
        refresh_layer_list(false, {});
        // The rebuild keeps only the active row selected.
        if (ids.size() >= 2) {
            select_layers_in_layer_list(ids, active.value_or(ids.front()), false);
        }
    }
    refresh_layer_visibility_action_text();
    statusBar()->showMessage(any_visible ? tr("Layers hidden") : tr("Layers shown"));
}

void MainWindow::refresh_layer_visibility_action_text() {
    QAction* action = registered_action(QStringLiteral("layer.toggle_visibility"));
    if (action == nullptr) {
        return;
    }
    bool show = false;
    if (has_active_document()) {
        const std::vector<std::uint64_t> ids = selected_or_active_layer_ids();
        const Document& doc = document();
        // Uses the same test as the toggle, so the text names what the next call will do. The
        // check for an empty list is needed because none_of is true for no elements.
        show = !ids.empty() && std::none_of(ids.begin(), ids.end(), [&doc](std::uint64_t id) {
            const Layer* layer = doc.find_layer(id);
            return layer != nullptr && layer->visible();
        });
    }
    action->setText(show ? tr("S&how Layers") : tr("&Hide Layers"));
}

void MainWindow::sync_layer_row_visibility_indicators() {
    if (!has_active_document() || layer_list_ == nullptr) {
        return;
    }
    const LayerIdIndex layers(document().layers());
    for (int index = 0; index < layer_list_->count(); ++index) {
        QListWidgetItem* item = layer_list_->item(index);
        const Layer* layer = layers.find(layer_id_of(item));
        // Only rows that disagree with their layer are touched, and rows whose id finds no layer
        // are left as they are.
        if (layer != nullptr && (item->checkState() == Qt::Checked) != layer->visible()) {
            show_row_visibility(*layer_list_, item, layer->visible(), layer_list_rebuilding_);
        }
    }
    restyle_layer_rows(layer_list_);
}

}  // namespace velmor::ui
