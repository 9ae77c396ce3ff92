#pragma once

// The whole of a file that a user, a script or another file names, read for
// the editor's importers: only a regular file is read (symbolic links
// followed), without blocking, and never more bytes than the limit, so that a
// FIFO without a writer, a terminal or /dev/zero neither holds the interface
// thread nor grows the buffer (formats::read_regular_file). Any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "formats/file_bytes.h"

namespace velmor::ui {

struct RegularFileRead {
    QByteArray bytes;
    std::optional<formats::FileReadFailure> failure;  // empty when the whole file was read
};

// The file's bytes, at most `max_bytes`. Throws only std::bad_alloc.
[[nodiscard]] RegularFileRead read_regular_file_bytes(const QString& path, std::uint64_t max_bytes);

// Why the read gave nothing, as a sentence: "It is not a regular file.",
// "It is larger than 64 MB.", "The file could not be read." or "The file
// could not be opened.".
[[nodiscard]] QString regular_file_failure_text(formats::FileReadFailure failure, std::uint64_t max_bytes);

}  // namespace velmor::ui
