#pragma once

// The recent files and folders as the recent-history settings file keeps
// them, shared by every process that names the same file: each change is one
// read-modify-write under a lock file beside it, and a check finds the
// entries that have gone. The storage functions run on the GUI thread (the
// lock wait blocks it for at most one second); `check_recent_history` runs on
// any thread and touches only the file system.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

#include "ui/shell/network_locations.h"

namespace velmor::ui {

inline constexpr int kRecentFileLimit = 500;
inline constexpr int kRecentFolderLimit = 200;
inline constexpr int kRecentHistoryLockWaitMs = 1000;
inline constexpr auto kRecentFilesKey = "recentFiles";
inline constexpr auto kRecentFoldersKey = "recentFolders";

// The lock file of a settings file: its name followed by ".recent-lock".
[[nodiscard]] QString recent_history_lock_path(const QString& settings_file);

// One locked read-modify-write of the list under `key`: cut to `limit`,
// modified, de-duplicated (first occurrence kept, case-sensitive), cut again
// and stored. Returns the list now stored; when the lock is not taken within
// one second it logs "Could not lock recent history for update", writes
// nothing and returns the list as the file holds it.
QList<QString> update_recent_history(const QString& key, int limit,
                                     const std::function<void(QList<QString>&)>& modify);

// The list under `key` after a sync, read without the lock (absent: empty).
[[nodiscard]] QList<QString> read_recent_history(const QString& key);

// What one check found, keyed by the stored strings.
struct RecentHistoryCheck {
    QSet<QString> missing_files;
    QSet<QString> missing_folders;
    QHash<QString, qint64> file_sizes;
};

// Files that do not exist are missing and files that do are sized; folders
// that are not directories are missing. Entries that are blank or on a
// network location (by `mounts`) are never touched.
[[nodiscard]] RecentHistoryCheck check_recent_history(const QList<QString>& files, const QList<QString>& folders,
                                                      const std::vector<MountEntry>& mounts);

}  // namespace velmor::ui
