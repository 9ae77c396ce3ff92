#pragma once

// The state of a file on disk as the open and save paths record it, and the
// comparison of stored paths.

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::ui {

struct FileStamp {
    std::int64_t size = 0;         // bytes
    std::int64_t modified_ms = 0;  // modification time, milliseconds since the Unix epoch

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the path is empty or does not name a regular file.
[[nodiscard]] std::optional<FileStamp> file_stamp(const QString& path);

// Whether the file system that holds the path (or its nearest existing
// ancestor) treats names that differ only in letter case as one name. Found
// by looking the first existing name with letters up again in the other case;
// when nothing can be probed, the platform's usual answer (no on Linux).
[[nodiscard]] bool path_names_fold_case(const QString& path);

// False when either path is empty; otherwise whether their absolute forms
// are equal, without regard to case only where the file system folds case.
// Symbolic links are not resolved.
[[nodiscard]] bool same_stored_path(const QString& a, const QString& b);

}  // namespace velmor::ui
