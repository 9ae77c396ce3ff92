#include "ui/presets/preset_helpers.h"

#include <algorithm>

#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool save_bytes(const QByteArray& bytes, const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    return file.commit();
}

}  // namespace velmor::ui::presets
