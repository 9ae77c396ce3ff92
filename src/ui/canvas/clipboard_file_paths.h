#pragma once

// Clipboard text that names files (copied from a file manager or a
// terminal), read as a list of paths. All or nothing: one line that is not a
// path makes the whole text count as no paths.

#include <QString>
#include <QStringList>

namespace velmor::ui {

enum class ClipboardPathStyle : int { Windows = 0, Posix = 1 };
enum class ClipboardData : int { Image = 0, Text = 1 };

inline constexpr int kClipboardPathTextLimit = 32768;  // UTF-16 code units
inline constexpr int kClipboardPathLineLimit = 32;     // non-blank lines

// The paths in line order, each once; empty when the text is not a list of
// paths. The paths need not exist.
[[nodiscard]] QStringList file_paths_from_clipboard_text(const QString& text, ClipboardPathStyle style);

// False only when the platform knows the clipboard cannot hold that kind;
// there is no such query here, so always true.
[[nodiscard]] bool system_clipboard_may_offer(ClipboardData kind);
// Changes with the clipboard's content, 0 when the platform has no number
// (always here): callers then read the clipboard again.
[[nodiscard]] int system_clipboard_change_number();

}  // namespace velmor::ui
