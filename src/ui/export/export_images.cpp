/*
 * Flattens a document into 8-bit, 16-bit, float or palette pixels, or into CMYK samples, and
 * writes them to a file together with the metadata. The image builders come first, and the writers
 * then take size and pixel format from the image they are given. write_flat_qimage gathers the
 * metadata and hands over to write_qimage_atomically, while the TIFF and CMYK writers encode in
 * memory and inject the metadata themselves. Metadata goes into finished file bytes, so it has to
 * follow encoding and precede the write. Failed allocations and failed encodings are reported as
 * exceptions.
 */
#include "ui/export/export_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/retouch/palette_lut.h"
#include "formats/file_extension.h"
#include "formats/flatten.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/psd/layered_tiff_writer.h"
#include "render/compositor.h"
#include "ui/export/cmyk_image_writers.h"
#include "ui/export/export_metadata.h"
#include "ui/export/plain_jpeg_export.h"
#include "ui/render/document_image.h"
#include "ui/shell/file_output.h"

namespace velmor::ui {

namespace {

// Zero, negative and non-finite resolutions fall back to 11811, the value that 300 dots per inch
// gives. Other input is divided by the 0.0254 metres in an inch, so 72 becomes 2835, and the lower
// bound of 1 keeps a tiny positive resolution from rounding to zero.
[[nodiscard]] int dots_per_metre(double dots_per_inch) {
    if (!std::isfinite(dots_per_inch) || dots_per_inch <= 0) {
        return 11811;
    }
    return static_cast<int>(std::clamp(std::lround(dots_per_inch / 0.0254), 1L, 1000000L));
}

void set_resolution(QImage& image, const Document& document) {
    image.setDotsPerMeterX(dots_per_metre(document.print_settings().horizontal_resolution));
    image.setDotsPerMeterY(dots_per_metre(document.print_settings().vertical_resolution));
}

// QImage reports a failed allocation by being null instead of throwing. Checking here lets the
// callers write to scan lines without a test of their own.
[[nodiscard]] QImage checked_image(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (image.isNull()) {
        throw std::runtime_error("There is not enough memory available to save this image.");
    }
    return image;
}

[[nodiscard]] double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// Rounds to the nearest step, so 0.5 becomes 32768. Clamping first keeps values above 1 from
// wrapping round in the 16-bit cast.
[[nodiscard]] std::uint16_t to_u16(double unit) {
    return static_cast<std::uint16_t>(std::lround(clamp01(unit) * 65535.0));
}

// Rows of the deep flatten converted per pixel in bands; one float row per band.
template <typename Convert>
void convert_deep_rows(const PixelBuffer& deep, DeepDomain domain, QImage& image, Convert&& convert) {
    const int width = deep.width();
    // Taken once here: each scanLine() call would check the image's sharing again from the bands.
    std::uint8_t* const bits = image.bits();
    // Rows are addressed through the image's own line length, which may include padding after the
    // last pixel.
    const qsizetype stride = image.bytesPerLine();
    // Each band writes only its own rows and has its own float buffer. Bands may run at the same
    // time, so convert must not change anything shared between calls.
    parallel_for_row_bands(deep.height(), 64, 16, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = begin; y < end; ++y) {
            load_rgba_row(deep, y, 0, width, domain, row);
            convert(row.data(), bits + static_cast<qsizetype>(y) * stride, width);
        }
    });
}

void encode_qimage(const QImage& image, QIODevice& device, const std::string& extension, int quality,
                   const JpegCoding& coding, const QString& path) {
    // JPEGs that qualify as plain RGB take their own encoder and skip the QImageWriter settings
    // below.
    if (encodes_as_plain_rgb_jpeg(image, extension)) {
        encode_plain_rgb_jpeg(image, device, quality, coding, path);
        return;
    }
    QImageWriter writer(&device, QByteArray::fromStdString(extension));
    // A negative quality leaves the writer at its default.
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (is_jpeg_like_extension(extension)) {
        writer.setOptimizedWrite(coding.optimize);
        writer.setProgressiveScanWrite(coding.progressive);
    }
    if (!writer.write(image)) {
        throw std::runtime_error(image_writer_failure(writer).toStdString());
    }
}

}  // namespace

JpegCoding jpeg_coding_of(const ImageSaveOptions& options) noexcept {
    // The last member is set only when the thumbnail itself is wanted, so write_flat_qimage can
    // test it alone.
    return JpegCoding{options.jpeg_progressive, options.jpeg_optimize, options.jpeg_thumbnail,
                      options.jpeg_thumbnail && options.jpeg_thumbnail_without_exif};
}

QuantizeOptions quantize_options_of(const ImageSaveOptions& options) noexcept {
    QuantizeOptions quantize;
    // Clamping happens before the cast, since a negative int would turn into a huge size. A
    // request for 1 colour becomes 2, and 1000 becomes 256, the most that a one-byte index can
    // address.
    quantize.max_colors = static_cast<std::size_t>(std::clamp(options.palette_colors, 2, 256));
    quantize.dither = options.palette_dither;
    quantize.dither_amount = std::clamp(options.palette_dither_amount, 0, 100);
    return quantize;
}

// An extension that is not listed counts as opaque, so a new format with alpha has to be added
// here.
bool image_format_preserves_alpha(const QString& extension) {
    static constexpr std::array<std::string_view, 9> kExtensions = {"png", "tif", "tiff", "webp", "jxr",
                                                                    "wdp", "hdp", "jxl",  "avif"};
    const std::string normalized = normalized_extension(extension.toStdString(), false);
    return std::find(kExtensions.begin(), kExtensions.end(), normalized) != kExtensions.end();
}

// Returns a reference either to the argument or to the converted copy inside holder, so holder
// must live as long as the result is used. The document passed in must not be the one stored in
// holder, because the reset would destroy it before it is copied.
const Document& document_for_8bit_writer(const Document& document, std::optional<Document>& holder) {
    if (document.color_state().depth == BitDepth::u8) {
        return document;
    }
    holder.reset();
    Document& copy = holder.emplace(document);
    convert_document_depth(copy, BitDepth::u8);
    return copy;
}

QImage flat_export_qimage(const Document& document, bool preserve_alpha) {
    if (preserve_alpha) {
        // When no RGBA buffer is returned, control falls through to the general conversion below,
        // which still receives the alpha request.
        if (const std::optional<PixelBuffer> rgba = document_alpha_rgba8(document)) {
            QImage image = checked_image(rgba->width(), rgba->height(), QImage::Format_RGBA8888);
            for (int y = 0; y < rgba->height(); ++y) {
                // The whole buffer stride is copied, so it must not exceed the image's bytes per
                // line.
                std::memcpy(image.scanLine(y), rgba->row(y).data(), rgba->stride_bytes());
            }
            set_resolution(image, document);
            return image;
        }
    }
    return qimage_from_document(document, preserve_alpha);
}

// Gives linear float pixels. The flattened samples use a scale on which 255 is full, so both
// colour and alpha are divided by 255.
QImage float_export_qimage(const Document& document, bool preserve_alpha) {
    const PixelBuffer deep = Compositor{}.flatten_rgba_deep(document);
    QImage image = checked_image(deep.width(), deep.height(),
                                 preserve_alpha ? QImage::Format_RGBA32FPx4 : QImage::Format_RGBX32FPx4);
    convert_deep_rows(deep, DeepDomain::linear, image, [preserve_alpha](const float* from, uchar* line, int width) {
        float* to = reinterpret_cast<float*>(line);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            const float a = static_cast<float>(clamp01(from[3] / 255.0));
            for (int c = 0; c < 3; ++c) {
                // Without alpha the colour is blended over white: a sample of 51 at half alpha
                // gives (25.5 + 127.5) / 255 = 0.6. With alpha it stays unmultiplied.
                const float v = preserve_alpha ? from[c] / 255.0f : (from[c] * a + (1.0f - a) * 255.0f) / 255.0f;
                // Colours above 1 or below 0 are kept, as float files can hold them. Only NaN and
                // infinities are replaced, by 0.
                to[c] = std::isfinite(v) ? v : 0.0f;
            }
            to[3] = preserve_alpha ? a : 1.0f;
        }
    });
    set_resolution(image, document);
    return image;
}

// Builds 16-bit pixels from the same deep flatten as the float export, but in the domain that
// suits the document's depth.
QImage deep_export_qimage(const Document& document, bool preserve_alpha) {
    const PixelBuffer deep = Compositor{}.flatten_rgba_deep(document);
    const DeepDomain domain = deep_domain_for(document.color_state().depth);
    QImage image =
        checked_image(deep.width(), deep.height(), preserve_alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    const bool linear = domain == DeepDomain::linear;
    convert_deep_rows(deep, domain, image, [preserve_alpha, linear](const float* from, uchar* line, int width) {
        std::uint16_t* to = reinterpret_cast<std::uint16_t*>(line);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            const double a = clamp01(from[3] / 255.0);
            for (int c = 0; c < 3; ++c) {
                double v = preserve_alpha ? from[c] / 255.0 : (from[c] * a + (1.0 - a) * 255.0) / 255.0;
                // Linear samples are encoded after the blend with white, so that blend happens in
                // linear light. A linear 0.5 is stored as about 0.735 of full scale. Alpha is
                // coverage and stays unencoded.
                if (linear) {
                    v = srgb_encode(v);
                }
                to[c] = to_u16(v);
            }
            to[3] = preserve_alpha ? to_u16(a) : std::uint16_t{65535};
        }
    });
    set_resolution(image, document);
    return image;
}

// Maps each pixel to an index of the document's own palette. The document must have palette
// editing set, since it is dereferenced without a test.
QImage indexed_png8_image(const Document& document) {
    const DocumentPaletteEditing& palette = *document.palette_editing();
    // The conversion fixes the byte order as red, green, blue, alpha, which the reads of p[0] to
    // p[3] below depend on.
    const QImage rendered = qimage_from_document(document, true).convertToFormat(QImage::Format_RGBA8888);
    PaletteLut lut;
    lut.build(palette.colors);
    std::unordered_map<std::uint32_t, int> exact;
    QList<QRgb> table;
    for (std::size_t index = 0; index < palette.colors.size() && index < 256; ++index) {
        const RgbColor color = palette.colors[index];
        // emplace keeps the first index for a repeated colour, while the table still receives the
        // repeat, so table positions stay equal to palette positions.
        exact.emplace(palette_color_key(color), static_cast<int>(index));
        table.push_back(qRgba(color.r, color.g, color.b, 255));
    }
    const int threshold = palette.alpha_threshold;
    // The scan runs before the table is complete because a transparent entry is added only when
    // some pixel needs it. With a threshold of 128, alpha 127 is transparent and 128 is opaque.
    bool any_transparent = false;
    for (int y = 0; y < rendered.height() && !any_transparent; ++y) {
        const uchar* p = rendered.constScanLine(y);
        for (int x = 0; x < rendered.width(); ++x) {
            if (p[x * 4 + 3] < threshold) {
                any_transparent = true;
                break;
            }
        }
    }
    int transparent_index = -1;
    // The clear entry goes after the palette colours, at index 16 for a palette of 16. A full
    // table of 256 has no room for it: the index stays -1 and the pixels below the threshold are
    // matched by colour like the rest.
    if (any_transparent && table.size() <= 255) {
        transparent_index = static_cast<int>(table.size());
        table.push_back(qRgba(0, 0, 0, 0));
    }
    QImage image = checked_image(rendered.width(), rendered.height(), QImage::Format_Indexed8);
    image.setColorTable(table);
    // Names are stored only if at least one is not empty. The array then has one string for each
    // table entry, empty for the unnamed and transparent ones, so a name's position is its colour
    // index.
    if (std::any_of(palette.names.begin(), palette.names.end(),
                    [](const std::string& name) { return !name.empty(); })) {
        QJsonArray names;
        for (qsizetype index = 0; index < table.size(); ++index) {
            const bool named = index != transparent_index && static_cast<std::size_t>(index) < palette.names.size();
            names.append(named ? QString::fromStdString(palette.names[static_cast<std::size_t>(index)]) : QString());
        }
        image.setText(QStringLiteral("VelmorPaletteNames"),
                      QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
    }
    for (int y = 0; y < rendered.height(); ++y) {
        const uchar* p = rendered.constScanLine(y);
        uchar* to = image.scanLine(y);
        for (int x = 0; x < rendered.width(); ++x, p += 4) {
            if (transparent_index >= 0 && p[3] < threshold) {
                to[x] = static_cast<uchar>(transparent_index);
                continue;
            }
            // An exact match keeps a palette colour on its own index; other colours, such as
            // blended edges, go through the lookup table.
            const auto found = exact.find(palette_color_key(RgbColor{p[0], p[1], p[2]}));
            to[x] = static_cast<uchar>(found != exact.end() ? found->second : lut.index_for(p[0], p[1], p[2]));
        }
    }
    set_resolution(image, document);
    return image;
}

QImage quantized_png8_image(const Document& document, const ImageSaveOptions& options) {
    const IndexedFlattenResult result = indexed_flatten_quantized(document, 128, quantize_options_of(options));
    QList<QRgb> table;
    for (std::size_t index = 0; index < result.palette.size(); ++index) {
        const RgbColor color = result.palette[index];
        // The transparent entry is made fully clear whatever colour the palette holds for it.
        table.push_back(static_cast<int>(index) == result.transparent_index ? qRgba(0, 0, 0, 0)
                                                                            : qRgba(color.r, color.g, color.b, 255));
    }
    QImage image = checked_image(result.width, result.height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < result.height; ++y) {
        // The indices are packed without gaps, but QImage pads its lines to four bytes. At a width
        // of 5, row 2 is read from offset 10 and written at offset 16, so a single copy of the
        // whole block would shear the picture.
        std::memcpy(image.scanLine(y), result.indices.data() + static_cast<std::size_t>(y) * result.width,
                    static_cast<std::size_t>(result.width));
    }
    set_resolution(image, document);
    return image;
}

// Returns a space that has a profile or throws, so the caller can use the result without a null
// test.
std::shared_ptr<const CmykWorkingSpace> cmyk_export_space() {
    std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    if (!space || !space->has_profile()) {
        throw std::runtime_error("CMYK export needs a CMYK profile. Choose one in Preferences.");
    }
    return space;
}

void write_flat_qimage(const Document& document, const ImageSaveOptions& options, const QImage& image,
                       const QString& path, const std::string& extension, int quality) {
    // The metadata is built for the size of the image being written, which is passed in instead of
    // being taken from the document.
    std::optional<metadata::SaveMetadata> metadata =
        save_metadata_for(document, options, extension, image.width(), image.height());
    const JpegCoding coding = jpeg_coding_of(options);
    // This has to run before the write, because write_qimage_atomically adds a thumbnail only to
    // metadata that already holds EXIF.
    if (is_jpeg_like_extension(extension) && coding.thumbnail_without_exif) {
        synthesize_jpeg_thumbnail_exif(metadata, document, image);
    }
    write_qimage_atomically(image, path, extension, quality, std::move(metadata), coding);
}

void write_flat_tiff_qimage(const Document& document, const ImageSaveOptions& options, const QImage& source,
                            const QString& path, const std::string& extension) {
    QImage image = source;
    psd::StripImage strips;
    strips.width = static_cast<std::size_t>(image.width());
    strips.height = static_cast<std::size_t>(image.height());
    strips.channels = image.hasAlphaChannel() ? 4 : 3;
    // The 16-bit and float formats take four samples a pixel even when opaque, so the stride stays
    // 4 while three channels are written and the fourth sample is skipped.
    std::size_t stride = 4;  // samples a pixel in the image
    switch (image.format()) {
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4: strips.depth = 32; break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64: strips.depth = 16; break;
    default:
        strips.depth = 8;
        // Other formats are converted to packed 8-bit pixels, which makes the stride equal to the
        // channel count.
        image = image.convertToFormat(strips.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        stride = strips.channels;
        if (image.isNull()) {
            throw std::runtime_error("There is not enough memory available to save this image.");
        }
        break;
    }
    const QImage& pixels = image;
    // The callback holds references to local variables, so it is valid only during this function,
    // which covers the write_flat_tiff call below.
    strips.row = [&pixels, &strips, stride](std::size_t y, std::uint8_t* row) {
        const uchar* line = pixels.constScanLine(static_cast<int>(y));
        const std::size_t n = strips.channels;
        if (strips.depth == 8) {
            for (std::size_t x = 0; x < strips.width; ++x) {
                std::memcpy(row + x * n, line + x * stride, n);
            }
            return;
        }
        const std::size_t b = strips.depth / 8;
        for (std::size_t x = 0; x < strips.width; ++x) {
            for (std::size_t c = 0; c < n; ++c) {
                // In a 16-bit opaque image, green of pixel 1 is read at byte (1 * 4 + 1) * 2 = 10
                // and written at byte (1 * 3 + 1) * 2 = 8.
                const uchar* sample = line + (x * stride + c) * b;
                for (std::size_t k = 0; k < b; ++k) {
                    row[(x * n + c) * b + k] = sample[b - 1 - k];  // big-endian in the file
                }
            }
        }
    };
    // The resolution is turned back into dots per inch. Because the image stores whole dots per
    // metre, 300 comes back as about 299.9994.
    std::vector<std::uint8_t> bytes =
        psd::write_flat_tiff(strips, image.dotsPerMeterX() * 0.0254, image.dotsPerMeterY() * 0.0254);
    if (std::optional<metadata::SaveMetadata> metadata =
            save_metadata_for(document, options, extension, image.width(), image.height())) {
        bytes = metadata::inject_metadata(std::move(bytes), extension, *metadata);
    }
    write_bytes_with_save_file(path, bytes);
}

void write_qimage_atomically(const QImage& image, const QString& path, const std::string& extension, int quality,
                             std::optional<metadata::SaveMetadata> metadata, const JpegCoding& coding) {
    // The thumbnail is put into the EXIF data before encoding starts, so the injection below
    // already includes it. Metadata without EXIF gets none.
    if (metadata && is_jpeg_like_extension(extension) && !metadata->exif.empty() && coding.thumbnail) {
        add_jpeg_exif_thumbnail(*metadata, image);
    }
    // Injection needs the complete encoded bytes, so this path encodes into memory first. Without
    // metadata the image is encoded straight to the output device.
    if (metadata) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        encode_qimage(image, buffer, extension, quality, coding, path);
        std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
        bytes = metadata::inject_metadata(std::move(bytes), extension, *metadata);
        write_bytes_with_save_file(path, bytes);
        return;
    }
    replace_file_through_device(path,
                                [&](QIODevice& device) {
                                    encode_qimage(image, device, extension, quality, coding, path);
                                });
}

void write_cmyk_export(const Document& document, const ImageSaveOptions& options, const QString& path,
                       const std::string& extension) {
    // Asking for the space first makes a missing profile fail before any flattening is done.
    const std::shared_ptr<const CmykWorkingSpace> space = cmyk_export_space();
    // CMYK output has no alpha here, so the image is flattened with alpha and then painted over
    // white. The premultiplied format suits QPainter's blending.
    const QImage flat = flat_export_qimage(document, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage white = checked_image(flat.width(), flat.height(), QImage::Format_RGBA8888);
    white.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels of white are read.
        QPainter painter(&white);
        painter.drawImage(0, 0, flat);
    }
    // Rows are gathered into one block without padding, width * 4 bytes each, for the separation
    // call.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(white.width()) * white.height() * 4);
    for (int y = 0; y < white.height(); ++y) {
        std::memcpy(rgba.data() + static_cast<std::size_t>(y) * white.width() * 4, white.constScanLine(y),
                    static_cast<std::size_t>(white.width()) * 4);
    }
    SeparationOptions separation;
    separation.black_ink_only = options.export_black_ink_only;
    CmykImage cmyk;
    cmyk.width = white.width();
    cmyk.height = white.height();
    // The flattened pixels are in the document's profile, not necessarily sRGB.
    cmyk.samples = space->separate_rgba8(rgba, document.color_state().icc_profile, separation);
    cmyk.dots_per_metre_x = dots_per_metre(document.print_settings().horizontal_resolution);
    cmyk.dots_per_metre_y = dots_per_metre(document.print_settings().vertical_resolution);

    // Even when there is no metadata to save, an empty set is used, so the profile below still
    // reaches the file.
    metadata::SaveMetadata metadata =
        save_metadata_for(document, options, extension, cmyk.width, cmyk.height).value_or(metadata::SaveMetadata{});
    // The samples are now in the CMYK space, so its profile replaces whatever profile the metadata
    // carried. The encoder and the injection both receive this same profile.
    metadata.icc_profile = space->profile_bytes();
    cmyk.icc_profile = metadata.icc_profile;
    std::vector<std::uint8_t> bytes;
    // Any extension that is not JPEG-like is encoded as TIFF, so the caller must pass one of these
    // two kinds.
    if (is_jpeg_like_extension(extension)) {
        bytes = encode_cmyk_jpeg(cmyk, std::clamp(options.jpeg_quality, 0, 100), options.jpeg_progressive);
    } else {
        bytes = encode_cmyk_tiff(cmyk);
    }
    bytes = metadata::inject_metadata(std::move(bytes), extension, metadata);
    write_bytes_with_save_file(path, bytes);
}

}  // namespace velmor::ui
