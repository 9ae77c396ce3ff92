#pragma once

// The UTF-16 decoding rule shared by the Unicode string payload and the
// descriptor string readers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmor::psd {

// Appends big-endian UTF-16 units (2 bytes each; an odd last byte is ignored)
// as UTF-8: zero units are dropped, a high surrogate that is not the last unit
// takes the next unit with it and gives one code point when that is a low
// surrogate, "?" otherwise; a high surrogate as the last unit gives "?";
// every other unit is taken as it is.
void append_utf16_be_as_utf8(std::span<const std::uint8_t> units, std::string& out);

}  // namespace velmor::psd
