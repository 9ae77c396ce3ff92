#pragma once

// What every command and script asks of the layers panel's selection. The
// selected layers are the selected rows of the panel's list, any number of
// them; the active layer belongs to the document, at most one. Multi-layer
// commands act on the selection, or on the active layer alone when nothing is
// selected. The window answers the same through
// MainWindow::selected_layer_ids and MainWindow::selected_or_active_layer_ids.
//
// GUI thread only.


#include <cstdint>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace velmor {
class Document;
}

namespace velmor::ui {

// The layer id of every selected row in row order (top of the stack first),
// ids of 0 included; empty for a null list.
[[nodiscard]] std::vector<std::uint64_t> selected_layer_ids(const QListWidget* list);

// The selection; when it is empty and the document (may be null) has an
// active layer, that layer's id alone.
[[nodiscard]] std::vector<std::uint64_t> selected_or_active_layer_ids(const QListWidget* list,
                                                                      const Document* document);

// A row entirely inside the viewport stays; otherwise it is centred, except
// that a request of the panel itself leaves a partly visible row where it
// is. Nothing for a null item.
void scroll_layer_row_into_view(QListWidget& list, QListWidgetItem* item, bool from_panel);

}  // namespace velmor::ui
