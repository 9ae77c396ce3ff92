/*
 * Keeps a tree and a grid of the same presets in one stack and forwards calls to them. Entry,
 * folder and drop callbacks and the collapse memory go to both, while queries, reloads and filter
 * text go only to the shown one, so the hidden view's rows may be out of date. set_grid_view
 * bridges that gap: it reads the state out of the old view, rebuilds the new one from it and only
 * then flips the stack. Which view is active is not stored but read from the stack's current
 * widget.
 */
#include "ui/presets/preset_browser_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

namespace velmor::ui {

PresetBrowserView::PresetBrowserView(QWidget* parent)
    : QStackedWidget(parent), tree_(new PresetTreeWidget(this)), grid_(new PresetGridWidget(this)) {
    addWidget(tree_);
    addWidget(grid_);
    setCurrentWidget(tree_);
    // The hidden view changes its selection too, for instance while set_grid_view rebuilds it. The
    // check lets only the shown view report.
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!grid_view() && selection_changed_callback_) {
            selection_changed_callback_();
        }
    });
    connect(grid_, &QListWidget::itemSelectionChanged, this, [this] {
        if (grid_view() && selection_changed_callback_) {
            selection_changed_callback_();
        }
    });
    // The callback is looked up at each toggle, so set_folder_toggled_callback can replace it
    // later without another connection.
    const auto tree_toggled = [this] {
        if (tree_folder_toggled_callback_) {
            tree_folder_toggled_callback_();
        }
    };
    connect(tree_, &QTreeWidget::itemExpanded, this, tree_toggled);
    connect(tree_, &QTreeWidget::itemCollapsed, this, tree_toggled);
}

PresetBrowserView::~PresetBrowserView() = default;

QWidget* PresetBrowserView::active_view() const {
    return grid_view() ? static_cast<QWidget*>(grid_) : static_cast<QWidget*>(tree_);
}

bool PresetBrowserView::grid_view() const { return currentWidget() == grid_; }

void PresetBrowserView::set_entries_callback(const PresetTreeWidget::EntriesCallback& callback) {
    tree_->set_entries_callback(callback);
    grid_->set_entries_callback(callback);
}

void PresetBrowserView::set_folder_label_callback(const PresetTreeWidget::FolderLabelCallback& callback) {
    tree_->set_folder_label_callback(callback);
    grid_->set_folder_label_callback(callback);
}

void PresetBrowserView::set_reload_fallback(ReloadFallback fallback) {
    tree_->set_reload_fallback(fallback);
    grid_->set_reload_fallback(fallback);
}

void PresetBrowserView::set_entry_clicked_callback(const PresetTreeWidget::IdCallback& callback) {
    tree_->set_entry_clicked_callback(callback);
    grid_->set_entry_clicked_callback(callback);
}

void PresetBrowserView::set_entry_double_clicked_callback(const PresetTreeWidget::IdCallback& callback) {
    tree_->set_entry_double_clicked_callback(callback);
    grid_->set_entry_double_clicked_callback(callback);
}

void PresetBrowserView::set_drop_callback(const PresetTreeWidget::DropCallback& callback) {
    tree_->set_drop_callback(callback);
    grid_->set_drop_callback(callback);
}

void PresetBrowserView::set_folder_toggled_callback(const std::function<void()>& callback) {
    if (!callback) {
        return;
    }
    // The tree reports through the connections made in the constructor, the grid through a
    // callback of its own.
    tree_folder_toggled_callback_ = callback;
    grid_->set_folder_toggled_callback(callback);
}

void PresetBrowserView::set_collapsed_folders(const QStringList& folders) {
    tree_->set_collapsed_folders(folders);
    grid_->set_collapsed_folders(folders);
}

void PresetBrowserView::remember_collapsed_folders() {
    grid_view() ? grid_->remember_collapsed_folders() : tree_->remember_collapsed_folders();
}

void PresetBrowserView::reload(const QString& id_to_select) {
    grid_view() ? grid_->reload(id_to_select) : tree_->reload(id_to_select);
}

QStringList PresetBrowserView::collapsed_folders() const {
    return grid_view() ? grid_->collapsed_folders() : tree_->collapsed_folders();
}

QString PresetBrowserView::current_id() const { return grid_view() ? grid_->current_id() : tree_->current_id(); }

QString PresetBrowserView::current_folder() const {
    return grid_view() ? grid_->current_folder() : tree_->current_folder();
}

QString PresetBrowserView::first_visible_entry_id() const {
    return grid_view() ? grid_->first_visible_entry_id() : tree_->first_visible_entry_id();
}

QStringList PresetBrowserView::selected_ids() const {
    return grid_view() ? grid_->selected_ids() : tree_->selected_ids();
}

void PresetBrowserView::set_filter_text(const QString& text) {
    // Kept here as well because only the shown view gets the text; set_grid_view passes it on when
    // the other view takes over.
    filter_text_ = text.trimmed();
    grid_view() ? grid_->set_filter_text(text) : tree_->set_filter_text(text);
}

// The current entry counts only while its row is not hidden. A current folder row yields no entry
// id, so it falls through to the first visible entry as well.
QString PresetBrowserView::current_or_first_visible_entry_id() const {
    if (grid_view()) {
        const QListWidgetItem* current = grid_->currentItem();
        const QString id = PresetGridWidget::item_entry_id(current);
        if (!id.isEmpty() && !grid_->isRowHidden(grid_->row(current))) {
            return id;
        }
        return grid_->first_visible_entry_id();
    }
    const QTreeWidgetItem* current = tree_->currentItem();
    const QString id = PresetTreeWidget::item_entry_id(current);
    // Hiding a folder leaves its children's own hidden flags alone, so the parent has to be asked
    // too.
    if (!id.isEmpty() && !current->isHidden() && (current->parent() == nullptr || !current->parent()->isHidden())) {
        return id;
    }
    return tree_->first_visible_entry_id();
}

// Unlike current_or_first_visible_entry_id, this accepts a folder row as the current one. If the
// filter hides every row, only the focus moves.
void PresetBrowserView::focus_first_visible() {
    active_view()->setFocus(Qt::TabFocusReason);
    if (grid_view()) {
        const QListWidgetItem* current = grid_->currentItem();
        if (current != nullptr && !grid_->isRowHidden(grid_->row(current))) {
            return;
        }
        for (int index = 0; index < grid_->count(); ++index) {
            if (!grid_->isRowHidden(index)) {
                grid_->setCurrentRow(index);
                return;
            }
        }
        return;
    }
    const auto hidden = [](const QTreeWidgetItem* item) {
        return item->isHidden() || (item->parent() != nullptr && item->parent()->isHidden());
    };
    if (const QTreeWidgetItem* current = tree_->currentItem(); current != nullptr && !hidden(current)) {
        return;
    }
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if (!hidden(*it)) {
            tree_->setCurrentItem(*it);
            return;
        }
    }
}

void PresetBrowserView::set_grid_view(bool to_grid) {
    if (to_grid == grid_view()) {
        return;
    }
    QWidget* old_view = active_view();
    const bool had_rows = grid_view() ? grid_->count() > 0 : tree_->topLevelItemCount() > 0;
    QStringList collapsed;
    // Under a filter the grid's folders are forced open, and a view without rows has no folder
    // state to read. In both cases the remembered set is the one that holds the user's own choice.
    if (!filter_text_.isEmpty() || !had_rows) {
        collapsed = grid_view() ? grid_->remembered_collapsed_folders() : tree_->remembered_collapsed_folders();
    } else {
        collapsed = collapsed_folders();
    }
    // Id, folder and focus must be read before the stack flips: the queries follow the shown view,
    // and a widget loses the focus once it is hidden.
    const QString id = current_id();
    const QString folder = current_folder();
    const bool had_focus = old_view->hasFocus();
    if (to_grid) {
        // The order matters: reload takes each folder's open state from the memory set here, and
        // the filter comes last because, when it starts, the grid saves the state of the rows it
        // finds.
        grid_->set_collapsed_folders(collapsed);
        grid_->reload(id);
        // With a folder current there is no entry id for reload to select, so the folder's row is
        // made current by name.
        if (id.isEmpty() && !folder.isEmpty()) {
            grid_->setCurrentItem(grid_->folder_item(folder));
        }
        grid_->set_filter_text(filter_text_);
        setCurrentWidget(grid_);
    } else {
        tree_->set_collapsed_folders(collapsed);
        tree_->reload(id);
        if (id.isEmpty() && !folder.isEmpty()) {
            for (int index = 0; index < tree_->topLevelItemCount(); ++index) {
                QTreeWidgetItem* row = tree_->topLevelItem(index);
                if (PresetTreeWidget::is_folder_item(row) && row->data(0, Qt::UserRole).toString() == folder) {
                    tree_->setCurrentItem(row);
                    break;
                }
            }
        }
        if (!filter_text_.isEmpty()) {
            tree_->set_filter_text(filter_text_);
        }
        setCurrentWidget(tree_);
    }
    if (had_focus) {
        active_view()->setFocus(Qt::OtherFocusReason);
    }
    // Reported once per switch, even if the same entry stays current. Changes made during the
    // rebuild were held back because the new view was not shown yet.
    if (selection_changed_callback_) {
        selection_changed_callback_();
    }
}

void PresetBrowserView::connect_view_buttons(QAbstractButton* tree_button, QAbstractButton* grid_button,
                                             const std::function<void(bool)>& callback) {
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QAbstractButton* button : {tree_button, grid_button}) {
        button->setCheckable(true);
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            tool->setAutoRaise(true);
        }
        group->addButton(button);
    }
    (grid_view() ? grid_button : tree_button)->setChecked(true);
    // Reacts to clicked and not to toggled, so checking a button from code switches nothing. An
    // exclusive group still delivers a click on the button that is already checked; the view test
    // drops it, so the callback hears only of real switches.
    connect(tree_button, &QAbstractButton::clicked, this, [this, callback] {
        if (grid_view()) {
            set_grid_view(false);
            if (callback) {
                callback(false);
            }
        }
    });
    connect(grid_button, &QAbstractButton::clicked, this, [this, callback] {
        if (!grid_view()) {
            set_grid_view(true);
            if (callback) {
                callback(true);
            }
        }
    });
}

}  // namespace velmor::ui
