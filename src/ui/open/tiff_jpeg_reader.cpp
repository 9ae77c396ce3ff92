/*
 * Decodes a JPEG-compressed TIFF into one image. The directory at the front of the file is parsed
 * into a table of tags, the sizes and piece counts are checked against the limits, and then each
 * strip or tile is joined with the shared JPEG tables and given to the framework's JPEG reader.
 * The first piece is decoded alone because its format decides that of the whole image; the others
 * are decoded in parallel and copied into their own rectangles. Colour profile and resolution are
 * attached last, and a failure comes back as a null image with an error text.
 */
#include "ui/open/tiff_jpeg_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/process/parallel_rows.h"

namespace velmor::ui::tiff_jpeg {

namespace {

// Directory tags, by the numbers the TIFF format gives them.
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kPlanarConfiguration = 284;
constexpr std::uint16_t kResolutionUnit = 296;
constexpr std::uint16_t kTileWidth = 322;
constexpr std::uint16_t kTileLength = 323;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kJpegTables = 347;
constexpr std::uint16_t kIccProfile = 34675;
// Bounds image and tile sides alike, so a product such as 300000 * 300000 stays far inside 64 bits
// and a side fits an int.
constexpr std::uint64_t kMaxSide = 300000;

// Bytes per value, indexed by the entry's type code. Codes without a size (0, 14, 15 and those
// above 18) give 0, which makes parse skip the entry.
std::uint64_t type_size(std::uint16_t type) noexcept {
    static constexpr std::array<std::uint8_t, 19> kSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < kSizes.size() ? kSizes[type] : 0;
}

// The offset counts from the start of the file, also for values stored inside the entry itself.
// parse keeps only entries whose whole data lies in the file, so the accessors rely on that range.
struct DirectoryEntry {
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t data_offset = 0;
};

// A view over the caller's bytes, which must outlive it. After parse the accessors only read, so
// the parallel decoding shares one directory without a lock.
struct Directory {
    std::span<const std::uint8_t> bytes;
    bool little_endian = true;
    bool big_tiff = false;
    std::unordered_map<std::uint16_t, DirectoryEntry> entries;

    // An unsigned integer of `size` bytes at `offset`; 0 past the end.
    [[nodiscard]] std::uint64_t read(std::uint64_t offset, std::uint64_t size) const noexcept {
        // Compares with the bytes left instead of adding offset and size, since a 64-bit offset
        // taken from the file could wrap the sum.
        if (offset > bytes.size() || size > bytes.size() - offset) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: the little-endian bytes 2A 00
            // are read as 00 then 2A, giving 42.
            const std::uint64_t byte = bytes[offset + (little_endian ? size - 1 - i : i)];
            value = (value << 8) | byte;
        }
        return value;
    }

    // Reads the header and the first directory only. A bad header or a directory reaching past the
    // end fails the parse; a single bad entry is merely left out, as if its tag were absent.
    bool parse(std::span<const std::uint8_t> data) {
        bytes = data;
        if (bytes.size() < 8) {
            return false;
        }
        if (bytes[0] == 'I' && bytes[1] == 'I') {
            little_endian = true;
        } else if (bytes[0] == 'M' && bytes[1] == 'M') {
            little_endian = false;
        } else {
            return false;
        }
        const std::uint64_t version = read(2, 2);
        if (version != 42 && version != 43) {
            return false;
        }
        big_tiff = version == 43;
        const std::uint64_t first = big_tiff ? read(8, 8) : read(4, 4);
        const std::uint64_t count_size = big_tiff ? 8 : 2;
        // An entry is tag (2), type (2), count and value field: 2 + 2 + 4 + 4 = 12 bytes, or 2 + 2
        // + 8 + 8 = 20 in the big form.
        const std::uint64_t entry_size = big_tiff ? 20 : 12;
        const std::uint64_t field_size = big_tiff ? 8 : 4;
        if (first > bytes.size() || count_size > bytes.size() - first) {
            return false;
        }
        const std::uint64_t count = read(first, count_size);
        // The check above keeps the subtraction from going below zero, and the 65535 limit keeps
        // the product small before it is compared.
        if (count < 1 || count > 65535 || count * entry_size > bytes.size() - first - count_size) {
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = first + count_size + i * entry_size;
            const auto tag = static_cast<std::uint16_t>(read(at, 2));
            const auto type = static_cast<std::uint16_t>(read(at + 2, 2));
            const std::uint64_t values = read(at + 4, field_size);
            const std::uint64_t unit = type_size(type);
            // Dividing the file size by the unit bounds the count first, so the multiplication
            // below cannot overflow.
            if (unit == 0 || values == 0 || values > bytes.size() / unit) {
                continue;
            }
            const std::uint64_t size = values * unit;
            const std::uint64_t field = at + 4 + field_size;
            // Values that fit the field are stored in it, larger ones at the offset it holds. In
            // the classic form two 2-byte values (4 bytes) are inline, while three (6 bytes) are
            // elsewhere.
            const std::uint64_t offset = size <= field_size ? field : read(field, field_size);
            if (offset > bytes.size() || size > bytes.size() - offset) {
                continue;
            }
            // When a tag occurs twice, the later usable entry replaces the earlier one.
            entries[tag] = DirectoryEntry{type, values, offset};
        }
        return true;
    }

    [[nodiscard]] const DirectoryEntry* find(std::uint16_t tag) const {
        const auto it = entries.find(tag);
        return it == entries.end() ? nullptr : &it->second;
    }

    // One value as an unsigned integer. An absent tag, an index past the count and the two
    // fraction types (5 and 10) give nothing, so a comparison such as value(tag) == 7u is false
    // for them.
    [[nodiscard]] std::optional<std::uint64_t> value(std::uint16_t tag, std::uint64_t index = 0) const {
        const DirectoryEntry* entry = find(tag);
        if (entry == nullptr || index >= entry->count || entry->type == 5 || entry->type == 10) {
            return std::nullopt;
        }
        const std::uint64_t unit = type_size(entry->type);
        if (unit == 0) {
            return std::nullopt;
        }
        return read(entry->data_offset + index * unit, unit);
    }

    [[nodiscard]] std::uint64_t count(std::uint16_t tag) const {
        const DirectoryEntry* entry = find(tag);
        return entry == nullptr ? 0 : entry->count;
    }

    // The entry's bytes in file order, without a copy; empty when the tag is absent.
    [[nodiscard]] std::span<const std::uint8_t> raw(std::uint16_t tag) const {
        const DirectoryEntry* entry = find(tag);
        if (entry == nullptr) {
            return {};
        }
        return bytes.subspan(entry->data_offset, entry->count * type_size(entry->type));
    }

    // The first value of an unsigned fraction, stored as two 4-byte integers: 720000 over 10000
    // gives 72. A zero denominator gives nothing.
    [[nodiscard]] std::optional<double> rational(std::uint16_t tag) const {
        const DirectoryEntry* entry = find(tag);
        if (entry == nullptr || entry->type != 5) {
            return std::nullopt;
        }
        const std::uint64_t numerator = read(entry->data_offset, 4);
        const std::uint64_t denominator = read(entry->data_offset + 4, 4);
        if (denominator == 0) {
            return std::nullopt;
        }
        return static_cast<double>(numerator) / static_cast<double>(denominator);
    }
};

// The tables stream without its start and end markers, to sit between a piece's start marker and the rest.
std::span<const std::uint8_t> tables_body(std::span<const std::uint8_t> tables) {
    // An empty result makes jpeg_stream pass the piece on unchanged.
    if (tables.size() <= 3 || tables[0] != 0xFF || tables[1] != 0xD8) {
        return {};
    }
    std::span<const std::uint8_t> body = tables.subspan(2);
    // An end marker left here would stand before the piece's own segments and end the stream
    // early.
    if (body.size() >= 2 && body[body.size() - 2] == 0xFF && body.back() == 0xD9) {
        body = body.first(body.size() - 2);
    }
    return body;
}

// Builds start marker, tables, then the piece without its own start marker: a 100-byte piece with
// 10 bytes of tables becomes 2 + 10 + 98 = 110 bytes. A piece without a start marker, or without
// tables to add, is copied as it is.
QByteArray jpeg_stream(std::span<const std::uint8_t> piece, std::span<const std::uint8_t> tables) {
    QByteArray stream;
    if (piece.size() >= 2 && piece[0] == 0xFF && piece[1] == 0xD8 && !tables.empty()) {
        stream.reserve(static_cast<qsizetype>(piece.size() + tables.size()));
        stream.append("\xFF\xD8", 2);
        stream.append(reinterpret_cast<const char*>(tables.data()), static_cast<qsizetype>(tables.size()));
        stream.append(reinterpret_cast<const char*>(piece.data()) + 2, static_cast<qsizetype>(piece.size() - 2));
    } else {
        stream = QByteArray(reinterpret_cast<const char*>(piece.data()), static_cast<qsizetype>(piece.size()));
    }
    return stream;
}

// What the stream's markers say before its scan: the component count of the
// frame and whether an Adobe marker is present (the framework's decoder reads
// four components as Adobe's inverted inks).
struct StreamHeader {
    int components = 0;
    bool adobe = false;
};

StreamHeader stream_header(const QByteArray& stream) {
    StreamHeader header;
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.constData());
    const auto size = static_cast<std::size_t>(stream.size());
    // Starts behind the two-byte start marker and steps from segment to segment.
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        // Repeated FF bytes are padding before a marker, so only one is skipped at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone; reading a length after them would misplace the next step.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the step of 2 + length at
        // the end of the loop.
        const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
        if (length < 2 || at + 2 + length > size) {
            break;
        }
        const std::uint8_t* segment = data + at + 4;
        if (marker == 0xEE && length >= 7 && std::memcmp(segment, "Adobe", 5) == 0) {
            header.adobe = true;
        }
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Precision (1), height (2) and width (2) come before the component count, so it is at
        // index 5 and needs a length of at least 2 + 6 = 8.
        if (frame && length >= 8) {
            header.components = segment[5];
        }
        // Compressed data follows the scan header and cannot be walked as segments.
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        at += 2 + length;
    }
    return header;
}

// One piece decoded, or null; its announced size must fit `piece_pixels` and, with a cap, the cap.
QImage decode_chunk(const QByteArray& stream, std::uint64_t pixel_cap, std::uint64_t piece_pixels) {
    if (stream.size() <= 3) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The announced size is checked before read(), so a short stream claiming huge dimensions is
    // refused before its pixels are decoded.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1) {
        return {};
    }
    const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
    if ((pixel_cap != 0 && pixels > pixel_cap) || pixels > piece_pixels) {
        return {};
    }
    return reader.read();
}

Result failed(const char* error) {
    return Result{QImage(), QString::fromLatin1(error)};
}

}  // namespace

// Parses the directory without decoding pixels. Filling the table can allocate and throw, which is
// turned into false to keep the noexcept promise.
bool is_jpeg_compressed_tiff(std::span<const std::uint8_t> bytes) noexcept {
    try {
        Directory directory;
        return directory.parse(bytes) && directory.value(kCompression) == 7u;
    } catch (const std::exception&) {
        return false;
    }
}

Result read_jpeg_compressed_tiff(std::span<const std::uint8_t> bytes, std::uint64_t pixel_cap,
                                 std::uint64_t memory_budget_bytes) {
    Directory directory;
    if (!directory.parse(bytes)) {
        return failed("not a TIFF");
    }
    if (directory.value(kCompression) != 7u) {
        return failed("not JPEG-compressed");
    }
    const std::uint64_t width = directory.value(kImageWidth).value_or(0);
    const std::uint64_t height = directory.value(kImageLength).value_or(0);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return failed("bad image size");
    }
    // A cap of 0 means no cap; only then does the memory budget limit the whole image, at four
    // bytes per pixel. A budget of 4,000,000 bytes admits 1,000,000 pixels.
    if (pixel_cap != 0 && width * height > pixel_cap) {
        return failed("past the pixel cap");
    }
    if (pixel_cap == 0 && memory_budget_bytes != 0 && width * height > memory_budget_bytes / 4) {
        return failed("past the memory budget");
    }
    // An absent tag passes here and in the plane check below; only a stated value that differs is
    // refused.
    if (const auto bits = directory.value(kBitsPerSample); bits && *bits != 8) {
        return failed("only 8-bit samples");
    }
    if (const auto planar = directory.value(kPlanarConfiguration); planar && *planar != 1) {
        return failed("separate planes");
    }
    const bool tiled = directory.count(kTileOffsets) != 0;
    const std::uint16_t offsets_tag = tiled ? kTileOffsets : kStripOffsets;
    const std::uint16_t counts_tag = tiled ? kTileByteCounts : kStripByteCounts;
    const std::uint64_t pieces = directory.count(offsets_tag);
    // The INT_MAX limit is needed because the parallel loop counts pieces in int.
    if (pieces == 0 || pieces != directory.count(counts_tag) || pieces > std::uint64_t{INT_MAX}) {
        return failed("no strips or tiles");
    }
    std::uint64_t piece_width = width;
    std::uint64_t piece_height = height;
    if (tiled) {
        piece_width = directory.value(kTileWidth).value_or(0);
        piece_height = directory.value(kTileLength).value_or(0);
        if (piece_width == 0 || piece_height == 0 || piece_width > kMaxSide || piece_height > kMaxSide) {
            return failed("bad tile size");
        }
    } else if (const auto rows = directory.value(kRowsPerStrip); rows && *rows != 0) {
        // Without a usable row count the whole image is one strip. The minimum keeps a huge stated
        // count from inflating the piece limit.
        piece_height = std::min(*rows, height);
    }
    // Rounds up so that a partial last column or row counts: width 1000 with tiles of 256 gives
    // 1255 / 256 = 4 across.
    const std::uint64_t across = (width + piece_width - 1) / piece_width;
    const std::uint64_t down = (height + piece_height - 1) / piece_height;
    // A count that does not match the directory's geometry would leave holes or pieces without a place.
    if (pieces != across * down) {
        return failed("strip or tile count does not match the image");
    }
    const std::span<const std::uint8_t> tables = tables_body(directory.raw(kJpegTables));
    const bool separated = directory.value(kPhotometric) == 5u;
    std::uint64_t piece_limit = piece_width * piece_height;
    if (memory_budget_bytes != 0) {
        // Tiles may be larger than the image itself, so the budget bounds each piece too, even
        // when a pixel cap is set.
        piece_limit = std::min(piece_limit, memory_budget_bytes / 4);
    }

    // One piece decoded into the image's format; empty error on success.
    const auto decode_piece = [&](std::uint64_t i, QImage& piece) -> const char* {
        // A missing offset or length becomes 0 and fails the piece below.
        const std::uint64_t offset = directory.value(offsets_tag, i).value_or(0);
        const std::uint64_t length = directory.value(counts_tag, i).value_or(0);
        if (offset == 0 || length == 0 || offset > bytes.size() || length > bytes.size() - offset) {
            return "strip or tile outside the file";
        }
        const QByteArray stream = jpeg_stream(bytes.subspan(offset, length), tables);
        if (separated) {
            // Without the framework's CMYK image format the inks must be Adobe's, or they decode inverted.
            const StreamHeader header = stream_header(stream);
            if (header.components != 4 || !header.adobe) {
                return "CMYK strips without an Adobe marker";
            }
        }
        piece = decode_chunk(stream, pixel_cap, piece_limit);
        return piece.isNull() ? "a strip or tile did not decode" : nullptr;
    };
    QImage first;
    // Decoded before the full image is allocated: its format is needed for that, and a failure
    // here costs no large allocation.
    if (const char* error = decode_piece(0, first)) {
        return failed(error);
    }
    // The first piece chooses the format of the whole image.
    const bool gray = first.format() == QImage::Format_Grayscale8;
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        return failed("could not allocate the image");
    }
    // A piece that decodes smaller than its cell leaves the remainder white.
    image.fill(gray ? QColor(255, 255, 255) : QColor(255, 255, 255, 255));
    // Pieces write only their own rectangles, through the pointer taken before the fan-out.
    uchar* const target = image.bits();
    const auto target_stride = static_cast<std::size_t>(image.bytesPerLine());
    const auto pixel_bytes = static_cast<std::size_t>(image.depth() / 8);
    const QImage::Format format = image.format();
    const auto place = [&](std::uint64_t i, QImage piece) {
        // The rows are copied as raw bytes, so a piece in another format must be converted first.
        if (piece.format() != format) {
            piece = piece.convertToFormat(format);
        }
        // Pieces run left to right, then down: with 4 across and tiles of 256, piece 6 goes to x =
        // 2 * 256 = 512, y = 1 * 256 = 256.
        const auto x = static_cast<std::size_t>((i % across) * piece_width);
        const auto y = static_cast<std::size_t>((i / across) * piece_height);
        // Edge tiles are cut to the image: at width 1000 the tile at x = 768 copies 232 columns,
        // so nothing spills into the next row.
        const auto columns = std::min<std::size_t>(static_cast<std::size_t>(piece.width()), width - x);
        const auto rows = std::min<std::size_t>(static_cast<std::size_t>(piece.height()), height - y);
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(target + (y + r) * target_stride + x * pixel_bytes, piece.constScanLine(int(r)),
                        columns * pixel_bytes);
        }
    };
    place(0, std::move(first));
    std::mutex error_mutex;
    const char* error = nullptr;
    const int rest = static_cast<int>(pieces - 1);
    // Piece 0 is already placed, so index `at` stands for piece at + 1.
    parallel_for_row_bands(rest, rest, 2, [&](int begin, int end) {
        for (int at = begin; at < end; ++at) {
            {
                // Lets a band stop once another has failed. The lock is released before decoding,
                // so pieces do not wait for each other.
                const std::lock_guard lock(error_mutex);
                if (error != nullptr) {
                    return;
                }
            }
            QImage piece;
            if (const char* failure = decode_piece(std::uint64_t(at) + 1, piece)) {
                const std::lock_guard lock(error_mutex);
                // Keeps the first failure recorded; with several bad pieces, which one that is
                // depends on timing.
                error = error == nullptr ? failure : error;
                return;
            }
            place(std::uint64_t(at) + 1, std::move(piece));
        }
    });
    if (error != nullptr) {
        return failed(error);
    }

    const std::span<const std::uint8_t> profile = directory.raw(kIccProfile);
    if (!profile.empty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile.data()), static_cast<qsizetype>(profile.size())));
        // An invalid profile is ignored and the image still returned. Setting the colour space
        // only labels the pixels; it does not convert them.
        if (space.isValid()) {
            image.setColorSpace(space);
        }
    }
    // Unit 2 is the inch, also assumed when the tag is absent, and 3 the centimetre. With another
    // unit, or with either resolution missing or zero, the image keeps its default density.
    const std::uint64_t unit = directory.value(kResolutionUnit).value_or(2);
    const std::optional<double> x_resolution = directory.rational(kXResolution);
    const std::optional<double> y_resolution = directory.rational(kYResolution);
    if ((unit == 2 || unit == 3) && x_resolution && y_resolution && *x_resolution > 0 && *y_resolution > 0) {
        // Converts to dots per metre, rounded: 300 per inch gives 11811, 118 per centimetre gives
        // 11800. The limit of 2.0e9 keeps the result within an int.
        const double factor = unit == 2 ? 39.3700787 : 100.0;
        image.setDotsPerMeterX(static_cast<int>(std::min(*x_resolution * factor + 0.5, 2.0e9)));
        image.setDotsPerMeterY(static_cast<int>(std::min(*y_resolution * factor + 0.5, 2.0e9)));
    }
    return Result{std::move(image), QString()};
}

}  // namespace velmor::ui::tiff_jpeg
