#pragma once

// What the open road asks of a file named ".ai": whether it holds something
// other than PDF or PostScript (so it is opened by its content), and the
// reason it cannot open at all (saved without PDF content, or PostScript).
// One answer is kept per process, for the file's path, size and modification
// time, so that the checks of one open classify the file once. Any thread.

#include <QString>

namespace velmor::ui {

// True when the file's name ends in ".ai" and it holds neither PDF nor PostScript.
[[nodiscard]] bool illustrator_name_on_other_content(const QString& path);

// Empty unless the ".ai" file is PostScript-based or saved without PDF content.
[[nodiscard]] QString unreadable_illustrator_file_reason(const QString& path);

}  // namespace velmor::ui
