#pragma once

// Key scanning over a type layer's engine-data text, without building the
// engine-data tree: the primitives the quick extractors and the style-run and
// paragraph-run readers share. Plain byte searches, first occurrence first;
// numbers as strtod reads them (from at most 48 bytes, never through the
// process locale), infinite or not-a-number values reading as none. Nothing
// here throws for malformed content.

#include "core/model/pixel_format.h"
#include "formats/psd/cmyk_color_converter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Byte offsets into the scanned text, end exclusive.
struct EngineTextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    [[nodiscard]] std::string_view of(std::string_view text) const noexcept {
        return text.substr(begin, end - begin);
    }
};

[[nodiscard]] inline std::string_view engine_text_view(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The C locale's white space: space, tab, line feed, vertical tab, form feed, carriage return.
[[nodiscard]] constexpr bool is_engine_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A finite number starting at `position`, read from at most 48 bytes; the
// bytes it took in `consumed` (also when the value is not finite).
[[nodiscard]] std::optional<double> read_engine_number(std::string_view text, std::size_t position,
                                                       std::size_t* consumed = nullptr) noexcept;

// The number after white space following the first occurrence of the key.
[[nodiscard]] std::optional<double> first_engine_number_after(std::string_view text, std::string_view key) noexcept;
// The number after the first occurrence that ends the key ("/Font" is not the
// start of "/FontSize") and is followed, past white space, "[" and "(", by one.
[[nodiscard]] std::optional<double> engine_number_after_key(std::string_view text, std::string_view key) noexcept;
// "true" or "false" after the first occurrence of the key, else the fallback.
[[nodiscard]] bool engine_bool_after_key(std::string_view text, std::string_view key, bool fallback) noexcept;
// The contents of the first bracketed array after the key.
[[nodiscard]] std::optional<EngineTextRange> balanced_range_after(std::string_view text,
                                                                  std::string_view key) noexcept;
// The top-level "<<" ... ">>" dictionaries, delimiters included.
[[nodiscard]] std::vector<EngineTextRange> engine_dictionary_ranges(std::string_view text);
// Every finite number, in order; white space, commas and stray bytes skipped.
[[nodiscard]] std::vector<double> parse_engine_number_array(std::string_view text);

// Colour type 0 gray, 2 CMYK, anything else RGB; values[0] is the alpha.
[[nodiscard]] std::optional<RgbColor> rgb_color_from_engine_values(std::int32_t type, std::span<const double> values,
                                                                   const CmykColorConverter& converter);
// The first "/FillColor" of the text that gives a colour; `strict_type_key`
// reads "/Type" only where it ends the key.
[[nodiscard]] std::optional<RgbColor> engine_fill_color(std::string_view text, const CmykColorConverter& converter,
                                                        bool strict_type_key);
[[nodiscard]] inline std::optional<RgbColor> extract_engine_fill_color_from_text(
    std::string_view text, const CmykColorConverter& converter) {
    return engine_fill_color(text, converter, true);
}

// The bytes between a string's parentheses, unescaped, as UTF-8 (UTF-16
// after a byte order mark).
[[nodiscard]] std::string decode_engine_string(std::string_view bytes);
// The contents of the parenthesised string opening at `open` (nested
// parentheses counted, a backslash escaping the next byte), running to the
// end of the text when unclosed.
[[nodiscard]] EngineTextRange engine_string_range(std::string_view text, std::size_t open) noexcept;
// CR LF, CR and the end-of-text byte as line feeds; trailing line feeds removed.
[[nodiscard]] std::string normalize_photoshop_text(std::string_view text);

// The value rounded half away from zero and held to the range; NaN gives `low`.
[[nodiscard]] std::int32_t rounded_engine_int(double value, std::int32_t low, std::int32_t high) noexcept;

}  // namespace velmor::psd
