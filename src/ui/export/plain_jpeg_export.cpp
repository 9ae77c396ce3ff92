/*
 * Encodes RGB JPEGs row by row, from a finished QImage or from a document rendered in bands. Both
 * routes give jpeg::encode_rgb_jpeg a row callback and a context object; the callback gets its row
 * from jpeg_row, and on an exception or a cancel it notes that in the context and returns null.
 * Once the encoder is back, the calling function reads those notes and throws. Output starts only
 * when the whole JPEG is in memory, so a failed or cancelled encode writes nothing.
 * write_banded_plain_jpeg returns false, also with nothing written, for a document it does not
 * take.
 */
#include "ui/export/plain_jpeg_export.h"

#include <QColorSpace>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/process/work_cancel.h"
#include "formats/jpeg/plain_jpeg_writer.h"
#include "formats/metadata/metadata_injection.h"
#include "ui/export/banded_document_render_p.h"
#include "ui/export/export_metadata.h"
#include "ui/shell/file_output.h"

namespace velmor::ui {

namespace {

// The framework writer's density choice: whichever unit states the image's
// dots per metre more closely, inches on a tie.
void set_framework_jpeg_density(const QImage& image, jpeg::JpegWriteSettings& settings) {
    const double x = image.dotsPerMeterX();
    const double y = image.dotsPerMeterY();
    const double inch = std::abs(x * 2.54 / 100. - qRound(x * 2.54 / 100.)) +
                        std::abs(y * 2.54 / 100. - qRound(y * 2.54 / 100.));
    // The factor 2.54 turns the error per centimetre into one per inch, so the two can be
    // compared. At 11811 dots per metre on both axes the inch error is about 0.001 and the other
    // about 0.56, which stores 300 per inch. At 10000 both are 0, and the else branch stores 100
    // per centimetre.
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

}  // namespace

// Images with text keys or a colour profile are turned away because framework_jpeg_settings passes
// on only quality, coding flags and density, so both would be lost.
bool encodes_as_plain_rgb_jpeg(const QImage& image, const std::string& extension) {
    return plain_jpeg_extension(extension) && !image.isNull() && image.width() <= 65500 &&
           image.height() <= 65500 && plain_rgb_jpeg_format(image.format()) && image.textKeys().isEmpty() &&
           image.colorSpace().iccProfile().isEmpty();
}

namespace {

// The buffer must hold three bytes per pixel. qRed, qGreen and qBlue read the packed value, so the
// result does not depend on the machine's byte order.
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
    // This pointer leads into the image itself and leaves the scratch buffer unused, so the image
    // must outlive the use of the row.
    case QImage::Format_RGB888: return line;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        store_rgb32_samples(reinterpret_cast<const QRgb*>(line), width, out);
        return out;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888: {
        bool opaque = true;
        // Stops at the first pixel that is not opaque; one such pixel sends the whole row to the
        // conversion below.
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
    // Copies out just this row, so the conversion needs memory for one line rather than the whole
    // image. Row y of the image is row 0 of the copy.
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

// An exception leaving this noexcept function would end the program, so it is kept in the context
// for encode_plain_rgb_jpeg to rethrow. A cancel is looked for before each row.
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
    // A negative quality means the default of 75; 0 is kept as a real setting, and values over 100
    // become 100.
    settings.quality = quality >= 0 ? std::min(quality, 100) : 75;
    settings.optimize = coding.optimize;
    settings.progressive = coding.progressive;
    set_framework_jpeg_density(image, settings);
    return settings;
}

void write_jpeg_bytes(QIODevice& device, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure just as an empty encode does.
    if (bytes.empty() || device.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        throw std::runtime_error("The image could not be encoded.");
    }
}

}  // namespace

void encode_plain_rgb_jpeg(const QImage& image, QIODevice& device, int quality, const JpegCoding& coding,
                           const QString& path) {
    JpegImageRows source{&image, nullptr};
    const std::vector<std::uint8_t> bytes = jpeg::encode_rgb_jpeg(
        image.width(), image.height(), framework_jpeg_settings(image, quality, coding), jpeg_row_of_image,
        &source);
    // Looked at before the bytes are used, since a null row may have cut the encode short.
    if (source.failure) {
        std::rethrow_exception(source.failure);
    }
    if (source.cancelled) {
        throw_cancelled_file_write(path);
    }
    write_jpeg_bytes(device, bytes);
}

namespace {

// The banded render's rows as libjpeg asks for them.
class BandedJpegRows {
public:
    BandedJpegRows(const Document& document, int band_rows) : render_(document, band_rows, false) {}

    // The first band, to learn its format and density; null when the render failed.
    [[nodiscard]] const QImage* first_band() { return render_.band_holding(0); }
    [[nodiscard]] std::exception_ptr failure() const { return render_.failure(); }

    static const std::uint8_t* row(void* context, int y, std::uint8_t* scratch) noexcept {
        auto* self = static_cast<BandedJpegRows*>(context);
        try {
            if (cancel_requested()) {
                self->cancelled_ = true;
                return nullptr;
            }
            // Asked for before band_top, which has to describe the band that holds y: row 130 in a
            // band starting at 128 is its row 2. A null band is the render's own failure and is
            // read from failure(), not from consumer_failure_.
            const QImage* band = self->render_.band_holding(y);
            return band == nullptr ? nullptr : jpeg_row(*band, y - self->render_.band_top(), scratch);
        } catch (...) {
            self->consumer_failure_ = std::current_exception();
            return nullptr;
        }
    }
    [[nodiscard]] std::exception_ptr consumer_failure() const { return consumer_failure_; }
    [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }

private:
    BandedDocumentRender render_;
    std::exception_ptr consumer_failure_;
    bool cancelled_ = false;
};

}  // namespace

bool write_banded_plain_jpeg(const Document& document, const ImageSaveOptions& options, const QString& path,
                             const std::string& extension, int quality) {
    const JpegCoding coding = jpeg_coding_of(options);
    const int width = document.width();
    const int height = document.height();
    // The tests that need only the document and options come first, so a refusal here costs no
    // rendering.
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
    const int band_rows = export_band_rows();
    std::vector<std::uint8_t> bytes;
    {
        // The block ends the life of the renderer and its band before the metadata is added and
        // the file written.
        BandedJpegRows rows(document, band_rows);
        // Rendered ahead of the encoder because the settings, density included, must be known
        // before the first row. They are taken from this band for the whole picture.
        const QImage* first = rows.first_band();
        // Relies on failure() being set whenever the band is null, as std::rethrow_exception must
        // not be given an empty pointer.
        if (first == nullptr) {
            std::rethrow_exception(rows.failure());
        }
        if (!encodes_as_plain_rgb_jpeg(*first, extension)) {
            return false;
        }
        const jpeg::JpegWriteSettings settings = framework_jpeg_settings(*first, quality, coding);
        bytes = jpeg::encode_rgb_jpeg(width, height, settings, BandedJpegRows::row, &rows);
        // All three outcomes are checked before the test for empty bytes, whose general message
        // would otherwise hide the real reason.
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
    // The metadata goes into the finished JPEG bytes, so it has to wait for the encoder and come
    // before the one write to the path.
    if (metadata) {
        bytes = metadata::inject_metadata(std::move(bytes), extension, *metadata);
    }
    write_bytes_with_save_file(path, bytes);
    return true;
}

}  // namespace velmor::ui
