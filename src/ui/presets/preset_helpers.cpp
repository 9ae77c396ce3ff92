/*
 * Converts text between Qt and UTF-8 strings, compares pixel tiles, and moves whole files to and
 * from disk for the preset code. Both savers turn away an empty path before handing over to the
 * shell's writers, and report the outcome only as a bool. The import reader instead explains a
 * failure in a translated message that names the file without its folder.
 */
#include "ui/presets/preset_helpers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "ui/shell/file_output.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui::presets {

QString qstring_from_utf8(const std::string& text) {
    // Passing the length keeps embedded NUL characters; invalid UTF-8 becomes replacement
    // characters, so such text does not convert back to the same bytes.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8_from_qstring(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    if (a.width() != b.width() || a.height() != b.height() || !(a.format() == b.format())) {
        return false;
    }
    const auto& left = a.const_bytes();
    const auto& right = b.const_bytes();
    // The sizes must be compared first, because this form of std::equal reads as many bytes from
    // the right as the left holds.
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
}

bool save_png(const QImage& image, const QString& path) {
    if (image.isNull() || path.isEmpty()) {
        return false;
    }
    return save_qimage_atomically(image, path, "PNG");
}

bool save_bytes(const QByteArray& bytes, const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    try {
        write_bytes_with_save_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        // Only exceptions derived from std::exception become false; others pass through to the
        // caller.
        return false;
    }
    return true;
}

std::optional<QByteArray> read_import_file(const QString& path, qint64 limit, const char* context, QString& error,
                                           const std::function<bool(int, int)>& progress) {
    // Cleared before the progress call, so that a cancelled import leaves no message from an
    // earlier one.
    error.clear();
    const QString file_name = QFileInfo(path).fileName();
    if (progress && !progress(0, 0)) {
        return std::nullopt;
    }
    // Only a regular file is read, without blocking: a FIFO would hold the
    // thread in the open, a device would be read without end.
    RegularFileRead read = read_regular_file_bytes(path, static_cast<std::uint64_t>(std::max<qint64>(limit, 0)));
    if (!read.failure) {
        return std::move(read.bytes);
    }
    switch (*read.failure) {
    case formats::FileReadFailure::too_large:
        // The name is inserted after translation, since the lookup needs the constant source text.
        error = QCoreApplication::translate(context, "\"%1\" is too large to import safely.").arg(file_name);
        break;
    case formats::FileReadFailure::read_error:
        error = QCoreApplication::translate(context, "Could not read \"%1\".").arg(file_name);
        break;
    case formats::FileReadFailure::not_a_file:
        error = QCoreApplication::translate(context, "Could not open \"%1\".").arg(file_name) + QLatin1Char(' ') +
                regular_file_failure_text(*read.failure, static_cast<std::uint64_t>(limit));
        break;
    case formats::FileReadFailure::cannot_open:
        error = QCoreApplication::translate(context, "Could not open \"%1\".").arg(file_name);
        break;
    }
    return std::nullopt;
}

}  // namespace velmor::ui::presets
