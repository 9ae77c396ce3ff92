/*
 * Turns a factory pattern id into a pattern resource. bundled_pattern_resource tries the generated
 * presets first and hands other ids to photo_pattern_resource, which looks the id up, decodes the
 * matching embedded image and copies it into a pixel buffer. Apart from the one-time resource
 * registration no state is kept, so each request for a photo texture decodes it again.
 */
#include "ui/presets/photo_texture_patterns.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include <QImage>
#include <QString>

#include "core/model/builtin_pattern_presets.h"

// Outside any namespace, as the resource initialiser must be.
static void init_velmor_texture_resources() { Q_INIT_RESOURCE(textures); }

namespace velmor::ui {

std::optional<PatternResource> photo_pattern_resource(std::string_view id) {
    static std::once_flag registered;
    std::call_once(registered, [] { init_velmor_texture_resources(); });
    const PhotoPatternPreset* preset = find_photo_pattern_preset(id);
    if (preset == nullptr) {
        return std::nullopt;
    }
    const QString path =
        QStringLiteral(":/velmor/textures/") +
        QString::fromLatin1(preset->resource_file.data(), static_cast<qsizetype>(preset->resource_file.size()));
    QImage image(path);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    // This format stores bytes as R, G, B, A on any CPU, four per pixel, which the copy below
    // relies on.
    image.convertTo(QImage::Format_RGBA8888);
    PatternResource resource;
    resource.id = std::string(preset->id);
    resource.name = std::string(preset->name);
    resource.pixels = PixelBuffer(image.width(), image.height(), PixelFormat::rgba8());
    // Copied row by row, so the two buffers may differ in stride; a 256 pixel wide image moves
    // 1024 bytes a row.
    const auto row_bytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(resource.pixels.row(y).data(), image.constScanLine(y), row_bytes);
    }
    resource.origin = 1;
    return resource;
}

bool is_bundled_pattern_id(std::string_view id) noexcept {
    return find_builtin_pattern_preset(id) != nullptr || find_photo_pattern_preset(id) != nullptr;
}

std::optional<PatternResource> bundled_pattern_resource(std::string_view id) {
    if (find_builtin_pattern_preset(id) != nullptr) {
        return builtin_pattern_resource(id);
    }
    return photo_pattern_resource(id);
}

}  // namespace velmor::ui
