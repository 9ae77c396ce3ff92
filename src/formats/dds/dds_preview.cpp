/*
 * Runs a document through the DDS encoders and back through the reader's decode_image, so each
 * returned level holds the pixels that survive compression. preview_levels flattens the document,
 * settles automatic to a concrete choice, then encodes and decodes one level at a time.
 * decoding_format has to match the byte layout the encoder emits, because no DDS header is written
 * or parsed in between. The two byte vectors are reused from level to level.
 */
#include "formats/dds/dds_preview.h"

#include "formats/dds/dds_codec.h"
#include "formats/dds/dds_encode.h"
#include "formats/flatten.h"

#include <cstring>
#include <stdexcept>

namespace velmor::dds {

namespace {

// A single alpha byte below 255 is enough for true, which makes automatic pick BC3 over BC1. An
// empty span gives false.
bool any_transparency(std::span<const std::uint8_t> rgba) noexcept {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            return true;
        }
    }
    return false;
}

// The reader's description of what each encoding writes.
SourceFormat decoding_format(Compression compression) {
    SourceFormat format;
    switch (compression) {
    case Compression::uncompressed:
        format.kind = SourceKind::masked;
        format.name = "A8R8G8B8";
        format.bits_per_pixel = 32;
        // 0x41 is kPixelRgb combined with kPixelAlphaPixels. The decoder assembles the four bytes
        // little-endian, so these masks mean blue, green, red, alpha in memory.
        format.pixel_format.flags = 0x41;
        format.pixel_format.rgb_bit_count = 32;
        format.pixel_format.r_mask = 0x00FF0000u;
        format.pixel_format.g_mask = 0x0000FF00u;
        format.pixel_format.b_mask = 0x000000FFu;
        format.pixel_format.a_mask = 0xFF000000u;
        format.has_alpha = true;
        break;
    case Compression::bc1:
        format.kind = SourceKind::bc1;
        format.name = "DXT1";
        format.has_alpha = true;
        break;
    case Compression::bc3:
        format.kind = SourceKind::bc3;
        format.name = "DXT5";
        format.has_alpha = true;
        break;
    case Compression::bc4:
        format.kind = SourceKind::bc4;
        format.name = "ATI1";
        break;
    case Compression::bc5:
        format.kind = SourceKind::bc5;
        format.name = "ATI2";
        break;
    case Compression::bc7:
        format.kind = SourceKind::bc7;
        format.name = "BC7_UNORM";
        format.has_alpha = true;
        break;
    // Automatic names no byte layout, so the caller must replace it with a real encoding first.
    case Compression::automatic:
        throw std::runtime_error("DDS preview needs a resolved compression");
    }
    return format;
}

}  // namespace

Preview preview_levels(const Document& document, Compression compression, bool mipmaps) {
    static const char* const kEmpty = "Cannot write an empty document as a DDS texture";
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(kEmpty);
    }
    PixelBuffer flat = flatten_document_rgba8(document);
    if (flat.empty()) {
        throw std::runtime_error(kEmpty);
    }
    Preview preview;
    preview.compression = compression;
    // Has to happen before decoding_format, which throws on automatic, and before flat is moved
    // into the level list.
    if (compression == Compression::automatic) {
        preview.compression = any_transparency(flat.data()) ? Compression::bc3 : Compression::bc1;
    }
    const SourceFormat format = decoding_format(preview.compression);
    std::vector<PixelBuffer> levels;
    if (mipmaps) {
        levels = generate_mip_chain(flat);
    } else {
        levels.push_back(std::move(flat));
    }
    preview.levels.reserve(levels.size());
    std::vector<std::uint8_t> encoded;
    std::vector<std::uint8_t> decoded;
    for (const PixelBuffer& level : levels) {
        // The encoders append, so without this the size recorded below would include earlier
        // levels and decoding would start at the first level's bytes.
        encoded.clear();
        if (preview.compression == Compression::uncompressed) {
            append_uncompressed_level(encoded, level);
        } else {
            append_block_level(encoded, level, preview.compression);
        }
        const auto width = static_cast<std::uint32_t>(level.width());
        const auto height = static_cast<std::uint32_t>(level.height());
        decode_image(format, encoded, width, height, decoded);
        PreviewLevel out{PixelBuffer(level.width(), level.height(), PixelFormat::rgba8()), encoded.size()};
        // The decoded bytes are tightly packed, four per pixel, while the target is addressed
        // through row(y).
        const std::size_t row_bytes = std::size_t{width} * 4;
        for (int y = 0; y < level.height(); ++y) {
            std::memcpy(out.image.row(y).data(), decoded.data() + y * row_bytes, row_bytes);
        }
        preview.levels.push_back(std::move(out));
    }
    return preview;
}

}  // namespace velmor::dds
