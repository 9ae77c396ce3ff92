/*
 * Decodes one file's bytes into a document by trying readers from the most specific to the most
 * general: animated WebP and PNG, the program's own PNG, JPEG and TIFF paths, then Qt's
 * QImageReader with fallbacks for what it cannot read. A specific reader that declines returns
 * false and the next one takes over, while a broken size limit throws and ends the open. CMYK
 * files are decoded to inks first and converted through a profile, with Qt's conversion as the
 * last resort. Besides the document, the result collects notes for the user, and the flags tell
 * the caller whether the pixels still match the file's profile and whether they were already
 * turned upright.
 */
#include "ui/open/image_reader_step.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "formats/apng/apng.h"
#include "formats/content_sniffing.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/gif/gif_palette.h"
#include "formats/jpeg/jpeg_deep.h"
#include "formats/jpeg/plain_jpeg.h"
#include "formats/png/plain_png.h"
#include "formats/psd/flat_tiff_reader.h"
#include "formats/psd/tiff_directory.h"
#include "formats/webp/webp_animation.h"
#include "ui/open/cmyk_image_reader.h"
#include "ui/open/deep_jpeg_image.h"
#include "ui/open/imported_images.h"
#include "ui/open/tiff_jpeg_reader.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/svg_confinement.h"

namespace velmor::ui {

namespace {

constexpr std::uint64_t kMib = std::uint64_t{1} << 20;

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

[[nodiscard]] std::runtime_error failure(const QString& text) { return std::runtime_error(plain_utf8(text)); }

// A frame held as an image and then as its layer.
[[nodiscard]] std::uint64_t frame_cost(const QImage& frame) {
    // A 100 x 100 frame in a 32-bit format costs 40,000 bytes as an image and 40,000 as a layer,
    // 80,000 in all.
    return std::uint64_t(frame.sizeInBytes()) + std::uint64_t(frame.width()) * std::uint64_t(frame.height()) * 4;
}

// The framework decodes GIF files to 32-bit pixels; the file's one colour table is kept as the palette.
void keep_gif_palette(Document& document, std::span<const std::uint8_t> bytes) {
    // A palette already present is kept, and a document that is not 8 bits deep gets none.
    if (document.indexed_palette() || document_bit_depth(document) != BitDepth::u8) {
        return;
    }
    if (std::optional<std::vector<RgbColor>> table = gif::single_color_table(bytes)) {
        const std::size_t count = table->size();
        // The bit count is the smallest of 2, 4 and 8 that can index the table: 4 colours give 2,
        // 5 give 4, and 17 give 8. A two-colour table also gets 2.
        const std::uint16_t bits = count <= 4 ? 2 : (count <= 16 ? 4 : 8);
        document.indexed_palette() = DocumentIndexedPalette{std::move(*table), bits, {}};
    }
}

// Converts milliseconds to hundredths of a second, rounding halves up: 45 ms becomes 5. Negative
// delays count as 0, and the upper clamp keeps the value within 16 bits.
[[nodiscard]] std::uint16_t gif_delay_cs(int milliseconds) {
    const long rounded = std::lround(std::max(0, milliseconds) / 10.0);
    return static_cast<std::uint16_t>(std::clamp<long>(rounded, 0, 65535));
}

// The first frame and every further one the reader decodes, up to the first
// that fails and within the budget; each named by its number and delay.
struct Frames {
    // Images and names run in parallel: entry n of one belongs to entry n of the other, so they
    // must be appended together.
    std::vector<QImage> images;
    std::vector<std::string> names;
    bool over_budget = false;
};

// The caller has already read the first frame, so the reader stands at the second one. That first
// frame is kept even if it alone exceeds the budget; the limit applies from the second frame on.
Frames read_gif_frames(QImageReader& reader, QImage first, std::uint64_t budget) {
    Frames frames;
    std::uint64_t used = frame_cost(first);
    frames.names.push_back(imported_gif_frame_name(1, gif_delay_cs(reader.nextImageDelay())));
    frames.images.push_back(std::move(first));
    const int count = reader.imageCount();
    while (static_cast<int>(frames.images.size()) < count) {
        QImage next = reader.read();
        if (next.isNull()) {
            break;
        }
        // The frame is counted after decoding and before it is stored, so the one that crosses the
        // budget is dropped and the total of the kept ones stays within it.
        used += frame_cost(next);
        if (used > budget) {
            frames.over_budget = true;
            break;
        }
        frames.names.push_back(
            imported_gif_frame_name(static_cast<int>(frames.images.size()) + 1, gif_delay_cs(reader.nextImageDelay())));
        frames.images.push_back(std::move(next));
    }
    return frames;
}

// Does nothing for a single page. With two or more, the note goes into both lists and the result
// records that the first page was the one applied.
void note_pages(std::span<const std::uint8_t> bytes, OpenDocumentResult& result) {
    const std::uint64_t pages = psd::tiff_page_count(bytes);
    if (pages >= 2) {
        const QString note = tr("This TIFF holds %1 pages; Velmor opened the first one.").arg(pages);
        result.notes.append(note);
        result.page_notes.append(note);
        result.tiff_pages_choice = TiffPagesChoice::First;
        result.tiff_pages_applied = true;
    }
}

// CMYK inks through a profile; false when no profile converts them.
bool adopt_cmyk(const CmykImage& cmyk, const QString& layer_name, std::span<const std::uint8_t> bytes,
                OpenDocumentResult& result) {
    // A null conversion returns before the result is touched, so the caller can still fall back to
    // another conversion.
    QString profile_name;
    bool embedded = false;
    const QImage converted = srgb_image_from_cmyk(cmyk, profile_name, embedded);
    if (converted.isNull()) {
        return false;
    }
    result.document = document_from_qimage(converted, plain_utf8(layer_name));
    apply_imported_image_density(result.document, bytes, converted);
    CmykOpenProfile& profile = result.cmyk_open_profile;
    profile.profile_name = profile_name;
    profile.embedded_profile_used = embedded;
    profile.converted_note = tr("CMYK image: converted to RGB through the profile %1").arg(profile_name);
    result.notes.append(profile.converted_note);
    const auto working = working_cmyk_space();
    const QString working_name = QString::fromStdString(working->profile_description());
    // The second note appears only if the working space has a profile, and the comparison is by
    // profile name.
    if (working->has_profile() && working_name != profile_name) {
        profile.differs_note = cmyk_profile_differs_note(profile_name, working_name, false);
        result.notes.append(profile.differs_note);
    }
    return true;
}

void set_loop_count(Document& document, const char* key, std::uint32_t loops) {
    document.metadata().text_entries[key] = std::to_string(loops);
}

// The first frame on top and active, as a player shows it over the later ones.
void put_first_frame_on_top(Document& document) {
    // The last layer in the list is the top one. Frames are added in playing order, so 1, 2, 3
    // becomes 3, 2, 1 with frame 1 on top. At least one layer must exist, since back() is called
    // on the list.
    std::reverse(document.layers().begin(), document.layers().end());
    document.set_active_layer(document.layers().back().id());
}

bool read_animated_webp(std::span<const std::uint8_t> bytes, OpenDocumentResult& result) {
    // Qt states its allocation limit in megabytes, with 0 meaning no limit; the decoder receives
    // it in bytes, and 0 is passed on unchanged.
    const int limit_mib = QImageReader::allocationLimit();
    const std::uint64_t limit = limit_mib > 0 ? std::uint64_t(limit_mib) * kMib : 0;
    int count = 0;
    // The first callback creates the document that the second one adds layers to, so it has to run
    // before any frame arrives.
    const bool animated = webp::decode_animation(
        bytes, limit,
        [&](const webp::AnimationInfo& info) {
            result.document = Document(info.width, info.height, PixelFormat::rgba8());
            set_loop_count(result.document, "webp.loop_count", info.loop_count);
        },
        [&](PixelBuffer pixels, std::uint32_t delay_ms) {
            ++count;
            result.document.add_pixel_layer(imported_frame_name(count, delay_ms), std::move(pixels));
        });
    if (!animated) {
        return false;
    }
    put_first_frame_on_top(result.document);
    result.document.print_settings().horizontal_resolution = 72.0;
    result.document.print_settings().vertical_resolution = 72.0;
    result.notes.append(tr("Animated WebP: imported %1 frames as layers").arg(count));
    return true;
}

bool read_animated_png(std::span<const std::uint8_t> bytes, OpenDocumentResult& result) {
    // The document is built in a local variable and moved into the result at the end. If decoding
    // throws, the result holds no half-built document and the caller can go on to the still image.
    apng::Animation animation = apng::read_animated_png(bytes);
    Document document(animation.width, animation.height, PixelFormat::rgba8());
    int count = 0;
    for (apng::Frame& frame : animation.frames) {
        ++count;
        document.add_pixel_layer(imported_frame_name(count, frame.delay_ms), std::move(frame.image));
    }
    put_first_frame_on_top(document);
    apply_imported_image_density(document, bytes, QImage());
    set_loop_count(document, "apng.loop_count", animation.plays);
    result.document = std::move(document);
    result.notes.append(tr("Animated PNG: imported %1 frames as layers").arg(count));
    return true;
}

// Straight into the layer, without the framework's image and its conversion.
bool read_plain_png(std::span<const std::uint8_t> bytes, const QString& layer_name, const ImageReadLimits& limits,
                    OpenDocumentResult& result) {
    const std::optional<png::PlainPngHeader> header = png::plain_png_header(bytes);
    // Without deep editing, 16-bit files are reduced to 8 bits the framework's way.
    if (!header || (header->sixteen_bit && !deep_editing_enabled())) {
        return false;
    }
    // No QImage is made here. The size and the format Qt would use are named only so that the size
    // check judges this file as it would judge Qt's image.
    const QSize size(header->width, header->height);
    const QImage::Format format = header->sixteen_bit ? (header->alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                                      : (header->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (const QString refusal = image_size_refusal(size, format, limits); !refusal.isEmpty()) {
        throw failure(refusal);
    }
    std::optional<PixelBuffer> pixels = png::decode_plain_png(bytes);
    if (!pixels) {
        return false;  // the framework's reader says what is wrong
    }
    const std::string name = layer_name.isEmpty() ? plain_utf8(QCoreApplication::translate("QObject", "Imported Image"))
                                                  : plain_utf8(layer_name);
    // The document takes its pixel format from the decoded buffer, so it must be created before
    // the buffer is moved into the layer.
    Document document(header->width, header->height, pixels->format());
    document.add_pixel_layer(name, std::move(*pixels));
    apply_imported_image_density(document, bytes, QImage());
    result.document = std::move(document);
    return true;
}

// The framework reader's resolution of a JPEG: its image keeps the default
// density unless the JFIF header states one with a unit.
[[nodiscard]] QImage jpeg_density_stand_in(const jpeg::PlainJpegHeader& header) {
    // Only the density of this one-pixel image matters; it carries the header's values to the
    // density step. Unit 1 counts per inch, so 300 gives 100 * 300 / 2.54, cut to 11811 dots per
    // metre. Unit 2 counts per centimetre, so 118 gives 11800. With any other unit the image keeps
    // its default.
    QImage image(1, 1, QImage::Format_RGB32);
    if (header.density_unit == 1) {
        image.setDotsPerMeterX(int(100. * header.x_density / 2.54));
        image.setDotsPerMeterY(int(100. * header.y_density / 2.54));
    } else if (header.density_unit == 2) {
        image.setDotsPerMeterX(int(100. * header.x_density));
        image.setDotsPerMeterY(int(100. * header.y_density));
    }
    return image;
}

// Straight into the layer, without the framework's image and its two
// conversions. Files the framework reader would refuse, turn or allocate
// differently, and any decoding failure, go to that reader, which names
// what is wrong.
bool read_plain_jpeg(std::span<const std::uint8_t> bytes, const QString& layer_name, const ImageReadLimits& limits,
                     OpenDocumentResult& result) {
    const std::optional<jpeg::PlainJpegHeader> header = jpeg::plain_jpeg_header(bytes);
    if (!header) {
        return false;
    }
    const QSize size(header->width, header->height);
    const QImage::Format format = header->gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    if (const QString refusal = image_size_refusal(size, format, limits); !refusal.isEmpty()) {
        throw failure(refusal);
    }
    // The framework's own allocation limit refuses the image with its own words.
    const std::uint64_t row_bytes = header->gray ? (std::uint64_t(header->width) + 3) / 4 * 4
                                                 : std::uint64_t(header->width) * 4;
    // The row size follows QImage, which pads rows to 4 bytes: a gray row 5 pixels wide takes 8.
    // Example for the limit: 1024 x 1024 in colour is 4096 * 1024 bytes, 4 MiB, plus 1 makes 5, so
    // a limit of 5 sends the file to Qt's reader. A limit of 0 or less switches the check off.
    const int limit_mib = QImageReader::allocationLimit();
    if (limit_mib > 0 && row_bytes * std::uint64_t(header->height) / kMib + 1 >= std::uint64_t(limit_mib)) {
        return false;
    }
    // A failed decode is not reported here; returning false lets Qt's reader try the same bytes.
    std::optional<PixelBuffer> pixels = jpeg::decode_plain_jpeg(bytes);
    if (!pixels) {
        return false;
    }
    const std::string name = layer_name.isEmpty() ? plain_utf8(QCoreApplication::translate("QObject", "Imported Image"))
                                                  : plain_utf8(layer_name);
    Document document(header->width, header->height, pixels->format());
    document.add_pixel_layer(name, std::move(*pixels));
    apply_imported_image_density(document, bytes, jpeg_density_stand_in(*header));
    result.document = std::move(document);
    return true;
}

// A TIFF the framework gives no image for, through the program's own reader.
void read_own_flat_tiff(std::span<const std::uint8_t> bytes, const QString& layer_name, const QString& extension,
                        OpenDocumentResult& result) {
    // This is the last reader for a TIFF, so its failure becomes the message the user sees, and
    // its warnings become notes instead of being a reason to decline.
    std::vector<std::string> warnings;
    try {
        result.document = psd::read_flat_tiff(bytes, {0, plain_utf8(layer_name), &warnings});
    } catch (const std::runtime_error& error) {
        throw failure(open_failure_reason_for_bytes(translated_file_message(error.what()), bytes, extension));
    }
    // Without deep editing a document must be 8 bits deep, so deeper samples are reduced right
    // after reading.
    if (!deep_editing_enabled() && result.document.color_state().depth != BitDepth::u8) {
        convert_document_depth(result.document, BitDepth::u8);
    }
    for (const std::string& warning : warnings) {
        result.notes.append(translated_file_message(warning));
    }
}

// Whether the program's own TIFF reader decodes the file's first image as
// the framework's reader would, so that it goes first: 8-bit samples (16-bit
// with deep editing), gray or RGB without alpha, chunky, unsigned, in
// strips, upright, stored plain or with LZW, Deflate or PackBits (with or
// without horizontal differencing), within the open's size limits, with a density the file's own
// probe reads or none at all. Any other file goes to the framework first.
bool own_tiff_reader_goes_first(std::span<const std::uint8_t> bytes, const ImageReadLimits& limits) {
    namespace tiff = psd::tiff_detail;
    const std::optional<tiff::TiffHeader> header = tiff::read_tiff_header(bytes);
    if (!header) {
        return false;
    }
    const std::optional<tiff::Directory> directory = tiff::read_directory(header->bytes, header->first_directory);
    // Strip offsets (273) must be present, and the tile tags (322 and 324) must be absent.
    if (!directory || directory->find(273) == nullptr || directory->find(322) != nullptr ||
        directory->find(324) != nullptr) {
        return false;
    }
    const auto value = [&](std::uint16_t tag) { return tiff::scalar_value(header->bytes, *directory, tag); };
    // Absent tags take the TIFF defaults. A file that omits its bits per sample therefore counts
    // as 1-bit and is declined below.
    const auto value_or = [&](std::uint16_t tag, std::uint32_t fallback) { return value(tag).value_or(fallback); };
    const std::optional<std::uint32_t> width = value(256);
    const std::optional<std::uint32_t> height = value(257);
    const std::optional<std::uint32_t> photometric = value(262);
    // Width and height are unsigned 32-bit values, while QSize takes int. Capping them at INT_MAX
    // first keeps a huge side, such as 4294967295, from turning into -1. A refused size only
    // declines the file here; it does not throw.
    if (!width || !height || !photometric || *width == 0 || *height == 0 ||
        !image_size_refusal(QSize(static_cast<int>(std::min<std::uint32_t>(*width, INT_MAX)),
                                  static_cast<int>(std::min<std::uint32_t>(*height, INT_MAX))),
                            QImage::Format_ARGB32, limits)
             .isEmpty()) {
        return false;
    }
    const std::uint32_t compression = value_or(259, 1);
    const std::uint32_t bits = value_or(258, 1);
    const std::uint32_t samples = value_or(277, 1);
    // Photometric 2 is RGB with three samples and 1 is gray with one. Requiring the exact number
    // excludes alpha: gray with alpha has 2 samples and RGB with alpha has 4.
    const std::uint32_t colors = *photometric == 2 ? 3 : 1;
    // The framework takes a density the probe misses from its own image.
    const bool density_read = (directory->find(282) == nullptr && directory->find(283) == nullptr) ||
                              formats::probe_image_density(bytes).density.has_value();
    // Every condition must hold. Compression 8 and 32946 are both Deflate, 5 is LZW and 32773 is
    // PackBits. The last line asks for upright orientation (274), chunky planes (284), unsigned
    // samples (339) and a predictor (317) of none or horizontal differencing.
    return (*photometric == 1 || *photometric == 2) && samples == colors && density_read &&
           (bits == 8 || (bits == 16 && deep_editing_enabled())) &&
           (compression == 1 || compression == 5 || compression == 8 || compression == 32946 ||
            compression == 32773) &&
           value_or(274, 1) == 1 && value_or(284, 1) == 1 && value_or(339, 1) == 1 && value_or(317, 1) <= 2;
}

// The own reader's document when it read the file without a notice; nothing
// is kept otherwise, and the framework reads the file as before.
bool read_own_flat_tiff_first(std::span<const std::uint8_t> bytes, const QString& layer_name,
                              OpenDocumentResult& result) {
    // Works on local variables until the read has succeeded without a warning, so that declining
    // leaves the result as it was. Unlike the last-resort reader above, a runtime error here is
    // swallowed, because Qt's reader still gets its turn.
    std::vector<std::string> warnings;
    Document document;
    try {
        document = psd::read_flat_tiff(bytes, {0, plain_utf8(layer_name), &warnings});
    } catch (const std::runtime_error&) {
        return false;
    }
    if (!warnings.empty()) {
        return false;
    }
    result.document = std::move(document);
    if (!deep_editing_enabled() && result.document.color_state().depth != BitDepth::u8) {
        convert_document_depth(result.document, BitDepth::u8);
    }
    apply_imported_image_density(result.document, bytes, QImage());
    note_pages(bytes, result);
    return true;
}

}  // namespace

void read_through_image_reader(const QString& path, const QString& extension, std::span<const std::uint8_t> bytes,
                               const ImageReadLimits& limits, OpenDocumentResult& result, OpenedPixelFlags& flags) {
    // Set first because many paths below return early. Only the CMYK branch clears it.
    flags.profile_kept = true;
    const QString layer_name = QFileInfo(path).completeBaseName();
    const std::string family = formats::extension_family(extension.toStdString());
    const bool tiff = family == "tiff";
    // Checked before any decoder runs, so a refused file is never decoded.
    if (const QString refusal = image_metadata_refusal(bytes); !refusal.isEmpty()) {
        throw failure(refusal);
    }
    // A WebP without animation returns false and continues with the still-image readers.
    if (extension == QLatin1String("webp") && read_animated_webp(bytes, result)) {
        return;
    }
    if ((extension == QLatin1String("png") || extension == QLatin1String("apng")) && apng::is_animated_png(bytes)) {
        // A broken animation does not end the open: the note gives the reason, and the default
        // image is then read by the still-image paths below.
        try {
            if (read_animated_png(bytes, result)) {
                return;
            }
        } catch (const std::exception& error) {
            result.notes.append(
                tr("Animated PNG: imported the default image only (%1)").arg(QString::fromUtf8(error.what())));
        }
    }

    if (family == "png" && read_plain_png(bytes, layer_name, limits, result)) {
        return;
    }

    // The framework has no CMYK image format and converts CMYK without a
    // profile, so CMYK JPEG and TIFF files are decoded to their inks here.
    std::optional<CmykImage> cmyk;
    if ((family == "jpeg" || tiff) && is_cmyk_image(bytes)) {
        // The pixel limit is the smaller of the memory budget at 12 bytes a pixel and the general
        // decoding limit: a budget of 1,200,000,000 bytes allows 100,000,000 pixels. If decoding
        // gives nothing, the file is treated from here on like one that is not CMYK.
        const std::uint64_t budget_pixels = limits.memory_budget_bytes / 12;
        cmyk = decode_cmyk_image(bytes, std::min<std::uint64_t>(budget_pixels, formats::kMaxDecodedPixels));
        // The pixel limit bounds only the area, so a very long and narrow image can pass it; each
        // side is checked separately.
        if (cmyk && (cmyk->width > limits.max_side || cmyk->height > limits.max_side)) {
            throw failure(image_size_refusal(QSize(cmyk->width, cmyk->height), QImage::Format_RGB888, limits));
        }
    }

    if (family == "jpeg" && !cmyk && read_plain_jpeg(bytes, layer_name, limits, result)) {
        return;
    }

    // The framework's TIFF reader is single-threaded and goes through its own image.
    if (tiff && !cmyk && own_tiff_reader_goes_first(bytes, limits) &&
        read_own_flat_tiff_first(bytes, layer_name, result)) {
        return;
    }

    // fromRawData does not copy, so the caller's bytes must stay alive and unchanged while the
    // buffer and reader exist. The buffer is declared before the reader and so outlives it.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The extension names the reader; the content decides when that reader
    // cannot read the bytes.
    QImageReader reader(&buffer, extension.toLatin1());
    // The framework's SVG renderer would read the files such data names; only the SVG road confines them.
    if (reads_as_svg(reader)) {
        throw failure(tr("The file holds an SVG picture under another name."));
    }
    // Qt then applies the orientation stored in the file while reading, so it must be set before
    // the first read().
    reader.setAutoTransform(true);
    QImage image;
    // With inks already decoded the reader stays unread, so it can still deliver the image if no
    // profile converts them.
    if (!cmyk) {
        const QSize size = declared_or_announced_size(bytes, reader);
        // Refusing by the announced size avoids decoding an oversized image at all. If no size is
        // known beforehand, the check after decoding catches it.
        if (size.isValid()) {
            if (const QString refusal = image_size_refusal(size, reader.imageFormat(), limits); !refusal.isEmpty()) {
                throw failure(refusal);
            }
        }
        image = reader.read();
        // The fallbacks run in turn, each only while there is still no image: JPEG-compressed
        // TIFF, then JPEGs that need the deep decoder, then the program's flat TIFF reader, which
        // fills the result itself and ends the function.
        if (image.isNull() && tiff && tiff_jpeg::is_jpeg_compressed_tiff(bytes)) {
            image = tiff_jpeg::read_jpeg_compressed_tiff(bytes, 0, limits.memory_budget_bytes).image;
        }
        if (image.isNull() && jpeg_deep::needs_deep_decoder(bytes)) {
            image = qimage_from_deep_jpeg(jpeg_deep::read_deep_jpeg(bytes, jpeg_deep::kOpenPixelLimit));
            if (image.isNull()) {
                throw failure(tr("The JPEG image is too large to open"));
            }
        }
        if (image.isNull() && tiff) {
            read_own_flat_tiff(bytes, layer_name, extension, result);
            note_pages(bytes, result);
            return;
        }
        if (image.isNull()) {
            throw failure(open_failure_reason_for_bytes(reader.errorString(), bytes, extension));
        }
        // Checked again on the real image, because the size may not have been announced and the
        // image may come from a fallback.
        if (const QString refusal = image_size_refusal(image.size(), image.format(), limits); !refusal.isEmpty()) {
            throw failure(refusal);
        }
        // Tells the caller that the pixels are already upright, so that the turn is not made a
        // second time.
        flags.orientation_applied = reader.transformation() != QImageIOHandler::TransformationNone;
    }
    if (tiff) {
        note_pages(bytes, result);
    }
    // The image is passed as a copy, which is cheap because QImage shares its pixels. It is still
    // needed below if fewer than two frames decode or no document can be made from them.
    if (!cmyk && extension == QLatin1String("gif") && reader.supportsAnimation() && reader.imageCount() >= 2) {
        Frames frames = read_gif_frames(reader, image, limits.memory_budget_bytes);
        if (frames.images.size() >= 2) {
            if (auto document = document_from_frames(frames.images, frames.names, true, true)) {
                result.document = std::move(*document);
                keep_gif_palette(result.document, bytes);
                apply_imported_image_density(result.document, bytes, frames.images.front());
                result.notes.append(tr("Animated GIF: imported %1 frames as layers").arg(frames.images.size()));
                if (frames.over_budget) {
                    // The number left out is the file's frame count minus the kept frames: 10 in
                    // the file and 6 kept reports 4.
                    result.notes.append(tr("Animated GIF: the other %1 frames were left out: they would take more "
                                           "than the %2 MB of memory an open may use.")
                                            .arg(reader.imageCount() - int(frames.images.size()))
                                            .arg(limits.memory_budget_bytes / kMib));
                }
                return;
            }
        }
    }
    // Reached by animations that were not turned into layers above, including a GIF whose second
    // frame failed to decode.
    if (!cmyk && reader.supportsAnimation() && reader.imageCount() >= 2) {
        result.notes.append(
            tr("Animated image: imported the first frame only (%1 frames in the file)").arg(reader.imageCount()));
    }
    if (cmyk) {
        result.source_was_cmyk = true;
        // The embedded profile describes the inks, and the document now holds converted RGB
        // pixels, so it must not be treated as the document's profile.
        flags.profile_kept = false;
        if (adopt_cmyk(*cmyk, layer_name, bytes, result)) {
            return;
        }
        // No CMYK profile at all: the framework's own conversion.
        image = reader.read();
        // This was the first read on this path, so a failure reported by Qt's reader surfaces only
        // here.
        if (image.isNull()) {
            throw failure(open_failure_reason_for_bytes(reader.errorString(), bytes, extension));
        }
    }
    result.document = document_from_qimage(image, plain_utf8(layer_name));
    // The reader's format is asked as well, because a GIF under another extension is recognised by
    // its content and should keep its colour table too.
    if (extension == QLatin1String("gif") || reader.format() == "gif") {
        keep_gif_palette(result.document, bytes);
    }
    // The decoded image goes along with the bytes, as a source for a density that the file's own
    // data does not yield.
    apply_imported_image_density(result.document, bytes, image);
}

}  // namespace velmor::ui
