/*
 * Reads and rewrites the stored recent lists in a settings file that several processes may share,
 * and checks which entries still exist. An update takes a process-wide mutex, then the lock file,
 * reloads the settings, edits the list and writes it back before it lets go. Plain reads take
 * neither lock. The check works only on the lists it is given and stores nothing.
 */
#include "ui/recent/recent_history.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <mutex>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

void cut_to(QList<QString>& list, int limit) {
    // A negative limit counts as 0 and empties the list.
    const qsizetype keep = std::max(limit, 0);
    if (list.size() > keep) {
        list.resize(keep);
    }
}

void remove_duplicates(QList<QString>& list) {
    QSet<QString> seen;
    QList<QString> kept;
    kept.reserve(list.size());
    for (const QString& entry : list) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            kept.append(entry);
        }
    }
    list = std::move(kept);
}

[[nodiscard]] bool blank(const QString& entry) {
    return entry.trimmed().isEmpty();
}

}  // namespace

QString recent_history_lock_path(const QString& settings_file) {
    return settings_file + QStringLiteral(".recent-lock");
}

QList<QString> update_recent_history(const QString& key, int limit,
                                     const std::function<void(QList<QString>&)>& modify) {
    // Writers of this process queue here: the lock file's retries back off from
    // 100 ms, which starves one writer among busy threads. The lock file still
    // keeps other processes out.
    static std::mutex writers;
    const std::lock_guard queued(writers);
    QSettings settings = recent_history_settings();
    const QString file = settings.fileName();
    (void)QDir().mkpath(QFileInfo(file).absolutePath());
    // The lock file lies beside the settings file, so the folder has to exist before the lock is
    // tried.
    QLockFile lock(recent_history_lock_path(file));
    if (!lock.tryLock(kRecentHistoryLockWaitMs)) {
        qWarning("Could not lock recent history for update");
        settings.sync();
        return settings.value(key).toStringList();
    }
    // Reloads once the lock is held; otherwise a list another process has just written would be
    // overwritten with older contents.
    settings.sync();
    QList<QString> list = settings.value(key).toStringList();
    cut_to(list, limit);
    if (modify) {
        modify(list);
    }
    // Duplicates go before the final cut so that they use up no place: with limit 3, A B C and C
    // put in front give C A B C, then C A B, and nothing is lost.
    remove_duplicates(list);
    cut_to(list, limit);
    settings.setValue(key, QStringList(list));
    // Must write to disk before the unlock, or the next writer could read the old list.
    settings.sync();
    lock.unlock();
    return list;
}

QList<QString> read_recent_history(const QString& key) {
    QSettings settings = recent_history_settings();
    settings.sync();
    return settings.value(key).toStringList();
}

RecentHistoryCheck check_recent_history(const QList<QString>& files, const QList<QString>& folders,
                                        const std::vector<MountEntry>& mounts) {
    RecentHistoryCheck result;
    for (const QString& entry : files) {
        // Comes before any file access, because even an existence test on a network location can
        // block for long.
        if (blank(entry) || path_is_on_network_location(entry, mounts)) {
            continue;
        }
        const QFileInfo info(entry);
        if (!info.exists()) {
            result.missing_files.insert(entry);
        } else if (info.isFile()) {
            // An entry that exists but is no regular file, such as a folder, is neither missing
            // nor sized.
            result.file_sizes.insert(entry, info.size());
        }
    }
    for (const QString& entry : folders) {
        if (blank(entry) || path_is_on_network_location(entry, mounts)) {
            continue;
        }
        if (!QFileInfo(entry).isDir()) {
            result.missing_folders.insert(entry);
        }
    }
    return result;
}

}  // namespace velmor::ui
