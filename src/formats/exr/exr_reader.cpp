/*
 * Reads an OpenEXR file into a document with one float RGBA layer. tinyexr does the parsing and
 * decoding, but its input is checked in stages first: the attribute list before the header is
 * parsed, then the declared size against the file, then the tile table and the chunks it points
 * at. Each stage relies on the one before it, so their order matters. After decoding, channels are
 * matched by name, and scanline planes or full-resolution tiles are copied into interleaved
 * pixels.
 */
#include "formats/exr/exr_codec.h"

#include "formats/exr/exr_library_p.h"
#include "formats/file_extension.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::exr {
namespace {

using detail::ErrorText;
using detail::with_detail;

constexpr std::uint8_t kMagic[4] = {0x76, 0x2F, 0x31, 0x01};
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;
// One byte more than 64 MiB. Compared with >=, it lets an image of exactly 64 MiB through without
// the ratio test.
constexpr std::uint64_t kLargeDecodedBytes = 67108865;
// Decoded bytes accepted per byte of file once an image counts as large. The smallest such image,
// 67108865 bytes, needs a file of at least 65028 bytes.
constexpr std::uint64_t kMaxExpansion = 1032;
// Bitmap range (8192 bytes), its bounds and the Huffman lengths and header.
constexpr std::size_t kPizReadSlack = 65536;

[[noreturn]] void fail_damaged() { throw std::runtime_error("The OpenEXR file is damaged or truncated"); }
[[noreturn]] void fail_too_large() { throw std::runtime_error("The OpenEXR image is too large to open"); }

constexpr const char* kNotDecoded = "The OpenEXR file could not be decoded";

// Rounds up: 33 lines in chunks of 16 take (33 + 15) / 16 = 3. The divisor must not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept { return (a + b - 1) / b; }

// Image lines held by one chunk of a scanline file; compression types not listed store one line
// each. With ZIP, 100 lines make 7 chunks.
std::uint64_t lines_per_chunk(int compression) noexcept {
    switch (compression) {
    case TINYEXR_COMPRESSIONTYPE_ZIP: return 16;
    case TINYEXR_COMPRESSIONTYPE_PIZ: return 32;
    case TINYEXR_COMPRESSIONTYPE_ZFP: return 16;
    default: return 1;
    }
}

// Refuses headers whose image cannot fit the file or our limits, before
// tinyexr allocates anything for the pixels.
void check_plausible(const EXRHeader& header, std::uint64_t file_size) {
    // The window's corners are inclusive, so equal corners are a valid single pixel and only
    // reversed ones are refused.
    if (header.num_channels < 1 || header.data_window.max_x < header.data_window.min_x ||
        header.data_window.max_y < header.data_window.min_y) {
        fail_damaged();
    }
    // Widened before subtracting, because corners at opposite ends of the int range would overflow
    // an int.
    const std::int64_t width = std::int64_t{header.data_window.max_x} - header.data_window.min_x + 1;
    const std::int64_t height = std::int64_t{header.data_window.max_y} - header.data_window.min_y + 1;
    // Later code holds the sides as int, and this bound also keeps the product of the two within
    // 64 bits.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max()) {
        fail_too_large();
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const std::uint64_t pixels = w * h;  // both below 2^31
    if (pixels > kMaxPixels) {
        fail_too_large();
    }
    std::uint64_t bytes_per_pixel = 0;
    for (int c = 0; c < header.num_channels; ++c) {
        const EXRChannelInfo& channel = header.channels[c];
        // tinyexr aborts on other sample types and decodes every channel at full size.
        if (channel.pixel_type != TINYEXR_PIXELTYPE_UINT && channel.pixel_type != TINYEXR_PIXELTYPE_HALF &&
            channel.pixel_type != TINYEXR_PIXELTYPE_FLOAT) {
            fail_damaged();
        }
        if (channel.x_sampling != 1 || channel.y_sampling != 1) {
            throw std::runtime_error("OpenEXR files with subsampled channels are not supported");
        }
        // Adds up the sample sizes as stored in the file, not as requested for decoding: four half
        // channels make 8 bytes a pixel.
        bytes_per_pixel += channel.pixel_type == TINYEXR_PIXELTYPE_HALF ? 2 : 4;
    }
    // Tests by division, since the multiplication it protects could wrap and make a huge image
    // look small.
    if (bytes_per_pixel != 0 && pixels > std::numeric_limits<std::uint64_t>::max() / bytes_per_pixel) {
        fail_damaged();
    }
    const std::uint64_t decoded = pixels * bytes_per_pixel;
    // Small images are exempt from the ratio, so a tiny but highly compressible file still opens.
    if (decoded >= kLargeDecodedBytes && file_size * kMaxExpansion < decoded) {
        fail_damaged();
    }
    std::uint64_t chunks = 0;
    if (header.tiled) {
        // tinyexr aborts on a level mode it does not know.
        if (header.tile_size_x <= 0 || header.tile_size_y <= 0 || header.tile_level_mode < TINYEXR_TILE_ONE_LEVEL ||
            header.tile_level_mode > TINYEXR_TILE_RIPMAP_LEVELS) {
            fail_damaged();
        }
        const auto tile_x = static_cast<std::uint64_t>(header.tile_size_x);
        const auto tile_y = static_cast<std::uint64_t>(header.tile_size_y);
        // Counts the tiles of the full-resolution level only, so this is a lower bound for files
        // with more levels; check_tile_chunks counts them all.
        chunks = ceil_div(w, tile_x) * ceil_div(h, tile_y);
        // tinyexr allocates whole tiles, also where they pass the image's edge.
        const std::uint64_t padded = ceil_div(w, tile_x) * tile_x * ceil_div(h, tile_y) * tile_y;
        // A 100x100 image in 64x64 tiles occupies 2 x 2 whole tiles, 16384 pixels rather than
        // 10000. Refusing large values here also keeps the multiplication by the pixel size below
        // from wrapping.
        if (padded > kMaxPixels) {
            fail_too_large();
        }
        if (padded * bytes_per_pixel >= kLargeDecodedBytes && file_size * kMaxExpansion < padded * bytes_per_pixel) {
            fail_damaged();
        }
    } else {
        chunks = ceil_div(h, lines_per_chunk(header.compression_type));
        // A count of zero or less is treated as not stated and is not compared.
        if (header.chunk_count > 0 && static_cast<std::uint64_t>(header.chunk_count) != chunks) {
            fail_damaged();
        }
    }
    // Each chunk needs an 8-byte entry in the offset table, so a file of 800 bytes cannot hold
    // more than 100 chunks.
    if (chunks > file_size / 8) {
        fail_damaged();
    }
}

// tinyexr aborts on a "tiles" attribute that is not 9 bytes long, and on a
// "type" attribute that is unknown or disagrees with the tiles it has read so
// far (it converts whatever it parsed even after a parse error), so the
// attribute list is walked here first, the way tinyexr reads it. A header it
// would refuse is refused here too.
bool attributes_are_safe_to_parse(std::span<const std::uint8_t> bytes, bool tiled_file) {
    // Gives the size of the data when no zero byte follows. The start may equal that size but not
    // pass it, which holds below because each result is checked before the next search starts one
    // byte behind it.
    const auto nul_at = [&](std::size_t from) {
        return static_cast<std::size_t>(
            std::find(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), 0) - bytes.begin());
    };
    bool tiled = false;
    std::string_view type;
    std::size_t at = 8;
    for (int count = 0; count < TINYEXR_MAX_HEADER_ATTRIBUTES; ++count) {
        if (at >= bytes.size()) {
            return false;
        }
        if (bytes[at] == 0) {
            return true;
        }
        const std::size_t name_end = nul_at(at);
        if (name_end >= bytes.size()) {
            return false;
        }
        const std::size_t type_end = nul_at(name_end + 1);
        if (type_end >= bytes.size() || bytes.size() - type_end - 1 < 4) {
            return false;
        }
        const std::string_view name(reinterpret_cast<const char*>(bytes.data()) + at, name_end - at);
        const std::string_view kind(reinterpret_cast<const char*>(bytes.data()) + name_end + 1,
                                    type_end - name_end - 1);
        // Skips the zero byte that ends the type name and the four size bytes. It may equal the
        // size of the data, in which case only an empty value fits.
        const std::size_t value = type_end + 5;
        const std::uint32_t size = std::uint32_t{bytes[type_end + 1]} | std::uint32_t{bytes[type_end + 2]} << 8 |
                                   std::uint32_t{bytes[type_end + 3]} << 16 | std::uint32_t{bytes[type_end + 4]} << 24;
        // Compares with the bytes left over instead of adding, so a size near 2^32 cannot wrap. An
        // empty value is accepted for the "string" type alone.
        if (size > bytes.size() - value || (size == 0 && kind != "string")) {
            return false;
        }
        if (name == "tiles" && tiled_file) {
            if (size != 9) {
                return false;
            }
            tiled = true;
        } else if (name == "type" && size > 0 && bytes[value] != 0) {
            // The text ends at its first zero byte or at the stated size, whichever comes first.
            const std::size_t text_end = std::min(nul_at(value), value + size);
            type = std::string_view(reinterpret_cast<const char*>(bytes.data()) + value, text_end - value);
        }
        // Deep types stand for files this reader does not open.
        if (!type.empty() && !(type == "scanlineimage" && !tiled) && !(type == "tiledimage" && tiled)) {
            return false;
        }
        // The type test above has run after this attribute and not just at the end, so order
        // counts: "tiledimage" is refused if "tiles" has not come yet, and "scanlineimage" is
        // refused as soon as "tiles" follows it.
        at = value + size;
    }
    return true;
}

// Builds the value from the highest byte down, so the bytes 2C 01 give 300. At most 8 bytes fit,
// and the caller checks that they are there.
std::uint64_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int count) noexcept {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// Base-2 logarithm, rounded up only when the file asks for it and a set bit was shifted out. 5
// gives 2 rounded down and 3 rounded up, while 8 gives 3 either way. Both 0 and 1 give 0.
int round_log2(std::uint64_t x, int rounding) noexcept {
    int floor = 0;
    bool remainder = false;
    while (x > 1) {
        remainder = remainder || (x & 1) != 0;
        ++floor;
        x >>= 1;
    }
    return floor + (rounding == TINYEXR_TILE_ROUND_UP && remainder ? 1 : 0);
}

// Tiles across one side of each level, as the file's level mode and
// rounding define them.
std::vector<std::uint64_t> tiles_per_level(std::uint64_t side, std::uint64_t tile, int levels, int rounding) {
    std::vector<std::uint64_t> tiles;
    for (int level = 0; level < levels; ++level) {
        std::uint64_t size = side >> level;
        // Shifting back reveals whether halving lost anything: side 5 at level 1 is 2, and 2 << 1
        // is below 5, so rounding up makes it 3.
        if (rounding == TINYEXR_TILE_ROUND_UP && (size << level) < side) {
            ++size;
        }
        // The level count of a mipmap comes from the longer side, so the shorter one can shrink to
        // 0; it still counts as one pixel and therefore one tile.
        tiles.push_back(ceil_div(std::max<std::uint64_t>(size, 1), tile));
    }
    return tiles;
}

// tinyexr trusts the tile coordinates stored in each chunk (its arithmetic on
// them can overflow) and rebuilds a table with empty entries without bounds
// checks, so every entry and the chunk it points at are checked here.
void check_tile_chunks(const EXRHeader& header, std::span<const std::uint8_t> bytes) {
    const auto w = static_cast<std::uint64_t>(std::int64_t{header.data_window.max_x} - header.data_window.min_x + 1);
    const auto h = static_cast<std::uint64_t>(std::int64_t{header.data_window.max_y} - header.data_window.min_y + 1);
    const int rounding = header.tile_rounding_mode;
    int x_levels = 1;
    int y_levels = 1;
    // A mipmap halves both sides together and has one level number, while a ripmap halves each
    // side on its own. Every other mode accepted by check_plausible has a single level.
    if (header.tile_level_mode == TINYEXR_TILE_MIPMAP_LEVELS) {
        x_levels = y_levels = round_log2(std::max(w, h), rounding) + 1;
    } else if (header.tile_level_mode == TINYEXR_TILE_RIPMAP_LEVELS) {
        x_levels = round_log2(w, rounding) + 1;
        y_levels = round_log2(h, rounding) + 1;
    }
    const std::vector<std::uint64_t> x_tiles =
        tiles_per_level(w, static_cast<std::uint64_t>(header.tile_size_x), x_levels, rounding);
    const std::vector<std::uint64_t> y_tiles =
        tiles_per_level(h, static_cast<std::uint64_t>(header.tile_size_y), y_levels, rounding);
    // A ripmap has tiles for every pairing of an x level with a y level, a mipmap only for equal
    // levels. For 100x50 in 64x64 tiles, rounded down, the mipmap has 2 + 6 = 8 entries and the
    // ripmap 8 * 6 = 48.
    std::uint64_t entries = 0;
    if (header.tile_level_mode == TINYEXR_TILE_RIPMAP_LEVELS) {
        for (const std::uint64_t ny : y_tiles) {
            for (const std::uint64_t nx : x_tiles) {
                entries += nx * ny;
            }
        }
    } else {
        for (std::size_t level = 0; level < x_tiles.size(); ++level) {
            entries += x_tiles[level] * y_tiles[level];
        }
    }
    // The header length leaves out the 8 bytes of magic number and version, so they are added to
    // find the offset table.
    const std::uint64_t table = 8 + std::uint64_t{header.header_len};
    // Dividing the remaining bytes by the entry size avoids multiplying an unchecked count;
    // table_end below can then be computed without wrapping.
    if (table > bytes.size() || entries > (bytes.size() - table) / 8) {
        fail_damaged();
    }
    const std::uint64_t table_end = table + entries * 8;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t offset = read_le(bytes, static_cast<std::size_t>(table + i * 8), 8);
        // A chunk must lie behind the table and have room for its 20-byte start: four coordinates
        // and a length, 4 bytes each. An empty entry, 0, fails the first comparison. The second
        // must precede the subtraction, which would wrap for an offset past the end.
        if (offset < table_end || offset > bytes.size() || bytes.size() - offset < 20) {
            fail_damaged();
        }
        const auto at = static_cast<std::size_t>(offset);
        const auto tile_x = static_cast<std::int32_t>(read_le(bytes, at, 4));
        const auto tile_y = static_cast<std::int32_t>(read_le(bytes, at + 4, 4));
        const auto level_x = static_cast<std::int32_t>(read_le(bytes, at + 8, 4));
        const auto level_y = static_cast<std::int32_t>(read_le(bytes, at + 12, 4));
        // The level numbers are tested first because they index the tile counts in the later
        // comparisons. Outside ripmaps both levels must agree, since mixed pairs such as level 1
        // by 0 do not exist there.
        if (level_x < 0 || level_x >= x_levels || level_y < 0 || level_y >= y_levels ||
            (header.tile_level_mode != TINYEXR_TILE_RIPMAP_LEVELS && level_x != level_y) || tile_x < 0 ||
            tile_y < 0 || static_cast<std::uint64_t>(tile_x) >= x_tiles[static_cast<std::size_t>(level_x)] ||
            static_cast<std::uint64_t>(tile_y) >= y_tiles[static_cast<std::size_t>(level_y)]) {
            fail_damaged();
        }
    }
}

// Indices into the header's channel list, which also number the decoded planes; -1 means that the
// file has no such channel.
struct ChannelRoles {
    int r = -1;
    int g = -1;
    int b = -1;
    int a = -1;
    int y = -1;
};

ChannelRoles channel_roles(const EXRHeader& header) {
    ChannelRoles roles;
    for (int c = 0; c < header.num_channels; ++c) {
        const char* name = header.channels[c].name;
        // Accepts names of exactly one character, so a layer channel such as "diffuse.R" is passed
        // over. Matching is case-sensitive, and a repeated name leaves the last index in place.
        if (name[0] == '\0' || name[1] != '\0') {
            continue;
        }
        switch (name[0]) {
        case 'R': roles.r = c; break;
        case 'G': roles.g = c; break;
        case 'B': roles.b = c; break;
        case 'A': roles.a = c; break;
        case 'Y': roles.y = c; break;
        default: break;
        }
    }
    return roles;
}

// Sample i of one loaded channel plane.
float load_sample(const unsigned char* plane, int type, std::size_t i) noexcept {
    // Unsigned integers are scaled by 2^-32 to the range 0 to 1, so 2147483648 becomes 0.5. Other
    // planes are read as 4-byte floats, which holds because read_exr asks tinyexr to convert half
    // samples.
    if (type == TINYEXR_PIXELTYPE_UINT) {
        std::uint32_t v;
        std::memcpy(&v, plane + i * 4, 4);
        return static_cast<float>(static_cast<double>(v) * 0x1p-32);
    }
    float v;
    std::memcpy(&v, plane + i * 4, 4);
    return std::isfinite(v) ? v : 0.0f;
}

// Borrowed pointers into the planes of the decoded image, usable while that image exists. A null
// alpha pointer means that the file has no alpha.
struct PlaneSet {
    const unsigned char* r = nullptr;
    const unsigned char* g = nullptr;
    const unsigned char* b = nullptr;
    const unsigned char* a = nullptr;
    int r_type = TINYEXR_PIXELTYPE_FLOAT;
    int g_type = TINYEXR_PIXELTYPE_FLOAT;
    int b_type = TINYEXR_PIXELTYPE_FLOAT;
    int a_type = TINYEXR_PIXELTYPE_FLOAT;
};

PlaneSet planes_of(unsigned char** images, const EXRHeader& header, const ChannelRoles& roles) {
    // Colour needs all three channels; with any of them missing, Y supplies red, green and blue
    // alike. read_exr has already refused files that have neither, so no index used here is -1.
    const bool color = roles.r >= 0 && roles.g >= 0 && roles.b >= 0;
    const int r = color ? roles.r : roles.y;
    const int g = color ? roles.g : roles.y;
    const int b = color ? roles.b : roles.y;
    PlaneSet set;
    set.r = images[r];
    set.g = images[g];
    set.b = images[b];
    set.r_type = header.requested_pixel_types[r];
    set.g_type = header.requested_pixel_types[g];
    set.b_type = header.requested_pixel_types[b];
    if (roles.a >= 0) {
        set.a = images[roles.a];
        set.a_type = header.requested_pixel_types[roles.a];
    }
    return set;
}

// Colour is not clamped, so values above 1 survive. Without an alpha plane the fourth value is
// left alone, and the 1.0 that read_exr put there stays.
void store_pixel(float* out, const PlaneSet& planes, std::size_t i) noexcept {
    out[0] = load_sample(planes.r, planes.r_type, i);
    out[1] = load_sample(planes.g, planes.g_type, i);
    out[2] = load_sample(planes.b, planes.b_type, i);
    if (planes.a) {
        out[3] = std::clamp(load_sample(planes.a, planes.a_type, i), 0.0f, 1.0f);
    }
}

}  // namespace

const std::vector<std::string>& exr_extensions() {
    static const std::vector<std::string> extensions{"exr"};
    return extensions;
}

bool is_exr_extension(std::string_view extension) { return normalized_extension(extension, false) == "exr"; }

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

FormatReadResult read_exr(std::span<const std::uint8_t> bytes) {
    if (!sniff(bytes)) {
        throw std::runtime_error("This file is not an OpenEXR image");
    }
    if (bytes.size() < 8 || bytes[4] != 2) {
        fail_damaged();
    }
    const std::uint8_t flags = bytes[5];
    if (flags & 0x10) {
        throw std::runtime_error("Multi-part OpenEXR files are not supported");
    }
    if (flags & 0x08) {
        throw std::runtime_error("Deep OpenEXR files are not supported");
    }
    // Filled in by hand from the flag byte, after the multi-part and deep flags have been ruled
    // out.
    EXRVersion version{};
    version.version = 2;
    version.tiled = (flags & 0x02) ? 1 : 0;
    version.long_name = (flags & 0x04) ? 1 : 0;

    // Has to come before the header is parsed: the walk exists to catch the attributes on which
    // tinyexr would abort the program instead of returning an error.
    if (!attributes_are_safe_to_parse(bytes, version.tiled != 0)) {
        fail_damaged();
    }
    detail::Header header;
    {
        const char* raw = nullptr;
        const int status = ParseEXRHeaderFromMemory(&header.value, &version, bytes.data(), bytes.size(), &raw);
        const ErrorText error(raw);
        if (status != TINYEXR_SUCCESS) {
            throw std::runtime_error(with_detail(kNotDecoded, error));
        }
    }
    EXRHeader& h = header.value;
    // Half samples are requested as floats, so every decoded sample takes 4 bytes and load_sample
    // needs just two cases. The request must be in place before the image is loaded.
    for (int c = 0; c < h.num_channels; ++c) {
        h.requested_pixel_types[c] =
            h.pixel_types[c] == TINYEXR_PIXELTYPE_UINT ? TINYEXR_PIXELTYPE_UINT : TINYEXR_PIXELTYPE_FLOAT;
    }
    // Comes before the tile check, which divides by the tile sizes and relies on this call having
    // found them positive.
    check_plausible(h, bytes.size());
    if (h.tiled) {
        check_tile_chunks(h, bytes);
    }
    const ChannelRoles roles = channel_roles(h);
    // Tested before decoding, so a file with nothing to show does not cost a full decode.
    if (!(roles.r >= 0 && roles.g >= 0 && roles.b >= 0) && roles.y < 0) {
        throw std::runtime_error("This OpenEXR file has no R, G, B or Y channels to show");
    }

    // tinyexr's PIZ decoder reads a chunk's bitmap and Huffman header before
    // it checks them against the chunk's length, up to kPizReadSlack bytes
    // past a short chunk: behind a zeroed tail those reads stay in our memory.
    std::vector<std::uint8_t> padded;
    if (h.compression_type == TINYEXR_COMPRESSIONTYPE_PIZ) {
        padded.assign(bytes.begin(), bytes.end());
        padded.resize(padded.size() + kPizReadSlack);
    }
    // Other compressions decode straight from the caller's bytes, without a copy.
    const std::uint8_t* const data = padded.empty() ? bytes.data() : padded.data();

    detail::Image image;
    {
        const char* raw = nullptr;
        // tinyexr sets the channel count only on success, but its own clean-up
        // after a failed decode needs it to release the planes.
        image.value.num_channels = h.num_channels;
        // The true length is passed even when the data is padded, so the zero tail is never taken
        // for part of the file.
        const int status = LoadEXRImageFromMemory(&image.value, &h, data, bytes.size(), &raw);
        const ErrorText error(raw);
        if (status != TINYEXR_SUCCESS) {
            throw std::runtime_error(with_detail(kNotDecoded, error));
        }
        // Set only once loading has succeeded, so that the owner's destructor frees the planes
        // from here on, including when a later step throws.
        image.loaded = true;
    }
    const EXRImage& img = image.value;
    if (img.width < 1 || img.height < 1) {
        fail_damaged();
    }
    const int width = img.width;
    const int height = img.height;
    PixelBuffer pixels(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    auto* out = reinterpret_cast<float*>(pixels.data().data());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Starts as opaque black: pixels that no tile covers keep this value, and files without alpha
    // keep the 1.0.
    for (std::size_t i = 0; i < count; ++i) {
        out[i * 4 + 0] = 0.0f;
        out[i * 4 + 1] = 0.0f;
        out[i * 4 + 2] = 0.0f;
        out[i * 4 + 3] = 1.0f;
    }

    if (img.images) {
        const PlaneSet planes = planes_of(img.images, h, roles);
        for (std::size_t i = 0; i < count; ++i) {
            store_pixel(out + i * 4, planes, i);
        }
    } else if (img.tiles) {
        for (int t = 0; t < img.num_tiles; ++t) {
            const EXRTile& tile = img.tiles[t];
            // Only the full-resolution level is shown; the smaller copies in mipmap and ripmap
            // files are passed over.
            if (tile.level_x != 0 || tile.level_y != 0 || !tile.images) {
                continue;
            }
            const PlaneSet planes = planes_of(tile.images, h, roles);
            // Tile offsets count tiles, not pixels: offset 2 with 64-pixel tiles starts at 128.
            const std::int64_t x0 = std::int64_t{tile.offset_x} * h.tile_size_x;
            const std::int64_t y0 = std::int64_t{tile.offset_y} * h.tile_size_y;
            for (int ty = 0; ty < tile.height; ++ty) {
                const std::int64_t y = y0 + ty;
                // Rows and columns of a tile that fall outside the image are dropped.
                if (y < 0 || y >= height) {
                    continue;
                }
                for (int tx = 0; tx < tile.width; ++tx) {
                    const std::int64_t x = x0 + tx;
                    if (x < 0 || x >= width) {
                        continue;
                    }
                    // Rows in a tile's plane are a full tile width apart even when the tile at the
                    // edge uses less: in a 64-pixel tile that is 36 wide, the second row starts at
                    // sample 64.
                    const std::size_t source = static_cast<std::size_t>(ty) * static_cast<std::size_t>(h.tile_size_x) +
                                               static_cast<std::size_t>(tx);
                    store_pixel(out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x)) * 4,
                                planes, source);
                }
            }
        }
    } else {
        throw std::runtime_error(kNotDecoded);
    }

    // The canvas has the size of the decoded image, and the layer is added without an offset, so
    // the position of the data window is not carried over.
    Document document(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    document.add_pixel_layer("Background", std::move(pixels));
    return {std::move(document), {}, false};
}

}  // namespace velmor::exr
