/*
 * Turns the stored pixels of Aseprite cels and tilesets into RGBA buffers. Plain images are
 * inflated if compressed, then widened from 32, 16 or 8 bits per pixel. Tilemaps inflate a grid of
 * tile values, have the tileset's picture decoded the same way, and copy tiles out of it with
 * their flips. Sizes are checked and charged to the shared allowance before the output is
 * allocated, and each result is cached in its image only once complete, so a failure leaves the
 * earlier cache in place.
 */
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "formats/aseprite/aseprite_document_p.h"

namespace velmor::aseprite::detail {

namespace {

constexpr std::uint64_t kInflateStep = 65536;
// Deflate never expands more than about 1032 to 1.
constexpr std::uint64_t kDeflateRatio = 1032;
constexpr std::uint64_t kLargeRaw = std::uint64_t{1} << 26;

[[noreturn]] void inflate_failed() { throw std::runtime_error(kInflateFailed); }

// Releases zlib's state on every exit, including the throws inside the loop. `open` stays false
// until inflateInit succeeds, so a failed init is not followed by inflateEnd.
struct InflateStream {
    z_stream stream{};
    bool open = false;
    ~InflateStream() {
        if (open) {
            inflateEnd(&stream);
        }
    }
};

// More data than deflate can expand into `raw` bytes, when the size is large.
[[nodiscard]] bool implausible(std::uint64_t raw, std::size_t data_size) noexcept {
    // For example, 2^27 raw bytes need at least 130055 bytes of data; anything less is refused
    // before memory is reserved. Sizes up to 2^26 skip the test and are left to inflate.
    return raw > kLargeRaw && (data_size == 0 || data_size < raw / kDeflateRatio);
}

// An index past the end takes the last entry: 200 in a 16-colour palette gives entry 15. The
// palette must not be empty, or size() - 1 would wrap around.
[[nodiscard]] const PaletteEntry& entry_for(const std::vector<PaletteEntry>& palette, std::size_t index) noexcept {
    return palette[std::min(index, palette.size() - 1)];
}

}  // namespace

void image_too_large() { throw std::runtime_error(kNoMemory); }
void damaged_frame() { throw std::runtime_error(kDamaged); }

// Succeeds only if the stream ends after exactly out.size() bytes; a shorter or longer one throws.
// On failure `out` may already be partly written.
void inflate_cel_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    // zlib counts input in a 32-bit field and the data is handed over in one piece, so a larger
    // size would be cut by the cast below.
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        inflate_failed();
    }
    InflateStream z;
    // zlib declares its input pointer non-const but inflate does not write through it.
    z.stream.next_in = const_cast<Bytef*>(data.data());
    z.stream.avail_in = static_cast<uInt>(data.size());
    if (inflateInit(&z.stream) != Z_OK) {
        inflate_failed();
    }
    z.open = true;
    const std::uint64_t expected = out.size();
    std::uint64_t produced = 0;
    std::uint8_t spill = 0;
    for (;;) {
        // Once the output is full, one more byte would be too many.
        const bool full = produced == expected;
        // With 70000 bytes expected, the rounds offer 65536, then 4464, then the one spill byte.
        // That last round lets zlib read the end marker and checksum without touching `out`, and
        // it also serves an expected size of 0.
        const std::uint64_t room = full ? 1 : std::min(kInflateStep, expected - produced);
        z.stream.next_out = full ? &spill : out.data() + produced;
        z.stream.avail_out = static_cast<uInt>(room);
        const uInt in_before = z.stream.avail_in;
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        const std::uint64_t step = room - z.stream.avail_out;
        if (full && step != 0) {
            inflate_failed();
        }
        produced += full ? 0 : step;
        if (result == Z_STREAM_END) {
            if (produced != expected) {
                inflate_failed();
            }
            return;
        }
        // A round that neither wrote nor read anything would repeat forever. Data that stops early
        // ends up here too, since no more input is ever supplied.
        if (result != Z_OK || (step == 0 && z.stream.avail_in == in_before)) {
            inflate_failed();
        }
    }
}

std::vector<std::uint8_t> inflate_cel(std::span<const std::uint8_t> data, std::uint64_t expected) {
    if (expected > std::numeric_limits<std::size_t>::max()) {
        inflate_failed();
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(expected));
    inflate_cel_into(data, out);
    return out;
}

// The returned reference points into the image's cache and is overwritten when the same image is
// decoded for another palette or background setting. A cache hit charges nothing to the allowance.
const PixelBuffer& decode_image(AseImage& image, const AseHeader& header, const Palette& palette, bool background,
                                DecodeAllowance& allowance) {
    // Palettes are compared by address, not by content.
    if (!image.cached.empty() && image.cached_palette == palette.get() && image.cached_background == background) {
        return image.cached;
    }
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    const std::uint64_t bytes_per_pixel = header.depth / 8;
    // This cap also keeps the multiplications by bytes per pixel below from overflowing 64 bits.
    if (pixels > (std::uint64_t{1} << 36)) {
        image_too_large();
    }
    const std::uint64_t raw = pixels * bytes_per_pixel;
    if (implausible(raw, image.data.size())) {
        image_too_large();
    }
    allowance.charge(pixels * 4);
    // Surplus uncompressed bytes are accepted and ignored; only a shortage is an error.
    if (!image.compressed && image.data.size() < raw) {
        throw std::runtime_error(kCelTruncated);
    }
    // Rules out the empty palette that entry_for cannot handle.
    if (header.depth == 8 && (palette == nullptr || palette->empty())) {
        throw std::runtime_error("Indexed Aseprite file is missing its palette");
    }
    PixelBuffer buffer(static_cast<int>(image.width), static_cast<int>(image.height), PixelFormat::rgba8());
    std::uint8_t* out = buffer.data().data();
    const std::size_t count = static_cast<std::size_t>(pixels);
    // RGBA cels inflate straight into the layer's pixels; other depths through one scratch buffer.
    std::vector<std::uint8_t> inflated;
    const std::uint8_t* source = image.data.data();
    if (image.compressed && header.depth == 32) {
        inflate_cel_into(image.data, std::span<std::uint8_t>(out, count * 4));
    } else if (image.compressed) {
        inflated = inflate_cel(image.data, raw);
        source = inflated.data();
    }
    if (header.depth == 32) {
        if (!image.compressed) {
            std::memcpy(out, source, count * 4);
        }
    } else if (header.depth == 16) {
        // Two bytes per pixel, grey then alpha: 80 255 becomes 80 80 80 255.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t value = source[i * 2];
            out[i * 4] = value;
            out[i * 4 + 1] = value;
            out[i * 4 + 2] = value;
            out[i * 4 + 3] = source[i * 2 + 1];
        }
    } else {
        const std::vector<PaletteEntry>& entries = *palette;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t index = source[i];
            // The transparent index is skipped only off the background; on a background it is
            // painted as an ordinary palette colour.
            if (!background && index == header.transparent_index) {
                continue;
            }
            std::memcpy(out + i * 4, entry_for(entries, index).data(), 4);
        }
    }
    image.cached = std::move(buffer);
    image.cached_palette = palette.get();
    image.cached_background = background;
    return image.cached;
}

const PixelBuffer& render_tilemap(AseImage& cel, AseTileset& tileset, const AseHeader& header, const Palette& palette,
                                  bool background, DecodeAllowance& allowance) {
    if (!cel.cached.empty() && cel.cached_palette == palette.get()) {
        return cel.cached;
    }
    AseImage& picture = *tileset.picture;
    const std::uint64_t tw = picture.width;
    const std::uint64_t th = tileset.tile_height;
    const std::uint64_t out_w = std::uint64_t{cel.width} * tw;
    const std::uint64_t out_h = std::uint64_t{cel.height} * th;
    const std::uint64_t area = out_w * out_h;
    const std::uint64_t tiles = std::uint64_t{cel.width} * cel.height;
    const std::uint64_t tile_bytes = tiles * cel.bytes_per_tile;
    const std::uint64_t data_total = std::uint64_t{cel.data.size()} + picture.data.size();
    // Large areas must be plausible against tilemap and picture data together: 16777217 pixels
    // need at least 65027 bytes. The last two tests keep both sides within int for the casts
    // below.
    if (area > (std::uint64_t{1} << 28) ||
        (area >= 16777217 && (data_total == 0 || data_total < area * 4 / kDeflateRatio)) ||
        tiles > (std::uint64_t{1} << 36) || implausible(tile_bytes, cel.data.size()) || out_w > 2147483647 ||
        out_h > 2147483647) {
        image_too_large();
    }
    allowance.charge(area * 4);
    const std::vector<std::uint8_t> values = inflate_cel(cel.data, tile_bytes);
    // This may charge the allowance a second time, for the tileset picture itself. `source` refers
    // to that picture's cache, which must stay unchanged while tiles are copied.
    const PixelBuffer& source = decode_image(picture, header, palette, background, allowance);
    PixelBuffer buffer(static_cast<int>(out_w), static_cast<int>(out_h), PixelFormat::rgba8());
    // Shifts the lowest set bit of the mask down to bit 0, so a mask of 0x0FF0 gives a shift of 4.
    const unsigned id_shift = static_cast<unsigned>(std::countr_zero(cel.tile_id_mask));
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. Two bytes
    // give 0xFFFF.
    const std::uint32_t all_bits =
        cel.bytes_per_tile >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (cel.bytes_per_tile * 8)) - 1;
    const std::size_t tile_row_bytes = static_cast<std::size_t>(tw) * 4;
    std::size_t at = 0;
    for (std::uint64_t row = 0; row < cel.height; ++row) {
        for (std::uint64_t column = 0; column < cel.width; ++column, at += cel.bytes_per_tile) {
            std::uint32_t v = 0;
            for (std::uint32_t b = 0; b < cel.bytes_per_tile; ++b) {
                // Tile values are little-endian: bytes 05 20 give 0x2005, which under a mask of
                // 0x1FFF is tile 5.
                v |= std::uint32_t{values[at + b]} << (8 * b);
            }
            const std::uint32_t id = (v & cel.tile_id_mask) >> id_shift;
            // Either tile 0 stands for empty, whatever its flip bits, or a value with every bit
            // set does. This comes before the range check, since an all-ones id would normally
            // fail it.
            const bool empty = tileset.first_tile_empty ? id == 0 : v == all_bits;
            if (empty) {
                continue;
            }
            if (id >= tileset.tile_count) {
                damaged_frame();
            }
            const bool fx = (v & cel.x_flip_mask) != 0;
            const bool fy = (v & cel.y_flip_mask) != 0;
            const bool fd = (v & cel.diagonal_flip_mask) != 0;
            const std::size_t out_x = static_cast<std::size_t>(column * tw);
            const std::size_t out_y = static_cast<std::size_t>(row * th);
            // Tiles are stacked in one column in the picture, so tile 3 at height 16 starts at row
            // 48.
            const std::size_t first_row = static_cast<std::size_t>(id) * static_cast<std::size_t>(th);
            // Without a horizontal or diagonal flip each tile row stays contiguous, so whole rows
            // are copied; a vertical flip only changes which row is read.
            if (!fx && !fd) {
                for (std::uint64_t py = 0; py < th; ++py) {
                    const std::uint64_t sy = fy ? th - 1 - py : py;
                    std::memcpy(buffer.pixel(static_cast<int>(out_x), static_cast<int>(out_y + py)),
                                source.row(static_cast<int>(first_row + sy)).data(), tile_row_bytes);
                }
                continue;
            }
            for (std::uint64_t py = 0; py < th; ++py) {
                std::uint8_t* out = buffer.pixel(static_cast<int>(out_x), static_cast<int>(out_y + py));
                for (std::uint64_t px = 0; px < tw; ++px) {
                    const std::uint64_t x = fx ? tw - 1 - px : px;
                    const std::uint64_t y = fy ? th - 1 - py : py;
                    // Mirroring is applied to the output position first, then the axes are
                    // swapped. In an 8x8 tile with x and diagonal flips, output (1, 2) becomes (6,
                    // 2) and reads source (2, 6).
                    const std::uint64_t sx = fd ? y : x;
                    const std::uint64_t sy = fd ? x : y;
                    // Swapped axes can leave a tile that is not square: at 16x8, output column 10
                    // would read row 10, which belongs to the next tile, so that pixel is not
                    // written.
                    if (sx < tw && sy < th) {
                        std::memcpy(out + px * 4, source.pixel(static_cast<int>(sx), static_cast<int>(first_row + sy)),
                                    4);
                    }
                }
            }
        }
    }
    cel.cached = std::move(buffer);
    cel.cached_palette = palette.get();
    return cel.cached;
}

}  // namespace velmor::aseprite::detail
