#pragma once

// The CSS and SVG `mix-blend-mode` keyword of a blend mode, shared by the SVG
// writer and the CSS of layers.

#include <string_view>

#include "core/color/blend_mode.h"

namespace velmor::css {

// Empty for normal and for modes CSS cannot express.
[[nodiscard]] constexpr std::string_view blend_keyword(BlendMode mode) noexcept {
    switch (mode) {
    case BlendMode::multiply: return "multiply";
    case BlendMode::screen: return "screen";
    case BlendMode::overlay: return "overlay";
    case BlendMode::darken: return "darken";
    case BlendMode::lighten: return "lighten";
    case BlendMode::color_dodge: return "color-dodge";
    case BlendMode::color_burn: return "color-burn";
    case BlendMode::hard_light: return "hard-light";
    case BlendMode::soft_light: return "soft-light";
    case BlendMode::difference: return "difference";
    case BlendMode::saturation: return "saturation";
    case BlendMode::luminosity: return "luminosity";
    case BlendMode::exclusion: return "exclusion";
    case BlendMode::hue: return "hue";
    case BlendMode::color: return "color";
    case BlendMode::linear_dodge: return "plus-lighter";
    default: return {};
    }
}

}  // namespace velmor::css
