/*
 * Encodes a document as a bitmap in memory, and write_file hands the finished bytes to the file
 * helper. write() picks one of three routes, each of which renders the flattened pixels and
 * appends headers, rows and any profile in file order. layout_for works out sizes and offsets
 * beforehand, because the headers come first and name what follows. The indexed route also finds a
 * palette and one index per pixel, then computes the layout again, since the colour table moves
 * the pixels.
 */
#include "formats/bmp/bmp_codec.h"
#include "formats/bmp/bmp_header_p.h"

#include "core/color/rgb_profile.h"
#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/palette_quantize.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"
#include "formats/palette/palette_file_reader.h"
#include "render/compositing_target.h"
#include "render/render_bounds.h"
#include "render/render_tree.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

namespace velmor::bmp {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// 40 bytes of basic fields, 16 of masks, 4 of colour space and 48 of endpoints and gamma. The
// 124-byte header adds 16 more for intent and profile.
constexpr std::uint32_t kRgba32HeaderSize = 108;
constexpr std::uint32_t kProfileHeaderSize = 124;  // BITMAPV5HEADER
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kSrgbColorSpace = 0x73524742;      // "BGRs" on disk
constexpr std::uint32_t kEmbeddedColorSpace = 0x4D424544;  // "DEBM" on disk: a profile follows the pixels
constexpr std::uint32_t kPictureIntent = 4;                // LCS_GM_IMAGES

// A colour key to palette index map for at most 256 colours: open
// addressing in a fixed table, one probe for most lookups.
class ColorIndexMap {
public:
    // Entries are never removed, so the first empty slot on the probe path proves the key absent.
    // The loop ends only because the table never fills up: callers insert at most 256 keys into
    // 1024 slots.
    [[nodiscard]] int find(std::uint32_t key) const noexcept {
        for (std::size_t slot = hash(key);; slot = (slot + 1) % kSlots) {
            if (keys_[slot] == 0) {
                return -1;
            }
            if (keys_[slot] == key + 1) {
                return values_[slot];
            }
        }
    }
    // False when the key is present already.
    bool insert(std::uint32_t key, std::uint16_t value) noexcept {
        for (std::size_t slot = hash(key);; slot = (slot + 1) % kSlots) {
            if (keys_[slot] == key + 1) {
                return false;
            }
            if (keys_[slot] == 0) {
                // Storing the key plus one lets key 0 be told from an empty slot.
                keys_[slot] = key + 1;
                values_[slot] = value;
                return true;
            }
        }
    }

private:
    static constexpr std::size_t kSlots = 1024;  // four times the most colours held
    // The product wraps at 32 bits and the shift keeps its top 10 bits, giving 0 to 1023. The
    // shift and kSlots must change together.
    [[nodiscard]] static std::size_t hash(std::uint32_t key) noexcept { return (key * 2654435761u) >> 22; }
    std::array<std::uint32_t, kSlots> keys_{};  // key + 1; 0 is empty
    std::array<std::uint16_t, kSlots> values_{};
};

// Holds one index per pixel, each below the palette's size; the row packing depends on that.
struct IndexedImage {
    std::vector<RgbColor> palette;
    std::vector<std::uint16_t> indices;  // rows from the top
};

[[nodiscard]] RgbColor color_at(const std::uint8_t* rgb) noexcept { return RgbColor{rgb[0], rgb[1], rgb[2]}; }

[[nodiscard]] std::uint32_t over_white(std::uint32_t c, std::uint32_t a) noexcept {
    // The 127 rounds to nearest. Alpha 255 returns c unchanged, alpha 0 gives 255, and black at
    // alpha 128 gives (127 × 255 + 127) / 255 = 127.
    return (c * a + (255 - a) * 255 + 127) / 255;
}

PixelBuffer rgba_on_white(const PixelBuffer& rgba) {
    PixelBuffer out(rgba.width(), rgba.height(), PixelFormat::rgb8());
    const std::span<const std::uint8_t> from = rgba.data();
    const std::span<std::uint8_t> to = out.data();
    parallel_for_row_bands(rgba.height(), 64, 64, [&](int begin, int end) {
        // Bands are turned into ranges of a running pixel index, which relies on both buffers
        // having rows without padding.
        const std::size_t first = static_cast<std::size_t>(begin) * static_cast<std::size_t>(rgba.width());
        const std::size_t last = static_cast<std::size_t>(end) * static_cast<std::size_t>(rgba.width());
        for (std::size_t i = first; i < last; ++i) {
            const std::uint8_t* p = from.data() + i * 4;
            for (int c = 0; c < 3; ++c) {
                to[i * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(over_white(p[c], p[3]));
            }
        }
    });
    return out;
}

// The canvas on white. The layers go straight onto the white canvas, as
// over a white background layer; underlying blend-if ranges need the
// transparent canvas under them, so those documents (and deep ones) are
// flattened first and then put over white.
PixelBuffer render_rgb8_on_white(const Document& document) {
    const int width = document.width();
    const int height = document.height();
    if (document.color_state().depth != BitDepth::u8 ||
        render_detail::layers_have_rendered_underlying_blend_if(document.layers())) {
        return rgba_on_white(flatten_document_rgba8(document));
    }
    PixelBuffer out(width, height, PixelFormat::rgb8());
    // White has to be in place before the bands start, since the layers are composited onto what
    // the buffer holds.
    out.clear(255);
    parallel_for_row_bands(height, 16, 64, [&](int begin, int end) {
        // The target and the rectangle passed to the compositor cover the same band of rows, so
        // bands work on separate parts of the buffer.
        Rgb8PixelBufferTarget target(out, 1.0f, 0, 0, begin, end - begin);
        render_detail::composite_layers(
            target, document.layers(), Rect{0, begin, width, end - begin}, nullptr, true, nullptr,
            &document.metadata().pattern_store,
            static_cast<const render_detail::KnockoutBackdropFor<Rgb8PixelBufferTarget>*>(nullptr));
    });
    return out;
}

[[nodiscard]] std::size_t pixel_count(const PixelBuffer& pixels) {
    // Each side is widened before multiplying, so the product is not limited to int.
    return static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
}

// The document's indexed palette in its stored order, when it has the
// requested bits, fits, holds no colour twice and covers every pixel.
std::optional<IndexedImage> reuse_document_palette(const Document& document, const PixelBuffer& pixels,
                                                   std::uint16_t bits, std::size_t capacity) {
    const std::optional<DocumentIndexedPalette>& stored = document.indexed_palette();
    // The depth must match exactly: a 4-bit palette is not reused for an 8-bit file even though it
    // would fit, and the colours are then collected from the image.
    if (!stored || stored->index_bits != bits || stored->colors.empty() || stored->colors.size() > capacity) {
        return std::nullopt;
    }
    ColorIndexMap map;
    for (std::size_t i = 0; i < stored->colors.size(); ++i) {
        // The map holds one index per colour, so a repeated colour would leave its second entry
        // unreachable.
        if (!map.insert(palette_color_key(stored->colors[i]), static_cast<std::uint16_t>(i))) {
            return std::nullopt;
        }
    }
    // The whole stored table is copied, including colours that no pixel uses, so the indexes keep
    // their meaning.
    IndexedImage image{stored->colors, std::vector<std::uint16_t>(pixel_count(pixels))};
    const std::uint8_t* p = pixels.data().data();
    for (std::uint16_t& index : image.indices) {
        const int found = map.find(palette_color_key(color_at(p)));
        // A single pixel outside the palette gives up the reuse; the caller then builds a table
        // from the image.
        if (found < 0) {
            return std::nullopt;
        }
        index = static_cast<std::uint16_t>(found);
        p += 3;
    }
    return image;
}

// The image's own colours in order of first appearance; none when there
// are more than the capacity.
std::optional<IndexedImage> collect_exact_palette(const PixelBuffer& pixels, std::size_t capacity) {
    IndexedImage image{{}, std::vector<std::uint16_t>(pixel_count(pixels))};
    ColorIndexMap map;
    const std::uint8_t* p = pixels.data().data();
    for (std::uint16_t& index : image.indices) {
        const RgbColor color = color_at(p);
        p += 3;
        const std::uint32_t key = palette_color_key(color);
        const int found = map.find(key);
        if (found >= 0) {
            index = static_cast<std::uint16_t>(found);
            continue;
        }
        // The test is reached only for a new colour, so an image with exactly 256 colours passes
        // at 8 bits and the 257th ends the search. It also bounds the keys put into the map.
        if (image.palette.size() == capacity) {
            return std::nullopt;
        }
        index = static_cast<std::uint16_t>(image.palette.size());
        map.insert(key, index);
        image.palette.push_back(color);
    }
    return image;
}

std::optional<IndexedImage> make_exact_indexed(const Document& document, const PixelBuffer& pixels,
                                               std::uint16_t bits, bool use_document_palette) {
    const std::size_t capacity = palette_capacity_for_bits(bits);
    if (use_document_palette) {
        // The stored palette is tried first because it keeps the document's colour order.
        // Otherwise the order comes from the pixels, and an empty result means too many colours.
        if (std::optional<IndexedImage> reused = reuse_document_palette(document, pixels, bits, capacity)) {
            return reused;
        }
    }
    return collect_exact_palette(pixels, capacity);
}

// Every pixel's nearest palette entry, in row bands; each band remembers the
// answers for recent colours, since images repeat colours far more often
// than the palette search is cheap.
std::vector<std::uint16_t> nearest_indices(const PixelBuffer& pixels, std::span<const RgbColor> palette) {
    std::vector<std::uint16_t> indices(pixel_count(pixels));
    const std::uint8_t* data = pixels.data().data();
    const std::size_t width = static_cast<std::size_t>(pixels.width());
    parallel_for_row_bands(pixels.height(), 64, 16, [&](int begin, int end) {
        constexpr std::size_t kCacheSlots = 4096;
        // The cache belongs to one band, so threads share only the index array, in which each
        // writes its own rows.
        std::vector<std::uint32_t> keys(kCacheSlots, 0);  // key + 1
        std::vector<std::uint16_t> answers(kCacheSlots, 0);
        for (std::size_t i = static_cast<std::size_t>(begin) * width; i < static_cast<std::size_t>(end) * width;
             ++i) {
            const RgbColor color = color_at(data + i * 3);
            const std::uint32_t key = palette_color_key(color);
            // The shift keeps the top 12 bits, matching the 4096 slots.
            const std::size_t slot = (key * 2654435761u) >> 20;
            // Two colours may fall into one slot. The later one then replaces the earlier, which
            // costs another palette search but never gives a wrong index, since the full key is
            // compared.
            if (keys[slot] != key + 1) {
                keys[slot] = key + 1;
                answers[slot] = nearest_palette_index(color, palette);
            }
            indices[i] = answers[slot];
        }
    });
    return indices;
}

IndexedImage quantized_palette(const Document& document, const PixelBuffer& pixels, std::uint16_t bits,
                               bool use_document_palette) {
    // Colours are reduced only when the exact route finds more than the depth can hold, so an
    // image that fits loses nothing.
    if (std::optional<IndexedImage> exact = make_exact_indexed(document, pixels, bits, use_document_palette)) {
        return std::move(*exact);
    }
    IndexedImage image;
    // The cut supplies the palette alone; each pixel's index comes from the nearest-colour search
    // that follows.
    image.palette = median_cut_palette(collect_color_counts(pixels, 0), palette_capacity_for_bits(bits));
    image.indices = nearest_indices(pixels, image.palette);
    return image;
}

std::vector<RgbColor> palette_file_colors(const std::filesystem::path& path) {
    if (path.empty()) {
        fail("A palette file is required for indexed BMP palette export");
    }
    const formats::FileRead read = formats::read_regular_file(path, formats::kPaletteFileByteLimit);
    if (read.failure) {
        fail("Could not open BMP palette file");
    }
    const std::vector<std::uint8_t>& bytes = read.bytes;
    if (bytes.empty()) {
        fail("Palette file is empty");
    }
    // The content decides, not the file extension: bytes starting with "BM" are read as a bitmap
    // and the rest goes to the general palette reader.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const BmpHeader header = read_header(bytes);
        // Checked here so that the user reads about the palette file rather than about an
        // unsupported depth. Only headers and table are parsed, so the bitmap's compression and
        // pixel rows do not matter.
        if (header.bits_per_pixel != 2 && header.bits_per_pixel != 4 && header.bits_per_pixel != 8) {
            fail("BMP palette file must be an indexed BMP");
        }
        return read_palette(bytes, header);
    }
    return palette_io::read_palette_bytes(bytes).colors;
}

IndexedImage palette_file_indexed(const PixelBuffer& pixels, std::uint16_t bits, const std::filesystem::path& path) {
    IndexedImage image;
    image.palette = palette_file_colors(path);
    if (image.palette.empty()) {
        fail("Palette file does not contain any colors");
    }
    // A table that is too long is refused, not cut down: 256 colours cannot serve a 4-bit file,
    // which holds 16.
    if (image.palette.size() > palette_capacity_for_bits(bits)) {
        fail("Palette file has too many colors for the selected BMP depth");
    }
    // The file's colours are kept whole and in order, and pixels without an exact match take the
    // closest entry.
    image.indices = nearest_indices(pixels, image.palette);
    return image;
}

[[nodiscard]] std::int32_t pixels_per_metre(double dots_per_inch) {
    // A missing or meaningless resolution becomes 300 dpi, which gives 300 / 0.0254, rounded to
    // 11811 pixels per metre.
    const double dpi = std::isfinite(dots_per_inch) && dots_per_inch > 0 ? dots_per_inch : 300.0;
    const double ppm = std::round(dpi / 0.0254);
    // The lower bound keeps the value above 0, which our reader would take as no resolution and
    // turn into 72 dpi. The upper bound keeps the cast to 32 bits in range.
    return static_cast<std::int32_t>(std::clamp(ppm, 1.0, 1000000.0));
}

// All sizes and offsets of one file, settled before any byte is written. The profile is only a
// view, so its bytes have to stay alive until write_profile has run.
struct Layout {
    std::uint32_t header_size = kInfoHeaderSize;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colors = 0;  // colour table entries
    std::uint64_t stride = 0;
    std::uint32_t pixel_offset = 0;
    std::uint32_t data_size = 0;
    std::uint32_t file_size = 0;
    // The document's profile when it is not sRGB, written after the pixels.
    std::span<const std::uint8_t> profile;
};

Layout layout_for(const Document& document, std::uint16_t bits, std::uint32_t colors) {
    Layout layout;
    layout.bits = bits;
    layout.colors = colors;
    // Alpha is declared through bit fields. Our reader therefore keeps a fully transparent image
    // as it is, whereas with compression 0 it would make it opaque.
    if (bits == 32) {
        layout.header_size = kRgba32HeaderSize;
        layout.compression = 3;
    }
    layout.profile = rgb_profile_to_embed(document);
    // A profile needs the 124-byte header at every depth, so this replaces the size chosen above
    // but leaves the compression alone.
    if (!layout.profile.empty()) {
        layout.header_size = kProfileHeaderSize;
    }
    const std::uint64_t width = static_cast<std::uint64_t>(document.width());
    layout.stride = bits == 32 ? width * 4 : row_stride(width, bits);
    const std::uint64_t data_size = layout.stride * static_cast<std::uint64_t>(document.height());
    // The header stores sizes in 32 bits, so they are computed in 64 and refused when they do not
    // fit.
    if (data_size > std::numeric_limits<std::uint32_t>::max()) {
        fail("BMP image is too large to write");
    }
    // An 8-bit file with 256 colours and no profile has its pixels at 14 + 40 + 1024 = 1078.
    const std::uint64_t offset = 14 + std::uint64_t{layout.header_size} + std::uint64_t{colors} * 4;
    if (offset + data_size + layout.profile.size() > std::numeric_limits<std::uint32_t>::max()) {
        fail("BMP file is too large to write");
    }
    layout.data_size = static_cast<std::uint32_t>(data_size);
    layout.pixel_offset = static_cast<std::uint32_t>(offset);
    layout.file_size = static_cast<std::uint32_t>(offset + data_size + layout.profile.size());
    return layout;
}

void write_headers(LittleEndianWriter& out, const Document& document, const Layout& layout) {
    // Room for the entire file is reserved at once, so appending the table, rows and profile
    // should not need to grow the buffer.
    out.bytes().reserve(layout.file_size);
    out.write_u8('B');
    out.write_u8('M');
    out.write_u32(layout.file_size);
    out.write_u16(0);
    out.write_u16(0);
    out.write_u32(layout.pixel_offset);
    out.write_u32(layout.header_size);
    out.write_i32(document.width());
    // A positive height declares rows from the bottom up, which is the order write_rows produces.
    out.write_i32(document.height());
    out.write_u16(1);
    out.write_u16(layout.bits);
    out.write_u32(layout.compression);
    out.write_u32(layout.data_size);
    out.write_i32(pixels_per_metre(document.print_settings().horizontal_resolution));
    out.write_i32(pixels_per_metre(document.print_settings().vertical_resolution));
    // The true count is stored even for a short table, because 0 would be read as a full one.
    out.write_u32(layout.bits <= 8 ? layout.colors : 0);
    out.write_u32(0);
    // The 40-byte header is complete at this point, and what follows exists only in the two longer
    // ones.
    if (layout.header_size >= kRgba32HeaderSize) {
        // Masks only where the compression says bit fields.
        const bool fields = layout.compression == 3;
        out.write_u32(fields ? 0x00FF0000u : 0);
        out.write_u32(fields ? 0x0000FF00u : 0);
        out.write_u32(fields ? 0x000000FFu : 0);
        out.write_u32(fields ? 0xFF000000u : 0);
        out.write_u32(layout.profile.empty() ? kSrgbColorSpace : kEmbeddedColorSpace);
        for (int i = 0; i < 48; i += 4) {  // endpoints and gamma
            out.write_u32(0);
        }
    }
    // With 24-bit pixels the rows start at 14 + 124 = 138, so 1200 bytes of rows put the profile
    // at 138 - 14 + 1200 = 1324.
    if (layout.header_size == kProfileHeaderSize) {
        out.write_u32(kPictureIntent);
        // The profile's offset counts from the start of this header.
        out.write_u32(layout.pixel_offset - 14 + layout.data_size);
        out.write_u32(static_cast<std::uint32_t>(layout.profile.size()));
        out.write_u32(0);
    }
}

// Must follow the rows, where the header's offset points. An empty profile adds nothing.
void write_profile(LittleEndianWriter& out, const Layout& layout) { out.write_bytes(layout.profile); }

// Rows bottom first, each converted by fill(image row, row bytes) into a
// reused, zeroed row buffer.
template <class Fill>
void write_rows(LittleEndianWriter& out, int height, std::uint64_t stride, Fill&& fill) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int y = height - 1; y >= 0; --y) {
        // The padding bytes are not touched by the fillers, and the indexed one ORs its pixels in,
        // so anything left from the previous row would show up in the file.
        std::fill(row.begin(), row.end(), std::uint8_t{0});
        fill(y, row.data());
        out.write_bytes(row);
    }
}

std::vector<std::uint8_t> write_rgba32(const Document& document) {
    // The layout comes before flattening, so an image that is too large fails before the costly
    // work.
    const Layout layout = layout_for(document, 32, 0);
    const PixelBuffer flat = flatten_document_rgba8(document);
    LittleEndianWriter out;
    write_headers(out, document, layout);
    write_rows(out, document.height(), layout.stride, [&](int y, std::uint8_t* row) {
        const std::uint8_t* p = flat.row(y).data();
        for (int x = 0; x < document.width(); ++x, p += 4, row += 4) {
            row[0] = p[2];
            row[1] = p[1];
            row[2] = p[0];
            row[3] = p[3];
        }
    });
    write_profile(out, layout);
    return std::move(out.bytes());
}

std::vector<std::uint8_t> write_rgb24(const Document& document) {
    const Layout layout = layout_for(document, 24, 0);
    // The 24-bit format has no alpha, so transparency is resolved against white here.
    const PixelBuffer flat = render_rgb8_on_white(document);
    LittleEndianWriter out;
    write_headers(out, document, layout);
    write_rows(out, document.height(), layout.stride, [&](int y, std::uint8_t* row) {
        const std::uint8_t* p = flat.row(y).data();
        for (int x = 0; x < document.width(); ++x, p += 3, row += 3) {
            row[0] = p[2];
            row[1] = p[1];
            row[2] = p[0];
        }
    });
    write_profile(out, layout);
    return std::move(out.bytes());
}

std::vector<std::uint8_t> write_indexed(const Document& document, const WriteOptions& options, std::uint16_t bits) {
    // The sizes are refused before anything is rendered.
    (void)layout_for(document, bits, 0);
    PixelBuffer pixels = render_rgb8_on_white(document);
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    // With palette editing active, the pixels are mapped to its colours first, so the palette
    // search below sees the reduced colours and not the original blend.
    if (editing && !editing->colors.empty()) {
        PaletteLut lut;
        lut.build(editing->colors);
        apply_palette_to_pixels(pixels, lut, PaletteDither::none, editing->alpha_threshold, 100);
    }
    IndexedImage image;
    switch (options.palette_mode) {
    case BmpPaletteMode::exact: {
        std::optional<IndexedImage> exact = make_exact_indexed(document, pixels, bits, options.use_document_palette);
        if (!exact) {
            fail("Image has too many colors for exact indexed BMP export");
        }
        image = std::move(*exact);
        break;
    }
    case BmpPaletteMode::quantize: image = quantized_palette(document, pixels, bits, options.use_document_palette); break;
    case BmpPaletteMode::paletteFile: image = palette_file_indexed(pixels, bits, options.palette_path); break;
    }
    // Also catches a palette mode outside the enumeration, which matches no case and leaves the
    // palette empty.
    if (image.palette.empty() || image.palette.size() > palette_capacity_for_bits(bits)) {
        fail("Indexed BMP palette size is invalid");
    }
    // The first layout had no colour table. Ten colours move the pixels from offset 54 to 94, so
    // the headers need this second one.
    const Layout layout = layout_for(document, bits, static_cast<std::uint32_t>(image.palette.size()));
    LittleEndianWriter out;
    write_headers(out, document, layout);
    // The table directly follows the headers, in the blue, green, red order that read_palette
    // expects.
    for (const RgbColor& color : image.palette) {
        out.write_u8(color.b);
        out.write_u8(color.g);
        out.write_u8(color.r);
        out.write_u8(0);
    }
    const std::size_t width = static_cast<std::size_t>(document.width());
    const int per_byte = 8 / bits;
    write_rows(out, document.height(), layout.stride, [&](int y, std::uint8_t* row) {
        const std::uint16_t* index = image.indices.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bits. At 2 bits, x = 5 goes into byte 1 with
            // shift 8 - 2 × 2 = 4.
            const int shift = 8 - bits * (static_cast<int>(x % static_cast<std::size_t>(per_byte)) + 1);
            // Several pixels share a byte, hence the OR. An index is always below the depth's
            // capacity, so its bits cannot spill into a neighbour's.
            row[x / static_cast<std::size_t>(per_byte)] |= static_cast<std::uint8_t>(index[x] << shift);
        }
    });
    write_profile(out, layout);
    return std::move(out.bytes());
}

}  // namespace

std::vector<std::uint8_t> DocumentIo::write(const Document& document, const WriteOptions& options) {
    const auto encoding = static_cast<std::int32_t>(options.encoding);
    // An enumeration value can be cast from any integer, so the range is checked before the
    // switch.
    if (encoding < 0 || encoding > 4) {
        fail("Unsupported BMP encoding");
    }
    if (document.width() <= 0 || document.height() <= 0) {
        fail("Cannot write an empty BMP image");
    }
    switch (options.encoding) {
    case BmpEncoding::rgba32: return write_rgba32(document);
    case BmpEncoding::rgb24: return write_rgb24(document);
    case BmpEncoding::indexed8: return write_indexed(document, options, 8);
    case BmpEncoding::indexed4: return write_indexed(document, options, 4);
    case BmpEncoding::indexed2: return write_indexed(document, options, 2);
    }
    // Not reached after the range check, but it ends the function for a value without a case.
    fail("Unsupported BMP encoding");
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options) {
    // The bytes are complete before the file helper is called, so an encoding failure leaves the
    // target untouched.
    formats::write_file_bytes(path, write(document, options), "BMP");
}

}  // namespace velmor::bmp
