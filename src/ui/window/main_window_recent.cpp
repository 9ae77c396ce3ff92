// The recent files and folders of the window: the shared lists adopted from
// the recent-history file after every locked change, the background check
// that hides gone entries, and opening from the lists.

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/open/open_file_filter.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_history.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/network_locations.h"
#include "ui/shell/open_records.h"
#include "ui/window/main_window.h"
#include "ui/window/open/unseen_window_work.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/start/start_panel.h"

namespace velmor::ui {

namespace {

// Keeps two views of the recent files and folders: the stored lists as last read, and the shown
// lists without entries found missing. Changes go through the shared history file, and the window
// adopts the list that comes back; an unseen window updates its own lists first and queues the
// write. A background worker looks for missing entries and posts its result to the main thread,
// where it is merged with what changed meanwhile. Menus that are not visible are marked stale and
// rebuilt when next needed.
constexpr qint64 kRecentCheckThrottleMs = 30000;
constexpr int kRecentRefreshIntervalMs = 2000;

// Missing entries are left out of the result but stay in the stored list, so a file on a drive
// that comes back can be shown again. The order is kept, and blank entries are skipped.
[[nodiscard]] QList<QString> shown_entries(const QList<QString>& stored, const QSet<QString>& missing) {
    QList<QString> shown;
    shown.reserve(stored.size());
    for (const QString& entry : stored) {
        if (!entry.trimmed().isEmpty() && !missing.contains(entry)) {
            shown.append(entry);
        }
    }
    return shown;
}

// Removing first prevents duplicates: adding c to a, b, c gives c, a, b.
void add_to_front(QList<QString>& list, const QString& path) {
    list.removeAll(path);
    list.prepend(path);
}

// A hidden window, or the connector's that paints nothing, shows no menu.
[[nodiscard]] bool recent_menus_shown(const MainWindow& window) {
    return window.isVisible() && !window_unseen(window);
}

}  // namespace

// The lists must be loaded before the retranslation callback is registered, because that callback
// runs at once and builds the menus from them.
void MainWindow::start_recent_history(QMenu* file_menu) {
    load_recent_files();
    load_recent_folders();
    // Runs at once too, building both menus.
    register_retranslation([this] {
        rebuild_recent_files_menu();
        rebuild_recent_folders_menu();
    });
    if (file_menu != nullptr) {
        connect(file_menu, &QMenu::aboutToShow, this, [this] { refresh_recent_history(); });
    }
    // A list left stale by a hidden window catches up when it pops up on its own.
    for (QMenu* list : {recent_files_menu_.data(), recent_folders_menu_.data()}) {
        if (list != nullptr) {
            connect(list, &QMenu::aboutToShow, this, [this] {
                if (recent_menus_stale_) {
                    recent_menus_stale_ = false;
                    rebuild_recent_files_menu();
                    rebuild_recent_folders_menu();
                }
            });
        }
    }
    // A zero delay puts the first check off until the event loop runs, by which time the window
    // may already be closing.
    QTimer::singleShot(0, this, [this] {
        if (!tearing_down_) {
            schedule_recent_history_check(true);
        }
    });
    // Other processes' changes are picked up while the start panel shows the lists.
    auto* refresh = new QTimer(this);
    refresh->setObjectName(QStringLiteral("recentHistoryRefreshTimer"));
    refresh->setInterval(kRecentRefreshIntervalMs);
    connect(refresh, &QTimer::timeout, this, [this] {
        // An open popup holds the refresh back, so that a menu is not rebuilt while the user is
        // choosing from it.
        if (start_panel_ != nullptr && start_panel_->isVisible() && QApplication::activePopupWidget() == nullptr &&
            !tearing_down_) {
            refresh_recent_history();
            start_panel_->set_recent_files(recent_files_);
            start_panel_->set_open_files(open_file_paths());
        }
    });
    refresh->start();
}

// Entries still queued for writing are not in the file yet, so the list just read passes through
// the queue's helper before it is adopted.
void MainWindow::load_recent_files() {
    const QString key = QString::fromLatin1(kRecentFilesKey);
    set_recent_files_from_stored(with_queued_recent_history(*this, key, read_recent_history(key)));
}

void MainWindow::load_recent_folders() {
    const QString key = QString::fromLatin1(kRecentFoldersKey);
    set_recent_folders_from_stored(with_queued_recent_history(*this, key, read_recent_history(key)));
}

// Sets the stored and the shown list together so that they cannot drift apart. The limit cuts the
// oldest entries and applies before missing ones are hidden, so with two missing files the menu is
// two entries short of the stored list.
void MainWindow::set_recent_files_from_stored(QList<QString> stored) {
    if (stored.size() > kRecentFileLimit) {
        stored.resize(kRecentFileLimit);
    }
    stored_recent_files_ = std::move(stored);
    recent_files_ = shown_entries(stored_recent_files_, missing_recent_files_);
}

void MainWindow::set_recent_folders_from_stored(QList<QString> stored) {
    if (stored.size() > kRecentFolderLimit) {
        stored.resize(kRecentFolderLimit);
    }
    stored_recent_folders_ = std::move(stored);
    recent_folders_ = shown_entries(stored_recent_folders_, missing_recent_folders_);
}

void MainWindow::add_recent_file(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.isEmpty()) {
        return;
    }
    // A file that has just been used is no longer treated as missing. Noting it as touched also
    // keeps a check that is already running from hiding it again with an older result.
    missing_recent_files_.remove(absolute);
    recent_check_touched_paths_.insert(absolute);
    if (window_unseen(*this)) {
        // An agent's reply does not wait for the locked write of the stored
        // list: the lists take the file now, the file after this turn.
        QList<QString> files = stored_recent_files_;
        add_to_front(files, absolute);
        set_recent_files_from_stored(std::move(files));
        queue_recent_history_addition(*this, QString::fromLatin1(kRecentFilesKey), absolute, kRecentFileLimit);
    } else {
        // The callback edits the list held in the file, and the returned list replaces the
        // window's own, so entries added by other processes arrive at the same time.
        set_recent_files_from_stored(update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit,
                                                           [&](QList<QString>& list) { add_to_front(list, absolute); }));
    }
    // The menus of a window nobody sees wait until the File menu, the start
    // screen or the command search shows them.
    if (recent_menus_shown(*this)) {
        rebuild_recent_files_menu();
    } else {
        recent_menus_stale_ = true;
    }
    // Using a file also moves its folder to the front of the recent folders.
    add_recent_folder(QFileInfo(absolute).absolutePath());
    capture_recent_thumbnail(*this, absolute, 0);
}

void MainWindow::add_recent_folder(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.isEmpty()) {
        return;
    }
    missing_recent_folders_.remove(absolute);
    recent_check_touched_paths_.insert(absolute);
    if (window_unseen(*this)) {
        QList<QString> folders = stored_recent_folders_;
        add_to_front(folders, absolute);
        set_recent_folders_from_stored(std::move(folders));
        queue_recent_history_addition(*this, QString::fromLatin1(kRecentFoldersKey), absolute, kRecentFolderLimit);
    } else {
        set_recent_folders_from_stored(update_recent_history(QString::fromLatin1(kRecentFoldersKey),
                                                             kRecentFolderLimit,
                                                             [&](QList<QString>& list) { add_to_front(list, absolute); }));
    }
    if (recent_menus_shown(*this)) {
        rebuild_recent_folders_menu();
    } else {
        // One flag covers both menus, so whoever clears it has to rebuild the files menu and the
        // folders menu.
        recent_menus_stale_ = true;
    }
}

void MainWindow::replace_recent_file(const QString& old_path, const QString& new_path) {
    if (new_path.isEmpty()) {
        return;
    }
    // Queued additions are written first; otherwise the old path could still be waiting in the
    // queue, and the replacement would not find it in the file.
    write_queued_recent_history(*this);
    const QString renamed = QFileInfo(new_path).absoluteFilePath();
    if (renamed.isEmpty()) {
        return;
    }
    missing_recent_files_.remove(old_path);
    missing_recent_files_.remove(renamed);
    recent_check_touched_paths_.remove(old_path);
    recent_check_touched_paths_.insert(renamed);
    set_recent_files_from_stored(
        update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit, [&](QList<QString>& list) {
            // The entry is changed in place, so a renamed file keeps its position instead of
            // moving to the front.
            for (QString& entry : list) {
                if (same_stored_path(entry, old_path)) {
                    entry = renamed;
                }
            }
        }));
    rebuild_recent_files_menu();
    capture_recent_thumbnail(*this, renamed, 0);
}

void MainWindow::remove_recent_path(const QString& path, bool folders, bool rebuild_menu) {
    if (path.isEmpty()) {
        return;
    }
    write_queued_recent_history(*this);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Both sides are compared as absolute paths, so an entry stored in another form, such as a
    // relative one, is removed too.
    const auto remove = [&](QList<QString>& list) {
        list.removeIf([&](const QString& entry) { return QFileInfo(entry).absoluteFilePath() == absolute; });
    };
    if (folders) {
        set_recent_folders_from_stored(
            update_recent_history(QString::fromLatin1(kRecentFoldersKey), kRecentFolderLimit, remove));
    } else {
        set_recent_files_from_stored(
            update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit, remove));
    }
    if (rebuild_menu) {
        rebuild_recent_menu(folders);
    } else {
        // A caller that removes a path without a rebuild leaves the menus showing it until the
        // next refresh.
        recent_menus_stale_ = true;
    }
}

void MainWindow::clear_recent_files() {
    // Writing the queue before clearing matters: an addition written afterwards would bring an
    // entry back into the emptied list.
    write_queued_recent_history(*this);
    set_recent_files_from_stored(update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit,
                                                       [](QList<QString>& list) { list.clear(); }));
    rebuild_recent_files_menu();
}

void MainWindow::clear_recent_folders() {
    write_queued_recent_history(*this);
    set_recent_folders_from_stored(update_recent_history(QString::fromLatin1(kRecentFoldersKey), kRecentFolderLimit,
                                                         [](QList<QString>& list) { list.clear(); }));
    rebuild_recent_folders_menu();
}

// The menus follow the shown lists, but the result reports a change in the stored ones. When a
// check has just hidden a file, the menu is rebuilt and the result is still false, so no new check
// is forced.
bool MainWindow::reload_recent_history() {
    const QList<QString> files = recent_files_;
    const QList<QString> folders = recent_folders_;
    const QList<QString> stored_files = stored_recent_files_;
    const QList<QString> stored_folders = stored_recent_folders_;
    load_recent_files();
    load_recent_folders();
    if (recent_files_ != files) {
        rebuild_recent_files_menu();
    }
    if (recent_folders_ != folders) {
        rebuild_recent_folders_menu();
    }
    return stored_recent_files_ != stored_files || stored_recent_folders_ != stored_folders;
}

void MainWindow::refresh_recent_history() {
    // Stale menus are handled first because the reload compares lists, not menus. A file added
    // while the window was hidden is already in the list, so the reload alone would see no
    // difference and leave the menu old.
    if (recent_menus_stale_) {
        recent_menus_stale_ = false;
        rebuild_recent_files_menu();
        rebuild_recent_folders_menu();
    }
    schedule_recent_history_check(reload_recent_history());
}

void MainWindow::schedule_recent_history_check(bool force) {
    // One check runs at a time. A forced request made meanwhile is remembered and starts another
    // check afterwards; an unforced one is dropped.
    if (recent_check_running_) {
        recent_check_rerun_ = recent_check_rerun_ || force;
        return;
    }
    // Unforced requests are limited to one check in 30 seconds, counted from the start of the
    // last. The refresh timer asks every 2 seconds, so most of its requests end here.
    if (!force && recent_check_clock_.isValid() && recent_check_clock_.elapsed() < kRecentCheckThrottleMs) {
        return;
    }
    recent_check_clock_.restart();
    recent_check_running_ = true;
    recent_check_rerun_ = false;
    // Cleared at the start because the worker receives the lists as they are now; paths touched
    // from here on are the ones its result may have wrong.
    recent_check_touched_paths_.clear();
    // The window may be destroyed while the worker runs, so the result reaches it through a
    // guarded pointer.
    const QPointer<MainWindow> self(this);
    QCoreApplication* application = QCoreApplication::instance();
    auto finish = [self](std::shared_ptr<RecentHistoryCheck> found) {
        if (self == nullptr || self->tearing_down_) {
            return;
        }
        MainWindow& window = *self;
        // Paths used during the check override its findings, which describe an earlier moment.
        for (const QString& touched : std::as_const(window.recent_check_touched_paths_)) {
            found->missing_files.remove(touched);
            found->missing_folders.remove(touched);
            found->file_sizes.remove(touched);
        }
        window.missing_recent_files_ = std::move(found->missing_files);
        window.missing_recent_folders_ = std::move(found->missing_folders);
        window.recent_file_sizes_ = std::move(found->file_sizes);
        if (window.start_panel_ != nullptr) {
            window.start_panel_->set_recent_file_sizes(window.recent_file_sizes_);
        }
        // Must be reset before the rerun below, which would otherwise take this check as still
        // running and merely set the rerun flag again.
        window.recent_check_running_ = false;
        // With a popup open the lists are left alone, and the new missing sets take effect at the
        // next reload.
        if (QApplication::activePopupWidget() == nullptr) {
            (void)window.reload_recent_history();
        }
        if (window.recent_check_rerun_) {
            window.schedule_recent_history_check(true);
        }
    };
    try {
        // The worker gets its own copies of both lists and does not read the window's members from
        // its thread.
        run_tracked_background_worker(
            [files = stored_recent_files_, folders = stored_recent_folders_, application, finish] {
                auto found = std::make_shared<RecentHistoryCheck>(
                    check_recent_history(files, folders, read_system_mounts()));
                if (application != nullptr) {
                    // Posted to the application object because the window may be gone by then. The
                    // queued call runs finish on the application's thread, where widgets may be
                    // used.
                    QMetaObject::invokeMethod(
                        application, [finish, found] { finish(found); }, Qt::QueuedConnection);
                }
            });
    } catch (const std::exception&) {
        // No thread: the lists stay as they are until the next check.
        recent_check_running_ = false;
    }
}

void MainWindow::open_recent_document(const QString& path) {
    if (QFileInfo::exists(path)) {
        open_document_path(path, OpenExisting::Activate, PdfOpen::AllowViewer, TemplateOpen::AsUntitled);
        return;
    }
    // Unlike the background check, which merely hides an entry, a failed attempt to open it
    // removes it from the shared file as well.
    set_recent_files_from_stored(update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit,
                                                       [&](QList<QString>& list) { list.removeAll(path); }));
    rebuild_recent_files_menu();
    show_status_error(tr("Recent file is missing"));
}

void MainWindow::open_recent_folder(const QString& path) {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    // If the folder has gone, the dialog starts in the last used directory instead.
    const QString start = QFileInfo(path).isDir() ? path : last_open_directory();
    QString filter = remembered_open_filter();
    const QStringList paths = get_open_file_names(this, tr("Open"), start, open_file_filter(), &filter,
                                                  QStringLiteral("openFileDialog"), FilterNameDetails::Hide);
    if (paths.isEmpty()) {
        return;
    }
    remember_open_filter(filter);
    const QPointer<MainWindow> self(this);
    begin_open_batch();
    for (const QString& each : paths) {
        open_document_path(each, OpenExisting::Activate, PdfOpen::AllowViewer, TemplateOpen::AsUntitled);
        // Opening a document may end with this window destroyed. The guarded pointer has to be
        // tested first, since tearing_down_ is a member and cannot be read once the window is
        // gone.
        if (self == nullptr || tearing_down_) {
            return;
        }
    }
    end_open_batch();
}

QList<QString> MainWindow::open_file_paths() const {
    QList<QString> paths;
    for (const std::int64_t id : session_store().ids()) {
        // Documents that have not been saved to a file have no path and are left out.
        if (const DocumentSession* each = session_store().find_by_id(id);
            each != nullptr && !each->file_path.isEmpty()) {
            paths.append(each->file_path);
        }
    }
    return paths;
}

// Either view may not exist yet, so each is checked by itself before it receives the open paths.
void MainWindow::refresh_recent_open_marks() {
    if (recent_files_list_menu_.list != nullptr) {
        recent_files_list_menu_.list->set_open_paths(open_file_paths());
    }
    if (start_panel_ != nullptr) {
        start_panel_->set_open_files(open_file_paths());
    }
}

}  // namespace velmor::ui
