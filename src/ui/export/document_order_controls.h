#pragma once

// Names in natural order (numbers by value, case ignored), and the list with
// Select All, Move Up, Move Down, Auto Sort and Reverse that decides which
// documents or artboards an export takes and in which order. GUI thread.

#include <QCollator>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "ui/export/folder_export.h"

class QListWidget;
class QPushButton;
class QWidget;

namespace velmor::ui {

// Sorted by natural_name_collator (image_sequence_import.h). Stable: titles that compare equal keep their order.
[[nodiscard]] QStringList natural_sorted_titles(QStringList titles);
void sort_list_items_naturally(QListWidget* list);

struct DocumentOrderControls {
    QWidget* widget = nullptr;
    QListWidget* list = nullptr;
    QPushButton* select_all = nullptr;
    QPushButton* move_up = nullptr;
    QPushButton* move_down = nullptr;
    QPushButton* auto_sort = nullptr;
    QPushButton* reverse = nullptr;
};

// Every entry selected, the one with `current_id` current. Object names are
// the prefix followed by "DocumentsList", "SelectAllButton" and so on.
[[nodiscard]] DocumentOrderControls build_document_order_controls(QWidget* parent, const QString& prefix,
                                                                  const std::vector<DocumentOrderEntry>& entries,
                                                                  std::int64_t current_id);
void sync_document_order_controls(const DocumentOrderControls& controls, bool enabled);
// Below 0 up, above 0 down: a selected block at the edge stays, the others close up to it.
void move_selected_list_items(QListWidget* list, int direction);
void reverse_list_items(QListWidget* list);
// The ids of the selected items, top to bottom.
[[nodiscard]] std::vector<std::int64_t> selected_session_ids(const QListWidget* list);

}  // namespace velmor::ui
