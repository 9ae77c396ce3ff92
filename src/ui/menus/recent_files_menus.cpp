// The File menu's Open Recent File and Open Recent Folder submenus: numbered
// items with ranged submenus of 50, or, where the menu bar is not native, a
// filter field above a scrolling list; and the context menu of every recent
// entry. The lists themselves are the window's recent history.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <optional>

#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_history.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/start/start_panel.h"

namespace velmor::ui {

namespace {

// Both the number of items placed directly in the menu and the size of each range submenu after
// them.
constexpr int kRecentMenuBlock = 50;
constexpr int kRecentListRows = 12;
constexpr int kRecentFileSearchKind = 5;
constexpr int kRecentFolderSearchKind = 6;
// Upper bound for close_active_popups: a popup that refuses to close stays the active one, and
// without a bound the loop would never end.
constexpr int kPopupCloseLevels = 8;
// Marks a menu whose right clicks open the context menu of a recent entry. Folder menus carry it
// too; the property below is what tells them apart.
constexpr char kRecentFilesMenuProperty[] = "velmor.recentFilesMenu";
constexpr char kRecentFoldersMenuProperty[] = "velmor.recentFoldersMenu";

// Unset means that the menu bar itself is asked. The value is static, so it holds for every window
// of the process, not just the one it was set through.
std::optional<bool>& native_menu_bar_override() {
    static std::optional<bool> native;
    return native;
}

// Popups close from the innermost outwards: Qt names the top one as active, and once it is closed
// the one beneath it takes its place.
void close_active_popups() {
    for (int level = 0; level < kPopupCloseLevels; ++level) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            return;
        }
        popup->close();
    }
}

}  // namespace

// Takes effect at the next rebuild, because only build_recent_list_menu reads the value; an empty
// optional goes back to asking the menu bar.
void MainWindow::set_native_menu_bar_for_testing(std::optional<bool> native) {
    native_menu_bar_override() = native;
}

// Returns the window's live history and not a copy, so a refill after a removal sees the list as
// it is then.
const QList<QString>& MainWindow::recent_list_paths(const RecentListMenu& entry) const {
    return entry.folders ? recent_folders_ : recent_files_;
}

void MainWindow::rebuild_recent_files_menu() {
    rebuild_recent_menu(false);
}

void MainWindow::rebuild_recent_folders_menu() {
    rebuild_recent_menu(true);
}

// Empties one of the two submenus and fills it again from the history. The filter list is tried
// first; when build_recent_list_menu declines, the numbered items, range submenus and the clear
// entry are made instead.
void MainWindow::rebuild_recent_menu(bool folders) {
    // The start panel shows recent files as well, and is refreshed before the check for a menu so
    // that it stays current even when there is none.
    if (!folders && start_panel_ != nullptr) {
        start_panel_->set_recent_files(recent_files_);
        start_panel_->set_open_files(open_file_paths());
    }
    QMenu* menu = folders ? recent_folders_menu_.data() : recent_files_menu_.data();
    RecentListMenu& entry = folders ? recent_folders_list_menu_ : recent_files_list_menu_;
    // Without a menu the record is reset, so that no handler goes on using widgets of a menu that
    // is gone; only the folder flag is kept.
    if (menu == nullptr) {
        entry = RecentListMenu{.folders = folders};
        return;
    }
    const QList<QString>& paths = folders ? recent_folders_ : recent_files_;
    menu->clear();
    // Submenus made by an earlier rebuild are children of the menu, not its actions.
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop because a rebuild may be running inside a call from
        // one of these submenus. Detaching them now keeps a second rebuild in the same turn from
        // finding them again.
        old->setParent(nullptr);
        old->deleteLater();
    }
    menu->setEnabled(!paths.isEmpty());
    if (build_recent_list_menu(entry, menu)) {
        return;
    }
    const int count = static_cast<int>(paths.size());
    const auto add_item = [this, folders](QMenu* target, int position, const QString& path) {
        // The path is inserted last, so a "%1" inside it is not taken for a placeholder. The
        // mnemonic is the first digit of the position: item 12 reads "&12 " and then the path, and
        // answers to 1.
        QAction* item = target->addAction(QStringLiteral("&%1 %2").arg(position).arg(QDir::toNativeSeparators(path)));
        item->setToolTip(path);
        // The untouched path, as the history holds it; show_recent_file_context_menu reads it back
        // from here and not from the visible text.
        item->setData(path);
        item->setProperty("velmor.commandSearchDataEntry", true);
        item->setProperty("velmor.commandSearchKind", folders ? kRecentFolderSearchKind : kRecentFileSearchKind);
        // Opening rebuilds the menu that holds the item, so it runs on the next turn.
        connect(item, &QAction::triggered, this, [this, folders, path] {
            // The path is captured by value, since the item may no longer exist when the timer
            // fires. With the window as context, the call is dropped if the window is destroyed
            // first, and tearing_down_ covers the time while it is being taken down.
            QTimer::singleShot(0, this, [this, folders, path] {
                if (tearing_down_) {
                    return;
                }
                if (folders) {
                    open_recent_folder(path);
                } else {
                    open_recent_document(path);
                }
            });
        });
    };
    for (int index = 0; index < std::min(count, kRecentMenuBlock); ++index) {
        add_item(menu, index + 1, paths[index]);
    }
    if (count > kRecentMenuBlock) {
        menu->addSeparator();
        // With 120 paths, items 1 to 50 are in the menu itself; first = 50 gives the range
        // "51-100", and first = 100 gives "101-120", its end cut to the count.
        for (int first = kRecentMenuBlock; first < count; first += kRecentMenuBlock) {
            const int last = std::min(first + kRecentMenuBlock, count);
            QMenu* range = menu->addMenu(folders ? tr("Recent Folders %1-%2").arg(first + 1).arg(last)
                                                 : tr("Recent Files %1-%2").arg(first + 1).arg(last));
            range->setObjectName(
                QStringLiteral("%1%2").arg(folders ? "fileOpenRecentFolderRangeMenu" : "fileOpenRecentRangeMenu")
                    .arg(first + 1));
            range->menuAction()->setMenuRole(QAction::NoRole);
            configure_recent_files_context_menu(range);
            // The call above marks the range as a recent menu; this second mark makes its context
            // menu offer the folder wording and act on the folder history.
            if (folders) {
                range->setProperty(kRecentFoldersMenuProperty, true);
            }
            // Numbering runs on from the menu into the ranges, so the first item of the second
            // block is 51 and not 1.
            for (int index = first; index < last; ++index) {
                add_item(range, index + 1, paths[index]);
            }
        }
    }
    if (count > 0) {
        menu->addSeparator();
        QAction* clear = menu->addAction(folders ? tr("Clear Recent Folders") : tr("Clear Recent Files"));
        clear->setObjectName(folders ? QStringLiteral("fileClearRecentFoldersAction")
                                     : QStringLiteral("fileClearRecentAction"));
        connect(clear, &QAction::triggered, this, [this, folders] {
            // Put off in the same way as opening an entry, so that the menu has finished handling
            // the click before its history is emptied.
            QTimer::singleShot(0, this, [this, folders] {
                if (tearing_down_) {
                    return;
                }
                if (folders) {
                    clear_recent_folders();
                } else {
                    clear_recent_files();
                }
            });
        });
    }
}

// Builds the filter field and the list as two widget actions in the menu, and returns false when
// the caller should make numbered items instead. The record must be one of the window's two and
// its folder flag must already be right: the flag picks the history, the names and the texts, and
// is not set here.
bool MainWindow::build_recent_list_menu(RecentListMenu& entry, QMenu* menu) {
    entry.menu = menu;
    // Cleared before the early return, because the widgets of an earlier build went with the
    // menu's old actions. In the numbered form the null pointers make the filter and key handling
    // do nothing.
    entry.filter_action = nullptr;
    entry.filter_edit = nullptr;
    entry.list = nullptr;
    // An empty history has nothing to filter. A value set for testing wins over what the menu bar
    // reports.
    if (menu == nullptr || recent_list_paths(entry).isEmpty() ||
        native_menu_bar_override().value_or(menuBar()->isNativeMenuBar())) {
        return false;
    }
    const bool folders = entry.folders;
    const QString prefix = folders ? QStringLiteral("fileOpenRecentFolder") : QStringLiteral("fileOpenRecent");
    const int average = QFontMetrics(menu->font()).averageCharWidth();
    // About 56 characters wide, within limits: an average width of 6 gives the fixed 380, 7 gives
    // 392, and from 10 upwards the width stays at 560.
    const int width = average < 7 ? 380 : std::min(average * 56, 560);

    auto* filter_row = new QWidget(menu);
    filter_row->setObjectName(prefix + QStringLiteral("FilterRow"));
    auto* filter_layout = new QHBoxLayout(filter_row);
    filter_layout->setContentsMargins(8, 6, 8, 6);
    auto* edit = new QLineEdit(filter_row);
    edit->setObjectName(prefix + QStringLiteral("FilterEdit"));
    edit->setClearButtonEnabled(true);
    edit->setFixedHeight(24);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setPlaceholderText(folders ? tr("Filter recent folders...") : tr("Filter recent files..."));
    // Lets the window see the field's key presses before the field does; handle_recent_menu_event
    // recognises the field by comparing it with the record's filter_edit.
    edit->installEventFilter(this);
    filter_layout->addWidget(edit);
    set_themed_style(*filter_row, QStringLiteral("QWidget#%1FilterRow { background: transparent; }").arg(prefix));
    auto* filter_action = new QWidgetAction(menu);
    filter_action->setObjectName(prefix + QStringLiteral("FilterAction"));
    // The action takes ownership of the row, so removing the action from the menu for good also
    // deletes the field inside it.
    filter_action->setDefaultWidget(filter_row);
    menu->addAction(filter_action);

    auto* list_row = new QWidget(menu);
    list_row->setObjectName(prefix + QStringLiteral("ListRow"));
    auto* list_layout = new QHBoxLayout(list_row);
    list_layout->setContentsMargins(6, 0, 6, 4);
    auto* list = new RecentFileList(list_row, kRecentListRows);
    list->setObjectName(prefix + QStringLiteral("List"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Focus stays in the filter field while the list is clicked, so typing goes on filtering; the
    // keys that move through the list are forwarded by handle_recent_list_filter_key.
    list->setFocusPolicy(Qt::NoFocus);
    list->setFixedWidth(width);
    // Counted from the whole history and not set again when a filter narrows the list.
    list->set_fixed_rows(static_cast<int>(recent_list_paths(entry).size()));
    list_layout->addWidget(list);
    set_themed_style(*list_row,
                     QStringLiteral("QWidget#%1ListRow { background: transparent; } "
                                    "QListWidget#%1List { background: @list_surface_bg; border: 1px solid "
                                    "@list_surface_border; border-radius: 5px; padding: 3px; }")
                         .arg(prefix));
    auto* list_action = new QWidgetAction(menu);
    list_action->setObjectName(prefix + QStringLiteral("ListAction"));
    list_action->setDefaultWidget(list_row);
    menu->addAction(list_action);

    // The slots below outlive this call, so they hold a pointer to the window's own record and
    // look up the current list and menu through it when they run.
    RecentListMenu* target = folders ? &recent_folders_list_menu_ : &recent_files_list_menu_;
    connect(edit, &QLineEdit::textChanged, this,
            [this, target](const QString& text) { apply_recent_list_filter(*target, text, -1); });
    // The row under the mouse becomes the current one, so that pointer and arrow keys share one
    // selection. A row without a path is passed over.
    connect(list, &QListWidget::itemEntered, list, [list](QListWidgetItem* item) {
        if (item != nullptr && !item->data(kRecentPathRole).toString().isEmpty()) {
            list->setCurrentItem(item);
        }
    });
    connect(list, &QListWidget::itemClicked, this, [this, target](QListWidgetItem* item) {
        if (item != nullptr) {
            open_recent_list_path(*target, item->data(kRecentPathRole).toString());
        }
    });
    list->set_remove_handler(
        [this, target, list](const QString& path) {
            // The row is looked up before the removal, while the path is still listed. It becomes
            // the row to keep, so the entry that moves up into the gap is selected next.
            int row = -1;
            for (int index = 0; index < list->count(); ++index) {
                if (list->item(index)->data(kRecentPathRole).toString() == path) {
                    row = index;
                    break;
                }
            }
            remove_recent_path(path, target->folders, false);
            // Refills only if this list is still the one in the record. A path that was not found
            // leaves row at -1, which is raised to 0 because a negative row would ask for a jump
            // to the top.
            if (target->list == list) {
                apply_recent_list_filter(*target, target->filter_edit->text(), std::max(row, 0));
            }
        },
        folders ? tr("Remove from Recent Folders") : tr("Remove from Recent Files"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, target, list](const QPoint& point) {
        QListWidgetItem* item = list->itemAt(point);
        const QString path = item == nullptr ? QString() : item->data(kRecentPathRole).toString();
        if (!path.isEmpty()) {
            // The signal of a scrolling view gives its point in viewport coordinates, so the
            // viewport and not the list maps it to the screen.
            show_recent_path_context_menu(list, target->menu, path, target->folders,
                                          list->viewport()->mapToGlobal(point));
        }
    });
    if (!folders) {
        list->set_open_paths(open_file_paths());
    }
    // The record must be complete before the first fill, since apply_recent_list_filter returns at
    // once while its list is null.
    entry.filter_action = filter_action;
    entry.filter_edit = edit;
    entry.list = list;
    apply_recent_list_filter(entry, QString(), -1);
    return true;
}

// Refills the list with the paths that match the text. A negative keep_row, used for a new filter
// text, selects the first match and scrolls to the top; any other value, used after a removal,
// keeps the scroll position and selects that row or the last one left.
void MainWindow::apply_recent_list_filter(RecentListMenu& entry, const QString& text, int keep_row) {
    if (entry.list == nullptr) {
        return;
    }
    RecentFileList& list = *entry.list;
    // Read before the refill, which replaces the rows and may move the scroll bar.
    const int scroll = list.verticalScrollBar()->value();
    const int shown = fill_recent_file_list(
        list, recent_list_paths(entry), text,
        entry.folders ? tr("No matching recent folders") : tr("No matching recent files"));
    if (keep_row < 0) {
        list.setCurrentRow(shown < 1 ? -1 : 0);
        list.scrollToTop();
        return;
    }
    // The layout is brought up to date first, because the scroll bar would otherwise limit the
    // restored value to an outdated range.
    list.doItemsLayout();
    // If row 4 was removed and 4 matches are left, min(3, 4) selects row 3, the new last one. With
    // no match, no row is current.
    list.setCurrentRow(shown < 1 ? -1 : std::min(shown - 1, keep_row));
    // Comes after the selection, because making a row current can itself scroll the list.
    list.verticalScrollBar()->setValue(scroll);
}

// Lets the list be driven from the filter field. True means that the key is used up and the field
// must not see it; other keys, Home and End among them, keep their meaning for the text cursor.
bool MainWindow::handle_recent_list_filter_key(RecentListMenu& entry, QKeyEvent& event) {
    if (entry.list == nullptr) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), false, 1);
        QCoreApplication::sendEvent(entry.list, &copy);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QListWidgetItem* current = entry.list->currentItem();
        QString path = current == nullptr ? QString() : current->data(kRecentPathRole).toString();
        // Falls back to the first row when no row with a path is current. If that has no path
        // either, nothing opens, but the key is still consumed.
        if (path.isEmpty() && entry.list->count() > 0) {
            path = entry.list->item(0)->data(kRecentPathRole).toString();
        }
        open_recent_list_path(entry, path);
        return true;
    }
    default:
        return false;
    }
}

// Common end of a click and of the Enter key: closes the menus now and opens the path on the next
// turn, when no popup is in the way and the list that asked may safely be rebuilt.
void MainWindow::open_recent_list_path(const RecentListMenu& entry, const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    close_active_popups();
    if (entry.menu != nullptr) {
        entry.menu->close();
    }
    // Copied out so that the deferred call does not depend on what the record holds by then.
    const bool folders = entry.folders;
    QTimer::singleShot(0, this, [this, folders, path] {
        if (tearing_down_) {
            return;
        }
        if (folders) {
            open_recent_folder(path);
        } else {
            open_recent_document(path);
        }
    });
}

// Prepares a menu for right clicks on its items, both through the context menu signal and through
// the window's event filter. Call it once per menu: a second call would connect the signal again
// and show the context menu twice.
void MainWindow::configure_recent_files_context_menu(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    menu->setProperty(kRecentFilesMenuProperty, true);
    menu->setContextMenuPolicy(Qt::CustomContextMenu);
    menu->installEventFilter(this);
    connect(menu, &QWidget::customContextMenuRequested, this,
            [this, guarded = QPointer<QMenu>(menu)](const QPoint& point) {
                if (guarded != nullptr) {
                    show_recent_file_context_menu(guarded, point);
                }
            });
}

// The recent menus' share of the window's event filter: true swallows the event, false lets it go
// on to the widget. Key presses matter only for the two filter fields, mouse and context menu
// events only for menus marked as recent.
bool MainWindow::handle_recent_menu_event(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (RecentListMenu* entry : {&recent_files_list_menu_, &recent_folders_list_menu_}) {
            if (entry->filter_edit != nullptr && watched == entry->filter_edit) {
                return handle_recent_list_filter_key(*entry, *static_cast<QKeyEvent*>(event));
            }
        }
        return false;
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr || !menu->property(kRecentFilesMenuProperty).toBool()) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const auto& mouse = *static_cast<QMouseEvent*>(event);
        if (mouse.button() != Qt::RightButton) {
            return false;
        }
        // The press is swallowed as well as the release, so the menu does not take a right click
        // for choosing the item. The context menu opens on release only, which gives one per
        // click.
        if (event->type() == QEvent::MouseButtonRelease) {
            show_recent_file_context_menu(menu, mouse.position().toPoint());
        }
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        show_recent_file_context_menu(menu, static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    }
    return false;
}

void MainWindow::show_recent_file_context_menu(QMenu* menu, const QPoint& point) {
    if (menu == nullptr) {
        return;
    }
    QAction* action = menu->actionAt(point);
    // Only path items carry data, so separators, the clear entry and the titles of range submenus
    // get no context menu.
    if (action == nullptr || action->isSeparator() || action->data().toString().isEmpty()) {
        return;
    }
    show_recent_path_context_menu(menu, menu, action->data().toString(),
                                  menu->property(kRecentFoldersMenuProperty).toBool(), menu->mapToGlobal(point));
}

// Shows the menu for one path and returns when it is closed. The anchor is its parent widget; the
// owner is the recent menu to close after a choice, and may be a range submenu.
void MainWindow::show_recent_path_context_menu(QWidget* anchor, QMenu* owner, const QString& path, bool folders,
                                               const QPoint& global_pos) {
    QMenu context(anchor);
    context.setObjectName(QStringLiteral("recentFileContextMenu"));
    // Guarded because the owner may be deleted while the context menu is open; close_menus then
    // does nothing.
    const QPointer<QMenu> owner_menu(owner);
    const auto close_menus = [this, owner_menu] {
        if (owner_menu == nullptr) {
            return;
        }
        owner_menu->close();
        // Closing a range submenu would leave the menu above it open, so both top menus are closed
        // as well.
        for (QMenu* each : {recent_files_menu_.data(), recent_folders_menu_.data()}) {
            if (each != nullptr) {
                each->close();
            }
        }
    };
    QAction* copy = context.addAction(folders ? tr("Copy Folder Path") : tr("Copy File Path"));
    copy->setObjectName(folders ? QStringLiteral("recentFolderCopyPathAction")
                                : QStringLiteral("recentFileCopyPathAction"));
    connect(copy, &QAction::triggered, this, [this, path, folders, close_menus] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(QDir::toNativeSeparators(path));
        }
        statusBar()->showMessage(folders ? tr("Folder path copied") : tr("File path copied"));
        close_menus();
    });
    QAction* reveal = context.addAction(tr("Open in File Explorer"));
    reveal->setObjectName(folders ? QStringLiteral("recentFolderOpenInExplorerAction")
                                  : QStringLiteral("recentFileOpenInExplorerAction"));
    connect(reveal, &QAction::triggered, this, [this, path, folders, close_menus] {
        reveal_path_in_file_explorer(path, !folders);
        close_menus();
    });
    context.addSeparator();
    QAction* remove = context.addAction(folders ? tr("Remove from Recent Folders") : tr("Remove from Recent Files"));
    remove->setObjectName(folders ? QStringLiteral("recentFolderRemoveAction")
                                  : QStringLiteral("recentFileRemoveAction"));
    connect(remove, &QAction::triggered, this, [this, path, folders, close_menus] {
        // The menus close first and the removal waits for the next turn, because this slot still
        // runs inside exec below, with the context menu and its anchor in use.
        close_menus();
        QTimer::singleShot(0, this, [this, path, folders] {
            if (!tearing_down_) {
                remove_recent_path(path, folders, true);
            }
        });
    });
    context.exec(global_pos);
}

}  // namespace velmor::ui
