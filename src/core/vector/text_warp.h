#pragma once

// The warp of a text layer (a named style with a bend, two distortions and
// the warped box, the model of warped type in PSD files) and its text form
// under the layer metadata key "velmor.text.warp". Plain values and pure
// functions; nothing throws.

#include <optional>
#include <string>
#include <string_view>

namespace velmor {
class Layer;
}

namespace velmor {

struct TextWarp {
    std::string style = "warpNone";  // "warpNone" or empty: no warp
    std::string orientation = "Hrzn";  // "Hrzn" or "Vrtc"
    double bend = 0.0;                   // percent
    double horizontal_distortion = 0.0;  // percent
    double vertical_distortion = 0.0;    // percent
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double baseline = 0.0;

    friend bool operator==(const TextWarp&, const TextWarp&) = default;
};

// The style, a space, the orientation, then the eight numbers in field order,
// each after one space in the "%.17g" form; independent of the locale.
[[nodiscard]] std::string serialize_text_warp(const TextWarp& warp);

// The text form read back: two words separated by spaces (style and
// orientation), then up to eight numbers, each unreadable or missing one 0.
// Nothing when either word is missing.
[[nodiscard]] std::optional<TextWarp> parse_text_warp(std::string_view text);
// "velmor.text.warp" parsed; nothing when the key is absent or does not parse.
[[nodiscard]] std::optional<TextWarp> text_warp_from_layer(const Layer& layer);
// No style ("warpNone" or empty), or bend and both distortions 0 (not-a-number is not 0).
[[nodiscard]] bool text_warp_is_identity(const TextWarp& warp) noexcept;

}  // namespace velmor
