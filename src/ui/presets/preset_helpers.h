#pragma once

// Small helpers the preset libraries and their users share. Reentrant.

#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QString>

#include "core/model/pixel_buffer.h"

namespace velmor::ui::presets {

[[nodiscard]] QString qstring_from_utf8(const std::string& text);
[[nodiscard]] std::string utf8_from_qstring(const QString& text);

// Same width, height and format and byte-identical pixels; two empty buffers
// of equal size and format are equal.
[[nodiscard]] bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b) noexcept;

// Writes the image as PNG through an atomic save file; false for a null image
// or any failure, which leaves a file already at the path as it was.
[[nodiscard]] bool save_png(const QImage& image, const QString& path);

// Writes all bytes through an atomic save file; false on any failure, which
// leaves a file already at the path as it was.
[[nodiscard]] bool save_bytes(const QByteArray& bytes, const QString& path);
// The whole file an import reads, once, when it holds at most `limit` bytes;
// none with the reason in `error` ("Could not open \"%1\".", "Could not read
// \"%1\".", "\"%1\" is too large to import safely.", translated in
// `context`), or with an empty error when `progress` answers false to (0, 0).
[[nodiscard]] std::optional<QByteArray> read_import_file(const QString& path, qint64 limit, const char* context,
                                                         QString& error,
                                                         const std::function<bool(int, int)>& progress);

}  // namespace velmor::ui::presets
