#pragma once

// The enumerations of the canvas's gradient and retouching settings.

#include <cstdint>

#include "core/color/gradient.h"

namespace velmor::ui {

// "Foreground to Background": colour stops at 0 and 1 following the
// foreground and background colours (stored black and white), opaque at both
// ends, smoothness 0.
[[nodiscard]] GradientDefinition default_tool_gradient_definition();

enum class GradientToolMode : std::int32_t {
    Pixels = 0,     // a drag paints the gradient into pixels
    FillLayer = 1,  // a drag makes a Gradient Fill layer or redraws the selected one
};

enum class HealingMode : std::uint8_t {
    Normal = 0,
    Replace = 1,  // keeps the source texture as sampled
    Multiply = 2,
    Screen = 3,
    Darken = 4,
    Lighten = 5,
    Color = 6,
    Luminosity = 7,
};

enum class LocalToneRange : std::int32_t {
    Shadows = 0,
    Midtones = 1,
    Highlights = 2,
};

enum class SpongeMode : std::int32_t {
    Saturate = 0,
    Desaturate = 1,
};

enum class PatchToolMode : std::int32_t {
    Source = 0,       // the selection is healed from the drop area
    Destination = 1,  // the selection's texture is copied to the drop area
};

}  // namespace velmor::ui
