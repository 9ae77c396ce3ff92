#pragma once

// Number text of PDF syntax, read without the process locale.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor::pdf::detail {

// The text as a whole signed 64-bit decimal integer (an optional "-" and
// digits only), else no value.
[[nodiscard]] std::optional<std::int64_t> parse_whole_integer(std::string_view text) noexcept;

// The longest prefix of the text that reads as a decimal real ("." as the
// point, an optional sign and exponent, also "inf" and "nan"); 0 when none
// does. Overflow gives an infinity, underflow 0.
[[nodiscard]] double parse_real_prefix(std::string_view text) noexcept;

}  // namespace velmor::pdf::detail
