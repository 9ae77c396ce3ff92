#pragma once

// Pascal strings padded to a multiple, and the Unicode string payload
// (u32 count of UTF-16 units, big-endian units, no terminator).

#include "formats/psd/big_endian_stream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// A length byte, the text bytes, then padding until the total is a multiple
// of `multiple` (taken as 1 when 0). Missing bytes, padding included, throw
// "Unexpected end of PSD data".
[[nodiscard]] std::string read_pascal_string(BigEndianReader& reader, std::size_t multiple);
// Texts longer than 255 bytes are cut to their first 255 bytes.
void write_pascal_string(BigEndianWriter& writer, std::string_view text, std::size_t multiple);

// The text as UTF-8; empty when the payload is malformed or the text is
// empty. Never throws.
[[nodiscard]] std::optional<std::string> read_unicode_string_payload(std::span<const std::uint8_t> payload);
// Throws "PSD field is too large: unicode string length" beyond 2^32 − 1 units.
[[nodiscard]] std::vector<std::uint8_t> unicode_string_payload(std::string_view text);

}  // namespace velmor::psd
