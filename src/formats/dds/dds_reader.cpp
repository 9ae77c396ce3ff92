/*
 * Turns DDS bytes into a document with one layer per face, slice or array element, reading just
 * the top mip level of each. read_dds parses the header, checks that the data reaches the last
 * image, collects warnings, then has decode_image expand each image to RGBA8 before it drops or
 * unpremultiplies alpha. decode_image picks a decoder by source kind, and the preview code uses it
 * too. The masked and block decoders index their input directly, so a caller must pass a complete
 * image. The choices made on reading are stored as text entries in the document's metadata.
 */
#include "formats/dds/dds_blocks.h"
#include "formats/dds/dds_codec.h"

#include "core/model/document.h"
#include "formats/file_bytes.h"
#include "formats/jxr.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmor::dds {

namespace {

constexpr const char* kTruncatedData = "DDS texture is truncated";
constexpr const char* kFaceNames[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

// Expects v to fit in the given number of bits, and bits to be at least 1: with 0 the loop below
// would not end, which is why callers test present() first.
std::uint8_t scale_to_8(std::uint32_t v, int bits) noexcept {
    if (bits == 8) {
        return static_cast<std::uint8_t>(v);
    }
    if (bits > 8) {
        const std::uint32_t max = (std::uint32_t{1} << bits) - 1;
        // Half of max is added so the division rounds to nearest. With 10 bits, 512 becomes
        // (130560 + 511) / 1023 = 128.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
    // Repeat the pattern until 8 bits are formed, keep the top 8.
    std::uint32_t pattern = v;
    int have = bits;
    while (have < 8) {
        // Five-bit 16 (10000) becomes 1000010000 with have = 10, and dropping two bits leaves 132.
        // Full scale stays full: 31 gives 255, and a one-bit 1 gives 255.
        pattern = (pattern << bits) | v;
        have += bits;
    }
    return static_cast<std::uint8_t>(pattern >> (have - 8));
}

// Position and width of one colour channel inside a packed pixel value. Zero bits means the format
// lacks the channel, and the caller then supplies a default.
struct Channel {
    int shift = 0;
    int bits = 0;
    [[nodiscard]] bool present() const noexcept { return bits > 0; }
    [[nodiscard]] std::uint8_t of(std::uint32_t value) const noexcept {
        // Shifting a 32-bit value by 32 is undefined, so a full-width mask is spelled out.
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
        return scale_to_8((value >> shift) & max, bits);
    }
};

// Takes the lowest set bit as the shift and the number of set bits as the width, which describes a
// mask whose bits are contiguous. 0x07E0 gives shift 5 and 6 bits.
Channel channel_of(std::uint32_t mask) noexcept {
    return mask == 0 ? Channel{} : Channel{std::countr_zero(mask), std::popcount(mask)};
}

// Expects whole-byte pixels of at most four bytes, packed without row padding, and data holding at
// least pixels times that size.
void decode_masked(const SourceFormat& format, std::span<const std::uint8_t> data, std::size_t pixels,
                   std::uint8_t* out) {
    const std::size_t bytes = format.bits_per_pixel / 8;
    const PixelFormatDescriptor& pf = format.pixel_format;
    const Channel r = channel_of(pf.r_mask), g = channel_of(pf.g_mask), b = channel_of(pf.b_mask),
                  a = channel_of(pf.a_mask);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = data.data() + i * bytes;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < bytes; ++k) {
            // Bytes are joined least significant first whatever the host's byte order, so the
            // masks apply directly to value.
            value |= std::uint32_t{p[k]} << (8 * k);
        }
        std::uint8_t* o = out + i * 4;
        if (format.alpha_only) {
            o[0] = o[1] = o[2] = 255;
        } else if (format.luminance) {
            // Luminance formats keep their grey value in the red mask, which is copied to all
            // three colours.
            o[0] = o[1] = o[2] = r.present() ? r.of(value) : 0;
        } else {
            o[0] = r.present() ? r.of(value) : 0;
            o[1] = g.present() ? g.of(value) : 0;
            o[2] = b.present() ? b.of(value) : 0;
        }
        o[3] = a.present() ? a.of(value) : 255;
    }
}

void decode_unorm16(std::span<const std::uint8_t> data, std::size_t pixels, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixels * 4; ++i) {
        if (data.size() < i * 2 + 2) {
            throw std::runtime_error(kTruncatedData);
        }
        const std::uint32_t v = data[i * 2] | std::uint32_t{data[i * 2 + 1]} << 8;
        // Rounds to nearest: 32768 becomes (8355840 + 32767) / 65535 = 128. The largest sum,
        // 16744192, fits easily in 32 bits.
        out[i] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
    }
}

// Works in bands of 64 rows, so the temporary float buffer stays bounded by the width rather than
// growing with the whole image. Each band is tone mapped by a separate call.
void decode_floats(const SourceFormat& format, std::span<const std::uint8_t> data, std::uint32_t width,
                   std::uint32_t height, std::uint8_t* out) {
    const std::size_t sample = format.bits_per_channel / 8;
    const std::size_t pixel = sample * format.channels;
    const std::size_t w = width;
    for (std::uint32_t top = 0; top < height; top += 64) {
        const std::uint32_t rows = std::min<std::uint32_t>(64, height - top);
        // Components the format does not store keep this 1.0, so a three-channel image comes out
        // with opaque alpha.
        std::vector<float> band(w * rows * 4, 1.0f);
        for (std::size_t i = 0; i < w * rows; ++i) {
            const std::size_t at = (top * w + i) * pixel;
            for (std::size_t c = 0; c < format.channels; ++c) {
                const std::size_t offset = at + c * sample;
                // Checked per sample, so short input throws before the bytes are touched.
                if (data.size() < offset + sample) {
                    throw std::runtime_error(kTruncatedData);
                }
                if (sample == 2) {
                    band[i * 4 + c] = half_to_float(static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8));
                } else {
                    std::uint32_t bits = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        bits |= std::uint32_t{data[offset + k]} << (8 * k);
                    }
                    band[i * 4 + c] = std::bit_cast<float>(bits);
                }
            }
        }
        const std::vector<std::uint8_t> mapped =
            jxr::tone_map_scrgb_to_rgba8(band, static_cast<int>(width), static_cast<int>(rows));
        std::memcpy(out + top * w * 4, mapped.data(), mapped.size());
    }
}

// A signed byte -127..127 (or -128) onto 0..255.
std::uint8_t signed_to_unorm(std::uint8_t stored) noexcept {
    const int s = static_cast<std::int8_t>(stored);
    // Shifts -127..127 to 0..254 and rescales with rounding: 0 becomes 32512 / 254 = 128 and 127
    // becomes 255. For -128 the division truncates to 0.
    return static_cast<std::uint8_t>(std::max(0, ((s + 127) * 255 + 127) / 254));
}

// BC6H rows of blocks go through a float buffer four rows high, tone mapped
// after the last block of each row.
void decode_bc6h_blocks(const SourceFormat& format, std::span<const std::uint8_t> data, std::uint32_t width,
                        std::uint32_t height, std::uint8_t* out) {
    // Sizes round up to whole blocks, since a partly covered edge block is still stored in full. A
    // width of 5 needs 2 blocks and a padded width of 8.
    const std::size_t across = (std::size_t{width} + 3) / 4;
    const std::size_t down = (std::size_t{height} + 3) / 4;
    const std::size_t padded = across * 4;
    std::vector<float> band(padded * 4 * 4, 1.0f);
    float texels[48];
    for (std::size_t by = 0; by < down; ++by) {
        for (std::size_t bx = 0; bx < across; ++bx) {
            decode_bc6h_block(data.data() + (by * across + bx) * 16, texels, format.is_signed);
            for (std::size_t i = 0; i < 16; ++i) {
                // Texel i sits at row i / 4 and column i % 4 of its block. Only three floats are
                // copied, so alpha keeps the 1.0 set when the band was created, even though the
                // band is reused.
                float* p = band.data() + ((i / 4) * padded + bx * 4 + i % 4) * 4;
                std::memcpy(p, texels + i * 3, sizeof(float) * 3);
            }
        }
        const std::vector<std::uint8_t> mapped =
            jxr::tone_map_scrgb_to_rgba8(band, static_cast<int>(padded), 4);
        // Padding columns and rows exist only in the band. The copy takes width pixels per row and
        // stops at the image height.
        for (std::size_t y = 0; y < 4 && by * 4 + y < height; ++y) {
            std::memcpy(out + (by * 4 + y) * width * 4, mapped.data() + y * padded * 4, std::size_t{width} * 4);
        }
    }
}

// Decodes each 4 x 4 block into a small RGBA buffer, then copies the part that lies inside the
// image. BC6H takes its own path because its texels are floats that need tone mapping.
void decode_blocks(const SourceFormat& format, std::span<const std::uint8_t> data, std::uint32_t width,
                   std::uint32_t height, std::uint8_t* out) {
    if (format.kind == SourceKind::bc6h) {
        decode_bc6h_blocks(format, data, width, height, out);
        return;
    }
    const std::size_t across = (std::size_t{width} + 3) / 4;
    const std::size_t down = (std::size_t{height} + 3) / 4;
    const std::size_t size = block_bytes(format.kind);
    std::uint8_t pixels[64];
    for (std::size_t by = 0; by < down; ++by) {
        for (std::size_t bx = 0; bx < across; ++bx) {
            const std::uint8_t* block = data.data() + (by * across + bx) * size;
            switch (format.kind) {
            case SourceKind::bc1: decode_bc1_block(block, pixels); break;
            case SourceKind::bc2: decode_bc2_block(block, pixels); break;
            case SourceKind::bc3: decode_bc3_block(block, pixels); break;
            case SourceKind::bc7: decode_bc7_block(block, pixels); break;
            case SourceKind::bc4:
            case SourceKind::bc5: {
                std::uint8_t values[32];
                // Values are written two bytes apart, leaving the odd positions free for the
                // second channel. BC5 is two such 8-byte blocks in a row, red and then green.
                decode_bc4_block(block, values, 2, format.is_signed);
                if (format.kind == SourceKind::bc5) {
                    decode_bc4_block(block + 8, values + 1, 2, format.is_signed);
                }
                for (int i = 0; i < 16; ++i) {
                    std::uint8_t r = values[i * 2];
                    std::uint8_t g = format.kind == SourceKind::bc5 ? values[i * 2 + 1] : 0;
                    if (format.is_signed) {
                        r = signed_to_unorm(r);
                        g = signed_to_unorm(g);
                    }
                    // BC4 spreads its one channel over red, green and blue as grey, while BC5
                    // keeps red and green and sets blue to 0.
                    pixels[i * 4 + 0] = r;
                    pixels[i * 4 + 1] = format.kind == SourceKind::bc5 ? g : r;
                    pixels[i * 4 + 2] = format.kind == SourceKind::bc5 ? 0 : r;
                    pixels[i * 4 + 3] = 255;
                }
                break;
            }
            default: throw std::runtime_error("DDS texture of an unknown block kind");
            }
            for (std::size_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                // The last block column may stick out past the right edge. At width 5 the second
                // block contributes one column, and copying four would spill into the next row.
                const std::size_t columns = std::min<std::size_t>(4, width - bx * 4);
                std::memcpy(out + ((by * 4 + y) * width + bx * 4) * 4, pixels + y * 16, columns * 4);
            }
        }
    }
}

std::string decimal(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

// Rebuilds the bit pattern of a 32-bit float from the half's sign, 5-bit exponent and 10-bit
// mantissa. Each half value has an exact float equivalent, so nothing is rounded.
float half_to_float(std::uint16_t half) noexcept {
    const std::uint32_t sign = std::uint32_t{half & 0x8000u} << 16;
    std::uint32_t exponent = (half >> 10) & 0x1F;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits = 0;
    if (exponent == 0x1F) {
        // Infinity and NaN keep the all-ones exponent, and a NaN's mantissa bits are carried over
        // so it does not turn into infinity.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal halves are normal as floats, so the mantissa is shifted until its leading
            // bit reaches 0x400 and the exponent drops to match. Mantissa 1 takes ten shifts, e
            // ends at 9, and exponent 103 gives 2 to the power -24.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | ((127 - 15 - static_cast<std::uint32_t>(e)) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    } else {
        // Moves the exponent from bias 15 to bias 127: 0x3C00 has exponent 15, which becomes 127
        // and yields 1.0.
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(bits);
}

// Divides colour by alpha, pixel by pixel. Opaque pixels are left alone, and trailing bytes that
// do not make a whole pixel are ignored.
void unpremultiply_rgba8_in_place(std::span<std::uint8_t> rgba) noexcept {
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) {
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // Zero alpha has no recoverable colour and would divide by zero, so it becomes black.
            // Colour 64 at alpha 128 gives (16320 + 64) / 128 = 128, and the clamp catches colours
            // stored larger than their alpha.
            rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
        }
    }
}

void decode_image(const SourceFormat& format, std::span<const std::uint8_t> data, std::uint32_t width,
                  std::uint32_t height, std::vector<std::uint8_t>& rgba) {
    // Resizes and clears in one step, so a caller can pass the same vector for image after image
    // and reuse its storage.
    rgba.assign(std::size_t{width} * height * 4, 0);
    const std::size_t pixels = std::size_t{width} * height;
    switch (format.kind) {
    case SourceKind::masked: decode_masked(format, data, pixels, rgba.data()); break;
    case SourceKind::unorm16_rgba: decode_unorm16(data, pixels, rgba.data()); break;
    case SourceKind::float_rgba: decode_floats(format, data, width, height, rgba.data()); break;
    default: decode_blocks(format, data, width, height, rgba.data()); break;
    }
}

FormatReadResult read_dds(std::span<const std::uint8_t> bytes) {
    const Header header = parse_header(bytes);
    const SourceFormat format = resolve_source_format(header);
    const TextureLayout layout = texture_layout(header);
    const AlphaMode mode = alpha_mode(header);
    const std::uint32_t count = image_count(header);

    const std::uint64_t top = image_byte_size(format, header.width, header.height);
    // Distance between the starts of two images. Volume slices of the top level lie back to back,
    // whereas each cube face or array element is followed by its own smaller mip levels.
    const std::uint64_t stride = layout == TextureLayout::volume
                                     ? top
                                     : mip_chain_byte_size(format, header.width, header.height, header.mip_map_count);
    // Only the top level of the last image has to be present. A 4 x 4 BC1 cubemap with three
    // levels has top 8 and stride 24, so six faces need 128 + 8 + 5 * 24 = 256 bytes.
    if (header.data_offset + top + (count - 1) * stride > bytes.size()) {
        throw std::runtime_error("DDS texture is truncated: the pixel data is shorter than the header promises");
    }

    FormatReadResult result;
    std::vector<std::string>& warnings = result.warnings;
    if (header.mip_map_count >= 2) {
        warnings.push_back("Only the first of " + decimal(header.mip_map_count) +
                           " mip levels was read; Velmor regenerates mipmaps on save");
    }
    bool keep_alpha = format.has_alpha;
    bool premultiplied = format.premultiplied;
    if (format.has_alpha) {
        if (mode == AlphaMode::custom) {
            warnings.emplace_back("The file marks its alpha channel as custom data; it was read as straight alpha");
        } else if (mode == AlphaMode::opaque) {
            warnings.emplace_back("The file marks its alpha channel as unused; it was ignored");
            keep_alpha = false;
        } else if (mode == AlphaMode::premultiplied) {
            premultiplied = true;
        }
    }
    // An alpha channel marked as unused cannot serve as a divisor, so this overrides a format that
    // is premultiplied by itself.
    premultiplied = premultiplied && keep_alpha;
    if (premultiplied) {
        warnings.emplace_back("Premultiplied alpha was converted to straight alpha");
    }
    switch (format.kind) {
    case SourceKind::masked:
        if (format.alpha_only) {
            warnings.emplace_back("Alpha-only texture opened as white with its alpha channel");
        }
        break;
    case SourceKind::unorm16_rgba: warnings.emplace_back("16-bit channels were converted to 8 bits"); break;
    case SourceKind::float_rgba:
    case SourceKind::bc6h: warnings.emplace_back("Floating-point HDR pixels were tone mapped to 8 bits"); break;
    case SourceKind::bc5: warnings.emplace_back("Two-channel BC5 texture: the blue channel was set to 0"); break;
    default: break;
    }

    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const PixelFormat pixel_format = keep_alpha ? PixelFormat::rgba8() : PixelFormat::rgb8();
    Document document(width, height, pixel_format);
    // Older headers flag which cube faces are stored. With a DX10 header, or when no face bit is
    // set, the full six-face order applies instead.
    const bool legacy_faces = !header.dx10 && layout == TextureLayout::cube && (header.caps2 & kCaps2AllFaces) != 0;
    std::vector<int> faces;
    for (int face = 0; face < 6; ++face) {
        // Face bits start at 0x400 and double in the order of kFaceNames. Bits 0x400 and 0x2000
        // alone give faces 0 and 3, so the layers are named +X and -Y.
        if (!legacy_faces || (header.caps2 & (0x400u << face)) != 0) {
            faces.push_back(face);
        }
    }
    std::vector<std::uint8_t> rgba;
    const std::size_t channels = keep_alpha ? 4 : 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The view covers exactly one top-level image, and the check above ensures that it lies
        // inside the file.
        decode_image(format, bytes.subspan(static_cast<std::size_t>(header.data_offset + i * stride), top),
                     header.width, header.height, rgba);
        if (premultiplied) {
            unpremultiply_rgba8_in_place(rgba);
        }
        PixelBuffer pixels(width, height, pixel_format);
        std::uint8_t* out = pixels.data().data();
        const std::size_t n = std::size_t{header.width} * header.height;
        if (channels == 4) {
            std::memcpy(out, rgba.data(), n * 4);
        } else {
            for (std::size_t p = 0; p < n; ++p) {
                std::memcpy(out + p * 3, rgba.data() + p * 4, 3);
            }
        }
        std::string name;
        switch (layout) {
        case TextureLayout::plain: name = "Background"; break;
        case TextureLayout::volume: name = "Slice " + decimal(i + 1); break;
        case TextureLayout::array: name = "Element " + decimal(i + 1); break;
        case TextureLayout::cube:
            // With flagged faces, i counts stored faces and has to be mapped to the real one; the
            // clamp keeps the index inside the list. Otherwise six images in a row form one cube.
            name = kFaceNames[legacy_faces ? faces[std::min<std::size_t>(i, faces.size() - 1)] : i % 6];
            if (count >= 7) {
                // Cube numbers appear only when there is more than one full cube: image 7 is named
                // "-X 2".
                name += " " + decimal(i / 6 + 1);
            }
            break;
        }
        Layer* layer = document.add_pixel_layer(std::move(name), std::move(pixels));
        // Layers would cover each other if all were shown, so only the first starts visible.
        layer->set_visible(i == 0);
    }
    if (count > 1) {
        const char* what = layout == TextureLayout::cube     ? "Each cubemap face"
                           : layout == TextureLayout::volume ? "Each volume slice"
                                                             : "Each array element";
        warnings.push_back(std::string(what) + " imported as its own layer; only the first is visible");
    }
    const char* compression = "uncompressed";
    switch (format.kind) {
    case SourceKind::bc1: compression = "bc1"; break;
    // The Compression choices have no BC2 or BC6H, so these are recorded as BC3 and BC7, using the
    // same tokens that compression_from_token accepts.
    case SourceKind::bc2:
    case SourceKind::bc3: compression = "bc3"; break;
    case SourceKind::bc4: compression = "bc4"; break;
    case SourceKind::bc5: compression = "bc5"; break;
    case SourceKind::bc6h:
    case SourceKind::bc7: compression = "bc7"; break;
    default: break;
    }
    // This reference points into document, so the entries must be filled in before document is
    // moved into the result.
    auto& entries = document.metadata().text_entries;
    entries["velmor.dds.compression"] = compression;
    entries["velmor.dds.mipmaps"] = header.mip_map_count >= 2 ? "1" : "0";
    entries["velmor.dds.sourceFormat"] = format.name;
    result.document = std::move(document);
    return result;
}

FormatReadResult read_dds_file(const std::filesystem::path& path) {
    // The temporary file bytes last until read_dds returns, and the pixels have been copied into
    // layers by then.
    FormatReadResult result = read_dds(formats::read_file_bytes(path, "DDS"));
    // read_dds sees only bytes and no path, so naming from the file has to wait until the layers
    // exist.
    formats::rename_first_layer_to_stem(result.document, path);
    return result;
}

}  // namespace velmor::dds
