/*
 * Prepares the EXIF and XMP that accompany an exported image. save_metadata_for decides by
 * extension whether any blocks are prepared, and the JPEG XL options are filled from its result.
 * For JPEG, a thumbnail is either added to EXIF that already parses or wrapped in a small new
 * block, and both ways share one encoder and one size limit. The functions keep no state between
 * calls; what they produce is returned or written into the metadata passed in.
 */
#include "ui/export/export_metadata.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/color/rgb_profile.h"
#include "formats/metadata/file_info_stamp.h"
#include "formats/metadata/tiff_stream.h"
#include "ui/save/save_stamp.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// A JPEG segment's 16-bit length reaches 65535 and counts its own 2 bytes; the Exif identifier
// takes 6 more, leaving 65535 - 2 - 6 = 65527 for the TIFF bytes.
constexpr std::size_t kLargestExifPayload = 65527;

// The JPEG spellings are tested first because "image/" + "jfif" would not be the JPEG type. Of the
// extensions save_metadata_for lets through, tif and tiff reach the last return.
[[nodiscard]] std::string stamp_mime_type(const std::string& extension) {
    if (is_jpeg_like_extension(extension)) {
        return "image/jpeg";
    }
    if (extension == "png" || extension == "gif" || extension == "webp" || extension == "avif" ||
        extension == "jxl") {
        return "image/" + extension;
    }
    return "image/tiff";
}

// The stream with the thumbnail attached, or none when it cannot be.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> exif_with_thumbnail(metadata::TiffStream stream,
                                                                           const QImage& image) {
    std::vector<std::uint8_t> thumbnail = encode_thumbnail_jpeg(image);
    if (thumbnail.empty()) {
        return std::nullopt;
    }
    stream.thumbnail = std::move(thumbnail);
    // IFD1 describes the thumbnail, not the main image: compression 6 marks JPEG data, and 72/1
    // with unit 2 is a resolution per inch.
    stream.set_short(metadata::IfdKind::ifd1, 259, 6);
    stream.set_rational(metadata::IfdKind::ifd1, 282, 72, 1);
    stream.set_rational(metadata::IfdKind::ifd1, 283, 72, 1);
    stream.set_short(metadata::IfdKind::ifd1, 296, 2);
    std::vector<std::uint8_t> bytes = metadata::write_tiff(stream);
    // Measured on the finished block, because the tags already in the stream and the thumbnail
    // share the limit.
    if (bytes.size() > kLargestExifPayload) {
        return std::nullopt;
    }
    return bytes;
}

// Two decimals survive as an integer numerator over 100: 299.994 gives 29999 and 72 gives 7200.
[[nodiscard]] std::uint32_t resolution_hundredths(double dots_per_inch) {
    const double scaled = std::round(dots_per_inch * 100.0);
    // NaN fails the comparison and ends as 1, like negative infinity. Finite values are clamped
    // before the cast, which would be undefined outside the integer's range.
    if (!std::isfinite(scaled)) {
        return scaled > 0 ? 100000000u : 1u;
    }
    return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, 100000000.0));
}

}  // namespace

bool is_jpeg_like_extension(const std::string& extension) {
    return extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif";
}

bool is_metadata_carrier(const std::string& extension) {
    static constexpr std::array<std::string_view, 11> kCarriers{"jpg", "jpeg", "jpe",  "jfif", "png", "tif",
                                                                "tiff", "webp", "gif", "jxl",  "avif"};
    return std::find(kCarriers.begin(), kCarriers.end(), extension) != kCarriers.end();
}

std::optional<metadata::SaveMetadata> save_metadata_for(const Document& document, const ImageSaveOptions& options,
                                                        const std::string& extension, int width, int height) {
    if (!is_metadata_carrier(extension)) {
        return std::nullopt;
    }
    metadata::SaveStampDocument stamp_document;
    std::optional<metadata::SaveStamp> stamp;
    // Under any other policy the stamp stays absent and prepare_save_metadata gets a null pointer
    // for it.
    if (options.export_metadata == metadata::MetadataPolicy::basic) {
        stamp = save_stamp_now();
        stamp_document.format = stamp_mime_type(extension);
        stamp_document.color_mode = is_jpeg_like_extension(extension) && options.export_cmyk ? 4 : 3;
        const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
        // Colour mode 4 rules out the sRGB flag whatever profile the document holds.
        stamp_document.is_srgb = stamp_document.color_mode == 3 && document_profile_is_srgb(profile);
    }
    stamp_document.width = 0;
    stamp_document.height = 0;
    stamp_document.x_resolution = 72.0;
    stamp_document.y_resolution = 72.0;
    metadata::SaveMetadata prepared = metadata::prepare_save_metadata(
        document, options.export_metadata, width, height, stamp ? &*stamp : nullptr, &stamp_document);
    if (prepared.empty()) {
        return std::nullopt;
    }
    return prepared;
}

void add_jpeg_exif_thumbnail(metadata::SaveMetadata& metadata, const QImage& image) {
    std::optional<metadata::TiffStream> stream = metadata::parse_tiff(metadata.exif);
    if (!stream) {
        return;
    }
    // The bytes are replaced once a complete new block exists, so a failed encoding or an
    // oversized result cannot leave half-written EXIF.
    if (std::optional<std::vector<std::uint8_t>> bytes = exif_with_thumbnail(std::move(*stream), image)) {
        metadata.exif = std::move(*bytes);
    }
}

void synthesize_jpeg_thumbnail_exif(std::optional<metadata::SaveMetadata>& metadata, const Document& document,
                                    const QImage& image) {
    if (metadata && !metadata->exif.empty()) {
        return;
    }
    if (!metadata) {
        metadata.emplace();
    }
    metadata::TiffStream stream;
    stream.set_rational(metadata::IfdKind::ifd0, 282,
                        resolution_hundredths(document.print_settings().horizontal_resolution), 100);
    stream.set_rational(metadata::IfdKind::ifd0, 283,
                        resolution_hundredths(document.print_settings().vertical_resolution), 100);
    stream.set_short(metadata::IfdKind::ifd0, 296, 2);
    // The resolution block has to be serialized first, since add_jpeg_exif_thumbnail starts by
    // parsing metadata.exif.
    metadata->exif = metadata::write_tiff(stream);
    add_jpeg_exif_thumbnail(*metadata, image);
    // Adding the thumbnail reports no failure, so the result is parsed again. Without a thumbnail
    // the block is dropped, resolution included, while other metadata such as XMP stays.
    const std::optional<metadata::TiffStream> check = metadata::parse_tiff(metadata->exif);
    if (!check || check->thumbnail.empty()) {
        metadata->exif.clear();
    }
    if (metadata->empty()) {
        metadata.reset();
    }
}

std::vector<std::uint8_t> encode_thumbnail_jpeg(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Larger images shrink to fit, so 4000 × 3000 becomes 160 × 120; smaller ones are not
    // enlarged.
    const QImage scaled = image.width() > 160 || image.height() > 160
                              ? image.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    QImage canvas(scaled.size(), QImage::Format_RGB888);
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the canvas is saved.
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

jxl::WriteOptions jxl_write_options(const Document& document, const ImageSaveOptions& options, int width,
                                    int height) {
    jxl::WriteOptions write;
    // Out-of-range settings are pulled to the nearest limit, so an effort of 12 becomes 9 and a
    // quality of 0 becomes 1.
    write.quality = std::clamp(options.jxl_quality, 1, 100);
    write.lossless = options.jxl_lossless;
    write.effort = std::clamp(options.jxl_effort, 1, 9);
    if (std::optional<metadata::SaveMetadata> prepared = save_metadata_for(document, options, "jxl", width, height)) {
        write.exif = std::move(prepared->exif);
        write.xmp.assign(prepared->xmp.begin(), prepared->xmp.end());
    }
    return write;
}

// The metadata is prepared for the document's own size, so any resizing must already be in the
// document passed here.
void write_jxl_with_metadata(const Document& document, const QString& path, const ImageSaveOptions& options) {
    jxl::write_jxl_file(document, to_filesystem_path(path),
                        jxl_write_options(document, options, document.width(), document.height()));
}

}  // namespace velmor::ui
