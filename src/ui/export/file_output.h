#pragma once

// Finished files handed to the disk atomically: the target is replaced only
// once the whole new file was written and committed, so a failed write leaves
// the old file as it was. Any thread; no shared state.

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <span>

namespace velmor::ui {

// Opens the save file for writing; an existing target without any write
// permission is refused (also for the superuser), and every failure throws
// std::runtime_error with the save file's error string.
void open_save_file(QSaveFile& file);

// Writes all bytes (an empty span gives an empty file); throws
// std::runtime_error with the save file's error string on failure.
void write_bytes_with_save_file(const QString& path, std::span<const std::uint8_t> bytes);

// Bytes encoded earlier (Export for Web) written unchanged, as above.
void write_encoded_image_file(const QString& path, std::span<const std::uint8_t> bytes);

// The image in `format`, or when that is null in the format the path's
// suffix names, at the default quality. False for a null image, an empty path
// and every failure; throws nothing.
[[nodiscard]] bool save_qimage_atomically(const QImage& image, const QString& path, const char* format) noexcept;

}  // namespace velmor::ui
