#pragma once

// Number and size texts shared by the metadata display services; numbers
// never go through the process locale.

#include <charconv>
#include <cstdint>
#include <string>

namespace velmor::metadata::detail {

// "%.*f" with a full stop, then trailing zeros and a trailing full stop
// removed: 2.8 with 2 decimals gives 2.8, 1000 with 4 gives 1000.
[[nodiscard]] inline std::string number_text(double value, int decimals) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string();
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// "(2048 bytes)"; the word is always the plural.
[[nodiscard]] inline std::string bytes_text(std::uint64_t count) {
    return "(" + std::to_string(count) + " bytes)";
}

// The value of one hexadecimal digit of either case, or -1.
[[nodiscard]] inline int hex_nibble(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One code point as UTF-8 (1 to 4 bytes); surrogates are written as they are.
inline void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The ICC rendering intents by number; a larger number in decimal.
[[nodiscard]] inline std::string rendering_intent_name(std::uint32_t intent) {
    switch (intent) {
    case 0: return "Perceptual";
    case 1: return "Relative colorimetric";
    case 2: return "Saturation";
    case 3: return "Absolute colorimetric";
    default: return std::to_string(intent);
    }
}

}  // namespace velmor::metadata::detail
