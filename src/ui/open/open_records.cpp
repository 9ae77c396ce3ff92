/*
 * Records a file's size and modification time and decides whether two stored paths name the same
 * place. Path comparison works on absolute text first and touches the disk only when the two
 * differ in letter case alone; it then climbs from the path towards the root until a name can be
 * probed.
 */
#include "ui/open/open_records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace velmor::ui {

namespace {

// The name with its letters in the other case, or the same text when case
// changes nothing.
[[nodiscard]] QString other_case(const QString& name) {
    // A name without letters, such as "2024", comes back unchanged, which tells the caller it
    // cannot be used as a probe.
    const QString upper = name.toUpper();
    return upper != name ? upper : name.toLower();
}

#if defined(Q_OS_UNIX)
[[nodiscard]] bool same_file_entry(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // lstat reads the entry itself, so a symbolic link is not taken for its target; a swapped name
    // that does not exist fails here and means case matters.
    if (::lstat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::lstat(QFile::encodeName(b).constData(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
#endif

}  // namespace

std::optional<FileStamp> file_stamp(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool path_names_fold_case(const QString& path) {
#if defined(Q_OS_UNIX)
    QString entry = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!entry.isEmpty()) {
        const QFileInfo info(entry);
        const QString name = info.fileName();
        const QString swapped = other_case(name);
        // exists() follows links, so isSymLink() is needed to accept a dangling one.
        if (swapped != name && (info.exists() || info.isSymLink())) {
            return same_file_entry(entry, info.dir().filePath(swapped));
        }
        const QString parent = QDir::cleanPath(info.absolutePath());
        // The root is its own parent, so stopping here prevents an endless loop.
        if (parent == entry) {
            break;
        }
        entry = parent;
    }
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
#else
    // Windows file systems fold case unless a folder is marked otherwise.
    Q_UNUSED(path);
    return true;
#endif
}

bool same_stored_path(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QString first = QFileInfo(a).absoluteFilePath();
    const QString second = QFileInfo(b).absoluteFilePath();
    if (first == second) {
        return true;
    }
    return first.compare(second, Qt::CaseInsensitive) == 0 && path_names_fold_case(first);
}

}  // namespace velmor::ui
