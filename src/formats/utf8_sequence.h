#pragma once

// Strict UTF-8 decoding one code point at a time, for writers that must judge
// each character of a name (XML names, CSS class names).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor {

// The next code point of well-formed UTF-8 at `i` (advancing `i` past it), or
// -1 for an ill-formed byte (advancing one byte): overlong forms, surrogates
// and values past U+10FFFF are ill-formed.
[[nodiscard]] inline std::int32_t next_utf8_code_point(std::string_view text, std::size_t& i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    std::int32_t code = 0;
    std::int32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return -1;
    }
    if (text.size() - i < length) {
        ++i;
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        code = (code << 6) | (c & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += length;
    return code;
}

}  // namespace velmor
