#include "ui/presets/preset_helpers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "ui/shell/file_output.h"

namespace velmor::ui::presets {

QString qstring_from_utf8(const std::string& text) {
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
        return false;
    }
    return true;
}

std::optional<QByteArray> read_import_file(const QString& path, qint64 limit, const char* context, QString& error,
                                           const std::function<bool(int, int)>& progress) {
    error.clear();
    const QString file_name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate(context, "Could not open \"%1\".").arg(file_name);
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size < 0) {
        error = QCoreApplication::translate(context, "Could not read \"%1\".").arg(file_name);
        return std::nullopt;
    }
    if (size > limit) {
        error = QCoreApplication::translate(context, "\"%1\" is too large to import safely.").arg(file_name);
        return std::nullopt;
    }
    if (progress && !progress(0, 0)) {
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (data.size() < size) {
        error = QCoreApplication::translate(context, "Could not read \"%1\".").arg(file_name);
        return std::nullopt;
    }
    return data;
}

}  // namespace velmor::ui::presets
