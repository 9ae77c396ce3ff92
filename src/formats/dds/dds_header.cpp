/*
 * Reads a DDS file header and works out what the pixel data is and how many bytes it takes.
 * parse_header validates the fields, fills in defaults and returns a Header, whose corrected depth
 * and array size image_count and texture_layout then rely on. resolve_source_format reduces a DXGI
 * number, a four-character code or a set of bit masks to one SourceFormat, from which
 * image_byte_size and mip_chain_byte_size compute lengths. Unusable headers end in
 * std::runtime_error through fail. Smaller helpers translate compression tokens, count mip levels
 * and build format names.
 */
#include "formats/dds/dds_header.h"

#include "formats/file_extension.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <stdexcept>

namespace velmor::dds {

namespace {

constexpr const char* kTruncated = "DDS texture is truncated: the header is incomplete";

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string decimal(std::uint64_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// Joins the bytes low first, so the result does not depend on the host's byte order. Bounds are
// not checked: callers must have made sure that four bytes exist at offset.
std::uint32_t word(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Packs four characters the way word reads them, so the file signature becomes 0x20534444 and can
// be compared directly. The array type admits only a literal of four characters plus its
// terminator.
constexpr std::uint32_t code(const char (&text)[5]) noexcept {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

bool is_volume(const Header& header) noexcept {
    return (header.caps2 & kCaps2Volume) != 0 || (header.dx10 && header.dx10->resource_dimension == 4);
}

SourceFormat block(SourceKind kind, std::string name, bool alpha, bool is_signed = false) {
    SourceFormat format;
    format.kind = kind;
    format.name = std::move(name);
    format.has_alpha = alpha;
    format.is_signed = is_signed;
    return format;
}

SourceFormat masked(std::string name, std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                    std::uint32_t a) {
    SourceFormat format;
    format.kind = SourceKind::masked;
    format.name = std::move(name);
    format.bits_per_pixel = bits;
    // Same field order as parse_header fills from a file, so formats from the DXGI table and
    // legacy mask formats share one description.
    format.pixel_format = {a != 0 ? 0x41u : 0x40u, 0, bits, r, g, b, a};
    format.has_alpha = a != 0;
    return format;
}

SourceFormat floats(std::string name, std::uint32_t channels, std::uint32_t bits) {
    SourceFormat format;
    format.kind = SourceKind::float_rgba;
    format.name = std::move(name);
    format.bits_per_pixel = channels * bits;
    format.has_alpha = channels == 4;
    format.channels = channels;
    format.bits_per_channel = bits;
    return format;
}

SourceFormat unorm16(std::string name) {
    SourceFormat format;
    format.kind = SourceKind::unorm16_rgba;
    format.name = std::move(name);
    format.bits_per_pixel = 64;
    format.has_alpha = true;
    return format;
}

// Typeless numbers such as 27 or 70 are read like their UNORM neighbour, and 94 as unsigned BC6H.
// Masks name bits of a little-endian pixel, so R8G8B8A8 has red in the lowest byte. An unlisted
// number gives nullopt, which resolve_source_format turns into an error.
std::optional<SourceFormat> dxgi_format(std::uint32_t dxgi) {
    using K = SourceKind;
    switch (dxgi) {
    case 2: return floats("R32G32B32A32_FLOAT", 4, 32);
    case 6: return floats("R32G32B32_FLOAT", 3, 32);
    case 10: return floats("R16G16B16A16_FLOAT", 4, 16);
    case 11: return unorm16("R16G16B16A16_UNORM");
    case 24: return masked("R10G10B10A2_UNORM", 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000);
    case 27:
    case 28: return masked("R8G8B8A8_UNORM", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    case 29: return masked("R8G8B8A8_UNORM_SRGB", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    case 49: return masked("R8G8_UNORM", 16, 0xFF, 0xFF00, 0, 0);
    case 61: {
        SourceFormat format = masked("R8_UNORM", 8, 0xFF, 0, 0, 0);
        format.luminance = true;
        return format;
    }
    case 65: {
        SourceFormat format = masked("A8_UNORM", 8, 0, 0, 0, 0xFF);
        format.alpha_only = true;
        return format;
    }
    case 70:
    case 71: return block(K::bc1, "BC1_UNORM", true);
    case 72: return block(K::bc1, "BC1_UNORM_SRGB", true);
    case 73:
    case 74: return block(K::bc2, "BC2_UNORM", true);
    case 75: return block(K::bc2, "BC2_UNORM_SRGB", true);
    case 76:
    case 77: return block(K::bc3, "BC3_UNORM", true);
    case 78: return block(K::bc3, "BC3_UNORM_SRGB", true);
    case 79:
    case 80: return block(K::bc4, "BC4_UNORM", false);
    case 81: return block(K::bc4, "BC4_SNORM", false, true);
    case 82:
    case 83: return block(K::bc5, "BC5_UNORM", false);
    case 84: return block(K::bc5, "BC5_SNORM", false, true);
    case 85: return masked("B5G6R5_UNORM", 16, 0xF800, 0x7E0, 0x1F, 0);
    case 86: return masked("B5G5R5A1_UNORM", 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    case 87:
    case 90: return masked("B8G8R8A8_UNORM", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    case 88:
    case 92: return masked("B8G8R8X8_UNORM", 32, 0xFF0000, 0xFF00, 0xFF, 0);
    case 91: return masked("B8G8R8A8_UNORM_SRGB", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    case 93: return masked("B8G8R8X8_UNORM_SRGB", 32, 0xFF0000, 0xFF00, 0xFF, 0);
    case 94:
    case 95: return block(K::bc6h, "BC6H_UF16", false);
    case 96: return block(K::bc6h, "BC6H_SF16", false, true);
    case 97:
    case 98: return block(K::bc7, "BC7_UNORM", true);
    case 99: return block(K::bc7, "BC7_UNORM_SRGB", true);
    case 115: return masked("B4G4R4A4_UNORM", 16, 0xF00, 0xF0, 0xF, 0xF000);
    default: return std::nullopt;
    }
}

std::optional<SourceFormat> fourcc_format(std::uint32_t four_cc) {
    using K = SourceKind;
    // DXT2 and DXT4 use the block layouts of DXT3 and DXT5 but hold colours already multiplied by
    // alpha; alpha_mode reports the same for them.
    const auto premultiplied = [](SourceFormat format) {
        format.premultiplied = true;
        return format;
    };
    if (four_cc == code("DXT1")) return block(K::bc1, "DXT1", true);
    if (four_cc == code("DXT2")) return premultiplied(block(K::bc2, "DXT2", true));
    if (four_cc == code("DXT3")) return block(K::bc2, "DXT3", true);
    if (four_cc == code("DXT4")) return premultiplied(block(K::bc3, "DXT4", true));
    if (four_cc == code("DXT5")) return block(K::bc3, "DXT5", true);
    if (four_cc == code("ATI1")) return block(K::bc4, "ATI1", false);
    if (four_cc == code("BC4U")) return block(K::bc4, "BC4U", false);
    if (four_cc == code("BC4S")) return block(K::bc4, "BC4S", false, true);
    if (four_cc == code("ATI2")) return block(K::bc5, "ATI2", false);
    if (four_cc == code("BC5U")) return block(K::bc5, "BC5U", false);
    if (four_cc == code("BC5S")) return block(K::bc5, "BC5S", false, true);
    // These are D3DFORMAT numbers, stored in the four-character field as plain integers.
    if (four_cc == 36) return unorm16("A16B16G16R16");
    if (four_cc == 113) return floats("A16B16G16R16F", 4, 16);
    if (four_cc == 116) return floats("A32B32G32R32F", 4, 32);
    return std::nullopt;
}

// Resolves a legacy header that has no four-character code. Palette, YUV and bump-map layouts are
// refused first; then the copied masks are adjusted through out, while pf keeps what the file
// said.
SourceFormat masked_format(const Header& header) {
    const PixelFormatDescriptor& pf = header.pixel_format;
    if ((pf.flags & (kPixelPalette4 | kPixelPalette8)) != 0) {
        fail("Palettized DDS textures are not supported");
    }
    if ((pf.flags & kPixelYuv) != 0) {
        fail("YUV DDS textures are not supported");
    }
    if ((pf.flags & kPixelBumpDuDv) != 0) {
        fail("Bump-map (signed) DDS textures are not supported");
    }
    const std::uint32_t bits = pf.rgb_bit_count;
    // Whole bytes are required because image_byte_size divides the bit count by 8.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        fail("Unsupported DDS pixel format: " + decimal(bits) + " bits per pixel with bit masks");
    }
    SourceFormat format;
    format.kind = SourceKind::masked;
    format.bits_per_pixel = bits;
    format.pixel_format = pf;
    PixelFormatDescriptor& out = format.pixel_format;
    // A red mask alone counts as luminance even without the luminance flag, unless the RGB flag
    // marks it as a real red channel.
    format.luminance = (pf.flags & kPixelLuminance) != 0 ||
                       ((pf.flags & kPixelRgb) == 0 && pf.r_mask != 0 && pf.g_mask == 0 && pf.b_mask == 0);
    if (!format.luminance && pf.r_mask == 0 && pf.g_mask == 0 && pf.b_mask == 0) {
        // Without colour masks there must be an alpha flag. A missing alpha mask is accepted only
        // at 8 bits per pixel, where the whole byte is taken as alpha and the mask becomes 0xFF.
        if ((pf.flags & (kPixelAlphaPixels | kPixelAlpha)) == 0 || (pf.a_mask == 0 && bits != 8)) {
            fail("DDS pixel format has no colour or alpha channel masks");
        }
        format.alpha_only = true;
        if (out.a_mask == 0) {
            out.a_mask = 0xFF;
        }
    }
    for (std::uint32_t* mask : {&out.r_mask, &out.g_mask, &out.b_mask, &out.a_mask}) {
        if (*mask == 0) {
            continue;
        }
        const auto shift = static_cast<std::uint32_t>(std::countr_zero(*mask));
        const auto count = static_cast<std::uint32_t>(std::popcount(*mask));
        if (count > 16 || count > bits) {
            fail("DDS pixel format bit masks do not fit the pixel size");
        }
        // A mask that reaches above the pixel is moved down until it fits: 0xFF0000 in a 16-bit
        // pixel has shift 16 and count 8, moves by 8 and becomes 0xFF00. Because count <= bits,
        // the move is never larger than shift and no set bit is lost.
        if (shift + count > bits) {
            *mask >>= shift + count - bits;
        }
    }
    format.has_alpha = out.a_mask != 0;
    format.name = masked_format_name(out, format.luminance, format.alpha_only);
    return format;
}

}  // namespace

const std::vector<std::string>& dds_extensions() {
    static const std::vector<std::string> extensions = {"dds"};
    return extensions;
}

bool is_dds_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = dds_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    // The size test must come first because word does not check bounds. Dimensions and format are
    // not looked at, so parse_header can still refuse a file that passes here.
    return bytes.size() >= 128 && word(bytes, 0) == code("DDS ") && word(bytes, 4) == 124 && word(bytes, 76) == 32;
}

// Length checks stand before the reads that need them. The signature is tested first, so a short
// foreign file is reported as not DDS, while a DDS file that was cut off is reported as truncated.
Header parse_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || word(bytes, 0) != code("DDS ")) {
        fail("Not a DDS texture: the 'DDS ' signature is missing");
    }
    if (bytes.size() < 8) {
        fail(kTruncated);
    }
    if (word(bytes, 4) != 124) {
        fail("DDS header has an unexpected size");
    }
    if (bytes.size() < 80) {
        fail(kTruncated);
    }
    if (word(bytes, 76) != 32) {
        fail("DDS pixel format block has an unexpected size");
    }
    if (bytes.size() < 128) {
        fail(kTruncated);
    }
    Header header;
    header.flags = word(bytes, 8);
    header.height = word(bytes, 12);
    header.width = word(bytes, 16);
    header.pitch_or_linear_size = word(bytes, 20);
    header.depth = word(bytes, 24);
    header.mip_map_count = word(bytes, 28);
    header.pixel_format = {word(bytes, 80), word(bytes, 84), word(bytes, 88), word(bytes, 92),
                           word(bytes, 96), word(bytes, 100), word(bytes, 104)};
    header.caps = word(bytes, 108);
    header.caps2 = word(bytes, 112);
    header.data_offset = 128;
    // The DX10 extension adds five 32-bit words, 128 + 20 = 148, and the pixel data starts behind
    // it.
    if ((header.pixel_format.flags & kPixelFourCc) != 0 && header.pixel_format.four_cc == code("DX10")) {
        if (bytes.size() < 148) {
            fail(kTruncated);
        }
        Dx10Header dx10{word(bytes, 128), word(bytes, 132), word(bytes, 136), word(bytes, 140), word(bytes, 144)};
        header.data_offset = 148;
        if (dx10.resource_dimension < 2 || dx10.resource_dimension > 4) {
            fail("DDS texture has an unknown resource dimension");
        }
        if (dx10.array_size == 0) {
            dx10.array_size = 1;
        }
        if (dx10.array_size > 2048) {
            fail("DDS texture array size " + decimal(dx10.array_size) + " is out of range");
        }
        // Dimension 2 is a 1D texture. Its stored height is replaced before the range check below,
        // which would refuse a 0.
        if (dx10.resource_dimension == 2) {
            header.height = 1;
        }
        header.dx10 = dx10;
    }
    if (header.width < 1 || header.width > 16384 || header.height < 1 || header.height > 16384) {
        fail("DDS texture has an invalid size (" + decimal(header.width) + "x" + decimal(header.height) + ")");
    }
    if (header.mip_map_count == 0) {
        header.mip_map_count = 1;
    }
    // The longest side allowed, 16384, has a full chain of 15 levels, so a count of 16 or more
    // cannot be right.
    if (header.mip_map_count >= 16) {
        fail("DDS texture claims " + decimal(header.mip_map_count) + " mip levels");
    }
    // After this step depth is 1 to 2048 for a volume and 1 for anything else, whatever a flat
    // texture stored in the field.
    if (is_volume(header)) {
        if (header.depth == 0) {
            header.depth = 1;
        }
        if (header.depth > 2048) {
            fail("DDS volume texture depth " + decimal(header.depth) + " is out of range");
        }
    } else {
        header.depth = 1;
    }
    // Must follow the corrections to array_size and depth, which image_count reads. The product is
    // formed in 64 bits and counts top-level pixels: one 16384 × 16384 image is exactly 2^28 and
    // passes, a full cube map of that size does not.
    const std::uint32_t images = image_count(header);
    if (std::uint64_t{images} * header.width * header.height > (std::uint64_t{1} << 28)) {
        fail("DDS texture holds too many pixels across its " + decimal(images) + " images");
    }
    return header;
}

// A DX10 header takes precedence over the legacy caps2 bits. Its array_size counts whole cubes, so
// 2 with the cube bit set gives 12 images.
std::uint32_t image_count(const Header& header) noexcept {
    if (header.dx10) {
        if (header.dx10->resource_dimension == 4) {
            return header.depth;
        }
        return std::max<std::uint32_t>(header.dx10->array_size, 1) * ((header.dx10->misc_flag & 0x4) != 0 ? 6 : 1);
    }
    if ((header.caps2 & kCaps2Volume) != 0) {
        return header.depth;
    }
    if ((header.caps2 & kCaps2Cubemap) != 0) {
        // One bit stands for one stored face, so three bits mean three images. A cube map without
        // face bits counts as complete.
        const auto faces = static_cast<std::uint32_t>(std::popcount(header.caps2 & kCaps2AllFaces));
        return faces == 0 ? 6 : faces;
    }
    return 1;
}

// Tests in the same order as image_count, so the two agree about a header. An array of one element
// is plain, and an array of cubes is still a cube.
TextureLayout texture_layout(const Header& header) noexcept {
    if (header.dx10) {
        if (header.dx10->resource_dimension == 4) {
            return TextureLayout::volume;
        }
        if ((header.dx10->misc_flag & 0x4) != 0) {
            return TextureLayout::cube;
        }
        return header.dx10->array_size >= 2 ? TextureLayout::array : TextureLayout::plain;
    }
    if ((header.caps2 & kCaps2Volume) != 0) {
        return TextureLayout::volume;
    }
    return (header.caps2 & kCaps2Cubemap) != 0 ? TextureLayout::cube : TextureLayout::plain;
}

AlphaMode alpha_mode(const Header& header) noexcept {
    if (header.dx10) {
        // The cast needs the AlphaMode values 1 to 4 to equal the numbers stored in the file; 0
        // and 5 to 7 become unknown.
        const std::uint32_t mode = header.dx10->misc_flags2 & 7;
        return mode >= 1 && mode <= 4 ? static_cast<AlphaMode>(mode) : AlphaMode::unknown;
    }
    const PixelFormatDescriptor& pf = header.pixel_format;
    if ((pf.flags & kPixelFourCc) != 0 && (pf.four_cc == code("DXT2") || pf.four_cc == code("DXT4"))) {
        return AlphaMode::premultiplied;
    }
    return AlphaMode::unknown;
}

SourceFormat resolve_source_format(const Header& header) {
    // DX10 comes first because such a header also carries a four-character code, the DX10 marker
    // itself, which fourcc_format does not know.
    if (header.dx10) {
        std::optional<SourceFormat> format = dxgi_format(header.dx10->dxgi_format);
        if (!format) {
            fail("Unsupported DDS pixel format: DXGI format " + decimal(header.dx10->dxgi_format));
        }
        return *std::move(format);
    }
    if ((header.pixel_format.flags & kPixelFourCc) != 0) {
        const std::uint32_t four_cc = header.pixel_format.four_cc;
        std::optional<SourceFormat> format = fourcc_format(four_cc);
        if (!format) {
            fail(four_cc < 256 ? "Unsupported DDS pixel format: D3D format " + decimal(four_cc)
                               : "Unsupported DDS pixel format '" + fourcc_text(four_cc) + "'");
        }
        return *std::move(format);
    }
    return masked_format(header);
}

// Defined by exclusion: a new uncompressed SourceKind must be added here, or block_bytes will size
// it as 16-byte blocks.
bool is_block_kind(SourceKind kind) noexcept {
    return kind != SourceKind::masked && kind != SourceKind::unorm16_rgba && kind != SourceKind::float_rgba;
}

std::uint32_t block_bytes(SourceKind kind) noexcept {
    if (!is_block_kind(kind)) {
        return 0;
    }
    return kind == SourceKind::bc1 || kind == SourceKind::bc4 ? 8 : 16;
}

std::uint64_t image_byte_size(const SourceFormat& format, std::uint32_t width, std::uint32_t height) noexcept {
    if (is_block_kind(format.kind)) {
        // Partial blocks are stored whole: a 5 × 5 BC1 image takes 2 × 2 × 8 = 32 bytes.
        return ((std::uint64_t{width} + 3) / 4) * ((std::uint64_t{height} + 3) / 4) * block_bytes(format.kind);
    }
    return std::uint64_t{width} * height * (format.bits_per_pixel / 8);
}

// Covers a single image. BC1 at 8 × 8 with 4 levels takes 32 + 8 + 8 + 8 = 56 bytes, as even the 1
// × 1 level needs a full block.
std::uint64_t mip_chain_byte_size(const SourceFormat& format, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t levels) noexcept {
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        total += image_byte_size(format, width, height);
        width = std::max<std::uint32_t>(width / 2, 1);
        height = std::max<std::uint32_t>(height / 2, 1);
    }
    return total;
}

std::string_view compression_token(Compression compression) noexcept {
    switch (compression) {
    case Compression::uncompressed: return "uncompressed";
    case Compression::bc1: return "bc1";
    case Compression::bc3: return "bc3";
    case Compression::bc4: return "bc4";
    case Compression::bc5: return "bc5";
    case Compression::bc7: return "bc7";
    default: return "auto";
    }
}

// Searches through compression_token, so a token is spelled in one place. Only values 0 to 6 are
// tried; an enumerator beyond 6 needs a larger bound.
std::optional<Compression> compression_from_token(std::string_view token) noexcept {
    for (int value = 0; value <= 6; ++value) {
        const auto compression = static_cast<Compression>(value);
        if (compression_token(compression) == token) {
            return compression;
        }
    }
    return std::nullopt;
}

// Counts halvings of the longer side: 5 × 2 goes 5, 2, 1 and gives 3. A size below 2 gives 1.
int mip_count_for(int width, int height) noexcept {
    int size = std::max(width, height);
    int levels = 1;
    while (size >= 2) {
        size /= 2;
        ++levels;
    }
    return levels;
}

// The inverse of code, lowest byte first; unprintable bytes become question marks so that the text
// can go into a message.
std::string fourcc_text(std::uint32_t value) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
        text.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?');
    }
    return text;
}

// Channels are named from the highest bits down: masks 0xF800, 0x7E0 and 0x1F give R5G6B5. With
// luminance set, r_mask is named L and the other colour masks are ignored.
std::string masked_format_name(const PixelFormatDescriptor& format, bool luminance, bool alpha_only) {
    struct Part {
        char letter;
        int shift;
        int bits;
    };
    std::vector<Part> parts;
    const auto add = [&](char letter, std::uint32_t mask) {
        if (mask != 0) {
            parts.push_back({letter, std::countr_zero(mask), std::popcount(mask)});
        }
    };
    add('A', format.a_mask);
    if (luminance) {
        add('L', format.r_mask);
    } else if (!alpha_only) {
        add('R', format.r_mask);
        add('G', format.g_mask);
        add('B', format.b_mask);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.shift > b.shift; });
    int used = 0;
    std::string name;
    for (const Part& part : parts) {
        name.push_back(part.letter);
        name += decimal(static_cast<std::uint64_t>(part.bits));
        used += part.bits;
    }
    // Bits that no mask covers go in front as X, wherever they lie in the pixel: three 5-bit
    // channels in 16 bits give X1R5G5B5.
    if (static_cast<int>(format.rgb_bit_count) > used) {
        name = "X" + decimal(format.rgb_bit_count - static_cast<std::uint32_t>(used)) + name;
    }
    return name;
}

}  // namespace velmor::dds
