/*
 * Turns one rendered raster into the compressed image stream of a PDF page, and works out how
 * large that page is and at what density the raster sits on it. Page geometry comes from one
 * helper, so the page size, the writer's setup and the pixels per inch agree even when a page had
 * to be scaled down. Resampling works on a size computed separately, so deciding and scaling are
 * two steps. Encoding first scans the pixels for transparency and colour, then takes a CMYK branch
 * or a gray/RGB branch, each ending in Flate, JPEG or JPEG 2000, and adds the alpha as a separate
 * mask.
 */
#include "ui/pdf/pdf_page_image.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMarginsF>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/edit/resample.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "formats/jp2/jp2_codec.h"
#include "formats/metadata/file_info_fields.h"
#include "ui/export/cmyk_image_writers.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

// 200 inches at 72 points per inch.
constexpr double kMaxPagePoints = 14400.0;

// The one failure exit of the encoding path; being noreturn, it lets callers go on as if the
// checked condition held.
[[noreturn]] void throw_not_rendered() {
    throw std::runtime_error("The document could not be rendered for PDF export.");
}

// The finite test matters for infinity, which is greater than zero but would shrink every page
// side to nothing in the division.
[[nodiscard]] double usable_resolution(double ppi) {
    return std::isfinite(ppi) && ppi > 0.0 ? ppi : 300.0;
}

// 3000 × 2400 pixels at 300 ppi give 720 × 576 points. The axes use their own resolutions, so a
// document with unequal ones gets a page whose proportions differ from its pixel grid.
[[nodiscard]] QSizeF page_points(const Document& document) {
    const DocumentPrintSettings& print = document.print_settings();
    double width = document.width() / usable_resolution(print.horizontal_resolution) * 72.0;
    double height = document.height() / usable_resolution(print.vertical_resolution) * 72.0;
    const double larger = std::max(width, height);
    // Both sides take the same factor to keep the proportions: 30000 × 15000 points become 14400 ×
    // 7200.
    if (larger > kMaxPagePoints) {
        width *= kMaxPagePoints / larger;
        height *= kMaxPagePoints / larger;
    }
    // The lower bound comes after the cap because scaling can push a thin side below one point;
    // such a page loses its exact proportions.
    return {std::max(width, 1.0), std::max(height, 1.0)};
}

// Components bytes per pixel from an RGBA8888 image, rows tightly packed:
// 1 takes red, 3 red, green and blue, 4 the whole pixel.
[[nodiscard]] std::vector<std::uint8_t> rgba_samples(const QImage& rgba, int components) {
    const std::size_t width = static_cast<std::size_t>(rgba.width());
    std::vector<std::uint8_t> samples(width * static_cast<std::size_t>(rgba.height()) *
                                      static_cast<std::size_t>(components));
    std::uint8_t* out = samples.data();
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* row = rgba.constScanLine(y);
        // With all four channels wanted the packed row equals the source row, so it is copied
        // whole. The length is width × 4 rather than the scan line's stride.
        if (components == 4) {
            std::memcpy(out, row, width * 4);
            out += width * 4;
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                *out++ = row[x * 4 + static_cast<std::size_t>(c)];
            }
        }
    }
    return samples;
}

// Takes the fourth byte of each pixel, giving one byte per pixel in the same order as the colour
// samples, so the mask lines up with the image.
[[nodiscard]] std::vector<std::uint8_t> alpha_samples(const QImage& rgba) {
    const std::size_t width = static_cast<std::size_t>(rgba.width());
    std::vector<std::uint8_t> samples(width * static_cast<std::size_t>(rgba.height()));
    std::uint8_t* out = samples.data();
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* row = rgba.constScanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            *out++ = row[x * 4 + 3];
        }
    }
    return samples;
}

// The image's samples tightly packed, components bytes per pixel.
[[nodiscard]] std::vector<std::uint8_t> packed_samples(const QImage& image, int components) {
    // QImage pads each scan line to a multiple of four bytes: an RGB888 row of 3 pixels uses 9
    // bytes but occupies 12. Copying row by row by the used length keeps that padding out of the
    // samples.
    const std::size_t row_bytes = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(components);
    std::vector<std::uint8_t> samples(row_bytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(samples.data() + row_bytes * static_cast<std::size_t>(y), image.constScanLine(y), row_bytes);
    }
    return samples;
}

// The reverse of packed_samples. The samples must hold width × height × components bytes, and
// components must be the bytes per pixel of the format, since neither is checked before the copy.
[[nodiscard]] QImage image_from_samples(const std::vector<std::uint8_t>& samples, int width, int height,
                                        QImage::Format format, int components) {
    QImage image(width, height, format);
    // QImage reports a failed allocation as a null image, whose scan lines must not be written.
    if (image.isNull()) {
        throw_not_rendered();
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), samples.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    return image;
}

[[nodiscard]] std::vector<std::uint8_t> jpeg_bytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    // The option may hold any integer; Qt would read a negative quality as its own default.
    writer.setQuality(std::clamp(quality, 1, 100));
    writer.setOptimizedWrite(true);
    if (!writer.write(image) || bytes.isEmpty()) {
        throw_not_rendered();
    }
    return {bytes.begin(), bytes.end()};
}

// A JPEG 2000 stream within the JPEG's size and, where the JPEG decodes back
// to the image's size, at least as close to the image as the JPEG is.
[[nodiscard]] std::vector<std::uint8_t> jpeg2000_like_jpeg(const std::vector<std::uint8_t>& samples, int width,
                                                           int height, int components,
                                                           const std::vector<std::uint8_t>& jpeg) {
    // The JPEG serves as the yardstick: its length is the byte budget, and its decoded pixels set
    // the closeness to reach.
    const jp2::SampleImage image{samples, width, height, components};
    // CMYK goes by size alone, as the comparison below handles just gray and RGB pixels.
    if (components == 4) {
        return jp2::encode_jp2_at_size(image, jpeg.size());
    }
    QImage decoded;
    decoded.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG");
    // A JPEG that does not decode leaves a null image of size 0 × 0, so this test also catches
    // that failure and falls back to the size budget.
    if (decoded.size() != QSize(width, height)) {
        return jp2::encode_jp2_at_size(image, jpeg.size());
    }
    // The decoder picks its own pixel format; packed_samples needs exactly the given number of
    // bytes per pixel, laid out like the original samples.
    decoded = decoded.convertToFormat(components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const std::vector<std::uint8_t> reference = packed_samples(decoded, components);
    return jp2::encode_jp2_like_reference(image, reference, jpeg.size());
}

// The stream's width and height must be set before this call, because both the predictor and its
// parameters read them. The two must describe the same columns and components, or a reader would
// undo the prediction wrongly.
void encode_flate(pdf::ImageStream& stream, const std::vector<std::uint8_t>& samples, int components) {
    stream.data = pdf::flate_with_up_predictor(samples, stream.width, stream.height, components);
    stream.filter = "FlateDecode";
    stream.decode_parms = pdf::up_predictor_parms(stream.width, components);
}

}  // namespace

// ExactMatch keeps Qt from swapping the size for a standard one that is merely close.
QPageSize document_page_size(const Document& document) {
    return QPageSize(page_points(document), QPageSize::Point, QString(), QPageSize::ExactMatch);
}

void configure_document_page(QPdfWriter& writer, const Document& document) {
    writer.setCreator(QStringLiteral("Velmor"));
    const std::string title = metadata::read_fields(document.file_info()).title;
    if (!title.empty()) {
        writer.setTitle(QString::fromStdString(title));
    }
    writer.setPageSize(document_page_size(document));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const double ppi = usable_resolution(document.print_settings().horizontal_resolution);
    // The writer takes a whole number: 299.6 becomes 300 and 5000 becomes 2400. The vertical
    // resolution has its effect through the page size alone.
    writer.setResolution(static_cast<int>(std::clamp(std::round(ppi), 72.0, 2400.0)));
}

// Differs from the print resolution once the page was capped: 30000 pixels at 72 ppi sit on a
// 14400-point page, which makes 150 pixels per inch.
double document_page_pixels_per_inch(const Document& document) {
    const double width_pt = page_points(document).width();
    return width_pt > 0.0 ? document.width() * 72.0 / width_pt : 0.0;
}

QSize downsampled_size(int width, int height, double current_ppi, int target_ppi) {
    // The comparison is negated so that a NaN density also returns the size unchanged. The
    // half-ppi margin spares a resampling that would hardly change anything, such as 150.4 to 150.
    if (target_ppi <= 0 || width <= 0 || height <= 0 || !(current_ppi > target_ppi + 0.5)) {
        return {width, height};
    }
    const double factor = target_ppi / current_ppi;
    const auto scaled = [factor](int side) {
        // 3000 × 1 pixels taken from 600 to 150 ppi become 750 × 1; without the lower bound the
        // short side would round to 0.
        return std::max(1, static_cast<int>(std::lround(side * factor)));
    };
    return {scaled(width), scaled(height)};
}

QImage resampled_page_image(const QImage& image, QSize target) {
    if (image.isNull() || target.width() <= 0 || target.height() <= 0 || target == image.size()) {
        return image;
    }
    const PixelBuffer source = pixels_from_image_rgba(image);
    const PixelBuffer resampled =
        resample_pixels(source, target.width(), target.height(), ResampleMethod::bicubic);
    QImage result(resampled.width(), resampled.height(), QImage::Format_RGBA8888);
    // Checked before the copy, so an empty resampling result or a failed allocation ends in the
    // shared error instead of a blank page.
    if (result.isNull() || resampled.empty()) {
        throw_not_rendered();
    }
    const std::size_t row_bytes = static_cast<std::size_t>(resampled.width()) * 4;
    for (int y = 0; y < resampled.height(); ++y) {
        std::memcpy(result.scanLine(y), resampled.row(y).data(), row_bytes);
    }
    return result;
}

// Adds to what the caller passes in, so that the recursion can share both references; start with 0
// and true.
void count_visible_leaves(const std::vector<Layer>& layers, int& count, bool& all_raster) {
    for (const Layer& layer : layers) {
        if (!layer.visible()) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            count_visible_leaves(layer.children(), count, all_raster);
            continue;
        }
        ++count;
        // The kind alone does not settle it: vector shapes and text are tested separately, so a
        // layer of kind pixel can still fail here.
        if (layer.kind() != LayerKind::pixel || layer_is_vector_shape(layer) || layer_is_text(layer)) {
            all_raster = false;
        }
    }
}

// A document with nothing visible counts 0 and is refused, though all_raster is still true then.
bool document_is_single_raster_layer(const Document& document) {
    int count = 0;
    bool all_raster = true;
    count_visible_leaves(document.layers(), count, all_raster);
    return count == 1 && all_raster;
}

pdf::ImagePage encode_page_image(const QImage& image, double width_pt, double height_pt,
                                 const PdfExportOptions& options) {
    if (image.width() < 1 || image.height() < 1) {
        throw_not_rendered();
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        throw_not_rendered();
    }
    const int width = rgba.width();
    const int height = rgba.height();

    bool opaque = true;
    // Gray detection is skipped for CMYK, where the separation gives four channels whatever the
    // colours are.
    bool gray = options.detect_gray && !options.cmyk_space;
    // Stops at the first row after both questions are answered no; an opaque or gray image is read
    // to its end.
    for (int y = 0; y < height && (opaque || gray); ++y) {
        const std::uint8_t* row = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            if (p[3] != 255) {
                opaque = false;
            }
            // Fully transparent pixels do not count as colour, since the mask hides them: red with
            // alpha 0 leaves the page gray, red with alpha 1 does not.
            if (gray && p[3] != 0 && (p[0] != p[1] || p[1] != p[2])) {
                gray = false;
            }
        }
    }

    pdf::ImagePage page;
    page.width_pt = width_pt;
    page.height_pt = height_pt;
    pdf::ImageStream& stream = page.image;
    stream.width = width;
    stream.height = height;
    stream.bits_per_component = 8;
    stream.color_space = gray ? "/DeviceGray" : "/DeviceRGB";

    if (options.cmyk_space) {
        const std::vector<std::uint8_t> rgba_rows = rgba_samples(rgba, 4);
        const std::span<const std::uint8_t> source =
            options.separation_source != nullptr ? std::span<const std::uint8_t>(*options.separation_source)
                                                 : std::span<const std::uint8_t>();
        std::vector<std::uint8_t> cmyk = options.cmyk_space->separate_rgba8(rgba_rows, source, options.separation);
        // RGBA and CMYK both take four bytes per pixel, so 100 × 50 pixels need 20000 bytes on
        // each side; any other length means the separation failed.
        if (cmyk.size() != rgba_rows.size()) {
            throw_not_rendered();
        }
        // The formula space has no profile to embed: its samples are plain device CMYK.
        if (options.cmyk_space->profile_bytes().empty()) {
            stream.color_space = "/DeviceCMYK";
        } else {
            // The stream gets its own shared copy, so the profile bytes do not depend on how long
            // the options live.
            stream.icc_profile =
                std::make_shared<const std::vector<std::uint8_t>>(options.cmyk_space->profile_bytes());
            stream.icc_components = 4;
        }
        if (options.lossless) {
            encode_flate(stream, cmyk, 4);
        } else {
            CmykImage jpeg_source;
            jpeg_source.width = width;
            jpeg_source.height = height;
            jpeg_source.samples = cmyk;
            std::vector<std::uint8_t> jpeg;
            try {
                // Encoded even when JPEG 2000 is wanted, because jpeg2000_like_jpeg needs its
                // length as the budget.
                jpeg = encode_cmyk_jpeg(jpeg_source, std::clamp(options.jpeg_quality, 1, 100), false);
            } catch (const std::exception&) {
                // Replaces the encoder's own message with the one every failure here carries.
                throw_not_rendered();
            }
            if (options.jpeg2000) {
                stream.data = jpeg2000_like_jpeg(cmyk, width, height, 4, jpeg);
                stream.filter = "JPXDecode";
            } else {
                stream.data = std::move(jpeg);
                stream.filter = "DCTDecode";
                // Makes the reader invert all four channels: a stored 0 reads as full ink, 255 as
                // none. The Flate and JPEG 2000 branches leave Decode unset.
                stream.decode = "[1 0 1 0 1 0 1 0]";
            }
        }
    } else {
        // One channel is enough for gray, as red equals green and blue in every pixel that shows.
        const int components = gray ? 1 : 3;
        const std::vector<std::uint8_t> samples = rgba_samples(rgba, components);
        if (options.lossless) {
            encode_flate(stream, samples, components);
        } else {
            const QImage lossy = image_from_samples(samples, width, height,
                                                    gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888,
                                                    components);
            std::vector<std::uint8_t> jpeg = jpeg_bytes(lossy, options.jpeg_quality);
            if (options.jpeg2000) {
                stream.data = jpeg2000_like_jpeg(samples, width, height, components, jpeg);
                stream.filter = "JPXDecode";
            } else {
                stream.data = std::move(jpeg);
                stream.filter = "DCTDecode";
            }
        }
    }

    // The mask stays lossless even beside a JPEG, so edges keep their exact alpha. RGBA8888
    // colours are not premultiplied, so the alpha is applied just once, by the reader.
    if (!opaque) {
        pdf::ImageStream mask;
        mask.width = width;
        mask.height = height;
        mask.bits_per_component = 8;
        encode_flate(mask, alpha_samples(rgba), 1);
        page.soft_mask = std::move(mask);
    }
    return page;
}

}  // namespace velmor::ui
