/*
 * Turns the selected rows of a list into layer ids, falls back to the document's active layer, and
 * centres a row that is not already in view.
 */
#include "ui/panels/layer_selection.h"

#include <QListWidget>

#include "core/model/document.h"
#include "ui/panels/layer_list_roles.h"

namespace velmor::ui {

std::vector<std::uint64_t> selected_layer_ids(const QListWidget* list) {
    std::vector<std::uint64_t> ids;
    if (list == nullptr) {
        return ids;
    }
    ids.reserve(static_cast<std::size_t>(list->selectedItems().size()));
    // Walking the rows gives row order; selectedItems() promises no order, so it serves just to
    // size the vector.
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item != nullptr && item->isSelected()) {
            ids.push_back(layer_id_of(item));
        }
    }
    return ids;
}

std::vector<std::uint64_t> selected_or_active_layer_ids(const QListWidget* list, const Document* document) {
    std::vector<std::uint64_t> ids = selected_layer_ids(list);
    if (ids.empty() && document != nullptr) {
        if (const std::optional<std::uint64_t> active = document->active_layer_id()) {
            ids.push_back(*active);
        }
    }
    return ids;
}

void scroll_layer_row_into_view(QListWidget& list, QListWidgetItem* item, bool from_panel) {
    if (item == nullptr || list.viewport() == nullptr) {
        return;
    }
    const QRect rect = list.visualItemRect(item);
    const QRect port(QPoint(0, 0), list.viewport()->size());
    // A row taller than the viewport is never contained, so a request from outside the panel
    // centres it again even when part of it shows.
    if (port.contains(rect) || (from_panel && port.intersects(rect))) {
        return;
    }
    list.scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

}  // namespace velmor::ui
