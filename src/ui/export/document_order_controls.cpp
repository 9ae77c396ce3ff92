#include "ui/export/document_order_controls.h"

#include "ui/export/image_sequence_import.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

std::vector<int> selected_rows(const QListWidget* list) {
    std::vector<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected()) {
            rows.push_back(row);
        }
    }
    return rows;
}

// The new list shows old row order[0] first, order[1] second and so on.
void reorder_list_items(QListWidget* list, const std::vector<int>& order) {
    QListWidgetItem* current = list->currentItem();
    std::vector<std::pair<QListWidgetItem*, bool>> items;
    items.reserve(order.size());
    for (const int row : order) {
        items.emplace_back(list->item(row), list->item(row)->isSelected());
    }
    const QSignalBlocker blocker(list);
    for (int row = list->count() - 1; row >= 0; --row) {
        (void)list->takeItem(row);
    }
    for (const auto& [item, selected] : items) {
        list->addItem(item);
        item->setSelected(selected);
    }
    if (current != nullptr) {
        list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
}

// One item from `from` to `to`, selected again, the current item kept.
void move_item(QListWidget* list, int from, int to) {
    QListWidgetItem* current = list->currentItem();
    const QSignalBlocker blocker(list);
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    item->setSelected(true);
    if (current != nullptr) {
        list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
}

}  // namespace

QStringList natural_sorted_titles(QStringList titles) {
    const QCollator collator = natural_name_collator();
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return titles;
}

void sort_list_items_naturally(QListWidget* list) {
    const QCollator collator = natural_name_collator();
    std::vector<int> order(static_cast<std::size_t>(list->count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return collator.compare(list->item(a)->text(), list->item(b)->text()) < 0;
    });
    reorder_list_items(list, order);
}

void move_selected_list_items(QListWidget* list, int direction) {
    const std::vector<int> rows = selected_rows(list);
    if (rows.empty() || direction == 0) {
        return;
    }
    if (direction < 0) {
        int boundary = 0;
        for (const int row : rows) {
            if (row == boundary) {
                ++boundary;
            } else {
                move_item(list, row, row - 1);
            }
        }
    } else {
        int boundary = list->count() - 1;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it == boundary) {
                --boundary;
            } else {
                move_item(list, *it, *it + 1);
            }
        }
    }
}

void reverse_list_items(QListWidget* list) {
    std::vector<int> order(static_cast<std::size_t>(list->count()));
    std::iota(order.rbegin(), order.rend(), 0);
    reorder_list_items(list, order);
}

std::vector<std::int64_t> selected_session_ids(const QListWidget* list) {
    std::vector<std::int64_t> ids;
    for (const int row : selected_rows(list)) {
        ids.push_back(list->item(row)->data(Qt::UserRole).toLongLong());
    }
    return ids;
}

void sync_document_order_controls(const DocumentOrderControls& controls, bool enabled) {
    const int n = controls.list->count();
    const std::vector<int> rows = selected_rows(controls.list);
    controls.list->setEnabled(enabled);
    controls.select_all->setEnabled(enabled && static_cast<int>(rows.size()) < n);
    controls.move_up->setEnabled(enabled && !rows.empty() && rows.front() > 0);
    controls.move_down->setEnabled(enabled && !rows.empty() && rows.back() + 1 < n);
    controls.auto_sort->setEnabled(enabled && n >= 2);
    controls.reverse->setEnabled(enabled && n >= 2);
}

DocumentOrderControls build_document_order_controls(QWidget* parent, const QString& prefix,
                                                    const std::vector<DocumentOrderEntry>& entries,
                                                    std::int64_t current_id) {
    DocumentOrderControls controls;
    controls.widget = new QWidget(parent);
    auto* row = new QHBoxLayout(controls.widget);
    row->setContentsMargins(0, 0, 0, 0);
    controls.list = new QListWidget(controls.widget);
    controls.list->setObjectName(prefix + QStringLiteral("DocumentsList"));
    controls.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const DocumentOrderEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.title, controls.list);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(entry.id));
        if (entry.id == current_id) {
            controls.list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
    }
    controls.list->selectAll();
    row->addWidget(controls.list, 1);
    const auto button = [&](const char* label, const char* suffix, const char* tooltip) {
        auto* made = new QPushButton(text(label), controls.widget);
        made->setObjectName(prefix + QLatin1String(suffix));
        made->setAutoDefault(false);
        if (tooltip != nullptr) {
            made->setToolTip(text(tooltip));
        }
        return made;
    };
    controls.select_all = button("Select All", "SelectAllButton", nullptr);
    controls.move_up = button("Move Up", "MoveUpButton", nullptr);
    controls.move_down = button("Move Down", "MoveDownButton", nullptr);
    controls.auto_sort =
        button("Auto Sort", "AutoSortButton", "Order the documents by name, numbering-aware (2 before 10).");
    controls.reverse = button("Reverse", "ReverseButton", "Reverse the current order.");
    auto* column = new QVBoxLayout;
    column->addWidget(controls.select_all);
    column->addSpacing(8);
    column->addWidget(controls.move_up);
    column->addWidget(controls.move_down);
    column->addSpacing(8);
    column->addWidget(controls.auto_sort);
    column->addWidget(controls.reverse);
    column->addStretch(1);
    row->addLayout(column);

    QListWidget* list = controls.list;
    const auto sync = [controls] { sync_document_order_controls(controls, controls.list->isEnabled()); };
    QObject::connect(controls.select_all, &QPushButton::clicked, controls.widget, [list, sync] {
        list->selectAll();
        sync();
    });
    QObject::connect(controls.move_up, &QPushButton::clicked, controls.widget, [list, sync] {
        move_selected_list_items(list, -1);
        sync();
    });
    QObject::connect(controls.move_down, &QPushButton::clicked, controls.widget, [list, sync] {
        move_selected_list_items(list, 1);
        sync();
    });
    QObject::connect(controls.auto_sort, &QPushButton::clicked, controls.widget, [list, sync] {
        sort_list_items_naturally(list);
        sync();
    });
    QObject::connect(controls.reverse, &QPushButton::clicked, controls.widget, [list, sync] {
        reverse_list_items(list);
        sync();
    });
    QObject::connect(list, &QListWidget::currentRowChanged, controls.widget, sync);
    QObject::connect(list, &QListWidget::itemSelectionChanged, controls.widget, sync);
    sync_document_order_controls(controls, true);
    return controls;
}

}  // namespace velmor::ui
