/*
 * Decodes PCX bytes into an RGB document and encodes a document back, with the file functions as
 * thin wrappers around the in-memory ones. Reading checks the header and the smallest possible
 * data size before it allocates pixels, then pulls scan lines from a decoder that keeps run state
 * between calls, so lines have to be requested top to bottom. One-plane images are collected as
 * indices first and coloured once the palette at the end of the bytes has been read. Writing
 * flattens the document, then emits the header, the run-coded rows and, for one plane, the marker
 * and palette.
 */
#include "formats/pcx/pcx_codec.h"

#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmor::pcx {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 768;
// Stands directly before the palette, so it is looked for 769 bytes from the end.
constexpr std::uint8_t kPaletteMarker = 12;
// Written to both resolution fields; reading skips them.
constexpr std::uint16_t kResolution = 300;

// The run-length stream, scan line after scan line; runs may cross lines.
class ScanLineDecoder {
public:
    explicit ScanLineDecoder(std::span<const std::uint8_t> data) : data_(data) {}

    // Fills the line; false when the input ends first.
    bool next_line(std::span<std::uint8_t> line, bool run_length) {
        std::size_t filled = 0;
        while (filled < line.size()) {
            // A run left over from earlier input is used up before another byte is read. With a
            // run of 10 and 4 bytes of room, 4 are written here and 6 wait for the next call.
            if (pending_ > 0) {
                const std::size_t take = std::min(pending_, line.size() - filled);
                std::memset(line.data() + filled, value_, take);
                filled += take;
                pending_ -= take;
                continue;
            }
            // Tested after the pending run, so a run read from the very last bytes can still
            // complete lines.
            if (at_ >= data_.size()) {
                return false;
            }
            const std::uint8_t byte = data_[at_++];
            // Both top bits set mark a count byte. Without run-length coding every byte is a
            // literal, even 0xC0 and above.
            if (!run_length || (byte & 0xC0) != 0xC0) {
                line[filled++] = byte;
                continue;
            }
            if (at_ >= data_.size()) {
                return false;  // a count in the last byte ends the stream
            }
            value_ = data_[at_++];
            // The low six bits are the count: 0xC5 0x07 gives five bytes of 7. A count of zero
            // uses up its value byte and produces nothing.
            pending_ = byte & 0x3F;
        }
        return true;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    std::size_t pending_ = 0;
    std::uint8_t value_ = 0;
};

// Works on one plane row at a time, so written runs never cross a row end, although the decoder
// would accept that.
void encode_rle_row(LittleEndianWriter& out, std::span<const std::uint8_t> row) {
    std::size_t x = 0;
    while (x < row.size()) {
        const std::uint8_t value = row[x];
        std::size_t run = 1;
        // Six bits hold at most 63, so 100 equal bytes become runs of 63 and 37.
        while (x + run < row.size() && run < 63 && row[x + run] == value) {
            ++run;
        }
        // A single value of 0xC0 or more would be read back as a count, so it is written as a run
        // of one: 0xC8 becomes 0xC1 0xC8. Smaller single values take just one byte.
        if (run >= 2 || value >= 0xC0) {
            out.write_u8(static_cast<std::uint8_t>(0xC0 + run));
        }
        out.write_u8(value);
        x += run;
    }
}

// The fields add up to exactly 128 bytes, and pixel data follows at once. A changed field size has
// to be balanced in the filler loops, or the plane count leaves offset 65 and the data start
// moves.
void write_header(LittleEndianWriter& out, int width, int height, std::uint8_t planes, std::uint16_t bytes_per_line) {
    out.write_u8(10);
    out.write_u8(5);
    out.write_u8(1);
    out.write_u8(8);
    out.write_u16(0);
    out.write_u16(0);
    // The corners are inclusive: a width of 640 is stored as 639, and read adds the one back.
    out.write_u16(static_cast<std::uint16_t>(width - 1));
    out.write_u16(static_cast<std::uint16_t>(height - 1));
    out.write_u16(kResolution);
    out.write_u16(kResolution);
    for (int i = 0; i < 48 + 1; ++i) {  // 16-colour palette, reserved
        out.write_u8(0);
    }
    out.write_u8(planes);
    out.write_u16(bytes_per_line);
    out.write_u16(1);
    for (int i = 0; i < 58; ++i) {
        out.write_u8(0);
    }
}

}  // namespace

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    // The size test comes first because the others index into the header. Depths of 1, 2 and 4
    // bits pass here although read refuses them with its own message.
    return bytes.size() >= kHeaderSize && bytes[0] == 10 && bytes[2] < 2 &&
           (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 4 || bytes[3] == 8);
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* /*notices*/) {
    if (bytes.size() < kHeaderSize) {
        fail("PCX file is too short");
    }
    if (bytes[0] != 10) {
        fail("File is not a PCX image");
    }
    LittleEndianReader reader(bytes, "PCX file is too short");
    reader.skip(2);
    const std::uint8_t encoding = reader.read_u8();
    const std::uint8_t bits = reader.read_u8();
    const std::uint16_t x_min = reader.read_u16();
    const std::uint16_t y_min = reader.read_u16();
    const std::uint16_t x_max = reader.read_u16();
    const std::uint16_t y_max = reader.read_u16();
    // The four corners end at offset 12; this moves on to the plane count at offset 65.
    reader.skip(65 - 12);
    const std::uint8_t planes = reader.read_u8();
    const std::uint16_t bytes_per_line = reader.read_u16();
    if (x_max < x_min || y_max < y_min) {
        fail("PCX image has invalid dimensions");
    }
    if (encoding > 1) {
        fail("PCX encoding is not supported");
    }
    if (bits != 8 || (planes != 1 && planes != 3)) {
        fail("Only 8-bit indexed and 24-bit PCX images are supported; convert 16-color PCX files to 256 colors first");
    }
    // Widened before the subtraction, so the full range 0 to 65535 gives 65536 instead of wrapping
    // to 0.
    const std::size_t width = std::size_t{x_max} - x_min + 1;
    const std::size_t height = std::size_t{y_max} - y_min + 1;
    // The stride may be larger, as padding, but never smaller: the row copies below take width
    // bytes from each plane.
    if (bytes_per_line < width) {
        fail("PCX row stride is smaller than the image width");
    }
    if (formats::exceeds_decoded_pixel_limit(width, height)) {
        fail("PCX image is too large to open");
    }
    // One decoded line holds the rows of all its planes one after another.
    const std::size_t line_size = std::size_t{bytes_per_line} * planes;
    const std::uint64_t total = std::uint64_t{line_size} * height;
    const std::uint64_t available = bytes.size() - kHeaderSize;
    // A run pair gives at most 63 bytes, a single byte one.
    const std::uint64_t least = encoding == 0 ? total : (2 * total + 62) / 63;
    // A cheap lower bound tested before the buffers are allocated: 64 decoded bytes need at least
    // 3 input bytes, a pair for 63 and one single. Passing it does not prove the data complete, so
    // each line is still checked while decoding.
    if (available < least) {
        fail("PCX data ended unexpectedly");
    }

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    ScanLineDecoder decoder(bytes.subspan(kHeaderSize));
    std::vector<std::uint8_t> line(line_size);
    PixelBuffer pixels(w, h, PixelFormat::rgb8());
    // Views the storage of pixels, so the last write through it has to come before pixels is moved
    // into the layer.
    std::span<std::uint8_t> out = pixels.data();
    std::vector<std::uint8_t> indices;
    if (planes == 1) {
        indices.resize(width * height);
    }
    for (std::size_t y = 0; y < height; ++y) {
        if (!decoder.next_line(line, encoding == 1)) {
            fail("PCX data ended unexpectedly");
        }
        if (planes == 1) {
            // Copies width bytes only, which drops the row padding.
            std::memcpy(indices.data() + y * width, line.data(), width);
            continue;
        }
        std::uint8_t* row = out.data() + y * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            // Gathers separate red, green and blue rows into interleaved pixels; the planes start
            // at 0, one stride and two strides.
            row[x * 3] = line[x];
            row[x * 3 + 1] = line[bytes_per_line + x];
            row[x * 3 + 2] = line[2 * std::size_t{bytes_per_line} + x];
        }
    }

    std::optional<DocumentIndexedPalette> palette;
    if (planes == 1) {
        // The length test keeps the marker index from wrapping below zero. The palette is located
        // from the end of the bytes, not from where the decoder stopped.
        if (bytes.size() < kHeaderSize + kPaletteSize + 1 || bytes[bytes.size() - kPaletteSize - 1] != kPaletteMarker) {
            fail("PCX file is missing its 256-color palette");
        }
        palette.emplace();
        palette->index_bits = 8;
        const std::uint8_t* entry = bytes.data() + bytes.size() - kPaletteSize;
        // Exactly 256 entries are stored, so every 8-bit index has a colour in the lookup below.
        for (int i = 0; i < 256; ++i, entry += 3) {
            palette->colors.push_back(RgbColor{entry[0], entry[1], entry[2]});
        }
        const std::vector<RgbColor>& colors = palette->colors;
        // Each band writes only its own rows and merely reads the indices and colours, so bands
        // need no locking.
        parallel_for_row_bands(h, 64, 64, [&](int begin, int end) {
            for (std::size_t i = static_cast<std::size_t>(begin) * width; i < static_cast<std::size_t>(end) * width; ++i) {
                const RgbColor color = colors[indices[i]];
                out[i * 3] = color.r;
                out[i * 3 + 1] = color.g;
                out[i * 3 + 2] = color.b;
            }
        });
    }

    Document document(w, h, PixelFormat::rgb8());
    document.add_pixel_layer("Background", std::move(pixels));
    document.indexed_palette() = std::move(palette);
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    Document document = read(formats::read_file_bytes(path, "PCX"), notices);
    formats::rename_first_layer_to_stem(document, path);
    return document;
}

std::vector<std::uint8_t> DocumentIo::write(const Document& document) {
    const int width = document.width();
    const int height = document.height();
    // Keeps the 16-bit casts of the corners and the stride lossless.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        fail("PCX dimensions must be between 1 and 65535");
    }
    // Rows are padded to an even length, except the widest, whose even
    // length would not fit the field.
    const auto bytes_per_line = static_cast<std::uint16_t>(width == 65535 ? 65535 : (width + 1) / 2 * 2);
    // One buffer serves every row. A width of 5 gives 6 bytes, the last of them zero padding; a
    // width of 6 needs none.
    std::vector<std::uint8_t> row(bytes_per_line);
    LittleEndianWriter out;
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    if (editing && !editing->colors.empty()) {
        const IndexedFlattenResult flat = indexed_flatten_for_palette_mode(document);
        write_header(out, width, height, 1, bytes_per_line);
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), std::uint8_t{0});
            std::memcpy(row.data(), flat.indices.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
            encode_rle_row(out, row);
        }
        out.write_u8(kPaletteMarker);
        // The palette block has a fixed size: missing entries are filled with a default colour and
        // entries past 256 are left out.
        for (std::size_t i = 0; i < 256; ++i) {
            const RgbColor color = i < flat.palette.size() ? flat.palette[i] : RgbColor{};
            out.write_u8(color.r);
            out.write_u8(color.g);
            out.write_u8(color.b);
        }
        return std::move(out.bytes());
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    write_header(out, width, height, 3, bytes_per_line);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = flat.row(y).data();
        // Each channel is written as its own padded row, in the order read expects. The flattened
        // pixels have four bytes each, and the fourth is not stored.
        for (int channel = 0; channel < 3; ++channel) {
            std::fill(row.begin(), row.end(), std::uint8_t{0});
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] = pixel[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(channel)];
            }
            encode_rle_row(out, row);
        }
    }
    return std::move(out.bytes());
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path) {
    // The bytes are complete before the file function is called, so a document that cannot be
    // encoded never reaches the target.
    formats::write_file_bytes(path, write(document), "PCX");
}

}  // namespace velmor::pcx
