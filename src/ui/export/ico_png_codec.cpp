/*
 * Lends Qt's PNG support to the icon codec through two plain functions that install_ico_png_codec
 * registers. Pixels cross that border as tightly packed rows of RGBA bytes, and both directions
 * report failure as std::runtime_error.
 */
#include "ui/export/ico_png_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstring>
#include <stdexcept>

#include "formats/ico/ico_codec.h"
#include "formats/png/png_metadata.h"

namespace velmor::ui {

namespace {

// Any thread: each call has its own image and buffer.
ico::RgbaImage decode_png(std::span<const std::uint8_t> png) {
    QImage image;
    // The chunk check runs first, so Qt sees only data whose chunks lie within the entry.
    if (!png::chunks_within_file(png) || !image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) {
        throw std::runtime_error("The PNG icon entry could not be decoded");
    }
    // Whatever the PNG's own layout, this yields four bytes per pixel with alpha not
    // premultiplied, which the size arithmetic below relies on: 48 x 48 gives rows of 192 bytes
    // and 9216 in all.
    image.convertTo(QImage::Format_RGBA8888);
    ico::RgbaImage out{image.width(), image.height(), {}};
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 4;
    out.pixels.resize(row_bytes * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + row_bytes * static_cast<std::size_t>(y), image.constScanLine(y), row_bytes);
    }
    return out;
}

std::vector<std::uint8_t> encode_png(const ico::RgbaImage& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888);
    // The exact size is required because the row copies below read from `pixels` without further
    // checks.
    if (image.isNull() || picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        throw std::runtime_error("The icon image could not be encoded as PNG");
    }
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(image.scanLine(y), picture.pixels.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error("The icon image could not be encoded as PNG");
    }
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

}  // namespace

void install_ico_png_codec() { ico::set_png_codec(&decode_png, &encode_png); }

}  // namespace velmor::ui
