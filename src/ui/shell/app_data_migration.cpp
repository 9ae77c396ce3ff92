/*
 * Moves files from old data folders to current ones, file by file, and then clears the folders
 * left empty. The public functions without arguments only work out the paths;
 * migrate_app_data_directory does the work for all of them. It lists the source tree, gives each
 * file to move_one_file, counts the outcomes and removes folders from the deepest up. A file that
 * cannot be moved stays in the source, which keeps its folders alive, so a later run can try
 * again.
 */
#include "ui/shell/app_data_migration.h"

#include "core/process/atomic_file.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <span>

namespace velmor::ui::app_data_migration {

namespace {

// Earlier releases stored application data under a person's name as the
// organization; no such name is known to this build, so that step moves nothing.
const QString kLegacyOrganizationName;

// Read size for both comparing and copying, so large model files are never held in memory whole.
constexpr qint64 kCompareChunkBytes = 65536;

// Both files must be open at their start. A file of 100000 bytes is compared in reads of 65536 and
// 34464. An empty read before the end means that reading failed and counts as different, which
// also keeps the loop from running forever. The last test catches a destination that is longer.
bool same_bytes(QFile& source, QFile& destination) {
    while (!source.atEnd()) {
        const QByteArray a = source.read(kCompareChunkBytes);
        const QByteArray b = destination.read(kCompareChunkBytes);
        if (a != b || a.isEmpty()) {
            return false;
        }
    }
    return destination.atEnd();
}

// The source's bytes as a new file through the shared atomic writer, with the
// source's permissions; false, and nothing written, on any failure.
bool copy_through_writer(const QString& source_path, const QString& destination_path) {
    QFile source(source_path);
    if (!QFileInfo(source_path).isFile() || !source.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Owner-only until the source's permissions are given to the finished copy.
    AtomicFileReplacement copy(to_filesystem_path(destination_path), true, 0600);
    if (!copy.created()) {
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCompareChunkBytes);
        if (chunk.isEmpty() || !copy.write_through_handle(std::as_bytes(
                                   std::span(chunk.constData(), static_cast<std::size_t>(chunk.size()))))) {
            return false;
        }
    }
    // The data has to be flushed and the handle closed before commit puts the file under its final
    // name.
    if (!copy.flush_and_close_handle()) {
        return false;
    }
    try {
        copy.commit("copy");
    } catch (const FileReplacementError&) {
        return false;
    }
    (void)QFile::setPermissions(destination_path, source.permissions());
    return true;
}

// `kept` covers every case in which the old file is still there: a clash with different content,
// or any failed step.
enum class FileOutcome { moved, identical_removed, kept };

FileOutcome move_one_file(const QString& source_path, const QString& destination_path) {
    const QFileInfo destination(destination_path);
    // exists() follows links and is false for a dangling one, so isSymLink is asked too. Otherwise
    // the name would look free although a link occupies it.
    if (!destination.exists() && !destination.isSymLink()) {
        if (!QDir().mkpath(destination.absolutePath())) {
            return FileOutcome::kept;
        }
        // QFile::rename refuses to replace an existing file, so one that appears after the test
        // above is not lost here.
        if (QFile::rename(source_path, destination_path)) {
            return FileOutcome::moved;
        }
        if (!copy_through_writer(source_path, destination_path)) {
            return FileOutcome::kept;
        }
        // The source goes only after the copy is committed. If its removal fails, the file exists
        // in both places and counts as kept; the next run finds identical bytes and tries the
        // removal again.
        return QFile::remove(source_path) ? FileOutcome::moved : FileOutcome::kept;
    }
    // Different sizes settle the matter without reading either file.
    if (QFileInfo(source_path).size() != destination.size()) {
        return FileOutcome::kept;
    }
    QFile source(source_path);
    QFile other(destination_path);
    if (!source.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly)) {
        return FileOutcome::kept;
    }
    if (!same_bytes(source, other)) {
        return FileOutcome::kept;
    }
    // Windows does not delete a file that is still open, so both are closed first.
    source.close();
    other.close();
    return QFile::remove(source_path) ? FileOutcome::identical_removed : FileOutcome::kept;
}

// The folders are collected before any is removed, so the iterator does not walk a tree that is
// changing.
void remove_emptied_folders(const QString& root) {
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        folders << it.next();
    }
    // A folder's path is always longer than its parent's, so the longest first means children
    // before parents, and a parent holding only empty folders is empty by its turn.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders) {
        // QDir::isEmpty does not count hidden entries; rmdir then fails on them.
        if (QDir(folder).isEmpty()) {
            QDir().rmdir(folder);
        }
    }
}

// For "/a/b" this removes "/a/b" and, with remove_empty_parent, then "/a" if that is empty as
// well. It never climbs past `stop`, and a folder with content ends the loop.
void remove_empty_source(const QString& from, bool remove_empty_parent) {
    QString current = QDir(from).absolutePath();
    const QString stop = remove_empty_parent ? QFileInfo(current).absolutePath() : current;
    while (QDir(current).exists() && QDir(current).isEmpty()) {
        // rmdir runs before the comparison, so `stop` itself is still removed.
        if (!QDir().rmdir(current) || current == stop) {
            return;
        }
        const QString parent = QFileInfo(current).absolutePath();
        // The root is its own parent, which would otherwise repeat the loop.
        if (parent == current) {
            return;
        }
        current = parent;
    }
}

QString current_settings_directory() {
    return QFileInfo(app_settings_file_path()).absolutePath();
}

// Adds up the counts only; the two flags need different rules and are left to the caller.
void add(AppDataMigrationResult& total, const AppDataMigrationResult& step) {
    total.moved_files += step.moved_files;
    total.identical_files_removed += step.identical_files_removed;
    total.kept_files += step.kept_files;
}

}  // namespace

AppDataMigrationResult migrate_app_data_directory(const QString& from, const QString& to, bool remove_empty_parent) {
    AppDataMigrationResult result;
    // An empty path would make QDir use the working directory, so it must be rejected before any
    // listing.
    if (from.isEmpty() || to.isEmpty() || QDir::cleanPath(from) == QDir::cleanPath(to)) {
        return result;
    }
    const QDir source_root(from);
    if (!source_root.exists()) {
        return result;
    }
    const QDir destination_root(to);
    // Listed before anything moves, so a destination inside the source is never visited.
    QStringList files;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    for (const QString& source_path : files) {
        // The place within the tree is preserved: with from "/old" and to "/new", "/old/x/y.txt"
        // becomes "/new/x/y.txt".
        const QString destination_path = destination_root.filePath(source_root.relativeFilePath(source_path));
        switch (move_one_file(source_path, destination_path)) {
            case FileOutcome::moved:
                ++result.moved_files;
                break;
            case FileOutcome::identical_removed:
                ++result.identical_files_removed;
                break;
            case FileOutcome::kept:
                ++result.kept_files;
                break;
        }
    }
    remove_emptied_folders(from);
    remove_empty_source(from, remove_empty_parent);
    result.source_removed = !QDir(from).exists();
    // Says that a source folder was found and processed, even if it held no files or some were
    // kept.
    result.migrated = true;
    return result;
}

QString legacy_app_data_directory() {
    const QString previous = QCoreApplication::organizationName();
    if (kLegacyOrganizationName.isEmpty() || previous == kLegacyOrganizationName) {
        return QString();
    }
    // Qt builds AppDataLocation from the organization name, so the name is swapped for this one
    // query and put back at once. Other code asking for paths in between would get the old
    // location.
    QCoreApplication::setOrganizationName(kLegacyOrganizationName);
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setOrganizationName(previous);
    return location;
}

AppDataMigrationResult migrate_legacy_app_data() {
    const QString legacy = legacy_app_data_directory();
    if (legacy.isEmpty() || !QDir(legacy).exists()) {
        return {};
    }
    // The parent may go too, since the location ends in an organization folder that holds the
    // application's folder.
    return migrate_app_data_directory(legacy, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), true);
}

QString legacy_settings_directory() {
    // Used only to learn where Qt places this INI file.
    const QSettings legacy(QSettings::IniFormat, QSettings::UserScope, "Velmor", "Velmor");
    return QFileInfo(legacy.fileName()).absolutePath();
}

AppDataMigrationResult migrate_legacy_settings() {
    const QString legacy = legacy_settings_directory();
    if (legacy.isEmpty() || !QDir(legacy).exists()) {
        return {};
    }
    return migrate_app_data_directory(legacy, current_settings_directory(), false);
}

AppDataMigrationResult migrate_local_data(const QString& app_data, const QString& local_app_data,
                                          const QString& settings_folder) {
    struct Step {
        const QString* root;
        const char* name;
    };
    // The order matters for "stress-reports", which has two sources and one destination: on a name
    // clash with different bytes the file from app_data wins and the one from settings_folder
    // stays.
    const Step steps[] = {
        {&app_data, "ai-models"},
        {&app_data, "AutoRecover"},
        {&app_data, "stress-reports"},
        {&settings_folder, "stress-reports"},
    };
    AppDataMigrationResult total;
    bool every_source_removed = true;
    for (const Step& step : steps) {
        if (step.root->isEmpty() || local_app_data.isEmpty()) {
            continue;
        }
        const QString name = QString::fromLatin1(step.name);
        const AppDataMigrationResult one =
            migrate_app_data_directory(*step.root + "/" + name, local_app_data + "/" + name, false);
        if (one.migrated) {
            total.migrated = true;
            every_source_removed = every_source_removed && one.source_removed;
        }
        add(total, one);
    }
    // True only if at least one source was found and each one found is gone. If "ai-models"
    // vanished but "AutoRecover" kept a file, the result is false.
    total.source_removed = total.migrated && every_source_removed;
    return total;
}

AppDataMigrationResult migrate_local_app_data() {
    return migrate_local_data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                              QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                              current_settings_directory());
}

}  // namespace velmor::ui::app_data_migration
