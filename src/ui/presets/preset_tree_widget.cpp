/*
 * Builds a tree of folders and entries from a callback and turns clicks and drops into callbacks
 * that carry ids. `reload` discards the rows and creates them anew, so an entry is followed from
 * one build to the next by its id, not by its item pointer. The set of collapsed folder names is
 * shared state: it is read off the rows before a rebuild, if that is switched on, and when a
 * filter starts, and it decides which folders open again afterwards.
 */
#include "ui/presets/preset_tree_widget.h"

#include <map>

#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>

namespace velmor::ui {

namespace {

// Any part of the name may match, in either case; an empty filter matches every name.
bool matches(const QString& text, const QString& filter) {
    return filter.isEmpty() || text.contains(filter, Qt::CaseInsensitive);
}

}  // namespace

PresetTreeWidget::PresetTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIndentation(14);
    // An entry goes to the entry callback. A row with neither an id nor the folder mark, such as a
    // prepended one, goes to the special callback, and a folder row to neither. The callbacks are
    // read at the click, so they may be replaced at any time.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const QString id = item_entry_id(item);
        if (!id.isEmpty()) {
            if (entry_clicked_callback_) {
                entry_clicked_callback_(id);
            }
        } else if (item != nullptr && !is_folder_item(item) && special_row_clicked_callback_) {
            special_row_clicked_callback_(item);
        }
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const QString id = item_entry_id(item);
        if (!id.isEmpty() && entry_double_clicked_callback_) {
            entry_double_clicked_callback_(id);
        }
    });
}

PresetTreeWidget::~PresetTreeWidget() = default;

bool PresetTreeWidget::is_folder_item(const QTreeWidgetItem* item) {
    return item != nullptr && item->data(0, kPresetFolderRole).toBool();
}

// Folder rows keep their name in the same role as the entry id, so the folder test must come first
// or a folder name would pass for an id.
QString PresetTreeWidget::item_entry_id(const QTreeWidgetItem* item) {
    if (item == nullptr || is_folder_item(item)) {
        return {};
    }
    return item->data(0, Qt::UserRole).toString();
}

// An empty callback switches dragging off again.
void PresetTreeWidget::set_drop_callback(DropCallback callback) {
    drop_callback_ = std::move(callback);
    const bool on = static_cast<bool>(drop_callback_);
    setDragEnabled(on);
    setAcceptDrops(on);
    setDropIndicatorShown(on);
    setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void PresetTreeWidget::reload(const QString& id_to_select) {
    if (remember_collapse_on_reload_) {
        // Has to come before `clear`, because the expanded state lives in the rows.
        remember_collapsed_folders();
    }
    // The rebuild emits none of the tree's own signals, selection changes included, so a caller
    // that depends on the selection must update itself after `reload`.
    const QSignalBlocker blocker(this);
    clear();
    // Without an entries callback the tree stays empty, and even the prepended rows are left out.
    if (!entries_callback_) {
        return;
    }
    if (prepend_rows_callback_) {
        prepend_rows_callback_(*this);
    }
    std::map<QString, QTreeWidgetItem*> folders;
    std::vector<QTreeWidgetItem*> folder_order;
    QTreeWidgetItem* to_select = nullptr;
    for (const PresetTreeEntry& entry : entries_callback_()) {
        QTreeWidgetItem* parent = nullptr;
        if (!entry.folder.isEmpty()) {
            auto found = folders.find(entry.folder);
            // A folder row appears with the first entry that names it, so a folder without entries
            // has none. Entries in folders B, none, A, B give the top-level rows B, the entry, A,
            // and B holds two.
            if (found == folders.end()) {
                auto* folder_row = new QTreeWidgetItem(this);
                folder_row->setData(0, kPresetFolderRole, true);
                folder_row->setData(0, Qt::UserRole, entry.folder);
                QFont font = folder_row->font(0);
                font.setWeight(QFont::Bold);
                folder_row->setFont(0, font);
                found = folders.emplace(entry.folder, folder_row).first;
                folder_order.push_back(folder_row);
            }
            parent = found->second;
        }
        auto* row = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        row->setData(0, Qt::UserRole, entry.id);
        row->setText(0, entry.name);
        row->setIcon(0, entry.icon);
        row->setToolTip(0, entry.tooltip);
        // A negative height leaves the row at Qt's own size.
        if (entry_row_height_ >= 0) {
            row->setSizeHint(0, QSize(0, entry_row_height_));
        }
        if (!id_to_select.isEmpty() && entry.id == id_to_select) {
            to_select = row;
        }
    }
    // Labels wait until all entries are placed, because the child count they may show is final
    // only now.
    for (QTreeWidgetItem* folder_row : folder_order) {
        const QString name = folder_row->data(0, Qt::UserRole).toString();
        folder_row->setText(0, folder_label_callback_ ? folder_label_callback_(name, folder_row->childCount()) : name);
        folder_row->setExpanded(!collapsed_memory_.contains(name));
    }
    if (to_select != nullptr) {
        if (QTreeWidgetItem* parent = to_select->parent()) {
            parent->setExpanded(true);
        }
        setCurrentItem(to_select);
        scrollToItem(to_select, QAbstractItemView::EnsureVisible);
    } else if (reload_fallback_ != ReloadFallback::None && topLevelItemCount() > 0) {
        // Reached when no id was asked for or the id is gone. A prepended row counts as the first
        // one. For a folder, FirstEntry opens it and takes its first child, while
        // FirstEntryIfExpanded leaves a closed folder shut and makes the folder row current.
        QTreeWidgetItem* first = topLevelItem(0);
        QTreeWidgetItem* current = first;
        if (is_folder_item(first) && first->childCount() > 0) {
            if (reload_fallback_ == ReloadFallback::FirstEntry) {
                first->setExpanded(true);
                current = first->child(0);
            } else if (first->isExpanded()) {
                current = first->child(0);
            }
        }
        setCurrentItem(current);
    }
}

// Folder names are not searched: a folder stays visible only through a matching entry, so the
// filter "gold" hides a folder Gold that holds just Silver. After a `reload` the filter has to be
// set again to take effect.
void PresetTreeWidget::set_filter_text(const QString& text) {
    const QString trimmed = text.trimmed();
    // Taken only when a filter starts. While one is active the folders are all open, so taking it
    // at each further keystroke would wipe the memory.
    if (filter_text_.isEmpty() && !trimmed.isEmpty()) {
        remember_collapsed_folders();
    }
    filter_text_ = trimmed;
    const QSignalBlocker blocker(this);
    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = topLevelItem(index);
        if (!is_folder_item(row)) {
            row->setHidden(!matches(row->text(0), filter_text_));
            continue;
        }
        bool any_shown = false;
        for (int child = 0; child < row->childCount(); ++child) {
            QTreeWidgetItem* entry = row->child(child);
            const bool shown = matches(entry->text(0), filter_text_);
            entry->setHidden(!shown);
            any_shown = any_shown || shown;
        }
        row->setHidden(!any_shown);
        // Filtering opens every folder to show its matches; clearing the filter restores the
        // remembered state.
        row->setExpanded(!filter_text_.isEmpty() ||
                         !collapsed_memory_.contains(row->data(0, Qt::UserRole).toString()));
    }
}

void PresetTreeWidget::remember_collapsed_folders() {
    collapsed_memory_.clear();
    for (int index = 0; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = topLevelItem(index);
        if (is_folder_item(row) && !row->isExpanded()) {
            collapsed_memory_.insert(row->data(0, Qt::UserRole).toString());
        }
    }
}

QStringList PresetTreeWidget::collapsed_folders() const {
    QStringList folders;
    for (int index = 0; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = topLevelItem(index);
        if (is_folder_item(row) && !row->isExpanded()) {
            folders.append(row->data(0, Qt::UserRole).toString());
        }
    }
    return folders;
}

QStringList PresetTreeWidget::remembered_collapsed_folders() const {
    return QStringList(collapsed_memory_.begin(), collapsed_memory_.end());
}

// The rows follow at the next `reload` or `set_filter_text`. If `reload` is set to remember, it
// first replaces these names with the state of the rows it finds.
void PresetTreeWidget::set_collapsed_folders(const QStringList& folders) {
    collapsed_memory_ = std::set<QString>(folders.begin(), folders.end());
}

// A folder selected together with its own entry b, beside a, gives a and b once each. Entries of a
// selected folder count even when the filter hides them.
QStringList PresetTreeWidget::selected_ids() const {
    QStringList ids;
    const auto add = [&ids](const QString& id) {
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    };
    for (const QTreeWidgetItem* row : selectedItems()) {
        if (is_folder_item(row)) {
            for (int child = 0; child < row->childCount(); ++child) {
                add(item_entry_id(row->child(child)));
            }
        } else {
            add(item_entry_id(row));
        }
    }
    return ids;
}

QString PresetTreeWidget::current_id() const { return item_entry_id(currentItem()); }

QString PresetTreeWidget::current_folder() const {
    const QTreeWidgetItem* row = currentItem();
    return is_folder_item(row) ? row->data(0, Qt::UserRole).toString() : QString();
}

// Visible means not hidden by the filter: an entry in a collapsed folder counts. Rows without an
// id are passed over.
QString PresetTreeWidget::first_visible_entry_id() const {
    for (int index = 0; index < topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = topLevelItem(index);
        if (row->isHidden()) {
            continue;
        }
        if (is_folder_item(row)) {
            for (int child = 0; child < row->childCount(); ++child) {
                if (!row->child(child)->isHidden()) {
                    return item_entry_id(row->child(child));
                }
            }
            continue;
        }
        if (const QString id = item_entry_id(row); !id.isEmpty()) {
            return id;
        }
    }
    return {};
}

void PresetTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that began in this tree are taken, since the drop files this tree's own
    // selection.
    if (drop_callback_ && event->source() == this) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PresetTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (drop_callback_ && event->source() == this) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PresetTreeWidget::dropEvent(QDropEvent* event) {
    if (!drop_callback_ || event->source() != this) {
        event->ignore();
        return;
    }
    // The view moves no rows itself: the owner refiles and reloads.
    event->setDropAction(Qt::IgnoreAction);
    // The drag ends with IgnoreAction instead of a move, so its source does not remove the dragged
    // rows.
    event->accept();
    drop_selected_on(itemAt(event->position().toPoint()));
}

// A folder row or an entry inside it stands for that folder. A top-level entry, a prepended row or
// empty space (null) leaves the name empty, which means the top level.
void PresetTreeWidget::drop_selected_on(QTreeWidgetItem* item) {
    QString folder;
    if (is_folder_item(item)) {
        folder = item->data(0, Qt::UserRole).toString();
    } else if (item != nullptr && is_folder_item(item->parent())) {
        folder = item->parent()->data(0, Qt::UserRole).toString();
    }
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) {
        return;
    }
    // Later, so that the callback may rebuild the rows freely.
    QTimer::singleShot(0, this, [this, ids, folder] {
        // Tested again because the callback may have been cleared since the drop. Ids and folder
        // were copied, as the rows may be gone too.
        if (drop_callback_) {
            drop_callback_(ids, folder);
        }
    });
}

}  // namespace velmor::ui
