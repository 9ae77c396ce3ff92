#pragma once

// The 26-byte PSD/PSB file header, the reader's gate on which headers it takes,
// the canvas limits of a save, and the length prefixes of sections.

#include "core/model/pixel_format.h"
#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::psd {

struct Header {
    bool psb = false;            // version 2; false for PSD, version 1
    std::uint16_t channels = 0;  // alpha and spot channels included
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t depth = 0;  // bits per channel: 1, 8, 16 or 32
    std::uint16_t color_mode = 0;

    friend bool operator==(const Header&, const Header&) = default;
};

// Reads the header and leaves the reader on the colour mode data section.
// Throws std::runtime_error "Not a PSD/PSB file", "Unsupported PSD/PSB version"
// or "Unexpected end of PSD data"; the values themselves are not validated.
[[nodiscard]] Header read_header(BigEndianReader& reader);
void write_header(BigEndianWriter& writer, const Header& header);

// "Bitmap", "Grayscale", "Indexed", "RGB", "CMYK", "Multichannel", "Duotone",
// "Lab", or "Unknown" for 5, 6 and every id above 9.
[[nodiscard]] std::string color_mode_name(std::uint16_t mode);

// Throws std::runtime_error for every header the reader does not take and
// returns PixelFormat::rgb8() otherwise; the real format is decided later.
[[nodiscard]] PixelFormat format_from_header(const Header& header);

// Throws std::runtime_error when a side is above 30,000 pixels for PSD or
// 300,000 for PSB. Writers call it before they encode anything.
void check_write_dimensions(const Document& document, bool psb);

// Read a 4- (or 8-) byte length and check that so many bytes remain, without
// consuming them; otherwise std::runtime_error "Invalid PSD <what> length".
[[nodiscard]] std::uint32_t read_section_length(BigEndianReader& reader, const char* what);
[[nodiscard]] std::uint64_t read_section_length_u64(BigEndianReader& reader, const char* what);
// The same with a 4-byte length, then the bytes are copied out or skipped.
[[nodiscard]] std::vector<std::uint8_t> read_length_block(BigEndianReader& reader, const char* what);
void skip_length_block(BigEndianReader& reader, const char* what);
// A 4-byte length, then the bytes; "PSD field is too large: section length"
// for 4 GiB or more.
void write_length_prefixed_block(BigEndianWriter& writer, std::span<const std::uint8_t> bytes);

// Whether a channel index is a colour channel of the mode rather than an
// extra channel: 0–3 in CMYK, 0 in Bitmap, Grayscale, Indexed and Duotone,
// 0–2 otherwise.
[[nodiscard]] bool is_source_color_channel(std::uint16_t channel, std::uint16_t color_mode) noexcept;

}  // namespace velmor::psd
