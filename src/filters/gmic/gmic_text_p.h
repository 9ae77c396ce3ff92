#pragma once

#include <string>
#include <string_view>

// Text helpers shared by the catalog, the parameter grammar and the command line.
namespace velmor::gmic::detail {

// Space, tab, carriage return and line feed only.
[[nodiscard]] bool is_blank(char c) noexcept;
// A copy without leading and trailing blanks.
[[nodiscard]] std::string trimmed(std::string_view text);
// Tags dropped, the four entities "&amp;", "&lt;", "&gt;", "&quot;" replaced, trimmed.
[[nodiscard]] std::string plain_name(std::string_view text);
// Not empty and wholly consumed by strtod with a period as the decimal point
// (leading white space, signs, exponents, hexadecimal, inf and nan accepted).
[[nodiscard]] bool is_numeric(std::string_view text);
// The number of a text for which is_numeric holds, read in the C locale.
[[nodiscard]] double numeric_value(std::string_view text);

}  // namespace velmor::gmic::detail
