#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

// The 58 blend modes, in their stored order. Values outside 0..57 are never
// stored; every blend function treats them like normal.
enum class BlendMode : std::int32_t {
    pass_through = 0,  // groups only; blends like normal where a colour blend is asked for
    normal = 1,
    multiply = 2,
    screen = 3,
    overlay = 4,
    darken = 5,
    lighten = 6,
    color_dodge = 7,
    color_burn = 8,
    hard_light = 9,
    soft_light = 10,
    difference = 11,
    linear_burn = 12,
    pin_light = 13,
    saturation = 14,
    luminosity = 15,
    exclusion = 16,
    hue = 17,
    color = 18,
    linear_dodge = 19,
    subtract = 20,
    divide = 21,
    vivid_light = 22,
    linear_light = 23,
    hard_mix = 24,
    darker_color = 25,
    lighter_color = 26,
    dissolve = 27,
    // Paint.NET only.
    reflect = 28,
    glow = 29,
    negation = 30,
    xor_ = 31,  // `xor` is a reserved word
    // GIMP only.
    grain_extract = 32,
    grain_merge = 33,
    // GIMP colour-model modes.
    hsv_hue = 34,
    hsv_saturation = 35,
    hsl_color = 36,
    hsv_value = 37,
    lch_hue = 38,
    lch_chroma = 39,
    lch_color = 40,
    lch_lightness = 41,
    luminance = 42,
    luma_darken_only = 43,
    luma_lighten_only = 44,
    linear_multiply = 45,
    linear_addition = 46,
    linear_subtract = 47,
    linear_divide = 48,
    // Krita only.
    soft_light_svg = 49,
    additive_subtractive = 50,
    arc_tangent = 51,
    geometric_mean = 52,
    allanon = 53,
    parallel = 54,
    hard_overlay = 55,
    interpolation = 56,
    easy_dodge = 57,
};

inline constexpr int kBlendModeCount = 58;

[[nodiscard]] constexpr std::int32_t blend_mode_value(BlendMode mode) noexcept {
    return static_cast<std::int32_t>(mode);
}

// True for the stored values 0..57.
[[nodiscard]] constexpr bool blend_mode_is_known(BlendMode mode) noexcept {
    return blend_mode_value(mode) >= 0 && blend_mode_value(mode) < kBlendModeCount;
}

// 28..31: reflect, glow, negation, xor.
[[nodiscard]] constexpr bool blend_mode_is_paint_dot_net_only(BlendMode mode) noexcept {
    return (blend_mode_value(mode) & ~3) == 28;
}

// 34..48: the modes GIMP works in HSV, HSL, LCh or linear light.
[[nodiscard]] constexpr bool blend_mode_is_gimp_color_model(BlendMode mode) noexcept {
    return blend_mode_value(mode) >= 34 && blend_mode_value(mode) <= 48;
}

// 32..48: grain extract, grain merge and the GIMP colour-model modes.
[[nodiscard]] constexpr bool blend_mode_is_gimp_only(BlendMode mode) noexcept {
    return blend_mode_value(mode) == 32 || blend_mode_value(mode) == 33 ||
           blend_mode_is_gimp_color_model(mode);
}

// 49..57.
[[nodiscard]] constexpr bool blend_mode_is_krita_only(BlendMode mode) noexcept {
    return blend_mode_value(mode) >= 49 && blend_mode_value(mode) <= 57;
}

// 28..57: the modes a PSD file cannot hold.
[[nodiscard]] constexpr bool blend_mode_is_non_photoshop(BlendMode mode) noexcept {
    return blend_mode_is_paint_dot_net_only(mode) || blend_mode_is_gimp_only(mode) ||
           blend_mode_is_krita_only(mode);
}

// The eight modes whose fill opacity acts inside the blend: color dodge, color
// burn, difference, linear burn, linear dodge, vivid light, linear light, hard mix.
[[nodiscard]] constexpr bool blend_mode_has_special_fill(BlendMode mode) noexcept {
    switch (mode) {
    case BlendMode::color_dodge:
    case BlendMode::color_burn:
    case BlendMode::difference:
    case BlendMode::linear_burn:
    case BlendMode::linear_dodge:
    case BlendMode::vivid_light:
    case BlendMode::linear_light:
    case BlendMode::hard_mix:
        return true;
    default:
        return false;
    }
}

// The script id of a mode ("pass-through", "normal", …, "easy-dodge"); empty
// for a value outside 0..57.
[[nodiscard]] std::string_view blend_mode_script_id(BlendMode mode) noexcept;

// The mode with exactly this script id, or none.
[[nodiscard]] std::optional<BlendMode> blend_mode_from_script_id(std::string_view id) noexcept;

}  // namespace velmor
