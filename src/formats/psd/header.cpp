/*
 * Turns the fixed PSD/PSB header into a Header and back, and decides which headers the rest of the
 * reader may act on. read_header rejects only a wrong signature or version, so its values stay
 * unchecked until format_from_header applies the rules on depth, colour mode and channel count.
 * The section helpers share one pattern: take the length field, compare it with the bytes left,
 * and only then let the caller read or skip that many. Writing mirrors this with a length whose
 * range is checked before it goes out.
 */
#include "formats/psd/header.h"

#include "core/model/document.h"
#include "formats/psd/psd_stream_p.h"

#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kBitmap = 0;
constexpr std::uint16_t kRgb = 3;
constexpr std::uint16_t kCmyk = 4;
constexpr std::uint16_t kLab = 9;
constexpr std::uint16_t kMaxChannels = 56;

[[noreturn]] void throw_invalid_length(const char* what) {
    throw std::runtime_error(std::string("Invalid PSD ") + what + " length");
}

// Bitmap, mode 0, is absent because format_from_header handles it in a branch of its own before
// this is asked. Modes 5 and 6 fall to the default, as does every value above 9.
bool mode_is_readable(std::uint16_t mode) noexcept {
    switch (mode) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 9:
        return true;
    default:
        return false;
    }
}

}  // namespace

Header read_header(BigEndianReader& reader) {
    if (read_signature(reader) != four_char_key("8BPS")) {
        throw std::runtime_error("Not a PSD/PSB file");
    }
    const std::uint16_t version = reader.read_u16();
    if (version != 1 && version != 2) {
        throw std::runtime_error("Unsupported PSD/PSB version");
    }
    Header header;
    header.psb = version == 2;
    // Six filler bytes lie between the version and the channel count; write_header fills the same
    // gap with zeros.
    reader.skip(6);
    header.channels = reader.read_u16();
    header.height = reader.read_u32();
    header.width = reader.read_u32();
    header.depth = reader.read_u16();
    header.color_mode = reader.read_u16();
    return header;
}

void write_header(BigEndianWriter& writer, const Header& header) {
    write_signature(writer, four_char_key("8BPS"));
    writer.write_u16(header.psb ? 2 : 1);
    for (int i = 0; i < 6; ++i) {
        writer.write_u8(0);
    }
    writer.write_u16(header.channels);
    writer.write_u32(header.height);
    writer.write_u32(header.width);
    writer.write_u16(header.depth);
    writer.write_u16(header.color_mode);
}

std::string color_mode_name(std::uint16_t mode) {
    switch (mode) {
    case 0: return "Bitmap";
    case 1: return "Grayscale";
    case 2: return "Indexed";
    case 3: return "RGB";
    case 4: return "CMYK";
    case 7: return "Multichannel";
    case 8: return "Duotone";
    case 9: return "Lab";
    default: return "Unknown";
    }
}

PixelFormat format_from_header(const Header& header) {
    static constexpr const char* kDepthMessage = "The starter PSD reader currently supports 8, 16, and 32-bit files only";
    static constexpr const char* kNoChannelMessage = "Grayscale PSD file must contain at least 1 channel";
    // Bitmap is the one mode with 1-bit samples, so depth 1 is refused for the others and 8, 16
    // and 32 are refused here.
    if (header.color_mode != kBitmap) {
        if (header.depth != 8 && header.depth != 16 && header.depth != 32) {
            throw std::runtime_error(kDepthMessage);
        }
        if (!mode_is_readable(header.color_mode)) {
            throw std::runtime_error("The starter PSD reader currently supports RGB, CMYK, and Grayscale files only");
        }
        if (header.color_mode == kLab && header.channels < 3) {
            throw std::runtime_error("Lab PSD file must contain at least 3 channels");
        }
        // This comes before the RGB and CMYK minimums below, so an RGB header with 0 channels
        // fails here, while one with 2 gets the RGB message.
        if (header.channels == 0) {
            throw std::runtime_error(kNoChannelMessage);
        }
    } else {
        if (header.depth != 1) {
            throw std::runtime_error(kDepthMessage);
        }
        if (header.channels == 0) {
            throw std::runtime_error(kNoChannelMessage);
        }
    }
    if (header.channels > kMaxChannels) {
        throw std::runtime_error("PSD files cannot contain more than 56 channels");
    }
    if (header.color_mode == kRgb && header.channels < 3) {
        throw std::runtime_error("RGB PSD file must contain at least 3 channels");
    }
    if (header.color_mode == kCmyk && header.channels < 4) {
        throw std::runtime_error("CMYK PSD file must contain at least 4 channels");
    }
    return PixelFormat::rgb8();
}

void check_write_dimensions(const Document& document, bool psb) {
    // The limit itself is allowed: a side of 30,000 passes as PSD and 30,001 throws unless psb is
    // set.
    const int limit = psb ? 300000 : 30000;
    if (document.width() > limit || document.height() > limit) {
        throw std::runtime_error(psb ? "PSB documents are limited to 300,000 pixels per side"
                                     : "Documents over 30,000 pixels per side must be saved as PSB (.psb)");
    }
}

std::uint32_t read_section_length(BigEndianReader& reader, const char* what) {
    const std::uint32_t length = reader.read_u32();
    // The length field is already consumed, so remaining() counts what follows it. With 8 bytes
    // left a length of 8 passes and 9 throws, which also keeps read_length_block from asking for
    // more bytes than the data holds.
    if (length > reader.remaining()) {
        throw_invalid_length(what);
    }
    return length;
}

std::uint64_t read_section_length_u64(BigEndianReader& reader, const char* what) {
    const std::uint64_t length = reader.read_u64();
    if (length > reader.remaining()) {
        throw_invalid_length(what);
    }
    return length;
}

std::vector<std::uint8_t> read_length_block(BigEndianReader& reader, const char* what) {
    return reader.read_bytes(read_section_length(reader, what));
}

void skip_length_block(BigEndianReader& reader, const char* what) {
    reader.skip(read_section_length(reader, what));
}

void write_length_prefixed_block(BigEndianWriter& writer, std::span<const std::uint8_t> bytes) {
    // The size is checked before the prefix is written, so an oversized block throws with nothing
    // of it in the writer.
    writer.write_u32(checked_u32(bytes.size(), "section length"));
    writer.write_bytes(bytes);
}

bool is_source_color_channel(std::uint16_t channel, std::uint16_t color_mode) noexcept {
    switch (color_mode) {
    case kCmyk:
        return channel <= 3;
    case 0: case 1: case 2: case 8:
        return channel == 0;
    // RGB, Lab and multichannel land here, along with any unknown mode.
    default:
        return channel <= 2;
    }
}

}  // namespace velmor::psd
