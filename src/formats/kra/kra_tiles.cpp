/*
 * Turns a stream of planar tiles into one interleaved pixel rectangle in two passes. The first
 * walks the header and tile list, noting where each payload lies and the bounds the tiles span;
 * the second decodes the payloads one by one through a shared scratch buffer and scatters their
 * bytes into the image. Between the two, the bounds must pass the limits and the caller's pixel
 * charge before the image is allocated. Areas without a tile keep the default pixel, and growing
 * to the canvas extends that same fill. The colour-space and half-float helpers stand apart and
 * touch no tile data.
 */
#include "formats/kra/kra_tiles.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace velmor::kra::detail {

namespace {

// Counts the line feed too, so the longest accepted line has 255 characters before it.
constexpr std::size_t kMaxLine = 256;
// The DATA line counts as well, so it must be the sixteenth line at the latest.
constexpr int kMaxHeaderLines = 16;
constexpr std::int64_t kMaxTileCount = 50000000;
// Keeps a tile plane at 4096 × 4096 = 16777216 samples or fewer, so the products built from the
// two sides stay small.
constexpr int kMaxTileSide = 4096;

// The line starting at `pos`, without its line feed; empty when no line feed
// lies within kMaxLine bytes. `next` is the byte after the line feed.
std::optional<std::string_view> take_line(std::span<const std::uint8_t> data, std::size_t pos, std::size_t& next) {
    // After a payload that ends the stream, `pos` equals the size. Stopping here also keeps the
    // subtraction below from wrapping.
    if (pos >= data.size()) {
        return std::nullopt;
    }
    // Bounds the search, so a stream without line feeds is not scanned to its end.
    const std::size_t window = std::min(kMaxLine, data.size() - pos);
    const auto* start = data.data() + pos;
    const void* found = std::memchr(start, '\n', window);
    if (found == nullptr) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start);
    next = pos + length + 1;
    return std::string_view(reinterpret_cast<const char*>(start), length);
}

// Drops spaces at both ends, and carriage returns at the end only, so a line ending in CR LF still
// yields a plain number.
std::string_view trim_value(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

// One decimal number, an optional leading minus sign, nothing after it.
std::optional<std::int64_t> parse_signed(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // An overflowing number comes back as an error in `ec`, and trailing text as an `end` short of
    // the last byte, so "12x" is refused rather than read as 12.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads a payload size that is at least 1. Leading zeros are stripped, so "0042" gives 42, while
// "0" and "000" become empty and are refused. The digit test turns away signs. read_tiles relies
// on the result not being zero when it reads the flag byte and takes size - 1.
std::optional<std::uint64_t> parse_tile_size(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.front() == '0') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

// One entry of the tile list. The position is in document coordinates, with the layer offset
// already added. `offset` is the index of the flag byte in the stream, and `size` counts that flag
// byte along with the payload.
struct TileRecord {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Tests by division, before multiplying, since an unsigned product would wrap silently. The zero
// test protects the division. `product` is left alone when the answer is false.
bool multiply_fits(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return false;
    }
    product = a * b;
    return true;
}

std::optional<RawImage> fail(std::string& error, const char* message) {
    error = message;
    return std::nullopt;
}

// `pixel` must not be empty, or the loop would not advance. Both callers make sure that it has
// pixel_size bytes and that pixel_size is at least 1. Bytes left over at the end, too few for a
// pixel, are not written.
void fill_with_pixel(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& pixel) {
    const std::size_t size = pixel.size();
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        std::memcpy(bytes.data() + at, pixel.data(), size);
    }
}

}  // namespace

// The counts include the alpha channel, hence 2 for gray and 5 for CMYK. Zero marks a model whose
// pixel size is unknown.
int ColorSpace::channels() const noexcept {
    switch (model) {
    case ColorModel::rgba: return 4;
    case ColorModel::gray: return 2;
    case ColorModel::cmyk: return 5;
    case ColorModel::lab: return 4;
    case ColorModel::alpha: return 1;
    case ColorModel::other: return 0;
    }
    return 0;
}

// Multiplied by channels() this gives the bytes of a stored pixel: 5 × 2 = 10 for 16-bit CMYK with
// alpha.
int ColorSpace::sample_bytes() const noexcept {
    switch (sample) {
    case SampleType::u8: return 1;
    case SampleType::u16: return 2;
    case SampleType::f16: return 2;
    case SampleType::f32: return 4;
    }
    return 1;
}

// Splits the id into a model prefix and a sample suffix. "GRAYAU16" gives gray with u16, and a
// bare "RGBA" takes the plain type of its prefix, u8. The model is set only once the suffix is
// known too, so a half-understood id keeps `other`.
ColorSpace parse_color_space(std::string_view id) {
    ColorSpace space;
    space.id = std::string(id);
    if (id == "ALPHA") {
        space.model = ColorModel::alpha;
        return space;
    }
    if (id.size() < 4) {
        return space;
    }
    struct Prefix {
        std::string_view text;
        ColorModel model;
        SampleType plain;
    };
    // CMYKA has to stand before CMYK: the first matching prefix decides, and the shorter one would
    // leave "A" as an unknown suffix. A bare LABA means 16 bits, unlike the other plain ids.
    static constexpr Prefix kPrefixes[] = {
        {"RGBA", ColorModel::rgba, SampleType::u8},  {"GRAYA", ColorModel::gray, SampleType::u8},
        {"CMYKA", ColorModel::cmyk, SampleType::u8}, {"CMYK", ColorModel::cmyk, SampleType::u8},
        {"LABA", ColorModel::lab, SampleType::u16},
    };
    for (const Prefix& prefix : kPrefixes) {
        if (!id.starts_with(prefix.text)) {
            continue;
        }
        const std::string_view suffix = id.substr(prefix.text.size());
        if (suffix.empty()) {
            space.sample = prefix.plain;
        } else if (suffix == "U8") {
            space.sample = SampleType::u8;
        } else if (suffix == "16" || suffix == "U16") {
            space.sample = SampleType::u16;
        } else if (suffix == "F16") {
            space.sample = SampleType::f16;
        } else if (suffix == "F32") {
            space.sample = SampleType::f32;
        } else {
            // The model is still `other` here, so channels() answers 0.
            return space;
        }
        space.model = prefix.model;
        return space;
    }
    return space;
}

// Rebuilds the bit pattern field by field: the sign moves up 16 bits, the ten fraction bits move
// up 13, and the exponent is handled by case.
float half_to_float(std::uint16_t half) noexcept {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t fraction = half & 0x3FFu;
    std::uint32_t bits = 0;
    if (exponent == 31) {
        // Infinity and NaN keep an exponent of all ones, and the fraction bits of a NaN are
        // carried over.
        bits = sign | 0x7F800000u | (fraction << 13);
    } else if (exponent != 0) {
        // The exponent bias changes from 15 to 127, a difference of 112. For 0x3C00 the exponent
        // 15 becomes 127, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (fraction << 13);
    } else if (fraction == 0) {
        bits = sign;
    } else {
        // Subnormal: shift the leading 1 into the hidden bit.
        std::uint32_t rebased = 113;
        // Ends because a zero fraction was handled above. For 0x0001 it shifts ten times and
        // `rebased` falls from 113 to 103, which is 2 to the power of -24.
        while ((fraction & 0x400u) == 0) {
            fraction <<= 1;
            --rebased;
        }
        bits = sign | (rebased << 23) | ((fraction & 0x3FFu) << 13);
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each control byte starts either a run of literal bytes or a copy of earlier output. Both spans
// are checked before every read and write, so damaged input ends in false, possibly with part of
// the output already written.
bool lzf_decompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept {
    const std::uint8_t* ip = input.data();
    const std::uint8_t* const in_end = ip + input.size();
    std::uint8_t* const out_start = output.data();
    std::uint8_t* op = out_start;
    std::uint8_t* const out_end = out_start + output.size();
    while (ip < in_end) {
        const unsigned control = *ip++;
        // A literal run of control + 1 bytes, so 1 to 32.
        if (control < 32) {
            const std::size_t length = control + 1;
            if (static_cast<std::size_t>(in_end - ip) < length || static_cast<std::size_t>(out_end - op) < length) {
                return false;
            }
            std::memcpy(op, ip, length);
            op += length;
            ip += length;
            continue;
        }
        // The top three bits hold the copy length less 2. The value 7 means that another byte is
        // added, so short copies are 3 to 8 bytes long and extended ones 9 to 264.
        std::size_t length = control >> 5;
        if (length == 7) {
            if (ip >= in_end) {
                return false;
            }
            length += *ip++;
        }
        if (ip >= in_end) {
            return false;
        }
        // Thirteen bits of distance, where 0 means the byte just written. Control 0x20 followed by
        // 0x00 therefore repeats the last byte three times.
        const std::size_t distance = ((control & 0x1Fu) << 8) + *ip++;
        length += 2;
        const auto written = static_cast<std::size_t>(op - out_start);
        // The copy starts distance + 1 bytes back, so `distance` must be below the number of bytes
        // written or the source would lie before the output.
        if (distance >= written || static_cast<std::size_t>(out_end - op) < length) {
            return false;
        }
        const std::uint8_t* source = op - distance - 1;
        if (distance + 1 >= 32) {
            // Blocks of 32 never reach bytes this copy is still producing.
            while (length >= 32) {
                std::memcpy(op, source, 32);
                op += 32;
                source += 32;
                length -= 32;
            }
        }
        // Must go byte by byte and forwards: when the source overlaps the target, the copy reads
        // bytes it has just written. It also finishes the tail of the block copy above.
        while (length-- > 0) {
            *op++ = *source++;
        }
    }
    // Output that falls short is a failure as well, since the rest of the buffer would hold stale
    // bytes.
    return op == out_end;
}

// Wraps the plain budget in a charge and forwards to the overload below. Comparing before
// subtracting keeps the unsigned budget from wrapping. The reference capture is sound because the
// charge is used only during this call.
std::optional<RawImage> read_tiles(std::span<const std::uint8_t> data, int pixel_size,
                                   std::vector<std::uint8_t> default_pixel, int x_offset, int y_offset,
                                   const TileReadLimits& limits, std::uint64_t& pixel_budget, std::string& error) {
    const PixelCharge charge = [&pixel_budget](std::uint64_t pixels) {
        if (pixels > pixel_budget) {
            return false;
        }
        pixel_budget -= pixels;
        return true;
    };
    return read_tiles(data, pixel_size, std::move(default_pixel), x_offset, y_offset, limits, charge, error);
}

std::optional<RawImage> read_tiles(std::span<const std::uint8_t> data, int pixel_size,
                                   std::vector<std::uint8_t> default_pixel, int x_offset, int y_offset,
                                   const TileReadLimits& limits, const PixelCharge& charge, std::string& error) {
    // Header.
    std::int64_t tile_width = 64;
    std::int64_t tile_height = 64;
    // Starts at the expected size, so a header without PIXELSIZE passes the layout check.
    std::int64_t stored_pixel_size = pixel_size;
    // Negative means that DATA has not been seen. The header loop runs until this holds a count of
    // zero or more, and the tile list starts on the next line.
    std::int64_t tile_count = -1;
    std::size_t pos = 0;
    for (int lines = 0; tile_count < 0; ++lines) {
        if (lines == kMaxHeaderLines) {
            return fail(error, "a damaged tile header");
        }
        std::size_t next = 0;
        const auto line = take_line(data, pos, next);
        if (!line) {
            return fail(error, "a damaged tile header");
        }
        pos = next;
        const std::size_t space = line->find(' ');
        const std::string_view key = line->substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : trim_value(line->substr(space + 1));
        if (key == "VERSION") {
            const auto version = parse_signed(value);
            // A version other than 2 is refused, but a header without a VERSION line is accepted.
            if (!version || *version != 2) {
                return fail(error, "an unknown tile format version");
            }
            continue;
        }
        std::int64_t* target = nullptr;
        if (key == "TILEWIDTH") {
            target = &tile_width;
        } else if (key == "TILEHEIGHT") {
            target = &tile_height;
        } else if (key == "PIXELSIZE") {
            target = &stored_pixel_size;
        } else if (key == "DATA") {
            target = &tile_count;
        } else {
            // Unknown keys are skipped without parsing their values, though they still use up one
            // of the header lines.
            continue;
        }
        const auto number = parse_signed(value);
        if (!number) {
            return fail(error, "a damaged tile header");
        }
        *target = *number;
    }

    // Layout.
    if (tile_width < 1 || tile_width > kMaxTileSide || tile_height < 1 || tile_height > kMaxTileSide ||
        tile_count > kMaxTileCount || pixel_size < 1 || stored_pixel_size != pixel_size) {
        return fail(error, "an unexpected tile layout");
    }

    // From here on the default pixel has exactly pixel_size bytes. One of another length is
    // replaced by zeros.
    if (default_pixel.size() != static_cast<std::size_t>(pixel_size)) {
        default_pixel.assign(static_cast<std::size_t>(pixel_size), 0);
    }
    const bool default_is_zero =
        std::all_of(default_pixel.begin(), default_pixel.end(), [](std::uint8_t b) { return b == 0; });

    // Tile list. A tile line with its payload takes at least 12 bytes, so
    // whatever DATA claims reserves no more than the stream can hold.
    std::vector<TileRecord> tiles;
    tiles.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(tile_count),
                                                                    data.size() / 12)));
    // The bounds start inside out, so the first tile sets all four.
    std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
    std::int64_t min_y = std::numeric_limits<std::int64_t>::max();
    std::int64_t max_x = std::numeric_limits<std::int64_t>::min();
    std::int64_t max_y = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t index = 0; index < tile_count; ++index) {
        std::size_t next = 0;
        const auto line = take_line(data, pos, next);
        if (!line) {
            return fail(error, "a damaged tile list");
        }
        std::string_view fields[4];
        std::string_view rest = *line;
        // A tile line reads x, y, compression, size, as in "-64,0,LZF,1234". The first three
        // fields need a comma after them; anything beyond a fourth comma is ignored.
        for (int field = 0; field < 4; ++field) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos && field < 3) {
                return fail(error, "a damaged tile list");
            }
            fields[field] = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        const auto x = parse_signed(trim_value(fields[0]));
        const auto y = parse_signed(trim_value(fields[1]));
        const auto size = parse_tile_size(fields[3]);
        // `next` is at most data.size(), so the subtraction cannot wrap, whereas next + *size
        // could.
        if (!x || !y || !size || *size > data.size() - next) {
            return fail(error, "a damaged tile list");
        }
        if (fields[2] != "LZF") {
            return fail(error, "an unknown tile compression");
        }
        // The stored coordinates may be any 64-bit value, so adding the offset in 64 bits could
        // overflow. The check below brings the sums back into a small range before they are
        // narrowed.
        const __int128 document_x = static_cast<__int128>(*x) + x_offset;
        const __int128 document_y = static_cast<__int128>(*y) + y_offset;
        if (document_x > limits.max_extent || document_x < -static_cast<__int128>(limits.max_extent) ||
            document_y > limits.max_extent || document_y < -static_cast<__int128>(limits.max_extent)) {
            return fail(error, "a tile far outside the canvas");
        }
        TileRecord record{static_cast<std::int64_t>(document_x), static_cast<std::int64_t>(document_y), next, *size};
        min_x = std::min(min_x, record.x);
        min_y = std::min(min_y, record.y);
        max_x = std::max(max_x, record.x + tile_width);
        max_y = std::max(max_y, record.y + tile_height);
        tiles.push_back(record);
        // Jumps over the payload, so line feed bytes inside it are not taken for line ends.
        pos = next + *size;
    }

    RawImage image;
    image.pixel_size = pixel_size;
    image.default_is_zero = default_is_zero;
    // A layer without tiles is valid. It costs no budget and keeps its default pixel, from which
    // grow_to_canvas can still fill a canvas.
    if (tiles.empty()) {
        image.default_pixel = std::move(default_pixel);
        return image;
    }

    // Size, charged before anything is decoded.
    const std::int64_t width = max_x - min_x;
    const std::int64_t height = max_y - min_y;
    std::uint64_t pixels = 0;
    std::uint64_t bytes = 0;
    // The order matters: each product is formed only after its factors have passed, and the charge
    // comes last so that an image refused for another reason takes nothing from the budget.
    if (width > limits.max_extent || height > limits.max_extent ||
        !multiply_fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), pixels) ||
        pixels > limits.max_pixels ||
        !multiply_fits(pixels, static_cast<std::uint64_t>(pixel_size), bytes) || bytes > limits.max_bytes ||
        bytes > std::numeric_limits<std::size_t>::max() || !charge(pixels)) {
        return fail(error, "too large");
    }

    image.x = static_cast<int>(min_x);
    image.y = static_cast<int>(min_y);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    if (default_is_zero) {
        image.pixels.assign(static_cast<std::size_t>(bytes), 0);
    } else {
        image.pixels.resize(static_cast<std::size_t>(bytes));
        fill_with_pixel(image.pixels, default_pixel);
    }
    image.default_pixel = std::move(default_pixel);

    // A plane holds one byte of every pixel in the tile, so a 64 × 64 tile with 4-byte pixels has
    // planes of 4096 bytes and 16384 bytes in total.
    const auto plane = static_cast<std::size_t>(tile_width * tile_height);
    const std::size_t tile_bytes = plane * static_cast<std::size_t>(pixel_size);
    std::vector<std::uint8_t> scratch(tile_bytes);
    const auto row_stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixel_size);
    // Tiles are written in list order, so where two overlap the later one wins.
    for (const TileRecord& tile : tiles) {
        // The size is at least 1, so the flag byte exists. Flag 0 means stored bytes and flag 1
        // means LZF.
        const std::uint8_t flag = data[tile.offset];
        const std::span<const std::uint8_t> payload = data.subspan(tile.offset + 1, tile.size - 1);
        if (flag == 0 && payload.size() == tile_bytes) {
            // Stored bytes are still planar, so they go through the same scratch buffer. A flag of
            // 0 with the wrong length falls to the next branch and fails there.
            std::memcpy(scratch.data(), payload.data(), tile_bytes);
        } else if (flag != 1 || !lzf_decompress(payload, scratch)) {
            return fail(error, "a damaged tile");
        }
        const auto left = static_cast<std::size_t>(tile.x - min_x);
        const auto top = static_cast<std::size_t>(tile.y - min_y);
        for (std::size_t r = 0; r < static_cast<std::size_t>(tile_height); ++r) {
            std::uint8_t* row = image.pixels.data() + (top + r) * row_stride + left * static_cast<std::size_t>(pixel_size);
            const std::size_t source_row = r * static_cast<std::size_t>(tile_width);
            // Gathers the planes back into pixels. In a 64 × 64 tile, byte 2 of the pixel in
            // column 3, row 1 is read from 2 × 4096 + 64 + 3 = 8259 and lands two bytes into its
            // pixel.
            for (std::size_t b = 0; b < static_cast<std::size_t>(pixel_size); ++b) {
                const std::uint8_t* source = scratch.data() + b * plane + source_row;
                std::uint8_t* target = row + b;
                for (std::size_t c = 0; c < static_cast<std::size_t>(tile_width); ++c) {
                    target[c * static_cast<std::size_t>(pixel_size)] = source[c];
                }
            }
        }
    }
    return image;
}

std::optional<RawImage> grow_to_canvas(const RawImage& image, int canvas_width, int canvas_height,
                                       std::uint64_t max_bytes) {
    // An image without area counts as an empty rectangle at the origin, so its position does not
    // stretch the result.
    const bool has_area = image.width > 0 && image.height > 0;
    const std::int64_t x = has_area ? image.x : 0;
    const std::int64_t y = has_area ? image.y : 0;
    const std::int64_t right_edge = has_area ? x + image.width : 0;
    const std::int64_t bottom_edge = has_area ? y + image.height : 0;
    // The union in 64 bits, where the edges cannot overflow. An image from -64 to 64 on a canvas
    // 100 wide gives left -64, right 100 and a width of 164.
    const std::int64_t left = std::min<std::int64_t>(x, 0);
    const std::int64_t top = std::min<std::int64_t>(y, 0);
    const std::int64_t right = std::max<std::int64_t>(right_edge, canvas_width);
    const std::int64_t bottom = std::max<std::int64_t>(bottom_edge, canvas_height);
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    // The default pixel must match the pixel size, since the fill and the row copies below both
    // depend on it.
    if (width < 0 || height < 0 || image.pixel_size < 1 ||
        image.default_pixel.size() != static_cast<std::size_t>(image.pixel_size)) {
        return std::nullopt;
    }
    std::uint64_t pixels = 0;
    std::uint64_t bytes = 0;
    // Limits the result to 2 to the power of 36 pixels whatever `max_bytes` allows, and makes sure
    // that both sides fit an int before they are narrowed.
    if (!multiply_fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), pixels) ||
        pixels > (std::uint64_t{1} << 36) ||
        !multiply_fits(pixels, static_cast<std::uint64_t>(image.pixel_size), bytes) || bytes > max_bytes ||
        bytes > std::numeric_limits<std::size_t>::max() || width > std::numeric_limits<std::int32_t>::max() ||
        height > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    RawImage grown;
    grown.x = static_cast<int>(left);
    grown.y = static_cast<int>(top);
    grown.width = static_cast<int>(width);
    grown.height = static_cast<int>(height);
    grown.pixel_size = image.pixel_size;
    grown.default_pixel = image.default_pixel;
    grown.default_is_zero = false;
    grown.pixels.resize(static_cast<std::size_t>(bytes));
    fill_with_pixel(grown.pixels, grown.default_pixel);
    if (has_area) {
        const auto source_stride = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.pixel_size);
        const auto target_stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(image.pixel_size);
        const auto column = static_cast<std::size_t>(x - left) * static_cast<std::size_t>(image.pixel_size);
        // Row by row, because the grown rows are usually longer than the source rows. `column`
        // skips the new area to the left.
        for (int row = 0; row < image.height; ++row) {
            std::memcpy(grown.pixels.data() + (static_cast<std::size_t>(y - top) + static_cast<std::size_t>(row)) *
                                                  target_stride + column,
                        image.pixels.data() + static_cast<std::size_t>(row) * source_stride, source_stride);
        }
    }
    return grown;
}

}  // namespace velmor::kra::detail
