#pragma once

// The connector's own folder below the system's temporary folder, where it
// keeps the settings of its isolated workspace. The name carries the
// process id ("velmor-mcp-<pid>-<six characters>") and the process holds a
// lock on the folder while it runs, so a folder that a killed process left
// behind can be told from one in use and removed at the next start. GUI
// thread only.

#include <QString>

namespace velmor {

class ProcessTemporaryFolder {
public:
    // Creates the folder (private to the user) below `parent` and takes its
    // lock; valid() tells whether that worked.
    explicit ProcessTemporaryFolder(const QString& parent);
    // Removes the folder with everything in it.
    ~ProcessTemporaryFolder();
    ProcessTemporaryFolder(const ProcessTemporaryFolder&) = delete;
    ProcessTemporaryFolder& operator=(const ProcessTemporaryFolder&) = delete;

    [[nodiscard]] bool valid() const noexcept { return !path_.isEmpty(); }
    [[nodiscard]] const QString& path() const noexcept { return path_; }

    // Removes the folder at once, for an exit that skips destructors; later
    // calls and the destructor do nothing.
    void remove_now() noexcept;

    // Removes the folders of this kind below `parent` that belong to this
    // user, whose process is gone and whose lock nobody holds; answers how
    // many went. Anything that does not fit is left alone.
    static int remove_stale(const QString& parent) noexcept;

private:
    QString path_;
    int lock_handle_ = -1;
};

// The folder of the running connector; null when there is none.
[[nodiscard]] ProcessTemporaryFolder* current_process_temporary_folder() noexcept;

}  // namespace velmor
