#pragma once

// What the user reads when a file fails to open: readers' English sentences
// made translatable, the precise reason drawn from a file's own bytes in
// place of a decoder's bare complaint, and the "Open failed" message box.

#include <QString>

#include <cstdint>
#include <span>
#include <string>

class QWidget;

namespace velmor::ui {

// A reader's UTF-8 sentence as the text to show: four sentences with a
// variable part are rebuilt from translatable templates, every other one is
// looked up whole in the "QObject" context. Any thread.
[[nodiscard]] QString translated_file_message(const std::string& text);

// The reason a file did not open, drawn from its bytes: an empty file, a web
// page under an image name, another format, a damaged or unsupported JPEG or
// TIFF; `reader_text` unchanged when the bytes show nothing. `extension` is
// what the file was read as (lower case, no dot). Reads the whole file and
// throws "Unable to open file: %1" when it cannot. Any thread.
[[nodiscard]] QString open_failure_reason(const QString& reader_text, const QString& path, const QString& extension);
// The same for bytes already read.
[[nodiscard]] QString open_failure_reason_for_bytes(const QString& reader_text, std::span<const std::uint8_t> bytes,
                                                    const QString& extension);

// The modal "Open failed" box ("openFailedMessageBox"): the path, a blank
// line and the message, or the special forms of the failure markers. GUI
// thread only.
void show_open_failed_message_box(QWidget* parent, const QString& message, const QString& path);

}  // namespace velmor::ui
