/*
 * Reads an image file into a QImage, with checks on its bytes before decoding and on its size both
 * before and after. open_file_image loads the bytes, tests the PNG metadata, confines an SVG's
 * references and asks for the size; read_image_file then compares that size with the limits,
 * decodes, and compares again with the decoded image. The size-only queries stop before decoding.
 * A separate part keeps Qt's process-wide allocation limit raised while any scoped object lives,
 * through one mutex-guarded record shared by them all.
 */
#include "ui/shell/image_file_reader.h"
#include "ui/shell/image_reader_allocation_limit.h"

#include "core/model/sample_access.h"
#include "formats/declared_image_size.h"
#include "formats/file_bytes.h"
#include "formats/png/png_metadata.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/regular_file_read.h"
#include "ui/shell/svg_confinement.h"
#include "ui/shell/svg_flat_fallback.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <utility>

namespace velmor::ui {
namespace {

constexpr std::uint64_t kMib = std::uint64_t{1} << 20;

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::ImageFileReader", text); }

// Names the same byte limit that open_file_image passes to the read, so the text and the check
// agree.
QString file_failure_text(formats::FileReadFailure failure) {
    return regular_file_failure_text(failure, formats::kDocumentFileByteLimit);
}

// Picks the formats whose layers cost 8 bytes a pixel while deep editing is on; Format_Grayscale16
// is among them although it decodes to only 2 bytes.
bool is_sixteen_bit(QImage::Format format) noexcept {
    return format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
           format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_Grayscale16;
}

// Half and full floats alike count as 16 layer bytes a pixel while deep editing is on.
bool is_float(QImage::Format format) noexcept {
    return format == QImage::Format_RGBX16FPx4 || format == QImage::Format_RGBA16FPx4 ||
           format == QImage::Format_RGBA16FPx4_Premultiplied || format == QImage::Format_RGBX32FPx4 ||
           format == QImage::Format_RGBA32FPx4 || format == QImage::Format_RGBA32FPx4_Premultiplied;
}

// The refusal of an image of this size, or an empty text.
std::pair<ImageReadFailure, QString> size_refusal(QSize size, QImage::Format format, const ImageReadLimits& limits) {
    // A side exactly at the limit passes; one pixel more in either direction is refused.
    if (size.width() > limits.max_side || size.height() > limits.max_side) {
        return {ImageReadFailure::side,
                tr("The image is %1 x %2 pixels; images of up to %3 pixels a side can be opened.")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(limits.max_side)};
    }
    const std::uint64_t cost = image_decode_cost_bytes(size, format);
    if (cost > limits.memory_budget_bytes) {
        // The cost is rounded up and the budget down, so the first number shown is always the
        // larger: 100.6 against 100.5 reads as 101 and 100.
        return {ImageReadFailure::memory,
                tr("Opening the image would take %1 MB of memory, more than the %2 MB it may use.")
                    .arg((cost + kMib - 1) / kMib)
                    .arg(limits.memory_budget_bytes / kMib)};
    }
    return {ImageReadFailure::none, QString()};
}

}  // namespace

QString image_size_refusal(QSize size, QImage::Format format, const ImageReadLimits& limits) {
    return size_refusal(size, format, limits).second;
}

// Returns an empty text when the bytes pass. It runs on files of every kind, as the callers here
// do not look for a PNG signature first.
QString image_metadata_refusal(std::span<const std::uint8_t> bytes) {
    if (!png::chunks_within_file(bytes)) {
        return tr("The PNG file is damaged: a chunk runs past the end of the file.");
    }
    if (!png::metadata_within_budget(bytes)) {
        return tr("The PNG file's text and colour profile unpack to more than %1 MB.").arg(png::kMetadataBudget / kMib);
    }
    return QString();
}

// Works through seek and read instead of loading the contents. A sequential device cannot seek
// back, so it gets true without being examined.
bool png_chunks_within_device(QIODevice& device) {
    if (device.isSequential()) {
        return true;
    }
    const qint64 position = device.pos();
    const bool within = png::chunks_within_file(
        static_cast<std::uint64_t>(std::max<qint64>(0, device.size())),
        [&device](std::uint64_t offset, std::array<std::uint8_t, 8>& piece) {
            // A failed seek or a short read both report false to the chunk walk, so a piece is
            // used only when all 8 bytes arrived.
            return device.seek(static_cast<qint64>(offset)) &&
                   device.read(reinterpret_cast<char*>(piece.data()), static_cast<qint64>(piece.size())) ==
                       static_cast<qint64>(piece.size());
        });
    // The walk moves the device, so its position is put back for whoever reads it next.
    device.seek(position);
    return within;
}

ImageReadLimits default_image_read_limits() {
    ImageReadLimits limits;
    // A negative budget becomes 0 before the unsigned cast, which would otherwise turn it into a
    // huge allowance. With 0, every image that has pixels is refused.
    limits.memory_budget_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, history_memory_budget_bytes()));
    return limits;
}

int image_reader_allocation_limit_mib() {
    const std::uint64_t budget = default_image_read_limits().memory_budget_bytes / kMib;
    // The lower bound is 1 because Qt takes 0 as no limit, so an empty budget would lift the cap.
    // A budget of 300 MB gives 300, one of 4096 MB gives 1024.
    return static_cast<int>(std::clamp<std::uint64_t>(budget, 1, 1024));
}

namespace {

// 0 is the framework's "no limit", above every other value.
int wider_limit(int a, int b) { return a == 0 || b == 0 ? 0 : std::max(a, b); }

// Shared record of the live scoped limits. Qt keeps a single limit for the process, so every
// access to this record, and each change of the limit made from it, happens under the mutex.
struct AllocationRaises {
    std::mutex mutex;
    // A multiset, since several live objects may ask for the same value and may end in any order.
    std::multiset<int> alive;
    // The limit found when the first object appeared; it means something only while alive is not
    // empty.
    int before = 0;
};

AllocationRaises& allocation_raises() {
    static AllocationRaises raises;
    return raises;
}

}  // namespace

// A negative request is stored as 0, no limit. The destructor looks up this stored value, so mib_
// must not change in between.
ScopedImageReaderAllocationLimit::ScopedImageReaderAllocationLimit(int mib) : mib_(std::max(0, mib)) {
    AllocationRaises& raises = allocation_raises();
    const std::lock_guard lock(raises.mutex);
    // Only the first object records the limit; a later one would record a value that is already
    // raised, and it would then stay raised for good.
    if (raises.alive.empty()) {
        raises.before = QImageReader::allocationLimit();
    }
    raises.alive.insert(mib_);
    // 0 sorts lowest in the set but means the widest limit, so it is looked for before the largest
    // value is taken.
    const int widest = raises.alive.count(0) > 0 ? 0 : *raises.alive.rbegin();
    QImageReader::setAllocationLimit(wider_limit(raises.before, widest));
}

// Recomputes the limit from the objects that remain. With 256 before and 512 and 1024 alive, the
// limit is 1024; when the 1024 object ends it drops to 512, and after the last one it is 256
// again.
ScopedImageReaderAllocationLimit::~ScopedImageReaderAllocationLimit() {
    AllocationRaises& raises = allocation_raises();
    const std::lock_guard lock(raises.mutex);
    // Erasing through the iterator removes one entry; erasing by value would drop every object
    // with the same limit.
    raises.alive.erase(raises.alive.find(mib_));
    const int widest = raises.alive.empty() ? raises.before
                       : raises.alive.count(0) > 0 ? 0
                                                   : *raises.alive.rbegin();
    QImageReader::setAllocationLimit(wider_limit(raises.before, widest));
}

// Adds the decoded image to the layer made from it, as both count against the budget. For 100 x
// 100 in Format_Grayscale16, rows take 200 bytes, so decoding costs 20000; the layer adds 80000
// with deep editing on, or 40000 with it off. An empty size costs 0.
std::uint64_t image_decode_cost_bytes(QSize size, QImage::Format format) {
    if (size.width() <= 0 || size.height() <= 0) {
        return 0;
    }
    const auto width = static_cast<std::uint64_t>(size.width());
    const auto height = static_cast<std::uint64_t>(size.height());
    // An unknown format is counted as 32 bits a pixel, and the minimum of 1 keeps a format that
    // reports no depth from costing nothing.
    const std::uint64_t bits =
        format == QImage::Format_Invalid ? 32
                                         : std::max<std::uint64_t>(1, QImage::toPixelFormat(format).bitsPerPixel());
    // Rows of a decoded image are padded to 32 bits.
    const std::uint64_t decoded = (width * bits + 31) / 32 * 4 * height;
    std::uint64_t layer_pixel = 4;
    if (deep_editing_enabled() && is_sixteen_bit(format)) {
        layer_pixel = 8;
    } else if (deep_editing_enabled() && is_float(format)) {
        layer_pixel = 16;
    }
    return decoded + width * height * layer_pixel;
}

namespace {

// One file's bytes and the framework's reader over them, with the size the
// header announces. Built in place: the reader holds the buffer.
struct FileImage {
    // The buffer points into these bytes and the reader into the buffer. Members are destroyed in
    // reverse order, so this order of declaration takes the reader down first.
    formats::FileRead file;
    QBuffer buffer;
    std::unique_ptr<QImageReader> reader;
    ImageReadFailure failure = ImageReadFailure::none;
    QString error;
    QSize size;  // announced, or invalid
    QImage::Format format = QImage::Format_Invalid;
    QStringList left_out;  // references of an SVG that were not handed over
};

// The header's sides are unsigned. A width of 3000000000 becomes 2147483647 and still exceeds the
// side limit, where a plain cast would make it negative and let it pass that comparison.
QSize clamped(const formats::DeclaredImageSize& size) {
    return QSize(static_cast<int>(std::min<std::uint32_t>(size.width, INT_MAX)),
                 static_cast<int>(std::min<std::uint32_t>(size.height, INT_MAX)));
}

// Reads the file, checks its PNG metadata and asks for the size: nothing is decoded.
void open_file_image(FileImage& image, const QString& path, bool auto_transform) {
    // On every failure the function returns early with failure set and size invalid, and reader
    // may be null, so callers must test failure before they use reader.
    image.file = formats::read_regular_file(to_filesystem_path(path), formats::kDocumentFileByteLimit);
    if (image.file.failure) {
        image.failure = ImageReadFailure::file;
        image.error = file_failure_text(*image.file.failure);
        return;
    }
    if (QString refusal = image_metadata_refusal(image.file.bytes); !refusal.isEmpty()) {
        image.failure = ImageReadFailure::metadata;
        image.error = std::move(refusal);
        return;
    }
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // fromRawData copies nothing: file.bytes must stay unchanged for as long as the buffer is in
    // use.
    image.buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(image.file.bytes.data()),
                                                 static_cast<qsizetype>(image.file.bytes.size())));
    image.buffer.open(QIODevice::ReadOnly);
    image.reader = std::make_unique<QImageReader>(&image.buffer, suffix);
    // The framework's SVG renderer reads the files an SVG names: only those beside it are handed over.
    if (reads_as_svg(*image.reader)) {
        // The reader and buffer are let go before file.bytes is replaced below, since the
        // assignment may move the storage they point into. QBuffer also refuses new data while it
        // is open.
        image.reader.reset();
        image.buffer.close();
        try {
            ConfinedSvg confined = confine_svg_references(image.file.bytes, QFileInfo(path).absolutePath());
            image.file.bytes.assign(confined.bytes.begin(), confined.bytes.end());
            image.left_out = std::move(confined.left_out);
            refuse_svg_beyond_flat_budget(image.file.bytes);
        } catch (const std::exception& error) {
            image.failure = ImageReadFailure::decode;
            image.error = QString::fromUtf8(error.what());
            return;
        }
        image.buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(image.file.bytes.data()),
                                                     static_cast<qsizetype>(image.file.bytes.size())));
        image.buffer.open(QIODevice::ReadOnly);
        image.reader = std::make_unique<QImageReader>(&image.buffer, suffix);
    }
    image.reader->setAutoTransform(auto_transform);
    image.size = declared_or_announced_size(image.file.bytes, *image.reader);
    // A size taken from the declared header is costed as 32-bit pixels, without asking the reader
    // for its format.
    image.format = formats::declared_image_size(image.file.bytes) ? QImage::Format_ARGB32 : image.reader->imageFormat();
}

}  // namespace

QSize declared_or_announced_size(std::span<const std::uint8_t> bytes, QImageReader& reader) {
    // Readers that allocate by a size they do not announce, GIF and MNG, are
    // judged by their headers; the others announce it before decoding.
    if (const auto declared = formats::declared_image_size(bytes)) {
        return clamped(*declared);
    }
    return reader.size();
}

// Gives an invalid size when the file cannot be read or is refused. If a test or the mapping
// fails, or the file is an SVG, control falls through to the full read at the end.
QSize announced_image_size(const QString& path) {
    // A header says the size: a mapping reads the pages the checks touch, not
    // the whole file as the decoding road does.
    const QFileInfo info(path);
    QFile file(path);
    if (info.isFile() && static_cast<std::uint64_t>(info.size()) <= formats::kDocumentFileByteLimit &&
        info.size() > 0 && file.open(QIODevice::ReadOnly)) {
        // The mapping lives as long as file, which is declared before buffer and reader and so
        // outlasts both.
        if (uchar* data = file.map(0, file.size()); data != nullptr) {
            const std::span<const std::uint8_t> bytes(data, static_cast<std::size_t>(file.size()));
            if (!image_metadata_refusal(bytes).isEmpty()) {
                return {};
            }
            QBuffer buffer;
            buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                   static_cast<qsizetype>(bytes.size())));
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, info.suffix().toLower().toLatin1());
            // An SVG's size depends on the files it names: the road that confines them answers.
            if (!reads_as_svg(reader)) {
                return declared_or_announced_size(bytes, reader);
            }
        }
    }
    FileImage image;
    open_file_image(image, path, false);
    return image.size;
}

// Reads only the first 24 bytes: 16 that must match exactly, then the width at 16 and the height
// at 20. Anything shorter or different gives an invalid size.
QSize png_header_size(const QString& path) {
    // The signature, then the header chunk's length, type, width and height.
    constexpr std::array<std::uint8_t, 16> kStart = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::array<std::uint8_t, 24> head{};
    if (file.read(reinterpret_cast<char*>(head.data()), head.size()) != static_cast<qint64>(head.size()) ||
        !std::equal(kStart.begin(), kStart.end(), head.begin())) {
        return {};
    }
    const auto be32 = [&head](std::size_t at) {
        // Most significant byte first: 00 00 07 80 gives 7 * 256 + 128 = 1920. Each byte is
        // widened before the shift, as a shift by 24 in int could reach the sign bit.
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    };
    return clamped(formats::DeclaredImageSize{be32(16), be32(20)});
}

// Returns either an image or a failure with its text. Notes are added only on success.
ImageFileRead read_image_file(const QString& path, const ImageReadLimits& limits, bool auto_transform) {
    ImageFileRead result;
    // Moves result out, so each use must return at once. A declared_size already set travels with
    // the refusal.
    const auto refuse = [&result](ImageReadFailure failure, QString error) {
        result.failure = failure;
        result.error = std::move(error);
        return std::move(result);
    };
    FileImage file;
    open_file_image(file, path, auto_transform);
    if (file.failure != ImageReadFailure::none) {
        return refuse(file.failure, std::move(file.error));
    }
    if (file.size.isValid()) {
        // The size before any orientation is applied: with auto_transform, a picture announced as
        // 4000 x 3000 may decode to 3000 x 4000.
        result.declared_size = file.size;
        auto [failure, error] = size_refusal(file.size, file.format, limits);
        if (failure != ImageReadFailure::none) {
            return refuse(failure, std::move(error));
        }
    }
    QImage image = file.reader->read();
    if (image.isNull()) {
        return refuse(ImageReadFailure::decode, file.reader->errorString());
    }
    // A reader that could not announce its size is held to the limits before a layer is made.
    auto [failure, error] = size_refusal(image.size(), image.format(), limits);
    if (failure != ImageReadFailure::none) {
        return refuse(failure, std::move(error));
    }
    result.image = std::move(image);
    if (const QString note = left_out_note(file.left_out); !note.isEmpty()) {
        result.notes.append(note);
    }
    return result;
}

}  // namespace velmor::ui
