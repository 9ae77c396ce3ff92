#include "ui/open/svg_pending_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/svg_confinement.h"

namespace velmor::ui {

namespace {

// The bytes a data URL carries, or nothing when it has no header before a comma.
std::optional<QByteArray> data_url_bytes(const QString& value) {
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (value.isEmpty() || comma < 1) {
        return std::nullopt;
    }
    const QString header = value.left(comma);
    const QByteArray payload = value.mid(comma + 1).toLatin1();
    // Media types and their parameters ignore letter case.
    if (header.contains(QLatin1String("base64"), Qt::CaseInsensitive)) {
        return QByteArray::fromBase64(payload);
    }
    return QUrl::fromPercentEncoding(payload).toUtf8();
}

// The image those bytes hold, by their content. The framework's SVG renderer
// would read any file an embedded SVG names, so such a picture is decoded
// with every outside reference taken out.
QImage decode_embedded_image(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reads_as_svg(reader)) {
        return reader.read();
    }
    ConfinedSvg confined;
    try {
        confined = confine_svg_references(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            QString());
    } catch (const std::exception&) {
        return {};
    }
    QBuffer safe;
    safe.setData(confined.bytes);
    safe.open(QIODevice::ReadOnly);
    QImageReader svg_reader(&safe, reader.format());
    return svg_reader.read();
}

void decode_pending_image(Layer& layer, QList<QString>& warnings) {
    const auto found = layer.metadata().find(kSvgPendingImageKey);
    if (found == layer.metadata().end()) {
        return;
    }
    const QString value = QString::fromUtf8(found->second.data(), static_cast<qsizetype>(found->second.size()));
    layer.metadata().erase(kSvgPendingImageKey);

    QImage image;
    if (const std::optional<QByteArray> bytes = data_url_bytes(value)) {
        image = decode_embedded_image(*bytes);
    }
    const Rect bounds = layer.bounds();
    // A box wider or taller than the largest canvas SVG opens is not scaled to.
    constexpr int kMostSide = 30000;
    if (!image.isNull() && bounds.width > 0 && bounds.height > 0 && bounds.width <= kMostSide &&
        bounds.height <= kMostSide) {
        const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
        // Smooth scaling may hand back another format; the copy wants straight RGBA.
        const QImage fitted =
            straight.scaled(bounds.width, bounds.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGBA8888);
        PixelBuffer pixels = pixels_from_image_rgba(fitted);
        if (!pixels.empty()) {
            const Rect placed{bounds.x, bounds.y, pixels.width(), pixels.height()};
            layer.set_pixels(std::move(pixels));
            layer.set_bounds(placed);
            return;
        }
    }
    warnings.append(QObject::tr("An embedded SVG image could not be decoded (layer %1)")
                        .arg(QString::fromStdString(layer.name())));
}

}  // namespace

void decode_pending_svg_images(std::vector<Layer>& layers, QList<QString>& warnings) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            decode_pending_svg_images(layer.children(), warnings);
        }
        decode_pending_image(layer, warnings);
    }
}

}  // namespace velmor::ui
