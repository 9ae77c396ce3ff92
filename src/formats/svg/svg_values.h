#pragma once

// The value readers of the SVG importer (numbers, number lists, transform
// lists, colours and blend-mode keywords, read as SVG and CSS mean them) and
// the number text of SVG output. Locale-independent and allocation-light;
// the readers never throw on malformed text.

#include "core/color/blend_mode.h"
#include "formats/affine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::svg::detail {

// Components from 0 to 1.
struct CssColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const CssColor&, const CssColor&) = default;
};

// The longest number at the very start of `text` (sign, digits, point,
// exponent; nothing skipped before it). On success sets `value` and `count`
// (the bytes used); otherwise `count` is 0 and `value` untouched. Fails for
// a result that is not finite.
bool parse_double_prefix(std::string_view text, std::size_t& count, double& value) noexcept;

// The number at the start of the trimmed text, whatever follows it, or `fallback`.
[[nodiscard]] double number_or(std::string_view text, double fallback) noexcept;

// Numbers separated by white space and commas (or by nothing before a sign or
// a point), up to the first text that is not a number.
[[nodiscard]] std::vector<double> number_list(std::string_view text);

// The product of an SVG transform list, the first step outermost; steps not
// understood are ignored and an unclosed step ends the list.
[[nodiscard]] formats::Affine parse_transform(std::string_view text);

// A CSS colour: hex forms, rgb()/rgba(), hsl()/hsla(), the named colours and
// "transparent"; no value for "none", "currentcolor" and anything else.
[[nodiscard]] std::optional<CssColor> parse_color(std::string_view text);

// The CSS mix-blend-mode keyword, compared exactly; normal for any other text.
[[nodiscard]] BlendMode blend_mode_from_css(std::string_view text) noexcept;

// A number as SVG output writes it: 15 significant digits in the general
// form of the classic locale, magnitudes below 5e-13 written "0". Throws
// std::runtime_error for a value that is not finite.
[[nodiscard]] std::string format_number(double value);

// Whitespace of SVG and CSS text: ASCII 9 to 13 and space.
[[nodiscard]] constexpr bool is_css_space(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
[[nodiscard]] std::string_view trimmed(std::string_view text) noexcept;
[[nodiscard]] std::string lower_ascii(std::string_view text);

}  // namespace velmor::svg::detail
