/*
 * Gives the running process a folder of its own under the recovery root and finds the folders that
 * ended processes left there. The constructor only chooses a path; ensure_created puts the folder
 * on disk and takes its QLockFile, and the destructor gives the lock back and may delete the
 * folder. scan_orphaned tells live folders from orphaned ones by trying the same lock. Folders are
 * deleted through remove_folder, whose checks of name and content spare directories that merely
 * sit below the root.
 */
#include "ui/recovery/recovery_instance_folder.h"

#include "core/process/atomic_file.h"
#include "core/process/environment.h"
#include "ui/shell/path_conversion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace velmor::ui {

namespace {

std::unique_ptr<QLockFile> make_lock(const std::filesystem::path& folder) {
    const std::string lock_path = (folder / "lock").string();
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(lock_path));
    // Zero turns off expiry by age, so a process that runs for days keeps its folder; QLockFile
    // can still see a lock as stale when the process recorded in it is gone.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

QString RecoveryInstanceFolder::recovery_root() {
    const auto configured = environment_variable("VELMOR_RECOVERY_DIR");
    if (configured && !configured->empty()) {
        return QDir(QString::fromStdString(*configured)).absolutePath();
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("AutoRecover");
}

RecoveryInstanceFolder::RecoveryInstanceFolder(const QString& root) {
    const QString name = QStringLiteral("%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch());
    // Nothing touches the disk yet. Process 4120 at 1700000000000 ms gets "4120-1700000000000",
    // the form is_instance_folder_name accepts.
    directory_ = to_filesystem_path(QDir(root).filePath(name));
}

RecoveryInstanceFolder::~RecoveryInstanceFolder() {
    // The lock goes first because remove_folder deletes the lock file too, and Windows refuses to
    // delete a file that is still open.
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    // created_ is true only after the lock was taken, so a folder this object never owned is left
    // alone.
    if (remove_on_release && created_) {
        remove_folder(directory_);
    }
}

bool RecoveryInstanceFolder::ensure_created() {
    if (created_) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
        return false;
    }
    lock_ = make_lock(directory_);
    created_ = lock_->tryLock(0);
    if (!created_) {
        lock_.reset();
    }
    return created_;
}

QString RecoveryInstanceFolder::directory_string() const {
    return QDir::toNativeSeparators(QString::fromStdString(directory_.string()));
}

bool RecoveryInstanceFolder::is_instance_folder_name(const std::filesystem::path& name) noexcept {
    try {
        const std::string text = name.string();
        const std::size_t dash = text.find('-');
        // Digits are needed on both sides of the first dash: "12-" and "-12" fail here, and
        // "1-2-3" fails in the loop, where the second dash is not a digit.
        if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) {
            return false;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i != dash && (text[i] < '0' || text[i] > '9')) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool RecoveryInstanceFolder::remove_folder(const std::filesystem::path& folder) {
    if (folder.empty() || !folder.has_root_directory() || !is_instance_folder_name(folder.filename())) {
        return false;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link named like an instance folder is refused
    // rather than emptied through its target.
    const auto status = std::filesystem::symlink_status(folder, error);
    if (error || !std::filesystem::is_directory(status)) {
        return false;
    }
    // Collects first and deletes later, so a foreign file or subdirectory found late in the
    // listing leaves the earlier files in place.
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return false;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return false;
        }
        std::error_code type_error;
        const auto entry_status = it->symlink_status(type_error);
        if (type_error || !std::filesystem::is_regular_file(entry_status)) {
            return false;
        }
        const std::string name = it->path().filename().string();
        if (name != "lock" && !recovery::is_store_file_name(name)) {
            return false;
        }
        files.push_back(it->path());
    }
    bool all_removed = true;
    for (const auto& file : files) {
        std::error_code remove_error;
        if (!std::filesystem::remove(file, remove_error) || remove_error) {
            all_removed = false;
        }
    }
    if (!all_removed) {
        return false;
    }
    std::error_code remove_error;
    // remove takes only an empty directory, so a file that arrived after the listing makes this
    // fail and survives.
    return std::filesystem::remove(folder, remove_error) && !remove_error;
}

int RecoveryInstanceFolder::remove_stale_temporaries(const QString& root) noexcept {
    try {
        const std::filesystem::path folder = to_filesystem_path(root);
        int removed = remove_stale_replacement_files(folder);
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code type_error;
            if (std::filesystem::is_directory(it->symlink_status(type_error)) && !type_error &&
                is_instance_folder_name(it->path().filename())) {
                removed += remove_stale_replacement_files(it->path());
            }
        }
        return removed;
    } catch (...) {
        return 0;
    }
}

std::vector<OrphanedRecoveryFolder> RecoveryInstanceFolder::scan_orphaned(const QString& root) {
    std::vector<OrphanedRecoveryFolder> orphans;
    std::error_code error;
    std::filesystem::directory_iterator it(to_filesystem_path(root), error);
    if (error) {
        return orphans;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code type_error;
        const auto status = it->symlink_status(type_error);
        if (type_error || !std::filesystem::is_directory(status) || !is_instance_folder_name(it->path().filename())) {
            continue;
        }
        auto lock = make_lock(it->path());
        bool locked = lock->tryLock(0);
        // A failed first try gets one more chance if the leftover lock file can be removed;
        // otherwise the folder counts as in use.
        if (!locked && lock->removeStaleLockFile()) {
            locked = lock->tryLock(0);
        }
        if (!locked) {
            continue;  // a running process holds it
        }
        // Unlocking deletes the lock file this probe took, so the folders returned are not held by
        // this process.
        lock->unlock();
        lock.reset();
        auto entries = recovery::scan_instance_dir(it->path());
        if (entries.empty()) {
            remove_folder(it->path());
            continue;
        }
        orphans.push_back({it->path(), std::move(entries)});
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(orphans.begin(), orphans.end(),
              [](const OrphanedRecoveryFolder& a, const OrphanedRecoveryFolder& b) { return a.directory < b.directory; });
    return orphans;
}

}  // namespace velmor::ui
