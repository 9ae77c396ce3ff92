#pragma once

// Text helpers shared by the image PDF writer and its hidden text layer.

#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf::detail {

// Lenient UTF-8: a lead byte with enough bytes after it takes their low six
// bits whether or not they are continuation bytes; any other byte gives
// U+FFFD and advances one. With `replace_out_of_range`, surrogates and
// values from U+110000 on become U+FFFD too.
[[nodiscard]] std::vector<char32_t> decode_utf8_lenient(std::string_view text, bool replace_out_of_range);

// "<FEFF", the text in UTF-16BE as uppercase hexadecimal, ">".
[[nodiscard]] std::string utf16_hex_string(std::string_view utf8);

// Four uppercase hexadecimal digits of the low 16 bits.
void append_hex4(std::string& out, unsigned value);

}  // namespace velmor::pdf::detail
