/*
 * Reads and writes the two string forms of the format: byte-counted text with zero padding, and
 * counted UTF-16 converted from and to UTF-8. The Pascal pair shares one padding rule, so what is
 * written is read back with the stream at the same position.
 */
#include "formats/psd/psd_string.h"

#include "formats/psd/unicode_text.h"
#include "formats/psd/unicode_text_p.h"

#include <algorithm>

namespace velmor::psd {

namespace {

// With 6 bytes used and a multiple of 4 the rest is 2, so 2 bytes follow; 8 used bytes need none.
std::size_t padding_for(std::size_t used, std::size_t multiple) noexcept {
    multiple = std::max<std::size_t>(multiple, 1);
    const std::size_t rest = used % multiple;
    return rest == 0 ? 0 : multiple - rest;
}

}  // namespace

std::string read_pascal_string(BigEndianReader& reader, std::size_t multiple) {
    const std::size_t n = reader.read_u8();
    const std::span<const std::uint8_t> text = reader.read_span(n);
    // The length byte counts towards the multiple: an empty string padded to 4 takes 3 more bytes.
    reader.skip(padding_for(1 + n, multiple));
    return std::string(text.begin(), text.end());
}

void write_pascal_string(BigEndianWriter& writer, std::string_view text, std::size_t multiple) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    writer.write_u8(static_cast<std::uint8_t>(n));
    writer.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), n});
    for (std::size_t i = padding_for(1 + n, multiple); i > 0; --i) {
        writer.write_u8(0);
    }
}

std::optional<std::string> read_unicode_string_payload(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    const std::uint32_t count = reader.read_u32();
    // Dividing the remaining bytes avoids doubling an unchecked count, and bounds the reserve
    // below by the payload size. Five bytes left hold 2 units, so a count of 3 is refused.
    if (reader.remaining() / 2 < count) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(count);
    append_utf16_be_as_utf8(reader.read_span(std::size_t{count} * 2), text);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::vector<std::uint8_t> unicode_string_payload(std::string_view text) {
    const std::vector<std::uint16_t> units = utf8_to_utf16(text);
    BigEndianWriter writer;
    writer.bytes().reserve(4 + 2 * units.size());
    // The count is in UTF-16 units, not characters: a character outside the basic plane counts as
    // 2.
    writer.write_u32(checked_u32(units.size(), "unicode string length"));
    for (const std::uint16_t unit : units) {
        writer.write_u16(unit);
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
