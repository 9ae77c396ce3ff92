#pragma once

// The item data of the layers panel's list: one item per listed layer, top of
// the stack first. Effect and smart-filter entries are sub-rows inside their
// layer's row widget, never items.

#include <QListWidget>
#include <QListWidgetItem>
#include <Qt>

#include <cstdint>

namespace velmor::ui {

enum class LayerListItemRole : int {
    LayerId = Qt::UserRole,             // unsigned 64-bit; 0 never names a layer
    Depth = Qt::UserRole + 1,           // int, 0 at the top level
    IsFolder = Qt::UserRole + 2,        // bool
    FolderExpanded = Qt::UserRole + 3,  // bool; true for every non-folder
};

[[nodiscard]] inline int role(LayerListItemRole value) noexcept { return static_cast<int>(value); }

// The item's layer id; 0 for a null item.
[[nodiscard]] inline std::uint64_t layer_id_of(const QListWidgetItem* item) {
    return item == nullptr ? 0 : item->data(role(LayerListItemRole::LayerId)).toULongLong();
}

// The first item from the top whose layer id is `id`; null when none or for a null list.
[[nodiscard]] inline QListWidgetItem* layer_row_item(const QListWidget* list, std::uint64_t id) {
    if (list == nullptr) {
        return nullptr;
    }
    for (int row = 0; row < list->count(); ++row) {
        if (QListWidgetItem* item = list->item(row); layer_id_of(item) == id) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui
