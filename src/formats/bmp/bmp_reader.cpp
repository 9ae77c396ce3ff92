/*
 * Decodes a bitmap held in memory into a document with one pixel layer. read() parses the headers,
 * settles which depth, compression and masks it accepts, checks that the rows lie inside the
 * input, and only then allocates the pixels and unpacks the rows in parallel bands. read_header
 * has to come first: read_palette and the row loop index the bytes directly and rely on the
 * offsets it has checked. Alpha repair needs the whole image, so it waits until the bands are
 * done.
 */
#include "formats/bmp/bmp_codec.h"
#include "formats/bmp/bmp_header_p.h"

#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"

#include <stdexcept>

namespace velmor::bmp {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr std::uint64_t kFileHeaderSize = 14;

// The 4th byte of a BI_RGB 32-bit pixel is reserved by the format; a file
// that leaves it 0 everywhere is opaque, not invisible.
bool alpha_is_all_zero(const PixelBuffer& pixels) {
    const std::span<const std::uint8_t> bytes = pixels.data();
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

void make_opaque(PixelBuffer& pixels) {
    const std::span<std::uint8_t> bytes = pixels.data();
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        bytes[i] = 255;
    }
}

}  // namespace

std::uint16_t palette_capacity_for_bits(std::uint16_t bits) {
    switch (bits) {
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    default: fail("Unsupported indexed BMP bit depth");
    }
}

BmpHeader read_header(std::span<const std::uint8_t> bytes) {
    // 54 is the 14-byte file header plus the smallest DIB header accepted, 40 bytes, so the fixed
    // fields read below lie inside the input.
    if (bytes.size() < 54) {
        fail("BMP file is too short");
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        fail("File is not a BMP image");
    }
    LittleEndianReader reader(bytes, "BMP file is too short");
    reader.skip(2);
    BmpHeader header;
    header.file_size = reader.read_u32();
    reader.skip(4);
    header.pixel_offset = reader.read_u32();
    header.dib_header_size = reader.read_u32();
    if (header.dib_header_size < 40) {
        fail("Unsupported BMP DIB header");
    }
    // The sum is taken in 64 bits, so a DIB header size near 2^32 cannot wrap and slip past the
    // next check.
    header.color_table_offset = kFileHeaderSize + header.dib_header_size;
    if (bytes.size() < header.color_table_offset) {
        fail("BMP DIB header is truncated");
    }
    header.width = reader.read_i32();
    const std::int32_t height = reader.read_i32();
    if (reader.read_u16() != 1) {
        fail("BMP plane count must be 1");
    }
    // INT32_MIN has no positive counterpart, so it is refused before the negation below.
    if (header.width <= 0 || height == 0 || height == INT32_MIN) {
        fail("BMP dimensions are invalid");
    }
    // The sign gives the row order: a height of -480 means 480 rows stored from the top.
    header.top_down = height < 0;
    header.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    header.bits_per_pixel = reader.read_u16();
    header.compression = reader.read_u32();
    header.image_size = reader.read_u32();
    header.x_pixels_per_metre = reader.read_i32();
    header.y_pixels_per_metre = reader.read_i32();
    header.colors_used = reader.read_u32();
    reader.skip(4);
    // The masks fill bytes 40 to 55 of the DIB header. With a shorter header they stay 0, and
    // read() then refuses a 32-bit file that declares bit fields.
    if (header.dib_header_size >= 56) {
        header.red_mask = reader.read_u32();
        header.green_mask = reader.read_u32();
        header.blue_mask = reader.read_u32();
        header.alpha_mask = reader.read_u32();
    }
    // Only a declared size larger than the input is refused; a smaller one, even 0, passes.
    if (header.file_size > bytes.size()) {
        fail("BMP file is truncated");
    }
    // Both bounds matter later: read() subtracts the pixel offset from the input size and
    // read_palette subtracts the table offset from it, both unsigned.
    if (header.pixel_offset > bytes.size() || header.pixel_offset < header.color_table_offset) {
        fail("BMP pixel offset is invalid");
    }
    return header;
}

std::vector<RgbColor> read_palette(std::span<const std::uint8_t> bytes, const BmpHeader& header) {
    const std::uint16_t capacity = palette_capacity_for_bits(header.bits_per_pixel);
    // A count of 0 stands for the full table, so an 8-bit file then needs 256 entries.
    const std::uint64_t count = header.colors_used == 0 ? capacity : header.colors_used;
    if (count > capacity) {
        fail("BMP palette size is invalid");
    }
    // The table has to end where the pixels start or earlier. With a 40-byte header it starts at
    // 54, so 16 entries of 4 bytes need a pixel offset of at least 118.
    if (header.pixel_offset < header.color_table_offset ||
        count * 4 > header.pixel_offset - header.color_table_offset) {
        fail("BMP palette is truncated");
    }
    std::vector<RgbColor> palette(count);
    const std::uint8_t* entry = bytes.data() + header.color_table_offset;
    for (RgbColor& color : palette) {
        // Entries are stored as blue, green, red and a fourth byte that is ignored.
        color = RgbColor{entry[2], entry[1], entry[0]};
        entry += 4;
    }
    return palette;
}

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes) {
    const BmpHeader header = read_header(bytes);
    const std::uint16_t bits = header.bits_per_pixel;
    if (bits != 2 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        fail("Unsupported BMP bit depth");
    }
    const bool indexed = bits <= 8;
    std::vector<RgbColor> palette;
    if (indexed) {
        if (header.compression != 0) {
            fail("Compressed indexed BMP files are not supported");
        }
        palette = read_palette(bytes, header);
    } else if (bits == 24) {
        if (header.compression != 0) {
            fail("Compressed 24-bit BMP files are not supported");
        }
    } else if (header.compression != 0 &&
               (header.compression != 3 || header.red_mask != 0x00FF0000u || header.green_mask != 0x0000FF00u ||
                header.blue_mask != 0x000000FFu || header.alpha_mask != 0xFF000000u)) {
        fail("Unsupported 32-bit BMP channel masks");
    }
    const std::uint64_t width = static_cast<std::uint64_t>(header.width);
    const std::uint64_t height = header.height;
    // Bounding the pixel count here also keeps stride × height below far from overflowing 64 bits.
    if (formats::exceeds_decoded_pixel_limit(width, height)) {
        fail("BMP image is too large to open");
    }
    // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes but give (72 + 31) / 32 × 4 =
    // 12. The last row must have its padding too.
    const std::uint64_t stride = row_stride(width, bits);
    if (stride * height > bytes.size() - header.pixel_offset) {
        fail("BMP pixel data is truncated");
    }

    const int w = header.width;
    const int h = static_cast<int>(height);
    PixelBuffer pixels(w, h, bits == 32 ? PixelFormat::rgba8() : PixelFormat::rgb8());
    const std::uint8_t* data = bytes.data() + header.pixel_offset;
    std::span<std::uint8_t> out_bytes = pixels.data();
    const std::size_t out_stride = pixels.stride_bytes();
    const std::size_t palette_count = palette.size();
    parallel_for_row_bands(h, 64, 64, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const std::uint8_t* in = data + static_cast<std::size_t>(r) * stride;
            // Each stored row maps to a different image row, so bands never write the same output.
            // In a bottom-up file of 3 rows, stored row 0 becomes image row 2.
            const int y = header.top_down ? r : h - 1 - r;
            std::uint8_t* out = out_bytes.data() + static_cast<std::size_t>(y) * out_stride;
            if (indexed) {
                const int per_byte = 8 / bits;
                const unsigned mask = (1u << bits) - 1;
                for (int x = 0; x < w; ++x) {
                    // The leftmost pixel sits in the highest bits: at 4 bits the shifts are 4, 0
                    // and at 2 bits they are 6, 4, 2, 0.
                    const int shift = 8 - bits * (x % per_byte + 1);
                    const std::size_t index = (in[x / per_byte] >> shift) & mask;
                    // A table may be shorter than the depth allows: with 10 colours at 4 bits,
                    // indexes 10 to 15 can occur and have no entry.
                    if (index >= palette_count) {
                        fail("BMP pixel references a missing palette color");
                    }
                    const RgbColor color = palette[index];
                    out[0] = color.r;
                    out[1] = color.g;
                    out[2] = color.b;
                    out += 3;
                }
            } else if (bits == 24) {
                for (int x = 0; x < w; ++x, in += 3, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            } else {
                for (int x = 0; x < w; ++x, in += 4, out += 4) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    out[3] = in[3];
                }
            }
        }
    });
    // Bit-field files are left out because they declare an alpha mask, so zero alpha there means
    // transparent.
    if (bits == 32 && header.compression == 0 && alpha_is_all_zero(pixels)) {
        make_opaque(pixels);
    }

    // The format is taken here, before the buffer is moved into the layer.
    Document document(w, h, pixels.format());
    const auto resolution = [](std::int32_t pixels_per_metre) {
        // An inch is 0.0254 m, so 3780 pixels per metre give about 96 dpi. Zero or negative values
        // fall back to 72.
        return pixels_per_metre > 0 ? pixels_per_metre * 0.0254 : 72.0;
    };
    document.print_settings().horizontal_resolution = resolution(header.x_pixels_per_metre);
    document.print_settings().vertical_resolution = resolution(header.y_pixels_per_metre);
    document.add_pixel_layer("Imported BMP", std::move(pixels));
    if (indexed) {
        // The file's order and depth are kept, which lets the writer store the same table again
        // when the requested depth matches.
        document.indexed_palette() = DocumentIndexedPalette{std::move(palette), bits, {}};
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path) {
    Document document = read(formats::read_file_bytes(path, "BMP"));
    formats::rename_first_layer_to_stem(document, path);
    return document;
}

}  // namespace velmor::bmp
