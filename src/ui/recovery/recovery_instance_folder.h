#pragma once

#include "core/process/recovery_store.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class QLockFile;

namespace velmor::ui {

struct OrphanedRecoveryFolder {
    std::filesystem::path directory;
    std::vector<recovery::RecoveryEntry> entries;  // never empty
};

// This process's folder of recovery copies below the recovery root, named
// "<pid>-<ms since epoch>", held locked by a "lock" file while the process
// runs, so that folders whose lock can be taken are known to be orphaned.
// Lives in one shared_ptr; GUI thread, except that write batches read
// directory() through their own reference.
class RecoveryInstanceFolder {
public:
    // "VELMOR_RECOVERY_DIR" made absolute when set and not empty, otherwise
    // the application-local data folder joined with "AutoRecover".
    [[nodiscard]] static QString recovery_root();

    explicit RecoveryInstanceFolder(const QString& root);
    ~RecoveryInstanceFolder();
    RecoveryInstanceFolder(const RecoveryInstanceFolder&) = delete;
    RecoveryInstanceFolder& operator=(const RecoveryInstanceFolder&) = delete;

    // Creates the folder and takes its lock on first need; false when either
    // fails (the next call tries again).
    bool ensure_created();
    [[nodiscard]] QString directory_string() const;
    [[nodiscard]] const std::filesystem::path& directory() const noexcept { return directory_; }
    [[nodiscard]] bool created() const noexcept { return created_; }

    // Set by the coordinator: destroying the object then removes the folder.
    bool remove_on_release = false;

    // Removes an instance folder that holds only the store's own files and its
    // lock; touches nothing and answers false when it finds anything else.
    static bool remove_folder(const std::filesystem::path& folder);
    [[nodiscard]] static bool is_instance_folder_name(const std::filesystem::path& name) noexcept;
    // Removes the temporary files that killed writers left in the root and in
    // its instance folders (remove_stale_replacement_files); how many went.
    static int remove_stale_temporaries(const QString& root) noexcept;
    // Unlocked instance folders with copies, sorted by path; empty orphaned
    // folders are removed on the way.
    [[nodiscard]] static std::vector<OrphanedRecoveryFolder> scan_orphaned(const QString& root);

private:
    std::filesystem::path directory_;
    std::unique_ptr<QLockFile> lock_;
    bool created_ = false;
};

}  // namespace velmor::ui
