#pragma once

// A document's file given a new name on disk: splitting a file name into its
// base and extension, judging a proposed name in one sentence, the Rename
// File dialog that edits only the base, and a rename that never replaces
// another file, not even one created while it runs. GUI thread for the
// dialog; the rest any thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class QWidget;

namespace velmor::ui {

// `extension` starts with its dot (".png") or is empty; a name whose only dot
// leads (".profile") has no extension.
[[nodiscard]] std::pair<QString, QString> split_file_name(const QString& file_name);

// Empty when base + extension is an acceptable file name, else one translated sentence.
[[nodiscard]] QString file_name_problem(const QString& base, const QString& extension);

enum class FileRenameStatus : std::int32_t { ok = 0, source_missing = 1, target_exists = 2, failed = 3 };

struct FileRenameResult {
    FileRenameStatus status = FileRenameStatus::ok;
    QString error_text;  // the system's reason, only for failed
};

// What a rename asks of the folder. `present` counts a dangling symbolic
// link; `same_file` tells whether two paths name one file, which is how a
// folder that ignores case shows itself. Tests replace them.
struct FileRenameProbe {
    std::function<bool(const QString&)> present;
    std::function<bool(const QString&, const QString&)> same_file;
};
[[nodiscard]] FileRenameProbe system_file_rename_probe();

// Never replaces a file at `to`; a rename that only changes letter case in a
// folder that ignores case goes through a temporary name beside the file.
[[nodiscard]] FileRenameResult rename_file_without_replacing(const QString& from, const QString& to);
[[nodiscard]] FileRenameResult rename_file_without_replacing(const QString& from, const QString& to,
                                                             const FileRenameProbe& probe);

// Runs "velmorRenameFileDialog" for the file at `path`. `rename` takes the new
// full path and answers an empty text on success or the message to show.
// True when the rename succeeded and the dialog was accepted.
bool request_file_rename(QWidget* parent, const QString& path, const std::function<QString(const QString&)>& rename);

}  // namespace velmor::ui
