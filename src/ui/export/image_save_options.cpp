#include "ui/export/image_save_options.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/model/sample_access.h"
#include "formats/file_bytes.h"
#include "formats/file_extension.h"
#include "formats/flatten.h"
#include "render/compositor.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

[[nodiscard]] std::string save_extension(const QString& extension) {
    return normalized_extension(extension.toStdString(), false);
}

template <std::size_t N>
[[nodiscard]] bool listed(const std::array<std::string_view, N>& list, const std::string& extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

[[nodiscard]] bool is_jpeg(const std::string& extension) { return extension == "jpg" || extension == "jpeg"; }

void convert_layers_to_8bit(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        const Layer& view = layer;
        if (!view.pixels().empty() && view.pixels().format().depth != BitDepth::u8) {
            layer.pixels() = convert_pixel_buffer_depth(view.pixels(), BitDepth::u8, SampleKind::color);
        }
        if (view.mask().has_value() && !view.mask()->pixels.empty() &&
            view.mask()->pixels.format().depth != BitDepth::u8) {
            LayerMask& mask = *layer.mask();
            mask.pixels = convert_pixel_buffer_depth(mask.pixels, BitDepth::u8, SampleKind::coverage);
        }
        if (!view.children().empty()) {
            convert_layers_to_8bit(layer.children());
        }
    }
}

void set_resolution(QImage& image, const Document& document) {
    image.setDotsPerMeterX(static_cast<int>(std::lround(document.print_settings().horizontal_resolution / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(document.print_settings().vertical_resolution / 0.0254)));
}

// 8-bit RGBA with straight alpha, or RGB over white.
[[nodiscard]] QImage flat_image(const Document& document, bool preserve_alpha) {
    const PixelBuffer flat = flatten_document_rgba8(document);
    const int width = flat.width();
    const int height = flat.height();
    QImage image(width, height, preserve_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) {
        throw std::runtime_error("There is not enough memory available to save this image.");
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = flat.row(y).data();
        uchar* to = image.scanLine(y);
        if (preserve_alpha) {
            std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            const int a = from[3];
            for (int c = 0; c < 3; ++c) {
                to[c] = static_cast<uchar>((from[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    set_resolution(image, document);
    return image;
}

// 16 bits with alpha; 32-bit documents sRGB-encoded.
[[nodiscard]] QImage deep_image(const Document& document) {
    const PixelBuffer deep =
        convert_pixel_buffer_depth(Compositor{}.flatten_rgba_deep(document), BitDepth::u16, SampleKind::color);
    QImage image(deep.width(), deep.height(), QImage::Format_RGBA64);
    if (image.isNull()) {
        throw std::runtime_error("There is not enough memory available to save this image.");
    }
    for (int y = 0; y < deep.height(); ++y) {
        std::memcpy(image.scanLine(y), deep.row(y).data(), static_cast<std::size_t>(deep.width()) * 8);
    }
    set_resolution(image, document);
    return image;
}

void write_image(const QImage& image, const QString& path, const char* format, const char* label, int quality) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw std::runtime_error(writer.errorString().toStdString());
    }
    const std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
    formats::write_file_bytes(to_filesystem_path(path), bytes, label);
}

}  // namespace

bool image_save_options_apply_to_extension(const QString& extension) {
    static constexpr std::array<std::string_view, 21> kExtensions = {
        "jpg", "jpeg", "webp", "bmp", "ico", "cur", "pdf", "jxr", "wdp", "hdp", "jxl",
        "avif", "avifs", "vntex", "dds", "jp2", "j2k", "j2c", "jpc", "jpx", "jpf"};
    return listed(kExtensions, save_extension(extension));
}

bool image_format_preserves_alpha(const QString& extension) {
    static constexpr std::array<std::string_view, 9> kExtensions = {"png", "tif", "tiff", "webp", "jxr",
                                                                    "wdp", "hdp", "jxl",  "avif"};
    return listed(kExtensions, save_extension(extension));
}

const Document& document_for_8bit_writer(const Document& document, std::optional<Document>& holder) {
    if (document.color_state().depth == BitDepth::u8) {
        return document;
    }
    holder.reset();
    Document& copy = holder.emplace(document);
    convert_layers_to_8bit(copy.layers());
    copy.color_state().depth = BitDepth::u8;
    copy.set_format(with_bit_depth(copy.format(), BitDepth::u8));
    return copy;
}

std::vector<std::uint8_t> encode_thumbnail_jpeg(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage scaled = image.width() > 160 || image.height() > 160
                              ? image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    QImage canvas(scaled.size(), QImage::Format_RGB888);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, scaled);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "jpg", 75)) {
        return {};
    }
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

void write_flat_image_file(const Document& document, const QString& path, const QString& format,
                           const ImageSaveOptions& options, std::vector<std::string>* /*warnings*/) {
    const std::string extension = save_extension(format);
    if (options.export_cmyk && !is_jpeg(extension) && extension != "tif" && extension != "tiff" &&
        extension != "pdf") {
        throw std::runtime_error("CMYK export is available for JPEG, TIFF and flattened PDF files only.");
    }
    if (extension == "heic" || extension == "heif" || extension == "hif") {
        throw std::runtime_error("HEIC/HEIF images are read-only in Velmor; save as PNG or PSD instead.");
    }
    if (extension == "png" && !options.export_cmyk) {
        const QImage image = document.color_state().depth == BitDepth::u8 ? flat_image(document, true)
                                                                           : deep_image(document);
        write_image(image, path, "png", "PNG", -1);
        return;
    }
    if (is_jpeg(extension) && !options.export_cmyk) {
        write_image(flat_image(document, false), path, "jpg", "JPEG", std::clamp(options.jpeg_quality, 0, 100));
        return;
    }
    std::string name = extension;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    if (name.empty()) {
        name = "Image";
    }
    if (options.export_cmyk) {
        name = "CMYK " + name;
    }
    throw std::runtime_error(name + " files cannot be saved in this version of Velmor yet.");
}

}  // namespace velmor::ui
