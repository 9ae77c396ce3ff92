/*
 * Pulls numbers, booleans, colours, ranges and strings out of engine-data text by searching for a
 * key and reading what follows. The numeric readers meet in read_engine_number, which reports both
 * a value and the bytes it took, so a caller can step past a token that gave no value.
 * engine_fill_color sits on top: it cuts a window per key match, reads the type and the number
 * array, and hands them to rgb_color_from_engine_values. For strings, engine_string_range yields
 * contents in the form decode_engine_string expects. No state is kept between calls.
 */
#include "formats/psd/text_engine_scan_p.h"

#include "core/color/icc_transform.h"
#include "core/model/stored_numbers.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <cmath>

namespace velmor::psd {

namespace {

constexpr std::size_t kNumberWindow = 48;
constexpr std::size_t npos = std::string_view::npos;

[[nodiscard]] bool is_alnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] std::size_t skip_spaces(std::string_view text, std::size_t position) noexcept {
    while (position < text.size() && is_engine_space(text[position])) {
        ++position;
    }
    return position;
}

[[nodiscard]] std::size_t skip_number_openers(std::string_view text, std::size_t position) noexcept {
    while (position < text.size() &&
           (is_engine_space(text[position]) || text[position] == '[' || text[position] == '(')) {
        ++position;
    }
    return position;
}

// Takes a value already scaled to 0..255, not 0..1: 127.5 becomes 128, and anything outside the
// range is clamped.
[[nodiscard]] std::uint8_t channel_from_unit(double value) noexcept {
    return static_cast<std::uint8_t>(rounded_engine_int(value, 0, 255));
}

}  // namespace

std::int32_t rounded_engine_int(double value, std::int32_t low, std::int32_t high) noexcept {
    // NaN has to leave here: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) {
        return low;
    }
    // Clamping first keeps the cast in range: with 0..255, 300.7 gives 255 and 2.5 gives 3. low
    // must not exceed high, as std::clamp requires.
    const double rounded = std::round(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
    return static_cast<std::int32_t>(rounded);
}

std::optional<double> read_engine_number(std::string_view text, std::size_t position,
                                         std::size_t* consumed) noexcept {
    if (consumed != nullptr) {
        *consumed = 0;
    }
    if (position >= text.size()) {
        return std::nullopt;
    }
    const std::string_view window = text.substr(position, kNumberWindow);
    // read_leading_double shortens rest by what it reads, so the size difference is the token
    // length: for "12.5 /X" the window is 7 bytes, 3 remain, and consumed is 4.
    std::string_view rest = window;
    const std::optional<double> value = read_leading_double(rest);
    if (!value) {
        return std::nullopt;
    }
    if (consumed != nullptr) {
        *consumed = window.size() - rest.size();
    }
    // Tested after consumed is set, so parse_engine_number_array can step over an infinite value
    // as one token.
    if (!std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> first_engine_number_after(std::string_view text, std::string_view key) noexcept {
    const std::size_t match = text.find(key);
    if (match == npos) {
        return std::nullopt;
    }
    const std::size_t position = skip_spaces(text, match + key.size());
    return read_engine_number(text, position);
}

std::optional<double> engine_number_after_key(std::string_view text, std::string_view key) noexcept {
    // find matches an empty key at every position, which would turn this into a search for any
    // number.
    if (key.empty()) {
        return std::nullopt;
    }
    std::size_t match = text.find(key);
    while (match != npos) {
        const std::size_t after = match + key.size();
        // A letter, digit, hyphen or underscore here means a longer key, so the search resumes one
        // byte after the match.
        if (after < text.size() && (is_alnum(text[after]) || text[after] == '-' || text[after] == '_')) {
            match = text.find(key, match + 1);
            continue;
        }
        const std::size_t position = skip_number_openers(text, after);
        if (position >= text.size()) {
            return std::nullopt;
        }
        if (const std::optional<double> value = read_engine_number(text, position)) {
            return value;
        }
        // position lies past the match, so the loop moves forward each time.
        match = text.find(key, position);
    }
    return std::nullopt;
}

bool engine_bool_after_key(std::string_view text, std::string_view key, bool fallback) noexcept {
    const std::size_t match = text.find(key);
    if (match == npos) {
        return fallback;
    }
    // skip_spaces stops at the end of the text at the latest, so substr cannot throw out of this
    // noexcept function.
    const std::string_view rest = text.substr(skip_spaces(text, match + key.size()));
    if (rest.size() < 4) {
        return fallback;
    }
    if (rest.substr(0, 4) == "true") {
        return true;
    }
    if (rest.size() > 4 && rest.substr(0, 5) == "false") {
        return false;
    }
    return fallback;
}

std::optional<EngineTextRange> balanced_range_after(std::string_view text, std::string_view key) noexcept {
    const std::size_t match = text.find(key);
    if (match == npos) {
        return std::nullopt;
    }
    const std::size_t open = text.find('[', match + key.size());
    if (open == npos) {
        return std::nullopt;
    }
    // The scan starts on the opening bracket, so depth is at least 1 when a closing one is met and
    // the decrement cannot wrap. For "/K [1 [2] 3]" the range covers "1 [2] 3".
    std::size_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return EngineTextRange{open + 1, i};
        }
    }
    return std::nullopt;
}

std::vector<EngineTextRange> engine_dictionary_ranges(std::string_view text) {
    std::vector<EngineTextRange> ranges;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = text.find("<<", position);
        if (open == npos) {
            return ranges;
        }
        std::size_t depth = 0;
        std::size_t i = open;
        bool closed = false;
        while (i < text.size()) {
            // On the last byte compare sees a single character and matches neither mark.
            if (text.compare(i, 2, "<<") == 0) {
                ++depth;
                i += 2;
            } else if (text.compare(i, 2, ">>") == 0) {
                // Moving past the mark first makes i the exclusive end: "<< /A << >> >>" gives the
                // one range 0 to 14.
                i += 2;
                if (--depth == 0) {
                    closed = true;
                    break;
                }
            } else {
                ++i;
            }
        }
        // An unclosed dictionary ends the scan; complete ones nested in it are not reported.
        if (!closed) {
            return ranges;
        }
        ranges.push_back(EngineTextRange{open, i});
        position = i;
    }
}

std::vector<double> parse_engine_number_array(std::string_view text) {
    std::vector<double> values;
    std::size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (is_engine_space(c) || c == ',') {
            ++position;
            continue;
        }
        std::size_t consumed = 0;
        const std::optional<double> value = read_engine_number(text, position, &consumed);
        // No number starts here, so one byte is skipped; without this step the loop would stand
        // still. "1 x 2" gives 1 and 2.
        if (consumed == 0) {
            ++position;
            continue;
        }
        position += consumed;
        // A value that is not finite is dropped without a placeholder, so later numbers move down
        // one index.
        if (value) {
            values.push_back(*value);
        }
    }
    return values;
}

std::optional<RgbColor> rgb_color_from_engine_values(std::int32_t type, std::span<const double> values,
                                                     const CmykColorConverter& converter) {
    // count includes values[0], which is not tested since no branch uses it. The size test comes
    // first because the iterator arithmetic needs that many elements.
    const auto all_finite = [&](std::size_t count) {
        return values.size() >= count &&
               std::all_of(values.begin() + 1, values.begin() + static_cast<std::ptrdiff_t>(count),
                           [](double v) { return std::isfinite(v); });
    };
    if (type == 0) {
        if (!all_finite(2)) {
            return std::nullopt;
        }
        // 0.5 becomes 127.5 and then 128. The ramp takes precedence over the transform; with
        // neither, the byte fills all three channels.
        const std::uint8_t g = channel_from_unit(std::clamp(values[1], 0.0, 1.0) * 255.0);
        if (converter.gray_ramp) {
            return (*converter.gray_ramp)[g];
        }
        if (converter.gray_transform != nullptr) {
            return converter.gray_transform->convert_single(g);
        }
        return RgbColor{g, g, g};
    }
    if (type == 2) {
        if (!all_finite(5)) {
            return std::nullopt;
        }
        return converter.rgb_from_ink(values[1], values[2], values[3], values[4]);
    }
    if (!all_finite(4)) {
        return std::nullopt;
    }
    // One component above 1 makes all three count as 0..255: (0.2, 0.4, 0.6) gives 51, 102, 153,
    // while (128, 1, 0) stays 128, 1, 0.
    const bool fractions = values[1] <= 1.0 && values[2] <= 1.0 && values[3] <= 1.0;
    const double scale = fractions ? 255.0 : 1.0;
    return RgbColor{channel_from_unit(values[1] * scale), channel_from_unit(values[2] * scale),
                    channel_from_unit(values[3] * scale)};
}

std::optional<RgbColor> engine_fill_color(std::string_view text, const CmykColorConverter& converter,
                                          bool strict_type_key) {
    constexpr std::string_view kKey = "/FillColor";
    for (std::size_t match = text.find(kKey); match != npos; match = text.find(kKey, match + 1)) {
        // The window ends with the first ">>" after the key, so "/Type" and "/Values" are not
        // picked up beyond it; with no ">>" it runs to the end of the text.
        const std::size_t close = text.find(">>", match + kKey.size());
        const std::string_view window =
            text.substr(match, close == npos ? npos : close + 2 - match);
        const std::optional<double> type_value = strict_type_key ? engine_number_after_key(window, "/Type")
                                                                 : first_engine_number_after(window, "/Type");
        // A missing type counts as 1, which is read as RGB. Rounding comes before the range test,
        // so 2.4 is CMYK and 2.5 is rejected.
        const double type = type_value ? std::round(*type_value) : 1.0;
        if (!(type >= 0.0 && type <= 2.0)) {
            continue;
        }
        const std::size_t values_key = window.find("/Values");
        if (values_key == npos) {
            continue;
        }
        const std::size_t open = window.find('[', values_key);
        if (open == npos) {
            continue;
        }
        const std::size_t end = window.find(']', open);
        if (end == npos) {
            continue;
        }
        const std::vector<double> values = parse_engine_number_array(window.substr(open + 1, end - open - 1));
        if (std::optional<RgbColor> color =
                rgb_color_from_engine_values(static_cast<std::int32_t>(type), values, converter)) {
            return color;
        }
    }
    return std::nullopt;
}

std::string decode_engine_string(std::string_view bytes) {
    std::string raw;
    raw.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\\') {
            raw.push_back(c);
            continue;
        }
        if (++i >= bytes.size()) {
            break;  // a trailing backslash is dropped
        }
        const char escaped = bytes[i];
        // Up to three octal digits form one byte: \101 is 65, and \777, which is 511, is masked to
        // 255.
        if (escaped >= '0' && escaped <= '7') {
            unsigned value = 0;
            std::size_t digits = 0;
            while (digits < 3 && i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '7') {
                value = value * 8 + static_cast<unsigned>(bytes[i] - '0');
                ++i;
                ++digits;
            }
            // The digit loop stops one past the last digit and the for loop advances again, so
            // without this a byte would be lost.
            --i;
            raw.push_back(static_cast<char>(value & 0xFF));
        } else if (escaped == 'n' || escaped == 'r') {
            raw.push_back('\n');
        } else if (escaped == 't') {
            raw.push_back('\t');
        } else {
            raw.push_back(escaped);
        }
    }
    if (raw.size() < 2) {
        return raw;
    }
    // The mark is looked for after unescaping, because its bytes and those of the code units may
    // themselves be escaped.
    const auto first = static_cast<std::uint8_t>(raw[0]);
    const auto second = static_cast<std::uint8_t>(raw[1]);
    const bool little = first == 0xFF && second == 0xFE;
    const bool big = first == 0xFE && second == 0xFF;
    if (!little && !big) {
        return raw;
    }
    std::vector<std::uint16_t> units;
    units.reserve((raw.size() - 2) / 2);
    // An odd last byte is dropped. After FE FF, the bytes 00 41 give the unit 0x0041.
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
        const auto a = static_cast<std::uint8_t>(raw[i]);
        const auto b = static_cast<std::uint8_t>(raw[i + 1]);
        units.push_back(little ? static_cast<std::uint16_t>(a | (b << 8)) : static_cast<std::uint16_t>((a << 8) | b));
    }
    return utf16_units_to_utf8(units);
}

EngineTextRange engine_string_range(std::string_view text, std::size_t open) noexcept {
    // open must be the index of "(", so that depth is 1 before the first ")" is counted. "(a(b)c)"
    // from 0 gives 1 to 6.
    std::size_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return EngineTextRange{open + 1, i};
        }
    }
    // min keeps begin within the text, so that EngineTextRange::of cannot throw when open lies at
    // or beyond the end.
    return EngineTextRange{std::min(open + 1, text.size()), text.size()};
}

std::string normalize_photoshop_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\x03') {
            out.push_back('\n');
        } else {
            out.push_back(c);
        }
    }
    // Runs after the conversion, so trailing CR and end-of-text bytes go too; text made only of
    // breaks becomes empty.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

}  // namespace velmor::psd
