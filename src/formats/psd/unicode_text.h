#pragma once

// The lenient UTF-8 to UTF-16 conversion and the UTF-8 appender that the PSD
// string codecs share. Neither validates: they never throw for odd input.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Code units without a terminator. Bytes after a lead byte are taken as
// continuation bytes unexamined; a stray byte, or a lead byte without enough
// bytes after it, gives one "?".
[[nodiscard]] std::vector<std::uint16_t> utf8_to_utf16(std::string_view text);

// UTF-16 code units as UTF-8: a high surrogate followed by a low one gives
// one four-byte sequence, any other surrogate unit U+FFFD; every unit, zero
// included, yields exactly one code point.
[[nodiscard]] std::string utf16_units_to_utf8(std::span<const std::uint16_t> units);

// One code point as UTF-8, unvalidated: a lone surrogate keeps its three-byte form.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace velmor::psd
