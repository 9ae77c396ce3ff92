#pragma once

// Numbers in stored text (layer metadata, path and run texts) written and
// read without the process locale: Qt's application object switches the C
// library's numeric locale to the user's, where the decimal point may be a
// comma. Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// The "%.17g" form: 17 significant digits, trailing zeros removed, a full
// stop as decimal separator; non-finite values as "inf", "-inf" or "nan".
void append_general_number(std::string& out, double value);
[[nodiscard]] std::string general_number_text(double value);

// As strtod reads a number from the front of `text`: leading C white space,
// an optional sign, then a decimal number (or "inf", "nan"); `text` is left
// after the number. Nothing, and `text` unchanged, when no number starts
// there. Magnitudes beyond the double range read as infinity, ones below it
// as zero, so callers that refuse non-finite values refuse overflow too.
[[nodiscard]] std::optional<double> read_leading_double(std::string_view& text) noexcept;

// Leading C white space, an optional sign and the decimal digits that
// follow; saturates at the 64-bit limits instead of overflowing. Nothing
// when no digit follows the sign. The consuming form leaves `text` after the
// digits (unchanged when it reads nothing).
[[nodiscard]] std::optional<std::int64_t> consume_leading_integer(std::string_view& text) noexcept;
[[nodiscard]] std::optional<std::int64_t> read_leading_integer(std::string_view text) noexcept;

// The same clamped into the 32-bit range.
[[nodiscard]] std::optional<std::int32_t> read_leading_int32(std::string_view text) noexcept;

}  // namespace velmor
