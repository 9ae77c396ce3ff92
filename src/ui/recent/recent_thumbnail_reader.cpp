/*
 * Turns one file into a small picture, or into an outcome that says why there is none.
 * read_recent_thumbnail picks a Source from the file name alone and then runs one of two passes.
 * The preview pass looks for a picture that is cheap to get, such as an embedded thumbnail or a
 * scaled decode; the document pass reads the file and renders it. An answer of needs_document from
 * the first pass means a call with the second is worth making, and retry_later marks failures that
 * may pass. Helpers may throw, because the entry point turns exceptions into outcomes. The only
 * changing state kept between calls is a pair of atomic counters.
 */
#include "ui/recent/recent_thumbnail_reader.h"

#include "formats/builtin_formats.h"
#include "formats/declared_canvas_size.h"
#include "formats/jpeg/jpeg_deep.h"
#include "formats/kra/kra_reader.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/ora/ora_codec.h"
#include "formats/pdn/pdn_document.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/flat_tiff_reader.h"
#include "formats/raw/camera_raw.h"
#include "formats/xcf/xcf_file_names.h"
#include "formats/xcf/xcf_reader.h"
#include "formats/zip/zip_entry_reader.h"
#include "ui/open/deep_jpeg_image.h"
#include "ui/open/tiff_jpeg_reader.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/image_file_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTransform>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::ui {

namespace {

using Outcome = RecentThumbnailOutcome;
using Bytes = std::vector<std::uint8_t>;

// Compared with a plain "greater than", so a canvas of 8000 by 5000 pixels, exactly 40 million,
// still passes.
constexpr long long kCanvasPixelCap = 40000000;
// 384 MiB at four channels a pixel. At 8 or 16 bits the pixel cap is reached first (160 and 320
// million bytes), but a 32-bit float canvas takes 16 bytes a pixel and is stopped here beyond
// 25165824 pixels.
constexpr long long kDecodedCanvasByteCap = 402653184;
// Applies to pictures other than JPEG that go through read_reduced; JPEGs have their own rule
// there.
constexpr long long kReaderPixelCap = 64000000;
// Progressive JPEGs keep every coefficient of the full image while decoding.
constexpr long long kFullSizeJpegPixelCap = kCanvasPixelCap;
constexpr std::uint64_t kJpegTiffPixelCap = kCanvasPixelCap;
// Longest side of what read_reduced and render_svg return. The PSD thumbnail and pictures made
// from a whole document are not fitted to it here.
constexpr int kThumbnailSide = 512;
constexpr long long kSvgReadCap = 16777216;
// Limits the size after inflating (64 MiB), while kSvgReadCap limits the bytes on disk (16 MiB).
constexpr unsigned long kSvgInflatedCap = 67108864;
// Used for both PSD sections the preview touches: the colour mode data it skips and the image
// resources it loads into memory.
constexpr std::uint32_t kPsdSectionCap = 16777216;
// The widest pixels the framework decodes (64-bit RGBA) at the reader's pixel cap.

std::atomic<int> g_document_reads{0};
// Counts attempts, including those that fail. Relaxed order is enough because no other data
// depends on the counters.
std::atomic<int> g_file_opens{0};

// Selects the route in both passes. other_format is a registered format with no preview route, so
// it goes straight to the document pass; pdf passes through both and ends as no_thumbnail.
enum class Kind {
    unregistered,
    image,
    tiff,
    psd,
    openraster,
    krita,
    paint_net,
    camera_raw,
    xcf,
    other_format,
    pdf,
    svg,
};

// The handler is borrowed from the registry and is null for pdf, svg and tiff, which are read
// without it. platform_decoder changes how an exception in the document pass is answered.
struct Source {
    Kind kind = Kind::unregistered;
    const FormatHandler* handler = nullptr;
    bool platform_decoder = false;
};

// An id missing from the table still works through its handler, but as other_format it gets no
// preview attempt.
Kind kind_of_id(const std::string& id) {
    static const std::pair<const char*, Kind> table[] = {
        {"velmor.formats.bmp", Kind::image},        {"velmor.formats.ico", Kind::image},
        {"velmor.formats.tga", Kind::image},        {"velmor.formats.pcx", Kind::image},
        {"velmor.formats.heif", Kind::image},       {"velmor.formats.psd", Kind::psd},
        {"velmor.formats.ora", Kind::openraster},   {"velmor.formats.kra", Kind::krita},
        {"velmor.formats.pdn", Kind::paint_net},    {"velmor.formats.camera_raw", Kind::camera_raw},
        {"velmor.formats.xcf", Kind::xcf},          {"velmor.formats.svg", Kind::svg},
    };
    for (const auto& [name, kind] : table) {
        if (id == name) {
            return kind;
        }
    }
    return Kind::other_format;
}

// Looks only at the name and opens nothing. "Photo.TIFF" gives the suffix "tiff"; a name without a
// dot gives an empty suffix and ends as unregistered. The suffixes tested first win over whatever
// the registry holds for them.
Source source_for(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ai")) {
        return {Kind::pdf, nullptr, false};
    }
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("svgz")) {
        return {Kind::svg, nullptr, false};
    }
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        return {Kind::tiff, nullptr, false};
    }
    const FormatRegistry& registry = builtin_format_registry();
    // Needs the whole name, since the suffix holds only what follows the last dot, and must come
    // before the lookup by that suffix.
    if (xcf::is_compressed_xcf_file_name(name.toStdString())) {
        return {Kind::xcf, registry.find_by_extension("xcf"), false};
    }
    const FormatHandler* handler = suffix.isEmpty() ? nullptr : registry.find_by_extension(suffix.toStdString());
    if (handler == nullptr) {
        return {Kind::unregistered, nullptr, false};
    }
    return {kind_of_id(handler->id), handler, handler->id == "velmor.formats.heif"};
}

bool open_counted(QFile& file) {
    g_file_opens.fetch_add(1, std::memory_order_relaxed);
    return file.open(QIODevice::ReadOnly);
}

// Returns an empty vector for a file that can't be opened, is empty or fails to read, so callers
// can't tell these apart. A short read shrinks the result to the bytes that arrived.
Bytes read_file_front(const QString& path, long long limit) {
    QFile file(path);
    if (!open_counted(file)) {
        return {};
    }
    const long long wanted = std::min<long long>(file.size(), limit);
    if (wanted <= 0) {
        return {};
    }
    Bytes bytes(static_cast<std::size_t>(wanted));
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), wanted);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// The span borrows the array's memory and must not outlive it.
std::span<const std::uint8_t> as_span(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Never enlarges. 6000 by 4000 with a side of 512 becomes 512 by 341; 10000 by 10 would become 512
// by 0, so each side is raised to at least 1.
QSize fit_within(QSize size, int side) {
    if (size.width() <= side && size.height() <= side) {
        return size;
    }
    QSize scaled = size.scaled(side, side, Qt::KeepAspectRatio);
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

// Returns null on every failure. *too_large, which may be a null pointer, is set only when the
// pixel rules refuse the picture, so a caller can tell that from damage.
QImage read_reduced(QImageReader& reader, bool auto_orientation, bool* too_large) {
    if (reader.device() != nullptr && !png_chunks_within_device(*reader.device())) {
        return {};
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        return {};
    }
    const QByteArray format = reader.format().toLower();
    const bool jpeg = format == "jpg" || format == "jpeg";
    const long long pixels = static_cast<long long>(size.width()) * size.height();
    // A 9000 by 8000 PNG has 72 million pixels and is refused here. A JPEG passes on to the next
    // test, which depends on how it is encoded.
    bool refused = !jpeg && pixels > kReaderPixelCap;
    if (jpeg && pixels > kFullSizeJpegPixelCap && reader.device() != nullptr) {
        // Scaled decoding keeps a baseline JPEG small; a progressive one is held to the canvas cap.
        QIODevice* device = reader.device();
        // The reader decodes from this same device, so its position is put back after the look at
        // the first MiB. If no canvas size is found in that part, the large JPEG is refused.
        const qint64 position = device->pos();
        const QByteArray front = device->seek(0) ? device->read(1 << 20) : QByteArray();
        device->seek(position);
        const auto canvas = formats::declared_canvas_size(as_span(front));
        refused = !canvas || canvas->jpeg_full_size_buffers;
    }
    if (refused) {
        if (too_large != nullptr) {
            *too_large = true;
        }
        return {};
    }
    // Files on disk follow their stored orientation; embedded previews pass false, and the raw
    // path turns its picture itself. The scaled size below refers to the unturned picture, which
    // still fits after a quarter turn because the box is square.
    reader.setAutoTransform(auto_orientation);
    if (size.width() <= kThumbnailSide && size.height() <= kThumbnailSide) {
        return reader.read();
    }
    const QImage::Format declared = reader.imageFormat();
    if (declared == QImage::Format_Mono || declared == QImage::Format_MonoLSB) {
        // The framework's scaled read of a one-bit image loses its colour table and
        // comes back black; such images are small, so they are scaled here.
        const QImage full = reader.read();
        return full.isNull() ? full
                             : full.convertToFormat(QImage::Format_ARGB32)
                                   .scaled(fit_within(full.size(), kThumbnailSide), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
    }
    // Must be set before read(), so that decoders able to do so, JPEG among them, reduce the
    // picture while decoding instead of building it at full size.
    reader.setScaledSize(fit_within(size, kThumbnailSide));
    return reader.read();
}

// Returns null for empty or undecodable bytes. fromRawData does not copy, so the vector has to
// stay unchanged until the reader is done, which is the case by the time this returns.
QImage decode_embedded(const Bytes& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        return {};
    }
    return read_reduced(reader, false, nullptr);
}

RecentThumbnailReadResult ready(QImage image) { return {std::move(image), Outcome::ready}; }
RecentThumbnailReadResult outcome(Outcome value) { return {QImage(), value}; }

// A file that can't be opened is worth another try, and a picture past the pixel rules is final.
// Any other failure goes to the document pass if the name has a known kind; for an unregistered
// name the first two bytes decide.
RecentThumbnailReadResult preview_framework_image(const QString& path, Kind kind) {
    QFile file(path);
    if (!open_counted(file)) {
        return outcome(Outcome::retry_later);
    }
    bool too_large = false;
    {
        // The inner scope ends the reader before the file is repositioned and read directly
        // further down.
        QImageReader reader(&file);
        const QByteArray format = reader.format().toLower();
        // The name doesn't settle what a file holds: a plugin may recognise SVG or PDF content in
        // a file named as a bitmap, and such content is not decoded on this route.
        if (reader.canRead() && format != "svg" && format != "svgz" && format != "pdf") {
            QImage image = read_reduced(reader, true, &too_large);
            if (!image.isNull()) {
                return ready(std::move(image));
            }
        }
    }
    if (too_large) {
        return outcome(Outcome::no_thumbnail);
    }
    if (kind != Kind::unregistered) {
        return outcome(Outcome::needs_document);
    }
    if (!file.seek(0)) {
        return outcome(Outcome::retry_later);
    }
    const QByteArray start = file.read(2);
    if (start.size() != 2) {
        return outcome(Outcome::retry_later);
    }
    // A JPEG the framework could not decode may be one for the deep decoder.
    return outcome(start == QByteArray("\xFF\xD8", 2) ? Outcome::needs_document : Outcome::no_thumbnail);
}

// Needs four readable bytes. 00 00 02 00 gives 512. Reading them as unsigned char keeps bytes
// above 7F from being sign-extended.
std::uint32_t be32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Reads only the front of the file: a 26-byte header, the length of the colour mode data, and the
// image resources after it. Every failure, even a failed open, answers needs_document, and the
// document pass then settles it.
RecentThumbnailReadResult preview_psd(const QString& path) {
    QFile file(path);
    if (!open_counted(file)) {
        return outcome(Outcome::needs_document);
    }
    const QByteArray header = file.read(30);
    if (header.size() != 30 || !header.startsWith("8BPS")) {
        return outcome(Outcome::needs_document);
    }
    const std::uint32_t mode_length = be32(header.constData() + 26);
    // The length stands at offset 26 and its data starts at 30. With the 768-byte palette of an
    // indexed file, the next length field is at 798.
    if (mode_length > kPsdSectionCap || !file.seek(30 + static_cast<qint64>(mode_length))) {
        return outcome(Outcome::needs_document);
    }
    const QByteArray length_bytes = file.read(4);
    if (length_bytes.size() != 4) {
        return outcome(Outcome::needs_document);
    }
    const std::uint32_t length = be32(length_bytes.constData());
    if (length < 1 || length > kPsdSectionCap) {
        return outcome(Outcome::needs_document);
    }
    const QByteArray section = file.read(length);
    if (section.size() != static_cast<qsizetype>(length)) {
        return outcome(Outcome::needs_document);
    }
    for (const auto& resource : metadata::parse_irb(as_span(section))) {
        // 1036 is the id of Photoshop's JPEG thumbnail resource. If it doesn't decode, the loop
        // goes on, so a later one may still serve.
        if (resource.id != 1036) {
            continue;
        }
        const Bytes jpeg = metadata::psd_thumbnail_jpeg(resource.data);
        QImage image;
        if (!jpeg.empty() && image.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG")) {
            return ready(std::move(image));
        }
    }
    return outcome(Outcome::needs_document);
}

// The header's thumbnail; its canvas size says whether the document pass may try.
RecentThumbnailReadResult preview_paint_net(const QString& path, long long file_size) {
    QFile file(path);
    if (!open_counted(file)) {
        return outcome(Outcome::retry_later);
    }
    // Four bytes of signature and three of length.
    const QByteArray front = file.read(7);
    if (front.size() != 7 || !front.startsWith("PDN3")) {
        return outcome(Outcome::needs_document);
    }
    const auto* b = reinterpret_cast<const unsigned char*>(front.constData());
    // The length is little-endian: 10 27 00 gives 10000, so the header text ends at byte 10007.
    const long long length = b[4] | (b[5] << 8) | (static_cast<long long>(b[6]) << 16);
    // A header that claims more than the file holds is final. A short read of a header that should
    // fit is treated below as a passing failure.
    if (7 + length > file_size) {
        return outcome(Outcome::no_thumbnail);
    }
    const QByteArray text = file.read(length);
    if (text.size() != length) {
        return outcome(Outcome::retry_later);
    }
    // The span points into the joined temporary, which lives until the end of this statement.
    const std::optional<pdn::Header> header = pdn::read_header(as_span(front + text));
    if (!header) {
        return outcome(Outcome::needs_document);
    }
    QImage image = decode_embedded(header->thumbnail_png);
    if (!image.isNull()) {
        return ready(std::move(image));
    }
    const long long pixels = static_cast<long long>(header->width) * header->height;
    return outcome(pixels > kCanvasPixelCap ? Outcome::no_thumbnail : Outcome::needs_document);
}

// Cameras may store the preview already upright, so a quarter turn is made only if preview and
// output differ in shape. With flip 6, an output of 4000 by 6000 and a preview of 1620 by 1080, it
// is turned by 90 degrees; a preview of 1080 by 1620 stays as it is. A half turn leaves the shape
// unchanged and gives nothing to compare, so it is always applied.
QImage oriented_raw_preview(QImage preview, const raw::RawFileInfo& info) {
    int angle = 0;
    switch (info.flip) {
    case 6: angle = 90; break;
    case 5: angle = 270; break;
    case 3: angle = 180; break;
    default: break;
    }
    if (preview.isNull() || angle == 0) {
        return preview;
    }
    bool turn = angle == 180;
    if (!turn) {
        const bool output_portrait = info.width < info.height;
        const bool preview_portrait = preview.height() > preview.width();
        turn = preview_portrait ? !output_portrait : output_portrait;
    }
    // The angles are multiples of 90 degrees, so the fast mode moves whole pixels and loses
    // nothing.
    return turn ? preview.transformed(QTransform().rotate(angle), Qt::FastTransformation) : preview;
}

RecentThumbnailReadResult preview_camera_raw(const QString& path, long long file_size,
                                             const RecentThumbnailLimits& limits) {
    // The session needs the whole file in memory, hence a size limit of its own for this pass.
    // Larger files are left to the document pass.
    if (file_size > limits.max_preview_scan_bytes) {
        return outcome(Outcome::needs_document);
    }
    Bytes bytes = read_file_front(path, file_size);
    if (bytes.empty()) {
        return outcome(Outcome::retry_later);
    }
    raw::DevelopSession session(std::move(bytes));
    QImage image = oriented_raw_preview(decode_embedded(session.info().embedded_jpeg), session.info());
    return image.isNull() ? outcome(Outcome::needs_document) : ready(std::move(image));
}

// These texts don't reach the caller: zip_preview catches the exceptions and drops them.
constexpr formats::ZipReaderMessages kMessages{"damaged", "too large", "unsupported", "damaged entry"};
constexpr formats::ZipReaderLimits kZipLimits{134217728, 268435456, 100000};
constexpr std::uint64_t kZipEntryCap = 134217728;

// One entry of the archive, decoded; null when it is missing, damaged or no image.
QImage zip_entry_image(const Bytes& archive, const std::string& name) {
    formats::ZipEntryReader reader(std::as_bytes(std::span(archive)), kMessages, kZipLimits);
    const std::optional<Bytes> entry = reader.extract(name, kZipEntryCap);
    return entry ? decode_embedded(*entry) : QImage();
}

// The flattened picture the writer stored, else the format's own small preview.
QImage zip_preview(const Bytes& archive, Kind kind) {
    try {
        QImage merged = zip_entry_image(archive, "mergedimage.png");
        // A missing entry, or one that does not decode, comes back null without a throw and falls
        // through to the small preview as well.
        if (!merged.isNull()) {
            return merged;
        }
    } catch (const std::exception&) {
        // A damaged merged image still leaves the preview to try.
    }
    try {
        return zip_entry_image(archive, kind == Kind::openraster ? "Thumbnails/thumbnail.png" : "preview.png");
    } catch (const std::exception&) {
        return {};
    }
}

RecentThumbnailReadResult preview_zip_document(const QString& path, long long file_size, Kind kind,
                                               const RecentThumbnailLimits& limits) {
    if (file_size > limits.max_preview_scan_bytes) {
        return outcome(Outcome::needs_document);
    }
    const Bytes bytes = read_file_front(path, file_size);
    if (bytes.empty()) {
        return outcome(Outcome::retry_later);
    }
    // The content has to agree with the name before any entry is extracted.
    const bool sniffed = kind == Kind::openraster ? ora::sniff(bytes) : kra::sniff(bytes);
    if (!sniffed) {
        return outcome(Outcome::needs_document);
    }
    QImage image = zip_preview(bytes, kind);
    return image.isNull() ? outcome(Outcome::needs_document) : ready(std::move(image));
}

// The kinds under default are answered without opening the file.
RecentThumbnailReadResult preview_pass(const QString& path, long long file_size, const Source& source,
                                       const RecentThumbnailLimits& limits) {
    switch (source.kind) {
    case Kind::unregistered:
    case Kind::image:
    case Kind::tiff:
        return preview_framework_image(path, source.kind);
    case Kind::psd:
        return preview_psd(path);
    case Kind::camera_raw:
        return preview_camera_raw(path, file_size, limits);
    case Kind::paint_net:
        return preview_paint_net(path, file_size);
    case Kind::openraster:
    case Kind::krita:
        return preview_zip_document(path, file_size, source.kind, limits);
    default:
        return outcome(Outcome::needs_document);
    }
}

// A gzip member inflated into exactly the size its trailer states; empty on any fault.
QByteArray gunzip(const QByteArray& data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t size = static_cast<std::size_t>(data.size());
    // 18 bytes are the fixed 10-byte header plus the 8-byte trailer, and method 8 is deflate. The
    // caller has already matched the two signature bytes.
    if (size < 18 || b[2] != 8) {
        return {};
    }
    const unsigned char flags = b[3];
    std::size_t at = 10;
    // The optional extra field starts with its own little-endian length: with a length of 6, the
    // position moves from 10 to 18.
    if (flags & 0x04) {
        if (at + 2 > size) {
            return {};
        }
        at += 2 + (std::size_t{b[at]} | (std::size_t{b[at + 1]} << 8));
    }
    // File name and comment, in this order, each ending in a zero byte. Without that byte the
    // position runs past the end and the check below rejects the data.
    for (const unsigned char bit : {0x08, 0x10}) {
        if (flags & bit) {
            while (at < size && b[at] != 0) {
                ++at;
            }
            ++at;
        }
    }
    // Steps over the two-byte header checksum.
    if (flags & 0x02) {
        at += 2;
    }
    // Leaves room for the trailer and keeps the unsigned subtraction for avail_in from wrapping.
    if (at + 8 > size) {
        return {};
    }
    // The trailer's last four bytes hold the inflated size: 00 00 01 00 means 65536. It is checked
    // against the cap before the buffer is allocated.
    const std::uint32_t stated = std::uint32_t{b[size - 4]} | (std::uint32_t{b[size - 3]} << 8) |
                                 (std::uint32_t{b[size - 2]} << 16) | (std::uint32_t{b[size - 1]} << 24);
    if (stated < 1 || stated > kSvgInflatedCap) {
        return {};
    }
    QByteArray out(static_cast<qsizetype>(stated), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate data, because the gzip header was skipped by hand
    // above.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return {};
    }
    stream.next_in = const_cast<unsigned char*>(b + at);
    stream.avail_in = static_cast<uInt>(size - 8 - at);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = stated;
    const int status = inflate(&stream, Z_FINISH);
    // Data longer than stated fills the buffer before the stream ends, and shorter data leaves
    // total_out too small; both fail. inflateEnd runs in either case.
    const bool whole = status == Z_STREAM_END && stream.total_out == stated;
    inflateEnd(&stream);
    return whole ? out : QByteArray();
}

// Finds an image or feImage tag whose href starts with neither "data:" nor "#". <image
// href="photo.png"> matches, an inline xlink:href="data:image/png..." does not. Latin-1 turns each
// byte into one character, so the conversion can't fail on odd bytes.
bool svg_reads_other_files(const QByteArray& text) {
    static const QRegularExpression outside_image(
        QStringLiteral(R"(<\s*(?:[\w-]+:)?(?:image|feImage)\b[^>]*?\bhref\s*=\s*["']\s*(?!data:|#))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return outside_image.match(QString::fromLatin1(text)).hasMatch();
}

// Accepts plain or gzipped SVG and returns null whenever it declines to draw.
QImage render_svg(QByteArray data) {
    if (data.startsWith("\x1F\x8B")) {
        data = gunzip(data);
    }
    // A failed gunzip arrives here as empty data. Entity declarations are refused because nested
    // ones can expand far beyond the size of the text.
    if (data.isEmpty() || data.contains("<!ENTITY") || svg_reads_other_files(data)) {
        return {};
    }
    QSvgRenderer renderer;
    if (!renderer.load(data) || !renderer.isValid()) {
        return {};
    }
    const QSize size = renderer.defaultSize();
    if (size.width() < 1 || size.height() < 1) {
        return {};
    }
    // Unlike fit_within this also enlarges, since vectors stay sharp: a 24 by 24 icon is drawn at
    // 512 by 512. A 1000 by 1 drawing would get a height of 0 and is raised to 1.
    const QSize target = size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(image.rect()));
    // Painting has to be finished before the image is handed out.
    painter.end();
    return image;
}

RecentThumbnailReadResult document_svg(const QString& path, long long file_size) {
    if (file_size > kSvgReadCap) {
        return outcome(Outcome::no_thumbnail);
    }
    // Counted before the file is read, whereas document_pass counts only once it has the bytes.
    g_document_reads.fetch_add(1, std::memory_order_relaxed);
    const Bytes bytes = read_file_front(path, kSvgReadCap);
    QImage image = render_svg(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
    if (!image.isNull()) {
        return ready(std::move(image));
    }
    // A failed read and an undrawable file both end in a null image, so a second open tells them
    // apart: if the file opens, its content is at fault and the answer is final.
    QFile file(path);
    return outcome(open_counted(file) ? Outcome::no_thumbnail : Outcome::retry_later);
}

// The exception ends up in read_recent_thumbnail, which drops the text and picks the outcome.
[[noreturn]] void refuse(const char* why) { throw std::runtime_error(why); }

// Throws instead of returning a result. 8000 by 5000 passes, 8001 by 5000 does not, and neither
// does a side of zero or less.
void check_pixels(long long width, long long height) {
    if (width <= 0 || height <= 0 || width * height > kCanvasPixelCap) {
        refuse("canvas past the thumbnail cap");
    }
}

// Every reader is told the canvas before it allocates: a file whose header
// states no size we can read, or one past the cap, is refused undecoded.
void check_declared_canvas(const Bytes& bytes, const std::string& format_id) {
    const auto canvas = formats::declared_canvas_size(bytes, format_id);
    // Each side is held to the cap before the two are multiplied. Two sides of 40 million give
    // 1.6e15, which fits in 64 bits, while unchecked 64-bit sides might not.
    if (!canvas || canvas->width > static_cast<std::uint64_t>(kCanvasPixelCap) ||
        canvas->height > static_cast<std::uint64_t>(kCanvasPixelCap)) {
        refuse("canvas past the thumbnail cap");
    }
    check_pixels(static_cast<long long>(canvas->width), static_cast<long long>(canvas->height));
}

// Refuses by throwing, so callers need the handlers of read_recent_thumbnail around it.
Document read_document(const Bytes& bytes, const Source& source) {
    switch (source.kind) {
    case Kind::tiff: return psd::read_flat_tiff(bytes);
    case Kind::psd: {
        if (bytes.size() < 26) {
            refuse("short PSD");
        }
        // A PSD header holds the height at offset 14 and the width at 18, within the 26 bytes
        // required above.
        check_pixels(be32(reinterpret_cast<const char*>(bytes.data()) + 18),
                     be32(reinterpret_cast<const char*>(bytes.data()) + 14));
        return psd::DocumentIo::read(bytes, psd::ReadOptions{});
    }
    case Kind::camera_raw: {
        raw::DevelopSession session(bytes);
        // A half-size develop decodes a quarter of the sensor's pixels.
        check_pixels((static_cast<long long>(session.info().width) + 1) / 2,
                     (static_cast<long long>(session.info().height) + 1) / 2);
        // half_size has to stay in step with the halved check above: a sensor of 8256 by 5504 is
        // checked as 4128 by 2752, about 11.4 million pixels.
        raw::DevelopParams params;
        params.half_size = true;
        raw::DevelopOptions options;
        options.quality = raw::DevelopQuality::draft;
        // Lets a shutdown interrupt a long develop; a cancelled develop is answered with
        // retry_later.
        options.cancelled = [] { return background_workers_stop_requested(); };
        return session.develop_document(params, options).document;
    }
    case Kind::paint_net: {
        // The header's canvas decides before anything is inflated; the read's allowance bounds what the graph claims.
        const std::optional<pdn::Header> header = pdn::read_header(bytes);
        if (!header) {
            refuse("not a Paint.NET file");
        }
        check_pixels(header->width, header->height);
        return pdn::DocumentIo::read(bytes, nullptr, 2 * static_cast<std::uint64_t>(kDecodedCanvasByteCap));
    }
    case Kind::xcf: {
        if (source.handler == nullptr || !source.handler->read) {
            refuse("no reader");
        }
        // The GIMP reader holds the canvas and the layers to the caps itself, before decoding.
        const xcf::ScopedReadLimits limits(
            xcf::ReadLimits{static_cast<std::uint64_t>(kCanvasPixelCap),
                            static_cast<std::uint64_t>(kDecodedCanvasByteCap), false});
        // The limits object has to be alive during this call, because the caps are not among the
        // arguments.
        return source.handler->read(bytes).document;
    }
    default:
        if (source.handler == nullptr || !source.handler->read) {
            refuse("no reader");
        }
        // Bitmap, OpenRaster, Krita and other registered formats all come through here.
        check_declared_canvas(bytes, source.handler->id);
        return source.handler->read(bytes).document;
    }
}

// Counts four channels whatever the document has: 4000 by 3000 at 16 bits gives 96 million bytes.
// Negative sides count as zero.
long long decoded_canvas_bytes(const Document& document) {
    long long per_channel = 1;
    switch (document.color_state().depth) {
    case BitDepth::u16: per_channel = 2; break;
    case BitDepth::f32: per_channel = 4; break;
    default: break;
    }
    return static_cast<long long>(std::max(document.width(), 0)) * std::max(document.height(), 0) * 4 * per_channel;
}

RecentThumbnailReadResult document_pass(const QString& path, long long file_size, const Source& source,
                                        const RecentThumbnailLimits& limits) {
    // Stopping says nothing about the file, so the answer must not be a final one.
    if (background_workers_stop_requested()) {
        return outcome(Outcome::retry_later);
    }
    if (source.kind == Kind::svg) {
        return document_svg(path, file_size);
    }
    if (source.kind == Kind::pdf || file_size > limits.max_document_read_bytes) {
        return outcome(Outcome::no_thumbnail);
    }
    const Bytes bytes = read_file_front(path, file_size);
    if (bytes.empty()) {
        return outcome(Outcome::retry_later);
    }
    g_document_reads.fetch_add(1, std::memory_order_relaxed);
    // JPEG-compressed TIFFs are taken out before read_document, whose TIFF case uses the flat
    // reader.
    if (source.kind == Kind::tiff && tiff_jpeg::is_jpeg_compressed_tiff(bytes)) {
        QImage image = tiff_jpeg::read_jpeg_compressed_tiff(bytes, kJpegTiffPixelCap).image;
        return image.isNull() ? outcome(Outcome::no_thumbnail) : ready(std::move(image));
    }
    // Tests the bytes whatever the kind, and so must come before unregistered files are given up:
    // the preview pass sends those starting with FF D8 here for this test.
    if (jpeg_deep::needs_deep_decoder(bytes)) {
        QImage image = qimage_from_deep_jpeg(jpeg_deep::read_deep_jpeg(bytes, jpeg_deep::kThumbnailPixelLimit));
        return image.isNull() ? outcome(Outcome::no_thumbnail) : ready(std::move(image));
    }
    if (source.kind == Kind::unregistered) {
        return outcome(Outcome::no_thumbnail);
    }
    const Document document = read_document(bytes, source);
    // Asked again because reading may have taken long; the rendering is then skipped.
    if (background_workers_stop_requested()) {
        return outcome(Outcome::retry_later);
    }
    // Measures the document actually decoded, which need not match its header. Its depth, and so
    // its size in bytes, is known only now.
    check_pixels(std::max(document.width(), 0), std::max(document.height(), 0));
    if (decoded_canvas_bytes(document) > kDecodedCanvasByteCap) {
        return outcome(Outcome::no_thumbnail);
    }
    QImage image = qimage_from_document(document, true);
    return image.isNull() ? outcome(Outcome::no_thumbnail) : ready(std::move(image));
}

}  // namespace

// Being noexcept, this has to catch everything, since an escaping exception would end the program.
// file_size is the caller's measurement and limits how much is read, even if the file has grown
// since.
RecentThumbnailReadResult read_recent_thumbnail(const QString& path, long long file_size, RecentThumbnailPass pass,
                                                const RecentThumbnailLimits& limits) noexcept {
    if (file_size < 1) {
        return outcome(Outcome::no_thumbnail);
    }
    Source source;
    try {
        source = source_for(path);
        // PSD and Paint.NET files have a size limit of their own.
        const bool layered = source.kind == Kind::psd || source.kind == Kind::paint_net;
        if (file_size > (layered ? limits.max_layered_file_bytes : limits.max_file_bytes)) {
            return outcome(Outcome::no_thumbnail);
        }
        return pass == RecentThumbnailPass::preview ? preview_pass(path, file_size, source, limits)
                                                    : document_pass(path, file_size, source, limits);
    } catch (const raw::DevelopCancelled&) {
        return outcome(Outcome::retry_later);
    } catch (const std::bad_alloc&) {
        // This handler has to come before the one for std::exception, from which bad_alloc
        // derives. The answer is final in both passes, so running short of memory in the preview
        // does not lead to a full document read.
        return outcome(Outcome::no_thumbnail);
    } catch (const std::exception&) {
        // A preview that throws proves little about the document itself, so the other pass still
        // gets its chance.
        if (pass == RecentThumbnailPass::preview) {
            return outcome(Outcome::needs_document);
        }
        // Only HEIF sets platform_decoder; its exceptions are treated as possibly passing, those
        // of other formats as lasting.
        return outcome(source.platform_decoder ? Outcome::retry_later : Outcome::no_thumbnail);
    } catch (...) {
        return outcome(Outcome::no_thumbnail);
    }
}

// Decided by the name, without opening the file, so it also holds for files that are absent.
bool recent_thumbnail_is_drawn(const QString& path) noexcept {
    try {
        return source_for(path).kind == Kind::svg;
    } catch (...) {
        return false;
    }
}

// Both counters run from program start and are not reset here, so a test has to compare values
// from before and after.
int recent_thumbnail_document_reads_for_testing() noexcept { return g_document_reads.load(); }
int recent_thumbnail_file_opens_for_testing() noexcept { return g_file_opens.load(); }

}  // namespace velmor::ui
