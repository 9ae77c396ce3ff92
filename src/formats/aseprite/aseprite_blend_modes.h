#pragma once

// Which blend modes an Aseprite file can hold.

#include "core/color/blend_mode.h"

namespace velmor::aseprite {

// False for pass-through and for every mode Aseprite has no code for; true
// for normal, multiply, screen, overlay, darken, lighten, color-dodge,
// color-burn, hard-light, soft-light, difference, exclusion, hue,
// saturation, color, luminosity, linear-dodge, subtract and divide.
[[nodiscard]] bool stores_blend_mode(BlendMode mode) noexcept;

}  // namespace velmor::aseprite
