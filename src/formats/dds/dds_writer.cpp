/*
 * Turns a document into the bytes of a DDS texture: flatten, look at the alpha, settle the
 * encoding, report losses, build the levels, then write the header followed by the pixel data of
 * each level. The alpha scan runs once and serves both the automatic choice and the notices, so it
 * has to come before both. The header depends on the number of levels, which is why the levels
 * exist before a byte is written. The functions at the end are separate from that path: they turn
 * tokens and stored metadata into the choices a caller puts into the options.
 */
#include "formats/dds/dds_writer.h"

#include "formats/dds/dds_encode.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"

#include <stdexcept>

namespace velmor::dds {

namespace {

constexpr int kMaxSide = 16384;

// Packs the first character into the lowest byte, so a little-endian write puts the text into the
// file in reading order: "DDS " becomes 0x20534444. The casts to unsigned char keep characters
// above 127 from sign-extending over the other bytes. The text must hold at least four characters.
std::uint32_t fourcc(const char* text) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// BC7 has no code of its own here: "DX10" announces the extra header that write_header appends for
// it. The 0 stands for uncompressed data, which is described by channel masks instead.
std::uint32_t fourcc_for(Compression compression) noexcept {
    switch (compression) {
    case Compression::bc1:
        return fourcc("DXT1");
    case Compression::bc3:
        return fourcc("DXT5");
    case Compression::bc4:
        return fourcc("ATI1");
    case Compression::bc5:
        return fourcc("ATI2");
    case Compression::bc7:
        return fourcc("DX10");
    default:
        return 0;
    }
}

struct AlphaCensus {
    bool transparency = false;
    // Counts alpha values 1 to 254 only; fully clear pixels set transparency but are not counted,
    // because one bit of alpha can hold them exactly.
    std::uint64_t partial = 0;
};

AlphaCensus alpha_census(std::span<const std::uint8_t> rgba) noexcept {
    AlphaCensus census;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        const std::uint8_t a = rgba[i];
        if (a != 255) {
            census.transparency = true;
            if (a != 0) {
                ++census.partial;
            }
        }
    }
    return census;
}

bool any_colour(std::span<const std::uint8_t> rgba) noexcept {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] != rgba[i + 1] || rgba[i] != rgba[i + 2]) {
            return true;
        }
    }
    return false;
}

bool any_blue(std::span<const std::uint8_t> rgba) noexcept {
    for (std::size_t i = 2; i < rgba.size(); i += 4) {
        if (rgba[i] != 0) {
            return true;
        }
    }
    return false;
}

// Adds at most one notice and expects an encoding that is already resolved: automatic matches no
// branch and would report nothing. The pixel scans run last in their conditions, so they are
// skipped when transparency alone decides.
void append_notice(Compression compression, std::span<const std::uint8_t> rgba, const AlphaCensus& census,
                   std::vector<std::string>& notices) {
    if (compression == Compression::bc1 && census.partial > 0) {
        notices.push_back("BC1 keeps only 1-bit transparency: " + std::to_string(census.partial) +
                          " partially transparent pixels were cut out at 50 percent");
    } else if (compression == Compression::bc4 && (census.transparency || any_colour(rgba))) {
        notices.emplace_back(
            "BC4 keeps one channel: the image was saved as its grayscale luminance without transparency");
    } else if (compression == Compression::bc5 && (census.transparency || any_blue(rgba))) {
        notices.emplace_back("BC5 keeps the red and green channels only: blue and transparency were dropped");
    }
}

void write_header(LittleEndianWriter& out, int width, int height, Compression compression, std::size_t levels) {
    const bool block = compression != Compression::uncompressed;
    // A single level is written as no chain at all, with a level count of 0 and without the chain
    // flags.
    const bool chain = levels >= 2;
    // Partial blocks at the right and bottom edges count as whole ones: a 5x5 image takes 2 x 2 =
    // 4 blocks.
    const std::uint32_t blocks = static_cast<std::uint32_t>(((width + 3) / 4) * ((height + 3) / 4));
    out.write_u32(fourcc("DDS "));
    out.write_u32(124);
    out.write_u32((block ? 0x81007u : 0x100Fu) | (chain ? 0x20000u : 0u));
    out.write_u32(static_cast<std::uint32_t>(height));
    out.write_u32(static_cast<std::uint32_t>(width));
    // Block formats state the byte size of the whole top level, uncompressed data the bytes of one
    // row. A 5x5 BC1 image gives 4 blocks of 8 bytes, so 32; uncompressed it gives 5 * 4 = 20. The
    // flags word above differs between the two cases to match.
    out.write_u32(block ? blocks * static_cast<std::uint32_t>(encoded_block_bytes(compression))
                        : static_cast<std::uint32_t>(width) * 4);
    out.write_u32(0);
    out.write_u32(chain ? static_cast<std::uint32_t>(levels) : 0);
    for (int i = 0; i < 11; ++i) {
        out.write_u32(0);
    }
    out.write_u32(32);
    out.write_u32(block ? kPixelFourCc : kPixelRgb | kPixelAlphaPixels);
    out.write_u32(fourcc_for(compression));
    out.write_u32(block ? 0 : 32);
    // As little-endian words these masks mean the file order blue, green, red, alpha, so the
    // uncompressed levels must be laid out that way.
    out.write_u32(block ? 0 : 0x00FF0000u);
    out.write_u32(block ? 0 : 0x0000FF00u);
    out.write_u32(block ? 0 : 0x000000FFu);
    out.write_u32(block ? 0 : 0xFF000000u);
    out.write_u32(chain ? 0x401008u : 0x1000u);
    for (int i = 0; i < 4; ++i) {
        out.write_u32(0);
    }
    // The five extra words must follow the 128 bytes written so far directly, which moves the BC7
    // pixel data to offset 148.
    if (compression == Compression::bc7) {
        out.write_u32(98);
        out.write_u32(3);
        out.write_u32(0);
        out.write_u32(1);
        out.write_u32(0);
    }
}

}  // namespace

std::vector<std::uint8_t> write_dds(const Document& document, const WriteOptions& options,
                                    std::vector<std::string>* notices) {
    static const char* const kEmpty = "Cannot write an empty document as a DDS texture";
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    if (flat.empty()) {
        throw std::runtime_error(kEmpty);
    }
    // Besides limiting memory, this bound keeps the size arithmetic in write_header within 32
    // bits: 16384 x 16384 is 4096 * 4096 blocks, or 268435456 bytes at 16 bytes a block.
    if (flat.width() > kMaxSide || flat.height() > kMaxSide) {
        throw std::runtime_error("DDS texture would be " + std::to_string(flat.width()) + "x" +
                                 std::to_string(flat.height()) + ", larger than the supported size");
    }
    const std::span<const std::uint8_t> rgba = flat.data();
    const AlphaCensus census = alpha_census(rgba);
    Compression compression = options.compression;
    // One pixel with alpha 254 is enough to choose BC3. From here on the encoding is never
    // automatic, which append_notice and write_header rely on.
    if (compression == Compression::automatic) {
        compression = census.transparency ? Compression::bc3 : Compression::bc1;
    }
    if (notices != nullptr) {
        append_notice(compression, rgba, census, *notices);
    }
    std::vector<PixelBuffer> levels;
    if (options.mipmaps) {
        levels = generate_mip_chain(flat);
    } else {
        levels.push_back(flat);
    }
    LittleEndianWriter out;
    write_header(out, flat.width(), flat.height(), compression, levels.size());
    std::vector<std::uint8_t>& bytes = out.bytes();
    for (const PixelBuffer& level : levels) {
        if (compression == Compression::uncompressed) {
            append_uncompressed_level(bytes, level);
        } else {
            append_block_level(bytes, level, compression);
        }
    }
    // The name is a reference into the writer, so a plain return would copy the whole texture; the
    // move takes the buffer out of a writer that is about to go away.
    return std::move(bytes);
}

std::vector<std::uint8_t> write_dds(const Document& document) { return write_dds(document, WriteOptions{}, nullptr); }

// The texture is encoded completely before the file function is called, so an encoding failure
// leaves the path untouched.
void write_dds_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options,
                    std::vector<std::string>* notices) {
    formats::write_file_bytes(path, write_dds(document, options, notices), "DDS");
}

std::string_view mipmap_choice_token(MipmapChoice choice) noexcept {
    switch (choice) {
    case MipmapChoice::on:
        return "on";
    case MipmapChoice::off:
        return "off";
    default:
        return "auto";
    }
}

// Matches exactly and case-sensitively; any other text gives no value, which a caller can tell
// apart from an explicit "auto".
std::optional<MipmapChoice> mipmap_choice_from_token(std::string_view token) noexcept {
    if (token == "auto") {
        return MipmapChoice::automatic;
    }
    if (token == "on") {
        return MipmapChoice::on;
    }
    if (token == "off") {
        return MipmapChoice::off;
    }
    return std::nullopt;
}

SourceShape source_shape_from_metadata(const std::map<std::string, std::string>& text_entries) {
    SourceShape shape;
    if (const auto it = text_entries.find("velmor.dds.compression"); it != text_entries.end()) {
        const auto compression = compression_from_token(it->second);
        // Keeps the rule that a source shape never holds automatic: such a token, like an unknown
        // one, leaves the field empty.
        if (compression && *compression != Compression::automatic) {
            shape.compression = compression;
        }
    }
    if (const auto it = text_entries.find("velmor.dds.mipmaps"); it != text_entries.end()) {
        // An entry that is present but not "1" counts as a known "no mipmaps", unlike a missing
        // entry, which stays unknown. resolve_mipmaps treats the two differently.
        shape.had_mipmaps = it->second == "1";
    }
    return shape;
}

// An explicit choice wins over the source's encoding; with neither, automatic is passed on and
// write_dds decides by the alpha.
Compression resolve_compression(Compression choice, const SourceShape& shape) noexcept {
    if (choice != Compression::automatic) {
        return choice;
    }
    return shape.compression.value_or(Compression::automatic);
}

bool resolve_mipmaps(MipmapChoice choice, const SourceShape& shape) noexcept {
    switch (choice) {
    case MipmapChoice::on:
        return true;
    case MipmapChoice::off:
        return false;
    default:
        // Automatic means mipmaps unless the source is known to have had none: unknown gives true,
        // "1" gives true, and "0" gives false.
        return !(shape.had_mipmaps.has_value() && !*shape.had_mipmaps);
    }
}

}  // namespace velmor::dds
