/*
 * Encodes RGB pictures as JPEG through Qt's image writer and registers that encoder with the
 * texture codec; an empty result means failure.
 */
#include "ui/export/vntex_jpeg_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>

#include "formats/vntex/vntex_codec.h"

namespace velmor::ui {

namespace {

// Any thread: each call has its own image and buffer.
std::vector<std::uint8_t> encode_jpeg(const vntex::RgbImage& picture, int quality) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
        return {};
    }
    // The image borrows the pixels without copying. The row length is given because Qt otherwise
    // assumes rows padded to 4 bytes: 5 pixels take 15 bytes here, not 16.
    const QImage image(picture.pixels.data(), picture.width, picture.height, picture.width * 3,
                       QImage::Format_RGB888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(std::clamp(quality, 1, 100));
    if (!writer.write(image)) {
        return {};
    }
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

}  // namespace

void install_vntex_jpeg_codec() { vntex::set_jpeg_encoder(&encode_jpeg); }

}  // namespace velmor::ui
