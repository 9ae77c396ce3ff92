#pragma once

// The option records of the colour-matching brushes: Colour Replacement and
// the Background Eraser, with the stored tokens of their choices. Plain
// values; nothing here allocates or throws.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/color/blend_mode.h"

namespace velmor {

// Which part of the foreground colour replaces the matching pixels' own.
enum class ColorReplaceMode : std::uint8_t { hue = 0, saturation = 1, color = 2, luminosity = 3 };
// Which matching pixels change.
enum class ColorMatchLimits : std::uint8_t { discontiguous = 0, contiguous = 1, find_edges = 2 };
// Where the colour that is matched comes from.
enum class ColorMatchSampling : std::uint8_t { continuous = 0, once = 1, background_swatch = 2 };

struct ColorReplaceOptions {
    ColorReplaceMode mode = ColorReplaceMode::color;
    ColorMatchLimits limits = ColorMatchLimits::contiguous;
    std::int32_t tolerance = 30;  // percent, 0..100
    bool anti_alias = true;

    friend bool operator==(const ColorReplaceOptions&, const ColorReplaceOptions&) = default;
};

struct BackgroundEraserOptions {
    ColorMatchLimits limits = ColorMatchLimits::contiguous;
    std::int32_t tolerance = 30;  // percent, 0..100
    bool protect_foreground = false;

    friend bool operator==(const BackgroundEraserOptions&, const BackgroundEraserOptions&) = default;
};

// Hue, saturation, color or luminosity; color for a value outside the four.
[[nodiscard]] BlendMode color_replace_blend_mode(ColorReplaceMode mode) noexcept;

// "hue", "saturation", "color", "luminosity"; "color" for any other value.
[[nodiscard]] std::string_view color_replace_mode_token(ColorReplaceMode mode) noexcept;
// "continuous", "once", "background"; "continuous" for any other value.
[[nodiscard]] std::string_view color_match_sampling_token(ColorMatchSampling sampling) noexcept;
// "discontiguous", "contiguous", "findEdges"; "contiguous" for any other value.
[[nodiscard]] std::string_view color_match_limits_token(ColorMatchLimits limits) noexcept;
// The value of exactly that token (case-sensitive), or none.
[[nodiscard]] std::optional<ColorReplaceMode> color_replace_mode_from_token(std::string_view token) noexcept;
[[nodiscard]] std::optional<ColorMatchSampling> color_match_sampling_from_token(std::string_view token) noexcept;
[[nodiscard]] std::optional<ColorMatchLimits> color_match_limits_from_token(std::string_view token) noexcept;

}  // namespace velmor
