/*
 * Writes a text warp as one line of words separated by spaces and reads it back. Two names come
 * first, then eight numbers without labels, so serialize_text_warp and parse_text_warp must keep
 * the same field order. Reading is lenient: only a missing name rejects the text, while a number
 * that cannot be read becomes 0.
 */
#include "core/vector/text_warp.h"

#include <array>
#include <charconv>
#include <cstddef>

#include "core/model/layer.h"

namespace velmor {

namespace {

// 17 significant digits let a finite double read back as the same value, in any locale. The
// longest such result has 24 characters, so the buffer suffices.
void append_number(std::string& out, double value) {
    std::array<char, 40> buffer{};
    out.push_back(' ');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 17);
    out.append(buffer.data(), result.ptr);
}

// Only a space ends a word here, whereas next_number also skips tabs and line breaks. At the end
// of the text the word is empty.
[[nodiscard]] std::string_view next_word(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::size_t begin = at;
    while (at < text.size() && text[at] != ' ') {
        ++at;
    }
    return text.substr(begin, at - begin);
}

[[nodiscard]] bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One number from `at`, moving past it; 0 without moving when none can be read.
[[nodiscard]] double next_number(std::string_view text, std::size_t& at) {
    std::size_t start = at;
    while (start < text.size() && is_space(text[start])) {
        ++start;
    }
    // from_chars does not take a leading plus, so it is stepped over. "+-5" is refused, as it
    // would otherwise read as -5.
    const bool plus = start < text.size() && text[start] == '+';
    const char* first = text.data() + start + (plus ? 1 : 0);
    const char* last = text.data() + text.size();
    if (plus && first < last && *first == '-') {
        return 0.0;
    }
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(first, last, value);
    // `at` stays where it was, so the fields that follow meet the same text and become 0 too: "0.5
    // x 3" yields 0.5, 0, 0.
    if (error == std::errc::invalid_argument) {
        return 0.0;
    }
    // An out-of-range number is passed over although it counts as 0, so the later fields keep
    // their places.
    at = static_cast<std::size_t>(ptr - text.data());
    return error == std::errc() ? value : 0.0;
}

}  // namespace

std::string serialize_text_warp(const TextWarp& warp) {
    std::string out = warp.style;
    out.push_back(' ');
    out += warp.orientation;
    for (const double value : {warp.bend, warp.horizontal_distortion, warp.vertical_distortion, warp.left, warp.top,
                               warp.right, warp.bottom, warp.baseline}) {
        append_number(out, value);
    }
    return out;
}

std::optional<TextWarp> parse_text_warp(std::string_view text) {
    std::size_t at = 0;
    const std::string_view style = next_word(text, at);
    const std::string_view orientation = next_word(text, at);
    if (style.empty() || orientation.empty()) {
        return std::nullopt;
    }
    TextWarp warp;
    warp.style = std::string(style);
    warp.orientation = std::string(orientation);
    for (double* field : {&warp.bend, &warp.horizontal_distortion, &warp.vertical_distortion, &warp.left, &warp.top,
                          &warp.right, &warp.bottom, &warp.baseline}) {
        *field = next_number(text, at);
    }
    return warp;
}

std::optional<TextWarp> text_warp_from_layer(const Layer& layer) {
    const auto it = layer.metadata().find("velmor.text.warp");
    if (it == layer.metadata().end()) {
        return std::nullopt;
    }
    return parse_text_warp(it->second);
}

// The box and the baseline play no part: with bend and both distortions at 0, any style leaves the
// text as it is.
bool text_warp_is_identity(const TextWarp& warp) noexcept {
    return warp.style.empty() || warp.style == "warpNone" ||
           (warp.bend == 0.0 && warp.horizontal_distortion == 0.0 && warp.vertical_distortion == 0.0);
}

}  // namespace velmor
