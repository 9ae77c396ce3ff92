/*
 * Encodes a flattened document as a JP2 file in memory, with a separate step that writes the bytes
 * to disk. write_jp2 flattens to 8- or 16-bit RGBA, drops alpha when no pixel needs it, splits the
 * interleaved pixels into OpenJPEG's separate component arrays and encodes them as sRGB. When the
 * document has a profile to embed, with_icc_profile rebuilds the encoded bytes box by box, using
 * boxes_of to find the colour box. Failures are thrown as std::runtime_error.
 */
#include "formats/jp2/jp2_codec.h"
#include "formats/jp2/jp2_library_p.h"

#include "core/color/rgb_profile.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "render/compositor.h"

#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace velmor::jp2 {
namespace {

// Channels are 1 or 2 bytes wide depending on deep, which must match the buffer's format. The
// memcpy reads the 16-bit value in native byte order without needing an aligned address.
std::uint32_t sample_at(const std::uint8_t* pixel, int channel, bool deep) noexcept {
    if (!deep) {
        return pixel[channel];
    }
    std::uint16_t value = 0;
    std::memcpy(&value, pixel + 2 * channel, sizeof value);
    return value;
}

// Stops at the first pixel that is not fully opaque. Channel 3 is read as alpha, so the pixels
// must be RGBA.
bool has_transparency(const PixelBuffer& pixels, bool deep) {
    const std::uint32_t opaque = deep ? 65535 : 255;
    const std::size_t pixel_size = bytes_per_pixel(pixels.format());
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (std::size_t at = 0; at < row.size(); at += pixel_size) {
            if (sample_at(row.data() + at, 3, deep) < opaque) {
                return true;
            }
        }
    }
    return false;
}

// Big-endian, as JP2 box fields are: 00 00 00 2D reads as 45. The caller makes sure that four
// bytes are there.
std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// One box of a box list: where it starts, its header size and its whole size.
struct Box {
    // Offset from the start of the whole file, also for boxes nested in another.
    std::size_t at = 0;
    std::size_t header = 8;
    std::size_t size = 0;
    std::uint32_t type = 0;
};

// The boxes of bytes[begin, end); none when a length does not fit (our own
// encoder's output, checked anyway).
std::optional<std::vector<Box>> boxes_of(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end) {
    std::vector<Box> boxes;
    for (std::size_t at = begin; at < end;) {
        if (end - at < 8) {
            return std::nullopt;
        }
        Box box{at, 8, load_u32(bytes, at), load_u32(bytes, at + 4)};
        if (box.size == 0) {
            // A stored size of 0 means the box runs to the end of the range.
            box.size = end - at;
        } else if (box.size == 1 || box.size < 8 || box.size > end - at) {
            return std::nullopt;  // no extended lengths in these headers
        }
        boxes.push_back(box);
        // The size is at least 8 and no more than end - at, so the loop moves forward and cannot
        // step past end.
        at += box.size;
    }
    return boxes;
}

// The array bound of 5 admits four-character literals with their terminator. Packed the way
// load_u32 reads a type, "colr" is 0x636F6C72.
constexpr std::uint32_t box_type(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
           static_cast<unsigned char>(name[3]);
}

// The file with its colour box ("colr") holding the ICC profile
// (method 2) instead of the enumerated sRGB the encoder wrote. The encoder
// of this OpenJPEG release asserts when asked for a profile itself.
std::vector<std::uint8_t> with_icc_profile(const std::vector<std::uint8_t>& file, std::span<const std::uint8_t> profile) {
    const std::optional<std::vector<Box>> top = boxes_of(file, 0, file.size());
    if (!top) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    std::vector<std::uint8_t> out;
    out.reserve(file.size() + profile.size());
    bool replaced = false;
    for (const Box& box : *top) {
        const auto whole = std::span(file).subspan(box.at, box.size);
        if (box.type != box_type("jp2h") || replaced) {
            out.insert(out.end(), whole.begin(), whole.end());
            continue;
        }
        const std::optional<std::vector<Box>> inner = boxes_of(file, box.at + box.header, box.at + box.size);
        if (!inner) {
            throw std::runtime_error(detail::kWriteFailed);
        }
        std::vector<std::uint8_t> header;
        for (const Box& child : *inner) {
            if (child.type == box_type("colr") && !replaced) {
                // The size counts the 8-byte header, the 3 bytes below and the profile: 3144
                // profile bytes give 3155.
                append_u32(header, static_cast<std::uint32_t>(8 + 3 + profile.size()));
                append_u32(header, box_type("colr"));
                header.insert(header.end(), {2, 0, 0});  // method, precedence, approximation
                header.insert(header.end(), profile.begin(), profile.end());
                replaced = true;
                continue;
            }
            const auto bytes = std::span(file).subspan(child.at, child.size);
            header.insert(header.end(), bytes.begin(), bytes.end());
        }
        // The parent's length is computed anew, because the swap changes its contents. It is known
        // once the children are gathered, hence the separate header buffer.
        append_u32(out, static_cast<std::uint32_t>(8 + header.size()));
        append_u32(out, box_type("jp2h"));
        out.insert(out.end(), header.begin(), header.end());
    }
    // Without this, a file that has no colour box would come back still lacking the profile.
    if (!replaced) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> write_jp2(const Document& document, const WriteOptions& options) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error(detail::kEmptyImage);
    }
    const bool deep = document.color_state().depth == BitDepth::u16;
    const PixelBuffer pixels = deep ? Compositor{}.flatten_rgba_deep(document) : flatten_document_rgba8(document);
    if (pixels.width() < 1 || pixels.height() < 1) {
        throw std::runtime_error(detail::kEmptyImage);
    }
    const PixelFormat expected = with_bit_depth(PixelFormat::rgba8(), deep ? BitDepth::u16 : BitDepth::u8);
    // sample_at and has_transparency index by fixed offsets, so another layout would be misread.
    if (pixels.format() != expected) {
        throw std::runtime_error(detail::kWriteFailed);
    }

    const bool alpha = has_transparency(pixels, deep);
    const OPJ_UINT32 count = alpha ? 4 : 3;
    opj_image_cmptparm_t parameters[4]{};
    for (OPJ_UINT32 k = 0; k < count; ++k) {
        parameters[k].dx = 1;
        parameters[k].dy = 1;
        parameters[k].w = static_cast<OPJ_UINT32>(pixels.width());
        parameters[k].h = static_cast<OPJ_UINT32>(pixels.height());
        parameters[k].prec = deep ? 16 : 8;
        parameters[k].sgnd = 0;
    }
    detail::ImagePtr image(opj_image_create(count, parameters, OPJ_CLRSPC_SRGB));
    if (!image) {
        throw std::runtime_error(detail::kWriteFailed);
    }
    if (alpha) {
        // Marks the fourth component as opacity, so that readers can tell it from a colour.
        image->comps[3].alpha = 1;
    }
    const std::size_t pixel_size = bytes_per_pixel(pixels.format());
    // Counts pixels across rows, while at counts bytes within one row.
    std::size_t index = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (std::size_t at = 0; at < row.size(); at += pixel_size, ++index) {
            for (OPJ_UINT32 k = 0; k < count; ++k) {
                image->comps[k].data[index] = static_cast<OPJ_INT32>(sample_at(row.data() + at, int(k), deep));
            }
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // A rate of 0 asks for no rate limit, and the reversible transform lets the samples come back
    // exactly. The lossy branch instead aims at a PSNR in dB derived from the quality and uses the
    // irreversible transform.
    if (options.lossless) {
        settings.tcp_rates[0] = 0.0f;
        settings.cp_disto_alloc = 1;
        settings.irreversible = 0;
    } else {
        settings.cp_fixed_quality = 1;
        settings.tcp_distoratio[0] = static_cast<float>(jp2_quality_psnr_db(options.quality));
        settings.irreversible = 1;
    }
    settings.numresolution = detail::resolution_count(pixels.width(), pixels.height());
    std::vector<std::uint8_t> file = detail::encode_jp2_image(*image, settings);
    // A document in another space than sRGB says which one.
    const std::span<const std::uint8_t> profile = rgb_profile_to_embed(document);
    // The bound keeps the colour box length, 11 bytes more than the profile, within its 32-bit
    // field.
    if (!profile.empty() && profile.size() < 0xFFFFFF00u) {
        file = with_icc_profile(file, profile);
    }
    return file;
}

void write_jp2_file(const Document& document, const std::filesystem::path& file, const WriteOptions& options) {
    // Encoding finishes before the file is touched, so a failed encode leaves an existing file as
    // it was.
    const std::vector<std::uint8_t> bytes = write_jp2(document, options);
    formats::write_file_bytes(file, bytes, "JPEG 2000");
}

}  // namespace velmor::jp2
