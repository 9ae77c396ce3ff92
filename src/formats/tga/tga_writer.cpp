/*
 * Serializes a document as TGA in one of two forms. A document with a non-empty editing palette
 * becomes an uncompressed 8-bit indexed image with a 24-bit color map; otherwise the flattened
 * picture becomes 32-bit run-length data. In both cases write_header comes first, and its fields
 * must agree with what the caller appends after it. Rows go out from the top, which the descriptor
 * byte declares.
 */
#include "formats/tga/tga_codec.h"

#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"

#include <cstring>
#include <stdexcept>

namespace velmor::tga {

namespace {

// The leading zero says that no id field follows. Type 1 is indexed and 10 is run-length
// truecolor; in the descriptor, 0x20 means top row first and the 8 in 0x28 gives the number of
// alpha bits.
void write_header(LittleEndianWriter& out, bool mapped, std::uint16_t map_length, int width, int height) {
    out.write_u8(0);
    out.write_u8(mapped ? 1 : 0);
    out.write_u8(mapped ? 1 : 10);
    out.write_u16(0);
    out.write_u16(map_length);
    out.write_u8(mapped ? 24 : 0);
    out.write_u32(0);
    out.write_u16(static_cast<std::uint16_t>(width));
    out.write_u16(static_cast<std::uint16_t>(height));
    out.write_u8(mapped ? 8 : 32);
    out.write_u8(mapped ? 0x20 : 0x28);
}

void write_bgra(LittleEndianWriter& out, const std::uint8_t* rgba) {
    out.write_u8(rgba[2]);
    out.write_u8(rgba[1]);
    out.write_u8(rgba[0]);
    out.write_u8(rgba[3]);
}

// One row as run and raw packets; no packet crosses the row's end.
void write_row_packets(LittleEndianWriter& out, const std::uint8_t* row, std::size_t width) {
    const auto same = [row](std::size_t a, std::size_t b) { return std::memcmp(row + a * 4, row + b * 4, 4) == 0; };
    std::size_t x = 0;
    while (x < width) {
        std::size_t run = 1;
        // A packet holds at most 128 pixels because its count less one has to fit in seven bits; a
        // full run gets the head 0xFF.
        while (x + run < width && run < 128 && same(x, x + run)) {
            ++run;
        }
        if (run >= 2) {
            out.write_u8(static_cast<std::uint8_t>((run - 1) | 0x80));
            write_bgra(out, row + x * 4);
            x += run;
            continue;
        }
        // A pixel equal to its right neighbour starts the next run instead.
        std::size_t count = 1;
        // For the row A A A B C C, the heads are 0x82 for the run of A, 0x00 for B alone and 0x81
        // for the run of C.
        while (x + count < width && count < 128 && !(x + count + 1 < width && same(x + count, x + count + 1))) {
            ++count;
        }
        out.write_u8(static_cast<std::uint8_t>(count - 1));
        for (std::size_t i = 0; i < count; ++i) {
            write_bgra(out, row + (x + i) * 4);
        }
        x += count;
    }
}

}  // namespace

std::vector<std::uint8_t> DocumentIo::write(const Document& document) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error("Cannot write an empty TGA image");
    }
    // The header stores both sides in 16 bits, so a larger value would be cut off by the casts in
    // write_header.
    if (document.width() > 65535 || document.height() > 65535) {
        throw std::runtime_error("TGA images cannot exceed 65535 pixels per side");
    }
    LittleEndianWriter out;
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    if (editing && !editing->colors.empty()) {
        const IndexedFlattenResult flat = indexed_flatten_for_palette_mode(document);
        write_header(out, true, static_cast<std::uint16_t>(flat.palette.size()), flat.width, flat.height);
        for (const RgbColor& color : flat.palette) {
            out.write_u8(color.b);
            out.write_u8(color.g);
            out.write_u8(color.r);
        }
        out.write_bytes(flat.indices);
        return std::move(out.bytes());
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    write_header(out, false, 0, flat.width(), flat.height());
    for (int y = 0; y < flat.height(); ++y) {
        write_row_packets(out, flat.row(y).data(), static_cast<std::size_t>(flat.width()));
    }
    return std::move(out.bytes());
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path) {
    // The bytes are complete before the file function is called, so a failure in write does not
    // touch `path`.
    formats::write_file_bytes(path, write(document), "TGA");
}

}  // namespace velmor::tga
