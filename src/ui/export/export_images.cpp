#include "ui/export/export_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/work_cancel.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"
#include "formats/file_extension.h"
#include "formats/jpeg/plain_jpeg_writer.h"
#include "formats/flatten.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/psd/layered_tiff_writer.h"
#include "render/compositor.h"
#include "ui/export/cmyk_image_writers.h"
#include "ui/export/export_metadata.h"
#include "ui/render/document_image.h"
#include "ui/shell/file_output.h"

namespace velmor::ui {

namespace {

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

[[nodiscard]] QImage checked_image(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (image.isNull()) {
        throw std::runtime_error("There is not enough memory available to save this image.");
    }
    return image;
}

[[nodiscard]] double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

[[nodiscard]] std::uint16_t to_u16(double unit) {
    return static_cast<std::uint16_t>(std::lround(clamp01(unit) * 65535.0));
}

// Rows of the deep flatten converted per pixel in bands; one float row per band.
template <typename Convert>
void convert_deep_rows(const PixelBuffer& deep, DeepDomain domain, QImage& image, Convert&& convert) {
    const int width = deep.width();
    // Taken once here: each scanLine() call would check the image's sharing again from the bands.
    std::uint8_t* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    parallel_for_row_bands(deep.height(), 64, 16, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = begin; y < end; ++y) {
            load_rgba_row(deep, y, 0, width, domain, row);
            convert(row.data(), bits + static_cast<qsizetype>(y) * stride, width);
        }
    });
}

// The framework writer's density choice: whichever unit states the image's
// dots per metre more closely, inches on a tie.
void set_framework_jpeg_density(const QImage& image, jpeg::JpegWriteSettings& settings) {
    const double x = image.dotsPerMeterX();
    const double y = image.dotsPerMeterY();
    const double inch = std::abs(x * 2.54 / 100. - qRound(x * 2.54 / 100.)) +
                        std::abs(y * 2.54 / 100. - qRound(y * 2.54 / 100.));
    const double cm = (std::abs(x / 100. - qRound(x / 100.)) + std::abs(y / 100. - qRound(y / 100.))) * 2.54;
    if (inch < cm) {
        settings.density_unit = 1;
        settings.x_density = static_cast<std::uint16_t>(qRound(x * 2.54 / 100.));
        settings.y_density = static_cast<std::uint16_t>(qRound(y * 2.54 / 100.));
    } else {
        settings.density_unit = 2;
        settings.x_density = static_cast<std::uint16_t>((image.dotsPerMeterX() + 50) / 100);
        settings.y_density = static_cast<std::uint16_t>((image.dotsPerMeterY() + 50) / 100);
    }
}

// Whether the framework's writer would store an image of this format as
// RGB rows (gray, one-bit and indexed images it stores as gray).
[[nodiscard]] bool plain_rgb_jpeg_format(QImage::Format format) noexcept {
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16: return false;
    default: return true;
    }
}

[[nodiscard]] bool plain_jpeg_extension(const std::string& extension) {
    return extension == "jpg" || extension == "jpeg";
}

// Whether the framework's writer would store this image as RGB rows with
// no comment or profile markers: those images go through libjpeg here.
[[nodiscard]] bool encodes_as_plain_rgb_jpeg(const QImage& image, const std::string& extension) {
    return plain_jpeg_extension(extension) && !image.isNull() && image.width() <= 65500 &&
           image.height() <= 65500 && plain_rgb_jpeg_format(image.format()) && image.textKeys().isEmpty() &&
           image.colorSpace().iccProfile().isEmpty();
}

void store_rgb32_samples(const QRgb* pixel, int width, std::uint8_t* out) noexcept {
    for (int x = 0; x < width; ++x, out += 3) {
        out[0] = static_cast<std::uint8_t>(qRed(pixel[x]));
        out[1] = static_cast<std::uint8_t>(qGreen(pixel[x]));
        out[2] = static_cast<std::uint8_t>(qBlue(pixel[x]));
    }
}

// Row y as the framework's writer takes it: the colour samples of 32-bit
// pixels whatever their alpha, other formats converted to RGB32 (RGBA
// pixels at full alpha convert to their own samples, so only rows with
// others need the conversion). RGB888 rows are the image's own. Throws
// std::bad_alloc.
const std::uint8_t* jpeg_row(const QImage& image, int y, std::uint8_t* out) {
    const int width = image.width();
    const uchar* line = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_RGB888: return line;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        store_rgb32_samples(reinterpret_cast<const QRgb*>(line), width, out);
        return out;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888: {
        bool opaque = true;
        for (int x = 0; x < width && opaque; ++x) {
            opaque = line[x * 4 + 3] == 255;
        }
        if (opaque || image.format() == QImage::Format_RGBX8888) {
            std::uint8_t* to = out;
            for (int x = 0; x < width; ++x, to += 3, line += 4) {
                to[0] = line[0];
                to[1] = line[1];
                to[2] = line[2];
            }
            return out;
        }
        break;
    }
    default: break;
    }
    const QImage converted = image.copy(0, y, width, 1).convertToFormat(QImage::Format_RGB32);
    if (converted.isNull()) {
        throw std::bad_alloc();
    }
    store_rgb32_samples(reinterpret_cast<const QRgb*>(converted.constScanLine(0)), width, out);
    return out;
}

struct JpegImageRows {
    const QImage* image;
    std::exception_ptr failure;
    bool cancelled = false;
};

const std::uint8_t* jpeg_row_of_image(void* context, int y, std::uint8_t* scratch) noexcept {
    auto* source = static_cast<JpegImageRows*>(context);
    try {
        if (cancel_requested()) {
            source->cancelled = true;
            return nullptr;
        }
        return jpeg_row(*source->image, y, scratch);
    } catch (...) {
        source->failure = std::current_exception();
        return nullptr;
    }
}

[[nodiscard]] jpeg::JpegWriteSettings framework_jpeg_settings(const QImage& image, int quality,
                                                             const JpegCoding& coding) {
    jpeg::JpegWriteSettings settings;
    settings.quality = quality >= 0 ? std::min(quality, 100) : 75;
    settings.optimize = coding.optimize;
    settings.progressive = coding.progressive;
    set_framework_jpeg_density(image, settings);
    return settings;
}

void write_jpeg_bytes(QIODevice& device, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (bytes.empty() || device.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        throw std::runtime_error("The image could not be encoded.");
    }
}

void encode_plain_rgb_jpeg(const QImage& image, QIODevice& device, int quality, const JpegCoding& coding,
                           const QString& path) {
    JpegImageRows source{&image, nullptr};
    const std::vector<std::uint8_t> bytes = jpeg::encode_rgb_jpeg(
        image.width(), image.height(), framework_jpeg_settings(image, quality, coding), jpeg_row_of_image,
        &source);
    if (source.failure) {
        std::rethrow_exception(source.failure);
    }
    if (source.cancelled) {
        throw_cancelled_file_write(path);
    }
    write_jpeg_bytes(device, bytes);
}

// The document's picture rendered band after band on a thread of its own
// while the encoder takes the rows of the bands before: the rows are the
// whole render's, as the rectangle renderer gives every rectangle the
// pixels of the whole.
class BandedJpegRows {
public:
    BandedJpegRows(const Document& document, int band_rows)
        : document_(document), band_rows_(band_rows), producer_([this] { produce(); }) {}
    ~BandedJpegRows() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        producer_.join();
    }
    BandedJpegRows(const BandedJpegRows&) = delete;
    BandedJpegRows& operator=(const BandedJpegRows&) = delete;

    // The first band, to learn its format and density; null when the render failed.
    [[nodiscard]] const QImage* first_band() { return band_holding(0); }
    [[nodiscard]] std::exception_ptr failure() const { return failure_; }

    static const std::uint8_t* row(void* context, int y, std::uint8_t* scratch) noexcept {
        auto* self = static_cast<BandedJpegRows*>(context);
        try {
            if (cancel_requested()) {
                self->cancelled_ = true;
                return nullptr;
            }
            const QImage* band = self->band_holding(y);
            return band == nullptr ? nullptr : jpeg_row(*band, y - self->current_top_, scratch);
        } catch (...) {
            self->consumer_failure_ = std::current_exception();
            return nullptr;
        }
    }
    [[nodiscard]] std::exception_ptr consumer_failure() const { return consumer_failure_; }
    [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }

private:
    static constexpr std::size_t kQueued = 2;

    struct Band {
        int top = 0;
        QImage image;
    };

    void produce() {
        const int height = document_.height();
        for (int top = 0; top < height; top += band_rows_) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopped_ || ready_.size() < kQueued; });
                if (stopped_) {
                    return;
                }
            }
            Band band{top, {}};
            try {
                const int rows = std::min(band_rows_, height - top);
                band.image = qimage_from_document_rect(document_, QRect(0, top, document_.width(), rows), false);
                if (band.image.isNull() || band.image.height() != rows) {
                    throw std::bad_alloc();
                }
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            const std::lock_guard lock(mutex_);
            ready_.push_back(std::move(band));
            changed_.notify_all();
        }
    }

    // The band holding row y, waiting for it; rows are asked for in order.
    const QImage* band_holding(int y) {
        if (!current_.isNull() && y >= current_top_ && y < current_top_ + current_.height()) {
            return &current_;
        }
        std::unique_lock lock(mutex_);
        current_ = QImage();
        changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
        if (ready_.empty()) {
            return nullptr;
        }
        current_top_ = ready_.front().top;
        current_ = std::move(ready_.front().image);
        ready_.pop_front();
        changed_.notify_all();
        return y >= current_top_ && y < current_top_ + current_.height() ? &current_ : nullptr;
    }

    const Document& document_;
    const int band_rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Band> ready_;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::exception_ptr consumer_failure_;
    bool cancelled_ = false;
    QImage current_;
    int current_top_ = 0;
    std::thread producer_;
};

[[nodiscard]] bool layers_without_styles_or_filters(const std::vector<Layer>& layers) {
    return std::all_of(layers.begin(), layers.end(), [](const Layer& layer) {
        return layer.layer_style().empty() && layer.smart_filter_stack() == nullptr &&
               layers_without_styles_or_filters(layer.children());
    });
}

void encode_qimage(const QImage& image, QIODevice& device, const std::string& extension, int quality,
                   const JpegCoding& coding, const QString& path) {
    if (encodes_as_plain_rgb_jpeg(image, extension)) {
        encode_plain_rgb_jpeg(image, device, quality, coding, path);
        return;
    }
    QImageWriter writer(&device, QByteArray::fromStdString(extension));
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
    return JpegCoding{options.jpeg_progressive, options.jpeg_optimize, options.jpeg_thumbnail,
                      options.jpeg_thumbnail && options.jpeg_thumbnail_without_exif};
}

QuantizeOptions quantize_options_of(const ImageSaveOptions& options) noexcept {
    QuantizeOptions quantize;
    quantize.max_colors = static_cast<std::size_t>(std::clamp(options.palette_colors, 2, 256));
    quantize.dither = options.palette_dither;
    quantize.dither_amount = std::clamp(options.palette_dither_amount, 0, 100);
    return quantize;
}

bool image_format_preserves_alpha(const QString& extension) {
    static constexpr std::array<std::string_view, 9> kExtensions = {"png", "tif", "tiff", "webp", "jxr",
                                                                    "wdp", "hdp", "jxl",  "avif"};
    const std::string normalized = normalized_extension(extension.toStdString(), false);
    return std::find(kExtensions.begin(), kExtensions.end(), normalized) != kExtensions.end();
}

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
        if (const std::optional<PixelBuffer> rgba = document_alpha_rgba8(document)) {
            QImage image = checked_image(rgba->width(), rgba->height(), QImage::Format_RGBA8888);
            for (int y = 0; y < rgba->height(); ++y) {
                std::memcpy(image.scanLine(y), rgba->row(y).data(), rgba->stride_bytes());
            }
            set_resolution(image, document);
            return image;
        }
    }
    return qimage_from_document(document, preserve_alpha);
}

QImage float_export_qimage(const Document& document, bool preserve_alpha) {
    const PixelBuffer deep = Compositor{}.flatten_rgba_deep(document);
    QImage image = checked_image(deep.width(), deep.height(),
                                 preserve_alpha ? QImage::Format_RGBA32FPx4 : QImage::Format_RGBX32FPx4);
    convert_deep_rows(deep, DeepDomain::linear, image, [preserve_alpha](const float* from, uchar* line, int width) {
        float* to = reinterpret_cast<float*>(line);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            const float a = static_cast<float>(clamp01(from[3] / 255.0));
            for (int c = 0; c < 3; ++c) {
                const float v = preserve_alpha ? from[c] / 255.0f : (from[c] * a + (1.0f - a) * 255.0f) / 255.0f;
                to[c] = std::isfinite(v) ? v : 0.0f;
            }
            to[3] = preserve_alpha ? a : 1.0f;
        }
    });
    set_resolution(image, document);
    return image;
}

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

QImage indexed_png8_image(const Document& document) {
    const DocumentPaletteEditing& palette = *document.palette_editing();
    const QImage rendered = qimage_from_document(document, true).convertToFormat(QImage::Format_RGBA8888);
    PaletteLut lut;
    lut.build(palette.colors);
    std::unordered_map<std::uint32_t, int> exact;
    QList<QRgb> table;
    for (std::size_t index = 0; index < palette.colors.size() && index < 256; ++index) {
        const RgbColor color = palette.colors[index];
        exact.emplace(palette_color_key(color), static_cast<int>(index));
        table.push_back(qRgba(color.r, color.g, color.b, 255));
    }
    const int threshold = palette.alpha_threshold;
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
    if (any_transparent && table.size() <= 255) {
        transparent_index = static_cast<int>(table.size());
        table.push_back(qRgba(0, 0, 0, 0));
    }
    QImage image = checked_image(rendered.width(), rendered.height(), QImage::Format_Indexed8);
    image.setColorTable(table);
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
        table.push_back(static_cast<int>(index) == result.transparent_index ? qRgba(0, 0, 0, 0)
                                                                            : qRgba(color.r, color.g, color.b, 255));
    }
    QImage image = checked_image(result.width, result.height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < result.height; ++y) {
        std::memcpy(image.scanLine(y), result.indices.data() + static_cast<std::size_t>(y) * result.width,
                    static_cast<std::size_t>(result.width));
    }
    set_resolution(image, document);
    return image;
}

std::shared_ptr<const CmykWorkingSpace> cmyk_export_space() {
    std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    if (!space || !space->has_profile()) {
        throw std::runtime_error("CMYK export needs a CMYK profile. Choose one in Preferences.");
    }
    return space;
}

void write_flat_qimage(const Document& document, const ImageSaveOptions& options, const QImage& image,
                       const QString& path, const std::string& extension, int quality) {
    std::optional<metadata::SaveMetadata> metadata =
        save_metadata_for(document, options, extension, image.width(), image.height());
    const JpegCoding coding = jpeg_coding_of(options);
    if (is_jpeg_like_extension(extension) && coding.thumbnail_without_exif) {
        synthesize_jpeg_thumbnail_exif(metadata, document, image);
    }
    write_qimage_atomically(image, path, extension, quality, std::move(metadata), coding);
}

bool write_banded_plain_jpeg(const Document& document, const ImageSaveOptions& options, const QString& path,
                             const std::string& extension, int quality) {
    const JpegCoding coding = jpeg_coding_of(options);
    const int width = document.width();
    const int height = document.height();
    if (!plain_jpeg_extension(extension) || coding.thumbnail_without_exif ||
        document.color_state().depth != BitDepth::u8 || width < 1 || height < 1 || width > 65500 ||
        height > 65500 || !layers_without_styles_or_filters(document.layers())) {
        return false;
    }
    std::optional<metadata::SaveMetadata> metadata = save_metadata_for(document, options, extension, width, height);
    // The thumbnail is made from the whole picture.
    if (metadata && !metadata->exif.empty() && coding.thumbnail) {
        return false;
    }
    // Bands tall enough for half the workers each, so that one renders while the encoder takes the last.
    const int band_rows = 128 * std::max(2, hardware_worker_threads() / 2);
    std::vector<std::uint8_t> bytes;
    {
        BandedJpegRows rows(document, band_rows);
        const QImage* first = rows.first_band();
        if (first == nullptr) {
            std::rethrow_exception(rows.failure());
        }
        if (!encodes_as_plain_rgb_jpeg(*first, extension)) {
            return false;
        }
        const jpeg::JpegWriteSettings settings = framework_jpeg_settings(*first, quality, coding);
        bytes = jpeg::encode_rgb_jpeg(width, height, settings, BandedJpegRows::row, &rows);
        if (rows.consumer_failure()) {
            std::rethrow_exception(rows.consumer_failure());
        }
        if (rows.cancelled()) {
            throw_cancelled_file_write(path);
        }
        if (rows.failure()) {
            std::rethrow_exception(rows.failure());
        }
    }
    if (bytes.empty()) {
        throw std::runtime_error("The image could not be encoded.");
    }
    if (metadata) {
        bytes = metadata::inject_metadata(std::move(bytes), extension, *metadata);
    }
    write_bytes_with_save_file(path, bytes);
    return true;
}

void write_flat_tiff_qimage(const Document& document, const ImageSaveOptions& options, const QImage& source,
                            const QString& path, const std::string& extension) {
    QImage image = source;
    psd::StripImage strips;
    strips.width = static_cast<std::size_t>(image.width());
    strips.height = static_cast<std::size_t>(image.height());
    strips.channels = image.hasAlphaChannel() ? 4 : 3;
    std::size_t stride = 4;  // samples a pixel in the image
    switch (image.format()) {
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBX32FPx4: strips.depth = 32; break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64: strips.depth = 16; break;
    default:
        strips.depth = 8;
        image = image.convertToFormat(strips.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        stride = strips.channels;
        if (image.isNull()) {
            throw std::runtime_error("There is not enough memory available to save this image.");
        }
        break;
    }
    const QImage& pixels = image;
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
                const uchar* sample = line + (x * stride + c) * b;
                for (std::size_t k = 0; k < b; ++k) {
                    row[(x * n + c) * b + k] = sample[b - 1 - k];  // big-endian in the file
                }
            }
        }
    };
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
    if (metadata && is_jpeg_like_extension(extension) && !metadata->exif.empty() && coding.thumbnail) {
        add_jpeg_exif_thumbnail(*metadata, image);
    }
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
                                [&](QIODevice& device) { encode_qimage(image, device, extension, quality, coding, path); });
}

void write_cmyk_export(const Document& document, const ImageSaveOptions& options, const QString& path,
                       const std::string& extension) {
    const std::shared_ptr<const CmykWorkingSpace> space = cmyk_export_space();
    const QImage flat = flat_export_qimage(document, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage white = checked_image(flat.width(), flat.height(), QImage::Format_RGBA8888);
    white.fill(Qt::white);
    {
        QPainter painter(&white);
        painter.drawImage(0, 0, flat);
    }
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
    cmyk.samples = space->separate_rgba8(rgba, separation);
    cmyk.dots_per_metre_x = dots_per_metre(document.print_settings().horizontal_resolution);
    cmyk.dots_per_metre_y = dots_per_metre(document.print_settings().vertical_resolution);

    metadata::SaveMetadata metadata =
        save_metadata_for(document, options, extension, cmyk.width, cmyk.height).value_or(metadata::SaveMetadata{});
    metadata.icc_profile = space->profile_bytes();
    cmyk.icc_profile = metadata.icc_profile;
    std::vector<std::uint8_t> bytes;
    if (is_jpeg_like_extension(extension)) {
        bytes = encode_cmyk_jpeg(cmyk, std::clamp(options.jpeg_quality, 0, 100), options.jpeg_progressive);
    } else {
        bytes = encode_cmyk_tiff(cmyk);
    }
    bytes = metadata::inject_metadata(std::move(bytes), extension, metadata);
    write_bytes_with_save_file(path, bytes);
}

}  // namespace velmor::ui
