#pragma once

// Small key helpers shared by the PSD container files.

#include "formats/psd/big_endian_stream.h"

#include <string_view>

namespace velmor::psd {

// A key from a four-character literal such as "8BPS".
[[nodiscard]] constexpr FourCharKey four_char_key(const char (&text)[5]) noexcept {
    return {text[0], text[1], text[2], text[3]};
}

[[nodiscard]] inline std::string_view key_view(const FourCharKey& key) noexcept {
    return {key.data(), key.size()};
}

}  // namespace velmor::psd
