/*
 * Turns TGA bytes into a one-layer document or throws std::runtime_error. The header is parsed
 * first and judged by the same test that detection uses, then a color map is loaded if the header
 * declares one, and run-length data is expanded so that both storage kinds reach the pixel loop as
 * one flat array. That loop brings rows and columns into top-left order and swaps blue and red.
 * The byte reader is a cursor, so header, id field, color map and pixels must be consumed in
 * exactly that order.
 */
#include "formats/tga/tga_codec.h"

#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"

#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace velmor::tga {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr const char* kEnded = "TGA data ended unexpectedly";

struct Header {
    std::uint8_t id_length = 0;
    std::uint8_t color_map_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t first_entry = 0;
    std::uint16_t map_length = 0;
    std::uint8_t map_entry_bits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

// Consumes 18 bytes and leaves the cursor at the id field. The calls must stay in file order,
// since they read from wherever the cursor stands.
Header read_header(LittleEndianReader& reader) {
    Header header;
    header.id_length = reader.read_u8();
    header.color_map_type = reader.read_u8();
    header.image_type = reader.read_u8();
    header.first_entry = reader.read_u16();
    header.map_length = reader.read_u16();
    header.map_entry_bits = reader.read_u8();
    reader.skip(4);  // origin
    header.width = reader.read_u16();
    header.height = reader.read_u16();
    header.depth = reader.read_u8();
    header.descriptor = reader.read_u8();
    return header;
}

// TGA has no signature at its start, so detection rests on plausible field values. Depths 15 and
// 16 pass here although read refuses them, so such a file is recognized and then gets a specific
// message.
[[nodiscard]] bool passes_sniff(const Header& h) noexcept {
    const std::uint8_t type = h.image_type;
    const bool known_type = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool known_depth = h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return known_type && h.color_map_type <= 1 && h.width != 0 && h.height != 0 && known_depth;
}

// The run-length packets as one stored pixel sequence of `needed` bytes;
// packets may cross rows, and bytes past the last needed one are ignored.
std::vector<std::uint8_t> decode_packets(LittleEndianReader& reader, std::size_t needed, std::size_t pixel_bytes) {
    // Allocated at full size up front, so the caller has to bound `needed` first; read does that
    // with the pixel limit and the minimum packet size.
    std::vector<std::uint8_t> out(needed);
    std::size_t at = 0;
    while (at < needed) {
        const std::uint8_t head = reader.read_u8();
        // The low seven bits hold the count less one: head 0x83 is a run of 4 pixels, which is 12
        // bytes at 3 bytes per pixel.
        const std::size_t count = static_cast<std::size_t>(head & 0x7F) + 1;
        // Clipping to the space left keeps a packet that overshoots the image from writing past
        // `out`.
        const std::size_t take = std::min(count * pixel_bytes, needed - at);
        if (head & 0x80) {
            // The value is read through a raw pointer below, so its presence has to be established
            // first.
            reader.require(pixel_bytes);
            const std::uint8_t* value = reader.data + reader.position();
            for (std::size_t i = 0; i < take; ++i) {
                out[at + i] = value[i % pixel_bytes];
            }
            reader.skip(pixel_bytes);
        } else {
            // A last packet may stop after the pixels needed.
            reader.require(take);
            std::memcpy(out.data() + at, reader.data + reader.position(), take);
            reader.skip(take);
        }
        at += take;
    }
    return out;
}

}  // namespace

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() <= 17) {
        return false;
    }
    LittleEndianReader reader(bytes, kEnded);
    // The function is noexcept, so an exception from parsing has to become a plain false here.
    try {
        return passes_sniff(read_header(reader));
    } catch (...) {
        return false;
    }
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    LittleEndianReader reader(bytes, kEnded);
    const Header header = read_header(reader);
    if (!passes_sniff(header)) {
        fail("File is not a supported TGA image");
    }
    if (header.depth == 15 || header.depth == 16) {
        fail("15/16-bit TGA images are not supported yet; convert to 24-bit or 32-bit");
    }
    // The id field is not used, but its length varies, so it must be skipped to reach the color
    // map.
    reader.skip(header.id_length);
    // The bit of value 8 marks run-length storage. Clearing it folds types 9, 10 and 11 onto 1, 2
    // and 3, so type 10 gives kind 2 with run_length set.
    const int kind = header.image_type & ~8;
    const bool run_length = (header.image_type & 8) != 0;

    std::vector<std::array<std::uint8_t, 4>> map;
    // A declared map is consumed for truecolor and grayscale images too, because the pixels start
    // after it.
    if (header.color_map_type == 1) {
        if (header.map_entry_bits != 24 && header.map_entry_bits != 32) {
            fail("TGA color maps must be 24-bit or 32-bit");
        }
        const std::size_t entry_bytes = header.map_entry_bits / 8;
        reader.require(std::size_t{header.map_length} * entry_bytes);
        map.resize(header.map_length);
        for (auto& entry : map) {
            // Named locals fix the order of the reads: entries are stored blue first but kept as
            // RGBA, with alpha 255 when they have 24 bits.
            const std::uint8_t b = reader.read_u8();
            const std::uint8_t g = reader.read_u8();
            const std::uint8_t r = reader.read_u8();
            entry = {r, g, b, entry_bytes == 4 ? reader.read_u8() : std::uint8_t{255}};
        }
    }
    bool alpha = false;
    // After these checks the depth is 8 for kinds 1 and 3, and 24 or 32 for kind 2, so pixel_bytes
    // below is 1, 3 or 4.
    if (kind == 1) {
        if (map.empty()) {
            fail("Indexed TGA image is missing its color map");
        }
        if (header.depth != 8) {
            fail("Indexed TGA images must be 8-bit");
        }
        // Indexed pixels take their transparency from the map, so the entry width decides, not the
        // pixel depth.
        alpha = header.map_entry_bits == 32;
    } else if (kind == 3) {
        if (header.depth != 8) {
            fail("Grayscale TGA images must be 8-bit");
        }
    } else {
        if (header.depth == 8) {
            fail("Truecolor TGA images must be 24-bit or 32-bit");
        }
        alpha = header.depth == 32;
    }

    const std::size_t width = header.width;
    const std::size_t height = header.height;
    if (formats::exceeds_decoded_pixel_limit(width, height)) {
        fail("TGA image is too large to open");
    }
    const std::size_t pixel_bytes = header.depth / 8;
    const std::size_t needed = width * height * pixel_bytes;
    std::vector<std::uint8_t> decoded;
    const std::uint8_t* stored = nullptr;
    if (run_length) {
        // One packet of a head and a value gives at most 128 pixels.
        if (reader.remaining() < (width * height + 127) / 128 * (1 + pixel_bytes)) {
            fail(kEnded);
        }
        decoded = decode_packets(reader, needed, pixel_bytes);
        stored = decoded.data();
    } else {
        reader.require(needed);
        // Uncompressed pixels are used in place, without a copy, so `bytes` must stay valid until
        // the loop below is done.
        stored = reader.data + reader.position();
    }

    const int w = header.width;
    const int h = header.height;
    PixelBuffer pixels(w, h, alpha ? PixelFormat::rgba8() : PixelFormat::rgb8());
    const std::size_t channels = alpha ? 4 : 3;
    const bool top_down = (header.descriptor & 0x20) != 0;
    const bool right_to_left = (header.descriptor & 0x10) != 0;
    const std::size_t first = header.first_entry;
    std::span<std::uint8_t> out_bytes = pixels.data();
    parallel_for_row_bands(h, 64, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Without the 0x20 bit the bottom row is stored first: at height 4, output row 0 reads
            // stored row 3.
            const std::size_t row = top_down ? static_cast<std::size_t>(y) : height - 1 - static_cast<std::size_t>(y);
            const std::uint8_t* in = stored + row * width * pixel_bytes;
            std::uint8_t* out = out_bytes.data() + static_cast<std::size_t>(y) * width * channels;
            for (std::size_t x = 0; x < width; ++x, out += channels) {
                const std::uint8_t* p = in + (right_to_left ? width - 1 - x : x) * pixel_bytes;
                if (kind == 1) {
                    const std::size_t index = p[0] >= first ? p[0] - first : p[0];
                    if (index >= map.size()) {
                        fail("TGA pixel references a missing color map entry");
                    }
                    std::memcpy(out, map[index].data(), channels);
                } else if (kind == 3) {
                    out[0] = out[1] = out[2] = p[0];
                } else {
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    if (alpha) {
                        out[3] = p[3];
                    }
                }
            }
        }
    });
    // For run-length images `stored` points into this vector, so nothing may read through it from
    // here on.
    decoded = {};
    if (alpha) {
        // An alpha channel of zeros would make the whole picture invisible. One nonzero value ends
        // the scan and keeps the channel as it was stored.
        bool all_zero = true;
        for (std::size_t i = 3; i < out_bytes.size() && all_zero; i += 4) {
            all_zero = out_bytes[i] == 0;
        }
        if (all_zero) {
            for (std::size_t i = 3; i < out_bytes.size(); i += 4) {
                out_bytes[i] = 255;
            }
            if (notices != nullptr) {
                notices->push_back("The TGA alpha channel was uniformly zero and was treated as opaque");
            }
        }
    }

    Document document(w, h, pixels.format());
    document.add_pixel_layer("Background", std::move(pixels));
    // The layer already holds the resolved colors; the palette is recorded beside them, without
    // alpha, and just for maps that an 8-bit index can address in full.
    if (kind == 1 && map.size() <= 256) {
        DocumentIndexedPalette palette;
        for (const auto& entry : map) {
            palette.colors.push_back(RgbColor{entry[0], entry[1], entry[2]});
        }
        palette.index_bits = 8;
        document.indexed_palette() = std::move(palette);
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    Document document = read(formats::read_file_bytes(path, "TGA"), notices);
    formats::rename_first_layer_to_stem(document, path);
    return document;
}

}  // namespace velmor::tga
