/*
 * Turns decoded QImages into pixel buffers and one-layer documents, and can later split the alpha
 * off such a flat document. The buffer conversions first ask Qt for a format whose bytes match the
 * target layout and then copy the scan lines with copy_rows. document_from_qimage picks the depth,
 * builds the buffer and then adds resolution and palette to the new document.
 * prepare_flat_image_alpha checks that the single layer qualifies and hands it to the 8-bit or the
 * deep variant, both of which finish in replace_with_rgb. The only lasting state is the default
 * density that explicit_qimage_density_ppi measures once.
 */
#include "ui/render/image_conversion.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Counted in UTF-16 units of the text and tested before the JSON is parsed, whereas the limit per
// name below counts UTF-8 bytes of the decoded string.
constexpr qsizetype kPaletteNamesMaxCharacters = 6291456;
constexpr qsizetype kPaletteNameMaxBytes = 4096;
constexpr double kMetresPerInch = 0.0254;
constexpr double kFallbackPpi = 300.0;

// Format_Grayscale16 is not in this list, so document_from_qimage tests for it separately.
[[nodiscard]] bool is_sixteen_bit_rgb_format(QImage::Format f) noexcept {
    return f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 || f == QImage::Format_RGBA64_Premultiplied;
}

[[nodiscard]] bool is_float_format(QImage::Format f) noexcept {
    switch (f) {
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

// `bytes_per_row` bytes of every scan line of an image already in the
// buffer's layout.
[[nodiscard]] PixelBuffer copy_rows(const QImage& converted, PixelFormat format, std::size_t bytes_per_row) {
    // Qt returns a null image when a conversion cannot allocate, which here becomes an empty
    // buffer for the caller to notice.
    if (converted.isNull()) {
        return {};
    }
    PixelBuffer buffer(converted.width(), converted.height(), format);
    for (int y = 0; y < converted.height(); ++y) {
        // Copied row by row because QImage pads scan lines to four bytes: an RGB888 row 5 pixels
        // wide has 15 bytes of pixels in a 16-byte line.
        std::memcpy(buffer.row(y).data(), converted.constScanLine(y), bytes_per_row);
    }
    return buffer;
}

[[nodiscard]] double ppi_from_dots_per_meter(int dpm) noexcept {
    // For example 11811 dots per metre give 11811 × 0.0254 = 299.9994 ppi; zero and negative
    // values take the fallback.
    return dpm > 0 ? dpm * kMetresPerInch : kFallbackPpi;
}

// Colour names of the image's palette when its text entry names every colour.
[[nodiscard]] std::vector<std::string> palette_names_of(const QImage& image, std::size_t color_count) {
    const QString text = image.text(QStringLiteral("VelmorPaletteNames"));
    if (text.isEmpty() || text.size() > kPaletteNamesMaxCharacters) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isArray()) {
        return {};
    }
    const QJsonArray array = json.array();
    // Names are matched to colours by position, so a differing count, like a non-string or
    // overlong entry below, discards the whole list and not just one name.
    if (static_cast<std::size_t>(array.size()) != color_count) {
        return {};
    }
    std::vector<std::string> names;
    names.reserve(color_count);
    for (const QJsonValue& value : array) {
        if (!value.isString()) {
            return {};
        }
        const QByteArray utf8 = value.toString().toUtf8();
        if (utf8.size() > kPaletteNameMaxBytes) {
            return {};
        }
        names.emplace_back(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return names;
}

// A copy of the RGBA buffer without its alpha channel, at the same depth.
[[nodiscard]] PixelBuffer without_alpha(const PixelBuffer& rgba, DeepDomain domain) {
    PixelBuffer rgb(rgba.width(), rgba.height(), PixelFormat{ColorMode::rgb, rgba.format().depth, 3});
    // One row of four floats per pixel, reused for all rows. Loading and storing use the same
    // domain, and the alpha is lost only because the target has three channels.
    std::vector<float> row(static_cast<std::size_t>(rgba.width()) * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        load_rgba_row(rgba, y, 0, rgba.width(), domain, row);
        store_rgba_row(rgb, y, 0, rgba.width(), domain, row);
    }
    return rgb;
}

// Gives the layer RGB pixels and, when asked, the alpha as a layer mask
// standing for the document's alpha.
void replace_with_rgb(Document& document, Layer& layer, PixelBuffer rgb, std::optional<PixelBuffer> mask_pixels) {
    const Rect bounds = layer.bounds();
    // Read before the buffer is moved into the layer, since the document takes the same format
    // further down.
    const PixelFormat format = rgb.format();
    const Rect placed{bounds.x, bounds.y, rgb.width(), rgb.height()};
    layer.set_pixels(std::move(rgb));
    // Keep the layer where it was: setting pixels moves it to the origin.
    layer.set_bounds(placed);
    document.set_format(format);
    if (mask_pixels) {
        LayerMask mask;
        // The mask covers the same rectangle as the pixels, based on the position saved before
        // set_pixels moved the layer.
        mask.bounds = Rect{bounds.x, bounds.y, mask_pixels->width(), mask_pixels->height()};
        mask.pixels = std::move(*mask_pixels);
        mask.default_color = 255;
        mask.disabled = false;
        mask.density = 255;
        mask.feather = 0.0;
        layer.set_mask(std::move(mask));
        set_layer_mask_is_document_alpha(layer, true);
    }
}

// Works in two passes: the first finds the lowest and highest alpha, the second splits colour and
// alpha into new buffers. The result tells only whether a mask was made, so it is also false when
// a trivial alpha was dropped.
[[nodiscard]] bool prepare_eight_bit_alpha(Document& document, Layer& layer, bool alpha_as_mask) {
    // Refers to the layer's own buffer, so it must not be used once replace_with_rgb has replaced
    // those pixels.
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    const int w = pixels.width();
    const int h = pixels.height();
    std::uint8_t lowest = 255;
    std::uint8_t highest = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < w; ++x, p += 4) {
            lowest = std::min(lowest, p[3]);
            highest = std::max(highest, p[3]);
        }
    }
    // Trivial means all transparent or all opaque. A layer holding just the values 0 and 255 has
    // lowest 0 and highest 255, so its alpha counts as real and is kept.
    const bool trivial = highest == 0 || lowest == 255;
    // Leaves before anything has been changed, so the layer keeps its four channels.
    if (!trivial && !alpha_as_mask) {
        return false;
    }
    PixelBuffer rgb(w, h, PixelFormat::rgb8());
    std::optional<PixelBuffer> mask;
    if (!trivial) {
        mask.emplace(w, h, PixelFormat::gray8());
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = pixels.row(y).data();
        std::uint8_t* d = rgb.row(y).data();
        std::uint8_t* m = mask ? mask->row(y).data() : nullptr;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            // The colour bytes are taken as they are, without multiplying by alpha; a fully
            // transparent layer therefore comes out with its stored colours.
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (m != nullptr) {
                m[x] = s[3];
            }
        }
    }
    // Noted before the move so that the result does not hang on the state of a moved-from
    // optional.
    const bool made_mask = mask.has_value();
    replace_with_rgb(document, layer, std::move(rgb), std::move(mask));
    return made_mask;
}

// Same two passes as the 8-bit variant, but on float samples, so one routine serves the other
// depths.
[[nodiscard]] bool prepare_deep_alpha(Document& document, Layer& layer, bool alpha_as_mask) {
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    const int w = pixels.width();
    const int h = pixels.height();
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float a = pixel_alpha_at(pixels, x, y);
            // A NaN alpha fails the comparison inside std::min and std::max and leaves both
            // extremes as they were.
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
        }
    }
    const bool trivial = highest <= 0.0f || lowest >= 1.0f;
    if (!trivial && !alpha_as_mask) {
        return false;
    }
    const BitDepth depth = pixels.format().depth;
    // The same pairing that document_from_qimage uses: linear for 32-bit float, display otherwise.
    const DeepDomain domain = depth == BitDepth::f32 ? DeepDomain::linear : DeepDomain::display;
    PixelBuffer rgb(w, h, PixelFormat{ColorMode::rgb, depth, 3});
    std::optional<PixelBuffer> mask;
    if (!trivial) {
        mask.emplace(w, h, PixelFormat{ColorMode::gray, depth, 1});
    }
    std::vector<float> row(static_cast<std::size_t>(w) * 4);
    std::vector<float> alpha(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        load_rgba_row(pixels, y, 0, w, domain, row);
        store_rgba_row(rgb, y, 0, w, domain, row);
        if (mask) {
            for (int x = 0; x < w; ++x) {
                // Alpha is the fourth float of each pixel; it is gathered into a row of its own
                // because the mask has a single channel.
                alpha[static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(x) * 4 + 3];
            }
            store_coverage_row(*mask, y, 0, w, alpha);
        }
    }
    const bool made_mask = mask.has_value();
    replace_with_rgb(document, layer, std::move(rgb), std::move(mask));
    return made_mask;
}

}  // namespace

PixelBuffer pixels_from_image_rgba(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    return copy_rows(converted, PixelFormat::rgba8(), static_cast<std::size_t>(converted.width()) * 4);
}

PixelBuffer pixels_from_image_native(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    if (is_sixteen_bit_rgb_format(image.format())) {
        const QImage converted = image.convertToFormat(QImage::Format_RGBA64);
        // Four channels of two bytes make 8 bytes per pixel; the float case below has four of four
        // bytes, hence 16.
        return copy_rows(converted, PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                         static_cast<std::size_t>(converted.width()) * 8);
    }
    if (is_float_format(image.format())) {
        const QImage converted = image.convertToFormat(QImage::Format_RGBA32FPx4);
        return copy_rows(converted, PixelFormat{ColorMode::rgb, BitDepth::f32, 4},
                         static_cast<std::size_t>(converted.width()) * 16);
    }
    // Everything else lands here, including 16-bit greyscale, which keeps its depth only if the
    // caller converts it to RGBA64 first.
    return pixels_from_image_rgba(image);
}

PixelBuffer pixels_from_image_at_depth(const QImage& image, BitDepth depth) {
    PixelBuffer native = pixels_from_image_native(image);
    if (native.format().depth == depth) {
        return native;
    }
    return convert_pixel_buffer_depth(native, depth, SampleKind::color);
}

std::optional<std::pair<double, double>> explicit_qimage_density_ppi(const QImage& image) {
    // Qt's default density depends on the environment, so it is read from a fresh image instead of
    // being written down as a number. The static is initialised once, also when several threads
    // arrive together.
    static const std::pair<int, int> default_dpm = [] {
        const QImage probe(1, 1, QImage::Format_ARGB32);
        return std::pair<int, int>{probe.dotsPerMeterX(), probe.dotsPerMeterY()};
    }();
    if (image.isNull() ||
        (image.dotsPerMeterX() == default_dpm.first && image.dotsPerMeterY() == default_dpm.second)) {
        return std::nullopt;
    }
    return std::pair<double, double>{ppi_from_dots_per_meter(image.dotsPerMeterX()),
                                     ppi_from_dots_per_meter(image.dotsPerMeterY())};
}

Document document_from_qimage(const QImage& image, const std::string& layer_name) {
    if (image.isNull()) {
        throw std::invalid_argument("Cannot import a null image");
    }
    const QImage::Format format = image.format();
    const bool sixteen = is_sixteen_bit_rgb_format(format) || format == QImage::Format_Grayscale16;
    // With deep editing off, 16-bit and float images take the 8-bit branches below.
    const bool deep = deep_editing_enabled() && (sixteen || is_float_format(format));
    PixelBuffer buffer;
    if (deep) {
        // Asked of the original image, because the converted one has an alpha channel in either
        // format.
        const bool has_alpha = image.hasAlphaChannel();
        // Converting first brings 16-bit greyscale into a format that pixels_from_image_native
        // keeps at 16 bits.
        const QImage converted = image.convertToFormat(sixteen ? QImage::Format_RGBA64 : QImage::Format_RGBA32FPx4);
        buffer = pixels_from_image_native(converted);
        if (!has_alpha && !buffer.empty()) {
            buffer = without_alpha(buffer, sixteen ? DeepDomain::display : DeepDomain::linear);
        }
    } else if (image.hasAlphaChannel()) {
        buffer = pixels_from_image_rgba(image);
    } else {
        const QImage converted = image.convertToFormat(QImage::Format_RGB888);
        buffer = copy_rows(converted, PixelFormat::rgb8(), static_cast<std::size_t>(converted.width()) * 3);
    }
    // The image was not null, so an empty buffer at this point means that a conversion failed to
    // allocate.
    if (buffer.empty()) {
        throw std::bad_alloc();
    }

    const std::string name = layer_name.empty()
                                 ? plain_utf8(QCoreApplication::translate("QObject", "Imported Image"))
                                 : layer_name;
    // The format has to be read here, before the buffer is moved into the layer.
    Document document(image.width(), image.height(), buffer.format());
    document.print_settings().horizontal_resolution = ppi_from_dots_per_meter(image.dotsPerMeterX());
    document.print_settings().vertical_resolution = ppi_from_dots_per_meter(image.dotsPerMeterY());
    document.add_pixel_layer(name, std::move(buffer));

    const int color_count = image.colorCount();
    // Images without a colour table report a count of 0 and get no palette.
    if (!deep && color_count >= 1 && color_count <= 256) {
        DocumentIndexedPalette palette;
        const QList<QRgb> table = image.colorTable();
        palette.colors.reserve(static_cast<std::size_t>(table.size()));
        for (const QRgb c : table) {
            palette.colors.push_back(RgbColor{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                              static_cast<std::uint8_t>(qBlue(c))});
        }
        // 2 to 4 colours give 2 bits, 5 to 16 give 4 and 17 to 256 give 8; a single colour also
        // gets 2.
        palette.index_bits = color_count <= 4 ? 2 : (color_count <= 16 ? 4 : 8);
        palette.names = palette_names_of(image, palette.colors.size());
        document.indexed_palette() = std::move(palette);
    }
    return document;
}

bool prepare_flat_image_alpha(Document& document, bool alpha_as_mask) {
    if (document.layers().size() != 1) {
        return false;
    }
    const Layer& candidate = document.layers().front();
    const PixelBuffer& pixels = candidate.pixels();
    // Each of these conditions turns the document away unchanged, among them a layer that already
    // has a mask, which would otherwise be overwritten.
    if (candidate.kind() != LayerKind::pixel || !candidate.children().empty() || candidate.mask().has_value() ||
        layer_pixels_are_procedural(candidate) || pixels.format().channel_count != 4 || pixels.width() < 1 ||
        pixels.height() < 1) {
        return false;
    }
    Layer& layer = document.layers().front();
    if (pixels.format().depth == BitDepth::u8) {
        return prepare_eight_bit_alpha(document, layer, alpha_as_mask);
    }
    return prepare_deep_alpha(document, layer, alpha_as_mask);
}

bool promote_flat_alpha_to_layer_mask(Document& document) {
    return prepare_flat_image_alpha(document, true);
}

}  // namespace velmor::ui
