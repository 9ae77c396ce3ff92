/*
 * Writes a text warp as one space-separated string, style and orientation first and eight numbers
 * after, and tells whether a warp counts as no warp.
 */
#include "formats/psd/text_warp.h"

#include <array>
#include <charconv>

namespace velmor {

namespace {

void append_number(std::string& out, double value) {
    std::array<char, 40> buffer{};
    out.push_back(' ');
    // Seventeen significant digits let a finite double read back to the same value, and to_chars
    // ignores the locale.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 17);
    out.append(buffer.data(), result.ptr);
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

std::optional<TextWarp> text_warp_from_layer(const Layer&) {
    return std::nullopt;
}

bool text_warp_is_identity(const TextWarp& warp) noexcept {
    // Bounds and baseline play no part: a named style with bend and both distortions at zero is an
    // identity whatever they hold.
    return warp.style.empty() || warp.style == "warpNone" ||
           (warp.bend == 0.0 && warp.horizontal_distortion == 0.0 && warp.vertical_distortion == 0.0);
}

}  // namespace velmor
