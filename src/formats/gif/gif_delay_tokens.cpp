/*
 * Reads, strips and writes the frame delay held in the last word of a layer name. Parsing and
 * stripping share the same trimming and token search, so they agree on where the token lies, and a
 * token written by format_delay_seconds_token parses back to the same number.
 */
#include "formats/gif/gif_encoder.h"

#include <algorithm>

namespace velmor::gif {

namespace {

[[nodiscard]] bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

[[nodiscard]] std::string_view trim_trailing_blanks(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Where the last word of the trimmed text starts.
[[nodiscard]] std::size_t token_start(std::string_view trimmed) noexcept {
    const std::size_t blank = trimmed.find_last_of(" \t");
    return blank == std::string_view::npos ? 0 : blank + 1;
}

[[nodiscard]] bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint16_t> parse_layer_name_delay_cs(std::string_view name) noexcept {
    const std::string_view trimmed = trim_trailing_blanks(name);
    // Only a lower-case s counts. A name like "Walks" passes here and fails the digit test.
    if (trimmed.empty() || trimmed.back() != 's') {
        return std::nullopt;
    }
    std::string_view number = trimmed.substr(token_start(trimmed));
    number.remove_suffix(1);
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    // Either side of the point may be empty, but not both: "5.s" gives 500 and ".5s" gives 50.
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;  // empty, or a lone point
    }
    const auto digits = [](std::string_view part) { return std::all_of(part.begin(), part.end(), is_digit); };
    if (!digits(whole) || !digits(fraction)) {
        return std::nullopt;  // a second point lands here too
    }
    std::uint32_t seconds = 0;
    for (const char c : whole) {
        seconds = seconds * 10 + static_cast<std::uint32_t>(c - '0');
        // Stopping at 65536 keeps long digit runs from overflowing; the final min brings the
        // result down to 65535.
        if (seconds > 65535) {
            seconds = 65536;
            break;
        }
    }
    std::uint32_t value = seconds * 100;
    if (fraction.size() >= 1) {
        value += static_cast<std::uint32_t>(fraction[0] - '0') * 10;
    }
    if (fraction.size() >= 2) {
        value += static_cast<std::uint32_t>(fraction[1] - '0');
    }
    // The third decimal rounds and later ones are ignored: "0.125s" gives 12, then 13.
    if (fraction.size() >= 3 && fraction[2] >= '5') {
        value += 1;
    }
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 65535));
}

std::string_view strip_layer_name_delay_token(std::string_view name) noexcept {
    if (!parse_layer_name_delay_cs(name)) {
        return name;
    }
    const std::string_view trimmed = trim_trailing_blanks(name);
    // "Walk 0.5s" is cut to "Walk " and then to "Walk"; a name that is only a token becomes empty.
    return trim_trailing_blanks(trimmed.substr(0, token_start(trimmed)));
}

std::string format_delay_seconds_token(std::uint16_t centiseconds) {
    const unsigned seconds = centiseconds / 100u;
    const unsigned rest = centiseconds % 100u;
    std::string token = std::to_string(seconds);
    // A rest of 50 is written ".5", 5 as ".05" and 25 as ".25".
    if (rest != 0 && rest % 10 == 0) {
        token += "." + std::to_string(rest / 10);
    } else if (rest != 0) {
        token += (rest < 10 ? ".0" : ".") + std::to_string(rest);
    }
    return token + "s";
}

}  // namespace velmor::gif
