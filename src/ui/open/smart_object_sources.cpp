/*
 * Turns the contents of smart objects into images or documents, and finds, stamps and repoints the
 * files behind linked ones. A source of kind 0 carries its own bytes; one of kind 1 is resolved to
 * a path, read whole into a temporary source of kind 0 and decoded by the same code. Decoding to
 * an image tries the PSD reader first, then Qt's image reader, then the registered format
 * handlers, and a failure comes back as an empty result. A candidate path must pass the network
 * server check before it is looked up on disk.
 */
#include "ui/open/smart_object_sources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "core/model/layer.h"
#include "formats/builtin_formats.h"
#include "formats/content_sniffing.h"
#include "formats/format_registry.h"
#include "formats/psd/document_reader.h"
#include "ui/open/imported_images.h"
#include "ui/open/network_link_servers.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/image_reader_allocation_limit.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One byte short of 2 GiB. Larger contents are not handed to Qt's reader, which leaves the PSD
// reader and the registered handlers.
constexpr std::int64_t kImageReaderByteLimit = std::numeric_limits<std::int32_t>::max();
// The longest side, in pixels, at which vector contents are drawn.
constexpr int kVectorSideLimit = 16384;

// A budget of zero or less is replaced by the file limit; used as it is, it would make the size
// check refuse each file.
std::int64_t memory_budget_bytes() {
    const std::int64_t budget = script_memory_budget_bytes();
    return budget > 0 ? budget : kSmartObjectFileLimit;
}

// The reader may allocate what the memory budget allows, not Qt's 128 MiB.
int reader_allocation_limit_mib() {
    // The shift turns bytes into MiB: 536870912 gives 512. The lower bound matters because Qt
    // takes a limit of 0 as no limit, and the upper one keeps the result within an int.
    return static_cast<int>(std::clamp<std::int64_t>(memory_budget_bytes() >> 20, 1, 1 << 20));
}

// The functions below call this before they dereference `source.bytes`. A linked source fails even
// if it holds bytes.
bool has_bytes(const SmartObjectSource& source) {
    return source.kind == 0 && source.bytes && !source.bytes->empty();
}

// The result has no dot: "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". A name without a dot,
// or ending in one, gives an empty string. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which the bytes of non-ASCII names are where char
// is signed.
std::string lower_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) {
        return {};
    }
    std::string out = name.substr(dot + 1);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Makes no copy: the array points into the vector, which must stay alive and unchanged while the
// view is in use.
QByteArray raw_view(const Bytes& bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The reader's allocation limit is process-wide; it is raised for this read
// and put back after it.
struct BytesReader {
    // The order of the members matters. The limit is raised before the reader exists, and since
    // members are destroyed in reverse order, the reader goes first, then the buffer, then the
    // data it points to, and the limit is put back last.
    ScopedImageReaderAllocationLimit raise{reader_allocation_limit_mib()};
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;

    explicit BytesReader(const Bytes& bytes) : data(raw_view(bytes)), buffer(&data) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    // The buffer holds the address of `data` and the reader that of `buffer`, so a copy would
    // point into the original.
    BytesReader(const BytesReader&) = delete;
    BytesReader& operator=(const BytesReader&) = delete;
};

// canRead() recognises the format without decoding the pixels, so true does not promise that
// decode_with_reader succeeds.
bool image_reader_can_read(const Bytes& bytes) {
    if (static_cast<std::int64_t>(bytes.size()) > kImageReaderByteLimit) {
        return false;
    }
    BytesReader probe(bytes);
    return probe.reader.canRead();
}

// With a valid `scaled`, the reader delivers that size itself; for SVG this means drawing at the
// target size instead of enlarging pixels. A null image means failure.
QImage decode_with_reader(const Bytes& bytes, const QSize& scaled = {}) {
    if (static_cast<std::int64_t>(bytes.size()) >= kImageReaderByteLimit) {
        return {};
    }
    BytesReader decode(bytes);
    if (scaled.isValid()) {
        decode.reader.setScaledSize(scaled);
    }
    return decode.reader.read();
}

// This format fixes the bytes in memory as R, G, B, A on any platform, which the loops over single
// bytes below rely on. A null image stays null.
QImage rgba8(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA8888); }

// The extension is tried first, but a handler's probe can still overrule it, so a misnamed file
// falls through to the search by content. That search skips handlers without a probe, as nothing
// would tie them to these bytes. The pointer belongs to the registry.
const FormatHandler* registry_handler_for(const SmartObjectSource& source, const Bytes& bytes) {
    const FormatRegistry& registry = builtin_format_registry();
    const std::string extension = lower_extension(source.name);
    if (!extension.empty()) {
        if (const FormatHandler* handler = registry.find_by_extension(extension);
            handler != nullptr && handler->read && (!handler->probe || handler->probe(bytes))) {
            return handler;
        }
    }
    for (const FormatHandler& handler : registry.handlers()) {
        if (handler.read && handler.probe && handler.probe(bytes)) {
            return &handler;
        }
    }
    return nullptr;
}

// Expects the output of rgba8, since it takes the fourth byte of each pixel as alpha. It returns
// at the first pixel that is not opaque, so an opaque image costs a full scan.
bool has_transparency(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[4 * x + 3] != 255) {
                return true;
            }
        }
    }
    return false;
}

// Prefers the stored composite, but an opaque one may hide that the layers leave parts uncovered.
// In that case the file is read a second time from its layers, and that result is used if it has
// transparency. A single composite pixel with alpha 254 already avoids the second read.
std::optional<QImage> decode_psd_image(const Bytes& bytes) {
    QImage composite;
    try {
        psd::ReadOptions options;
        options.prefer_composite = true;
        composite = rgba8(qimage_from_document(psd::DocumentIo::read(bytes, options), true));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (composite.isNull()) {
        return std::nullopt;
    }
    if (has_transparency(composite)) {
        return composite;
    }
    try {
        QImage layered = rgba8(qimage_from_document(psd::DocumentIo::read(bytes, {}), true));
        if (!layered.isNull() && has_transparency(layered)) {
            return layered;
        }
    } catch (const std::exception&) {
    }
    // Also reached when the second read throws: the composite is valid by then, so the decode
    // still succeeds.
    return composite;
}

// Both bounds are exclusive. NaN fails the comparisons and gives 72 too.
double valid_density_or_72(double density) { return density > 1.0 && density < 100000.0 ? density : 72.0; }

// Writes `result` on success alone. `blocked_server` may be null; otherwise it keeps the first
// server refused, and later candidates do not replace it.
bool candidate_passes(const QString& candidate, const QString& base_folder, QString* blocked_server,
                      QString& result) {
    if (candidate.isEmpty()) {
        return false;
    }
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(candidate));
    QString refused;
    // Both spellings are checked, as cleaning can change where a path seems to lead: "/a/../b"
    // becomes "/b". This has to come before the QFileInfo lookup, because asking about a file on a
    // network path can itself contact the server.
    if (!network_link_path_allowed(candidate, base_folder, &refused) ||
        !network_link_path_allowed(cleaned, base_folder, &refused)) {
        if (blocked_server != nullptr && blocked_server->isEmpty()) {
            *blocked_server = refused;
        }
        return false;
    }
    // A folder, FIFO or device where the file was is no link target: it is
    // reported missing and never opened.
    const QFileInfo entry(cleaned);
    if (!entry.isFile()) {
        return false;
    }
    result = entry.absoluteFilePath();
    return true;
}

QDateTime modified_utc(const QFileInfo& file) { return file.lastModified().toUTC(); }

// Compares whole seconds: a stamp of 12.7 counts as 12, and the milliseconds of `time` are
// ignored. The caller picks the time zone by the way it converts `time`.
bool same_as_stamp(const QDateTime& time, const SmartObjectSource& source) {
    const QDate date = time.date();
    const QTime clock = time.time();
    return date.year() == static_cast<int>(source.year) && date.month() == source.month &&
           date.day() == source.day && clock.hour() == source.hour && clock.minute() == source.minute &&
           clock.second() == static_cast<int>(std::trunc(source.seconds));
}

}  // namespace

// The PSD test comes first, so a PSD counts as a document even where a Qt plugin could read it as
// a flat image. A registered handler is asked last and never makes contents editable.
SmartObjectContentClass classify_smart_object_contents(const SmartObjectSource& source) {
    if (!has_bytes(source)) {
        return SmartObjectContentClass::unsupported;
    }
    const Bytes& bytes = *source.bytes;
    if (psd::DocumentIo::can_read(bytes)) {
        return SmartObjectContentClass::document;
    }
    if (image_reader_can_read(bytes)) {
        static constexpr std::string_view kEditable[] = {"png", "jpg", "tif", "bmp", "jpeg", "tiff", "webp"};
        const std::string extension = lower_extension(source.name);
        // Qt has already recognised the bytes, and now the name decides whether they are editable:
        // PNG data named "photo" or "photo.gif" is view_only.
        return std::find(std::begin(kEditable), std::end(kEditable), extension) != std::end(kEditable)
                   ? SmartObjectContentClass::editable_raster
                   : SmartObjectContentClass::view_only;
    }
    return registry_handler_for(source, bytes) != nullptr ? SmartObjectContentClass::view_only
                                                          : SmartObjectContentClass::unsupported;
}

// Goes by the format Qt detects in the bytes, not by the name. If no installed plugin recognises
// them, format() is empty and the answer is false, so this depends on Qt's SVG plugin being
// present.
bool smart_object_contents_are_vector(const SmartObjectSource& source) {
    if (!has_bytes(source) || static_cast<std::int64_t>(source.bytes->size()) > kImageReaderByteLimit ||
        psd::DocumentIo::can_read(*source.bytes)) {
        return false;
    }
    BytesReader probe(*source.bytes);
    const QByteArray format = probe.reader.format();
    return format == "svg" || format == "svgz";
}

// Gives the horizontal density in pixels per inch, or 72 where none is found. A PSD answers from
// its print settings. Other contents are probed first, and a full decode, the costly way, is left
// for containers the probe does not know.
double smart_object_source_dpi(const SmartObjectSource& source) {
    if (!has_bytes(source)) {
        return 72.0;
    }
    const Bytes& bytes = *source.bytes;
    if (psd::DocumentIo::can_read(bytes)) {
        try {
            psd::ReadOptions options;
            options.prefer_composite = true;
            return psd::DocumentIo::read(bytes, options).print_settings().horizontal_resolution;
        } catch (const std::exception&) {
            return 72.0;
        }
    }
    const formats::ImageDensityProbe probe = formats::probe_image_density(bytes);
    if (probe.density) {
        return valid_density_or_72(probe.density->x_ppi);
    }
    // The probe knew the container and found no density in it, so the decode below is skipped.
    if (probe.container != formats::DensityContainer::other) {
        return 72.0;
    }
    const QImage image = decode_with_reader(bytes);
    if (const std::optional<std::pair<double, double>> density = explicit_qimage_density_ppi(image)) {
        return valid_density_or_72(density->first);
    }
    return 72.0;
}

// For a PSD the answer of decode_psd_image is final: if it fails, no other decoder is tried. For
// other contents, a registered handler gets its turn when Qt's reader returns a null image.
std::optional<QImage> decode_smart_object_source_image(const SmartObjectSource& source) {
    if (!has_bytes(source)) {
        return std::nullopt;
    }
    const Bytes& bytes = *source.bytes;
    if (psd::DocumentIo::can_read(bytes)) {
        return decode_psd_image(bytes);
    }
    if (const QImage image = decode_with_reader(bytes); !image.isNull()) {
        return rgba8(image);
    }
    const FormatHandler* handler = registry_handler_for(source, bytes);
    if (handler == nullptr) {
        return std::nullopt;
    }
    try {
        const FormatReadResult result = handler->read(bytes);
        const std::vector<Layer>& layers = result.document.layers();
        // An Aseprite file with several frames is drawn from its last layer alone, others from the
        // flattened document. The emptiness test must precede back(), which is undefined on an
        // empty vector.
        const QImage image = handler->id == "velmor.formats.aseprite" && result.multiple_frames && !layers.empty()
                                 ? render_layer_isolated(result.document, layers.back())
                                 : qimage_from_document(result.document, true);
        if (image.isNull()) {
            return std::nullopt;
        }
        return rgba8(image);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// For an embedded source `base_folder` plays no part. A linked file is resolved and read again on
// each call, as nothing is cached here. The probe has kind 0, so it can go to the overload above.
std::optional<QImage> decode_smart_object_source_image(const SmartObjectSource& source, const QString& base_folder) {
    if (source.kind == 0) {
        return decode_smart_object_source_image(source);
    }
    if (source.kind != 1) {
        return std::nullopt;
    }
    const std::optional<QString> path = resolve_smart_object_external_path(source, base_folder);
    if (!path) {
        return std::nullopt;
    }
    std::optional<SmartObjectSource> probe = load_smart_object_file_probe(*path);
    if (!probe) {
        return std::nullopt;
    }
    return decode_smart_object_source_image(*probe);
}

// Contents that are view_only or unsupported give no document. The other two classes are returned
// only for a source that has bytes, so dereferencing `source.bytes` below needs no further test.
std::optional<Document> decode_smart_object_source_document(const SmartObjectSource& source) {
    switch (classify_smart_object_contents(source)) {
    case SmartObjectContentClass::document:
        try {
            psd::ReadOptions options;
            options.keep_native_colors = true;
            return psd::DocumentIo::read(*source.bytes, options);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    case SmartObjectContentClass::editable_raster: {
        const QImage image = decode_with_reader(*source.bytes);
        if (image.isNull()) {
            return std::nullopt;
        }
        // completeBaseName() cuts the last suffix alone: "a.b.png" gives "a.b". For ".png" nothing
        // is left, and the fallback name is used.
        QString name = QFileInfo(QString::fromStdString(source.name)).completeBaseName();
        if (name.isEmpty()) {
            name = QStringLiteral("Contents");
        }
        try {
            Document document = document_from_qimage(image, name.toStdString());
            apply_imported_image_density(document, *source.bytes, image);
            return document;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    default:
        return std::nullopt;
    }
}

// Images for documents without a native colour space, or with a mode other than 1, are returned
// unchanged.
QImage smart_object_image_for_document(const QImage& image, const Document& document) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (image.isNull() || !space || space->mode != 1) {
        return image;
    }
    // Shown as the grayscale document will store it.
    QImage out = rgba8(image);
    for (int y = 0; y < out.height(); ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            uchar* p = row + 4 * x;
            // The weights add up to 100 and the 50 rounds to the nearest value: pure red gives (30
            // * 255 + 50) / 100 = 77. White gives exactly 255, so no clamp is needed. Alpha is
            // left alone.
            const int gray = (30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100;
            p[0] = p[1] = p[2] = static_cast<uchar>(gray);
        }
    }
    return out;
}

// Draws vector contents at the size of their placement, so that an enlarged smart object stays
// sharp. Contents that are not vector give nothing.
std::optional<QImage> render_smart_object_vector_contents(const SmartObjectSource& source,
                                                          const SmartObjectPlacement& placement) {
    if (!smart_object_contents_are_vector(source)) {
        return std::nullopt;
    }
    const SmartObjectQuad& quad = smart_object_render_quad(placement);
    // The quad lists its corners as x, y pairs. Width is the distance from the first corner to the
    // second, height from the first to the fourth, so a rotated placement still gives its true
    // side lengths: from (0, 0) to (30, 40) is 50.
    const double width = std::hypot(quad[2] - quad[0], quad[3] - quad[1]);
    const double height = std::hypot(quad[6] - quad[0], quad[7] - quad[1]);
    // Has to come before the conversion to int, which is undefined for NaN. Sides of 0.5 or more
    // round up to at least one pixel.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0.5 || height < 0.5) {
        return std::nullopt;
    }
    // Rounds up, yet ignores the noise that hypot leaves: 100.0000001 gives 100, where a plain
    // ceil would give 101, and 100.2 gives 101. Each side is cut to the limit on its own.
    const auto whole = [](double side) {
        side = std::min(side, static_cast<double>(kVectorSideLimit));
        const double nearest = std::round(side);
        return static_cast<int>(std::abs(side - nearest) <= 1e-6 ? nearest : std::ceil(side));
    };
    const QImage image = decode_with_reader(*source.bytes, QSize(whole(width), whole(height)));
    if (image.isNull()) {
        return std::nullopt;
    }
    return rgba8(image);
}

// Wraps a file as an embedded source so that the decoders for embedded contents can take it. It
// does not look at the contents; a file of an unknown kind is loaded too.
std::optional<SmartObjectSource> load_smart_object_file_probe(const QString& path) {
    const QFileInfo info(path);
    // Devices, FIFOs and oversized files would hang or exhaust memory when read whole.
    if (!info.isFile() || info.size() <= 0 || info.size() > kSmartObjectFileLimit ||
        info.size() > memory_budget_bytes()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The buffer has the size seen when the file was first queried. A file that has grown since is
    // cut at that size, and after a short read the resize below drops the unused tail.
    Bytes bytes(static_cast<std::size_t>(info.size()));
    const qint64 read = file.read(reinterpret_cast<char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (read <= 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(read));
    SmartObjectSource source;
    source.kind = 0;
    source.name = info.fileName().toStdString();
    source.file_type = smart_object_filetype_for_extension(info.suffix().toLower());
    source.creator = "8BIM";
    source.bytes = std::make_shared<const Bytes>(std::move(bytes));
    source.descriptor_version = 2;
    return source;
}

// Expects lower case without a dot: "PSD" would fall through to the last line, as unknown
// extensions do. Each code is exactly four characters long, so the trailing spaces belong to it
// and must not be trimmed.
std::string smart_object_filetype_for_extension(const QString& lower_extension) {
    if (lower_extension == QLatin1String("psd") || lower_extension == QLatin1String("psdt")) {
        return "8BPS";
    }
    if (lower_extension == QLatin1String("psb")) {
        return "8BPB";
    }
    if (lower_extension == QLatin1String("jpg") || lower_extension == QLatin1String("jpeg")) {
        return "JPEG";
    }
    if (lower_extension == QLatin1String("tif") || lower_extension == QLatin1String("tiff")) {
        return "TIFF";
    }
    if (lower_extension == QLatin1String("bmp")) {
        return "BMP ";
    }
    if (lower_extension == QLatin1String("svg") || lower_extension == QLatin1String("svgz")) {
        return "SVG ";
    }
    return "png ";
}

// Tries the relative path, then the bare name in the base folder, then the absolute path, then the
// URL, and takes the first that passes. A file moved together with its document is thus found
// before one left in the old place. Without a base folder the first two are skipped.
// `blocked_server` may be set even when a later candidate succeeds.
std::optional<QString> resolve_document_file_link(const QString& file_name, const QString& relative_path,
                                                  const QString& absolute_path, const QString& link_url,
                                                  const QString& base_folder, QString* blocked_server) {
    QString result;
    if (!base_folder.isEmpty()) {
        const QDir base(base_folder);
        bool skip_name = false;
        if (!relative_path.isEmpty()) {
            const QString joined = base.absoluteFilePath(relative_path);
            if (candidate_passes(joined, base_folder, blocked_server, result)) {
                return result;
            }
            // When the relative and the absolute path name the same place, the bare name is not
            // tried. With base "/doc", relative "img/a.png" and absolute "/doc/img/a.png", a
            // different "/doc/a.png" is not taken for the lost file. The isRelativePath test is
            // there because absoluteFilePath returns an absolute argument as it is.
            skip_name = QDir::isRelativePath(relative_path) &&
                        QDir::cleanPath(joined) == QDir::cleanPath(QDir::fromNativeSeparators(absolute_path));
        }
        if (!skip_name && !file_name.isEmpty() &&
            candidate_passes(base.absoluteFilePath(file_name), base_folder, blocked_server, result)) {
            return result;
        }
    }
    if (candidate_passes(absolute_path, base_folder, blocked_server, result)) {
        return result;
    }
    if (!link_url.isEmpty()) {
        if (link_url.startsWith(QLatin1String("file://"))) {
            QString local = link_url.mid(7);
            if (local.size() > 2 && local.startsWith(QLatin1Char('/')) && local.at(2) == QLatin1Char(':')) {
                local.remove(0, 1);
            }
            if (!QDir::isRelativePath(local) && candidate_passes(local, base_folder, blocked_server, result)) {
                return result;
            }
        }
        const QUrl url(link_url, QUrl::TolerantMode);
        if (url.isLocalFile() && candidate_passes(url.toLocalFile(), base_folder, blocked_server, result)) {
            return result;
        }
    }
    return std::nullopt;
}

std::optional<QString> resolve_smart_object_external_path(const SmartObjectSource& source, const QString& base_folder,
                                                          QString* blocked_server) {
    // The arguments are all strings, so a swap would compile: `original_path` holds the absolute
    // path and `full_path` the URL.
    return resolve_document_file_link(
        QString::fromStdString(source.name), QString::fromStdString(source.relative_path),
        QString::fromStdString(source.original_path), QString::fromStdString(source.full_path), base_folder,
        blocked_server);
}

// Stores UTC in whole seconds. QFileInfo caches what it has read, so after a write to the file the
// caller needs a fresh or refreshed one. A file without a time gives year 0, which the change
// check below takes for no stamp.
void stamp_smart_object_link(SmartObjectSource& source, const QFileInfo& file) {
    const QDateTime time = modified_utc(file);
    source.year = static_cast<std::uint32_t>(time.date().year());
    source.month = static_cast<std::uint8_t>(time.date().month());
    source.day = static_cast<std::uint8_t>(time.date().day());
    source.hour = static_cast<std::uint8_t>(time.time().hour());
    source.minute = static_cast<std::uint8_t>(time.time().minute());
    source.seconds = time.time().second();
    source.file_size = static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0));
}

// A `file_size` or `year` of 0 means that nothing was recorded, and that part is not compared.
bool smart_object_link_changed_on_disk(const SmartObjectSource& source, const QFileInfo& file) {
    if (source.file_size != 0 && source.file_size != static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0))) {
        return true;
    }
    if (source.year == 0) {
        return false;
    }
    // A stamp counts as matching in UTC or in local time. For a file changed at 10:00 UTC on a
    // machine two hours ahead, stamps of 10:00 and 12:00 both mean unchanged.
    if (same_as_stamp(modified_utc(file), source)) {
        return false;
    }
    return !same_as_stamp(file.lastModified().toLocalTime(), source);
}

void set_smart_object_link_paths(SmartObjectSource& source, const QFileInfo& file, const QString& base_folder) {
    const QString absolute = file.absoluteFilePath();
    if (absolute.startsWith(QLatin1String("//"))) {
        source.full_path = QUrl::fromLocalFile(absolute).toString().toStdString();
    } else {
        source.full_path =
            (QStringLiteral("file://") + (absolute.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
             absolute)
                .toStdString();
    }
    source.original_path = QDir::toNativeSeparators(absolute).toStdString();
    // For a file on another Windows drive relativeFilePath returns the absolute path, which
    // resolve_document_file_link accepts in this place.
    source.relative_path = base_folder.isEmpty() ? file.fileName().toStdString()
                                                 : QDir(base_folder).relativeFilePath(absolute).toStdString();
    // Marks the source alone. The block's kept bytes are out of reach here;
    // refresh_smart_object_link_relative_paths shows how they are dropped for modified sources.
    source.modified = true;
}

void set_smart_object_link_target(SmartObjectSource& source, const QFileInfo& file, const QString& base_folder) {
    source.name = file.fileName().toStdString();
    source.file_type = smart_object_filetype_for_extension(file.suffix().toLower());
    set_smart_object_link_paths(source, file, base_folder);
    stamp_smart_object_link(source, file);
    // candidate_passes refuses a path whose server is not allowed, so without this a link just set
    // to a network share could fail to resolve.
    allow_network_link_server(file.absoluteFilePath());
}

// Finds each linked file from the old folder and expresses it from the new one: "/a/img/x.png" is
// "img/x.png" from "/a" and "../img/x.png" from "/a/out". Links that do not resolve keep their old
// path. Returns whether a path changed.
bool refresh_smart_object_link_relative_paths(SmartObjectStore& store, const QString& old_base_folder,
                                              const QString& new_base_folder) {
    if (new_base_folder.isEmpty()) {
        return false;
    }
    bool changed = false;
    for (SmartObjectLinkBlock& block : store.blocks) {
        for (SmartObjectSource& source : block.sources) {
            if (source.kind != 1) {
                continue;
            }
            const std::optional<QString> path = resolve_smart_object_external_path(source, old_base_folder);
            if (!path) {
                continue;
            }
            const std::string relative = QDir(new_base_folder).relativeFilePath(*path).toStdString();
            if (relative != source.relative_path) {
                source.relative_path = relative;
                source.modified = true;
                changed = true;
            }
        }
    }
    if (changed) {
        // The kept block bytes would otherwise be written in place of the new paths.
        for (SmartObjectLinkBlock& block : store.blocks) {
            // This also catches sources marked before this call. Blocks without a modified source
            // keep their bytes.
            if (std::any_of(block.sources.begin(), block.sources.end(),
                            [](const SmartObjectSource& source) { return source.modified; })) {
                block.bytes.reset();
            }
        }
    }
    return changed;
}

// Returns the first match when several sources link the same file. The pointer leads into the
// store and is valid until its blocks or their sources are added, removed or moved.
SmartObjectSource* find_smart_object_link_for_file(SmartObjectStore& store, const QFileInfo& file,
                                                   const QString& base_folder) {
    for (SmartObjectLinkBlock& block : store.blocks) {
        for (SmartObjectSource& source : block.sources) {
            if (source.kind != 1) {
                continue;
            }
            const std::optional<QString> path = resolve_smart_object_external_path(source, base_folder);
            // QFileInfo compares locations, not spellings, so two ways of writing the same path
            // match.
            if (path && QFileInfo(*path) == file) {
                return &source;
            }
        }
    }
    return nullptr;
}

// Empty means no problem or no linked smart object. The file is read and decoded in full on each
// call, so this is as costly as loading it. A file that is empty or over the memory budget counts
// as undecodable, because the probe refuses it.
std::optional<SmartObjectLinkProblem> smart_object_link_problem(const Document& document, const Layer& layer,
                                                                const QString& base_folder) {
    if (!layer_is_smart_object(layer)) {
        return std::nullopt;
    }
    const SmartObjectSource* source = document.metadata().smart_object_store.find(smart_object_source_uuid(layer));
    if (source == nullptr || source->kind != 1) {
        return std::nullopt;
    }
    const std::optional<QString> path = resolve_smart_object_external_path(*source, base_folder);
    if (!path) {
        return SmartObjectLinkProblem::missing;
    }
    const std::optional<SmartObjectSource> probe = load_smart_object_file_probe(*path);
    if (probe && decode_smart_object_source_image(*probe)) {
        return std::nullopt;
    }
    return SmartObjectLinkProblem::undecodable;
}

QString linked_smart_object_problem_text(const Document& document, const Layer& layer, const QString& base_folder) {
    const std::optional<SmartObjectLinkProblem> problem = smart_object_link_problem(document, layer, base_folder);
    if (!problem) {
        return {};
    }
    const SmartObjectSource* source = document.metadata().smart_object_store.find(smart_object_source_uuid(layer));
    // The source was already found by the check above, so the layer's name is a mere fallback.
    const QString name = QString::fromStdString(source != nullptr ? source->name : layer.name());
    return *problem == SmartObjectLinkProblem::undecodable
               ? QCoreApplication::translate("velmor::ui::MainWindow", "Could not decode %1").arg(name)
               : QCoreApplication::translate("velmor::ui::MainWindow", "Linked file %1 was not found").arg(name);
}

// A document without a file gives an empty folder, which makes the link search skip its first two
// candidates.
QString smart_object_base_folder(const QString& session_file_path) {
    return session_file_path.isEmpty() ? QString() : QFileInfo(session_file_path).absolutePath();
}

// Null without an active layer or when that layer is no linked smart object, which the lock reason
// "external" tells. The layer belongs to the document.
const Layer* active_linked_smart_object_layer(const Document& document) {
    const std::optional<std::uint64_t> id = document.active_layer_id();
    const Layer* layer = id ? document.find_layer(*id) : nullptr;
    return layer != nullptr && layer_is_smart_object(*layer) && smart_object_lock_reason(*layer) == "external"
               ? layer
               : nullptr;
}

}  // namespace velmor::ui
