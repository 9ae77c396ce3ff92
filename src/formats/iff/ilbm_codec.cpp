/*
 * Reads IFF images, both planar ILBM and chunky 8-bit PBM, into a document with one pixel layer
 * and an indexed palette, and writes documents as compressed planar ILBM. Reading first collects
 * the chunks, then validates the header, then unpacks the body and turns palette indexes into
 * colours row by row. Writing flattens to palette indexes, splits each row into bitplanes and
 * builds the chunks in memory, filling in the outer length at the end. Both directions rely on the
 * same plane row width, so that change must be made for reader and writer together.
 */
#include "formats/iff/ilbm_codec.h"

#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace velmor::ilbm {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Flags in the viewport mode of the CAMG chunk. The first makes read refuse the image, the second
// makes it add half-bright colours to the palette.
constexpr std::uint32_t kHamMode = 0x800;
constexpr std::uint32_t kExtraHalfbrite = 0x80;

struct BitmapHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t planes = 0;
    std::uint8_t masking = 0;  // 0 none, 1 mask plane, 2 transparent colour, 3 lasso
    std::uint8_t compression = 0;
    std::uint16_t transparent_color = 0;
};

// What read_chunks found. A missing header or body stays empty for read to report, and the
// viewport mode stays 0 without a CAMG chunk. The body is a view into the caller's bytes and is
// valid only as long as they are.
struct Chunks {
    std::optional<BitmapHeader> header;
    std::vector<RgbColor> palette;
    std::uint32_t viewport_mode = 0;
    std::optional<std::span<const std::uint8_t>> body;
};

// Compares exactly four bytes, so the id needs four characters; this is why "PBM " is written with
// its trailing space.
[[nodiscard]] bool has_id(std::span<const std::uint8_t> bytes, std::size_t at, const char* id) noexcept {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// Walks the chunks in file order; unknown ones are stepped over and a repeated one replaces the
// earlier. The first 12 bytes must be present, which can_read has established.
Chunks read_chunks(std::span<const std::uint8_t> bytes) {
    psd::BigEndianReader form(bytes);
    form.skip(4);
    // The length in the file leaves out the 8 bytes of id and length before it. Taking the smaller
    // value stops a length that claims more than the file holds.
    const std::uint64_t form_end = std::min<std::uint64_t>(bytes.size(), std::uint64_t{form.read_u32()} + 8);
    Chunks chunks;
    std::uint64_t at = 12;
    while (at + 8 <= form_end) {
        const std::uint64_t size =
            (std::uint64_t{bytes[at + 4]} << 24) | (bytes[at + 5] << 16) | (bytes[at + 6] << 8) | bytes[at + 7];
        const std::uint64_t data = at + 8;
        // A chunk running past the end of the file stops the walk, but what was gathered so far is
        // kept, and read decides whether it is enough.
        if (data + size > bytes.size()) {
            break;
        }
        // Fields read past a short chunk are read from what follows it.
        const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(data));
        if (has_id(bytes, at, "BMHD")) {
            psd::BigEndianReader reader(rest);
            BitmapHeader header;
            header.width = reader.read_u16();
            header.height = reader.read_u16();
            reader.skip(4);
            header.planes = reader.read_u8();
            header.masking = reader.read_u8();
            header.compression = reader.read_u8();
            reader.skip(1);
            header.transparent_color = reader.read_u16();
            chunks.header = header;
        } else if (has_id(bytes, at, "CMAP")) {
            // Counts whole colours only and at most 256. Fewer than 3 bytes give an empty palette,
            // which read treats as missing.
            const std::size_t count = std::min<std::uint64_t>(size / 3, 256);
            chunks.palette.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* p = rest.data() + i * 3;
                chunks.palette[i] = RgbColor{p[0], p[1], p[2]};
            }
        } else if (has_id(bytes, at, "CAMG")) {
            psd::BigEndianReader reader(rest);
            chunks.viewport_mode = reader.read_u32();
        } else if (has_id(bytes, at, "BODY")) {
            chunks.body = rest.first(static_cast<std::size_t>(size));
        }
        // Chunks are padded to an even length that their size field does not include, so a chunk
        // of 5 bytes is followed by the next one 6 bytes after its data starts.
        const std::uint64_t next = data + size + (size & 1);
        if (next > bytes.size() || next <= at) {
            break;
        }
        at = next;
    }
    return chunks;
}

// Plane rows are padded to 16 bits: 17 pixels take 4 bytes and 320 pixels take 40.
[[nodiscard]] std::size_t plane_row_bytes(std::size_t width) noexcept { return 2 * ((width + 15) / 16); }

void write_chunk(psd::BigEndianWriter& out, const char* id, std::span<const std::uint8_t> data) {
    out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(id), 4));
    out.write_u32(psd::checked_u32(data.size(), "IFF chunk"));
    out.write_bytes(data);
    // The pad byte keeps the next chunk at an even position and is left out of the length written
    // above, as read_chunks expects.
    if (data.size() % 2 == 1) {
        out.write_u8(0);
    }
}

}  // namespace

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 12 && has_id(bytes, 0, "FORM") && (has_id(bytes, 8, "ILBM") || has_id(bytes, 8, "PBM "));
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    if (!can_read(bytes)) {
        fail("File is not an IFF ILBM image");
    }
    const bool chunky = has_id(bytes, 8, "PBM ");
    // Runs after can_read, because the walk reads the outer length without checking for it.
    Chunks chunks = read_chunks(bytes);
    if (!chunks.header || !chunks.body) {
        fail("IFF ILBM file is missing its BMHD or BODY chunk");
    }
    const BitmapHeader header = *chunks.header;
    if (header.width == 0 || header.height == 0) {
        fail("IFF ILBM image has invalid dimensions");
    }
    if (chunks.viewport_mode & kHamMode) {
        fail("HAM-mode IFF images are not supported yet");
    }
    if (header.compression > 1) {
        fail("IFF ILBM compression is not supported");
    }
    if (chunky && header.planes != 8) {
        fail("Only 8-bit IFF PBM images are supported");
    }
    if (!chunky && (header.planes == 0 || header.planes > 8)) {
        fail("Only 1-8 bitplane IFF ILBM images are supported (no 24-bit deep ILBM yet)");
    }
    std::vector<RgbColor> palette = std::move(chunks.palette);
    if (palette.empty()) {
        fail("IFF ILBM file is missing its CMAP palette");
    }
    bool halfbrite = false;
    if ((chunks.viewport_mode & kExtraHalfbrite) && palette.size() <= 32) {
        const std::size_t count = palette.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The colour is copied, not referenced, because push_back may move the palette. With
            // 32 colours, index 32 + i becomes color i at half brightness, so a red of 200 turns
            // into 100 there. The count is fixed beforehand, as the palette grows in the loop.
            const RgbColor c = palette[i];
            palette.push_back(RgbColor{static_cast<std::uint8_t>(c.r >> 1), static_cast<std::uint8_t>(c.g >> 1),
                                       static_cast<std::uint8_t>(c.b >> 1)});
        }
        halfbrite = true;
    }

    const std::size_t width = header.width;
    const std::size_t height = header.height;
    // Tested before the body is unpacked or the pixels are allocated, as both sizes follow from
    // the header alone.
    if (formats::exceeds_decoded_pixel_limit(width, height)) {
        fail("IFF ILBM image is too large to open");
    }
    // Only planar images store the mask as an extra plane. A chunky image that declares one gets
    // an alpha channel that is opaque throughout.
    const bool mask_plane = !chunky && header.masking == 1;
    const std::size_t plane_bytes = plane_row_bytes(width);
    // Chunky rows are padded to an even length, so 5 pixels take 6 bytes. A planar row holds its
    // planes one after another: 320 pixels with 5 planes and a mask take 40 * 6 = 240 bytes.
    const std::size_t row_bytes = chunky ? (width + 1) / 2 * 2 : plane_bytes * (header.planes + (mask_plane ? 1 : 0));
    const std::size_t body_size = row_bytes * height;
    const std::span<const std::uint8_t> body = *chunks.body;
    std::vector<std::uint8_t> decoded;
    const std::uint8_t* rows = body.data();
    if (header.compression == 0) {
        if (body.size() < body_size) {
            fail("IFF ILBM body data ended unexpectedly");
        }
    } else {
        // A two-byte repeat gives at most 128 bytes.
        if (body.size() < (body_size + 63) / 64) {
            fail("IFF ILBM body data ended unexpectedly");
        }
        decoded = psd::decode_packbits(body, body_size);
        // The pointer refers into the unpacked vector, which therefore has to live until the pixel
        // loop is done.
        rows = decoded.data();
    }

    const bool alpha = header.masking == 1 || header.masking == 2;
    const int w = header.width;
    const int h = header.height;
    PixelBuffer pixels(w, h, alpha ? PixelFormat::rgba8() : PixelFormat::rgb8());
    const std::size_t channels = alpha ? 4 : 3;
    std::span<std::uint8_t> out_bytes = pixels.data();
    const std::size_t last = palette.size() - 1;
    // Bands write separate output rows and share only data that is read, so they can run side by
    // side.
    parallel_for_row_bands(h, 64, 32, [&](int begin, int end) {
        for (std::size_t y = static_cast<std::size_t>(begin); y < static_cast<std::size_t>(end); ++y) {
            const std::uint8_t* row = rows + y * row_bytes;
            std::uint8_t* out = out_bytes.data() + y * width * channels;
            for (std::size_t x = 0; x < width; ++x, out += channels) {
                const std::size_t byte = x / 8;
                const int bit = 7 - static_cast<int>(x % 8);
                std::size_t index = 0;
                if (chunky) {
                    index = row[x];
                } else {
                    for (std::size_t p = 0; p < header.planes; ++p) {
                        // Plane p supplies bit p of the index, and the leftmost pixel is the
                        // highest bit of its byte. Planes holding 1, 0 and 1 give index 5.
                        index |= static_cast<std::size_t>((row[p * plane_bytes + byte] >> bit) & 1) << p;
                    }
                }
                // An index beyond the palette shows the last colour instead of failing. The
                // transparency test below still uses the index as stored.
                const RgbColor color = palette[std::min(index, last)];
                out[0] = color.r;
                out[1] = color.g;
                out[2] = color.b;
                if (header.masking == 1) {
                    // A set mask bit means opaque, the reverse of the mask in an icon file.
                    out[3] = !mask_plane || ((row[header.planes * plane_bytes + byte] >> bit) & 1) ? 255 : 0;
                } else if (header.masking == 2) {
                    out[3] = index == header.transparent_color ? 0 : 255;
                }
            }
        }
    });

    Document document(w, h, pixels.format());
    document.add_pixel_layer("Background", std::move(pixels));
    // The palette goes in with any half-bright colours already added, so the stored indexes above
    // the original colours still have entries.
    document.indexed_palette() = DocumentIndexedPalette{std::move(palette), 8, {}};
    if (halfbrite && notices != nullptr) {
        notices->push_back("Extra-halfbrite (EHB) palette expanded to 64 colors");
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    Document document = read(formats::read_file_bytes(path, "IFF ILBM"), notices);
    formats::rename_first_layer_to_stem(document, path);
    return document;
}

std::vector<std::uint8_t> DocumentIo::write(const Document& document) {
    const int width = document.width();
    const int height = document.height();
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        fail("IFF ILBM dimensions must be between 1 and 65535");
    }
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    // A document with a palette of its own is flattened for that palette; otherwise the colours
    // are reduced to at most the number passed here.
    const IndexedFlattenResult flat = editing && !editing->colors.empty()
                                          ? indexed_flatten_for_palette_mode(document)
                                          : indexed_flatten_quantized(document, 256, 128);
    int planes = 1;
    // Finds the fewest planes that can number all colours: 2 colours need 1, 5 need 3 and 256 need
    // 8. With 257 it reaches 9 and is refused.
    while ((std::size_t{1} << planes) < flat.palette.size()) {
        ++planes;
    }
    if (planes > 8) {
        fail("IFF ILBM palettes cannot exceed 256 colors");
    }
    const bool transparent = flat.transparent_index >= 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t plane_bytes = plane_row_bytes(w);

    psd::BigEndianWriter body;
    std::vector<std::uint8_t> plane(plane_bytes);
    // Goes by row and then by plane, the order in which read expects the planes.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* indices = flat.indices.data() + y * w;
        for (int p = 0; p < planes; ++p) {
            // Bits are only ever set below, so without clearing, those of the previous plane would
            // remain.
            std::fill(plane.begin(), plane.end(), std::uint8_t{0});
            for (std::size_t x = 0; x < w; ++x) {
                if ((indices[x] >> p) & 1) {
                    plane[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
            // Each plane row is packed by itself, so no run crosses from one plane or row into the
            // next.
            body.write_bytes(psd::encode_packbits_row(plane));
        }
    }

    psd::BigEndianWriter header;
    header.write_u16(static_cast<std::uint16_t>(width));
    header.write_u16(static_cast<std::uint16_t>(height));
    header.write_u16(0);
    header.write_u16(0);
    header.write_u8(static_cast<std::uint8_t>(planes));
    // Transparency is stored as a palette index, not as a mask plane, so it costs no extra data.
    // When there is none, the index field is written as 0 and the masking value makes read ignore
    // it.
    header.write_u8(transparent ? 2 : 0);
    header.write_u8(1);
    header.write_u8(0);
    header.write_u16(static_cast<std::uint16_t>(transparent ? flat.transparent_index : 0));
    header.write_u8(1);
    header.write_u8(1);
    header.write_u16(static_cast<std::uint16_t>(width));
    header.write_u16(static_cast<std::uint16_t>(height));
    std::vector<std::uint8_t> colors;
    for (const RgbColor& color : flat.palette) {
        colors.insert(colors.end(), {color.r, color.g, color.b});
    }

    psd::BigEndianWriter out;
    out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>("FORM"), 4));
    // Holds the place of the outer length, which is known only once the chunks are written.
    out.write_u32(0);
    out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>("ILBM"), 4));
    // The header goes first and the body last. No CAMG chunk is written, so read sees mode 0 and
    // does not double a palette that already has its half-bright colours.
    write_chunk(out, "BMHD", header.bytes());
    write_chunk(out, "CMAP", colors);
    write_chunk(out, "BODY", body.bytes());
    std::vector<std::uint8_t>& bytes = out.bytes();
    const std::uint32_t form_size = psd::checked_u32(bytes.size() - 8, "IFF FORM");
    for (int i = 0; i < 4; ++i) {
        // Overwrites the placeholder at bytes 4 to 7, highest byte first. A file of 1000 bytes
        // gets 992, since id and length do not count themselves.
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(form_size >> (24 - 8 * i));
    }
    return std::move(bytes);
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path) {
    formats::write_file_bytes(path, write(document), "IFF ILBM");
}

}  // namespace velmor::ilbm
