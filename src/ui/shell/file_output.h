#pragma once

// Finished files handed to the disk through the one atomic replacement
// (core/process/atomic_file.h): the new content goes to a temporary file
// beside the target, which replaces the target only once the whole file was
// written and flushed, so a failed or cancelled write leaves the old file as
// it was, and a device, FIFO or dangling link at the path is refused, never
// replaced. Any thread; no shared state.

#include <QImage>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <span>

class QIODevice;
class QImageWriter;

namespace velmor::ui {

// Replaces the file with what `encode` writes into the device it is given: a
// seekable device open for reading and writing on the new content. Throws
// FileReplacementError "Could not open <FORMAT> file for writing" when no
// temporary file can be made and "Could not write <FORMAT> file" when a
// write, the flush or the rename fails (FORMAT the path's suffix in capitals),
// each with the system's reason; what `encode` throws passes through,
// replaced by the write failure when a write of the device failed first.
void replace_file_through_device(const QString& path, const std::function<void(QIODevice&)>& encode);

// The bytes as the whole file (an empty span gives an empty file), as above.
void write_bytes_with_save_file(const QString& path, std::span<const std::uint8_t> bytes);
// Throws what a replacement's write throws when the work was given up
// before its bytes were ready: FileReplacementError "Could not write <suffix>
// file" for the reason "operation cancelled".
[[noreturn]] void throw_cancelled_file_write(const QString& path);

// Bytes encoded earlier (Export for Web) written unchanged, as above.
void write_encoded_image_file(const QString& path, std::span<const std::uint8_t> bytes);

// The image in `format`, or when that is null in the format the path's
// suffix names, at the default quality. False for a null image, an empty path
// and every failure; throws nothing.
[[nodiscard]] bool save_qimage_atomically(const QImage& image, const QString& path, const char* format) noexcept;

// The image in `format` (the path's suffix when null), as replace_file_through_device;
// a refusal of the image writer throws std::runtime_error with its text.
void write_qimage_file(const QImage& image, const QString& path, const char* format);

// Why the framework's image writer failed: its own text, or "The image could
// not be encoded." where it has none to give.
[[nodiscard]] QString image_writer_failure(const QImageWriter& writer);

// The failure's text with the system's reason behind it in parentheses, when
// it is a file replacement that carries one: "Could not write PNG file (No
// space left on device)".
[[nodiscard]] QString file_failure_text(const std::exception& error);
// Only the reason: the system's ("No space left on device") when there is
// one, else the failure's text.
[[nodiscard]] QString file_failure_reason(const std::exception& error);

}  // namespace velmor::ui
