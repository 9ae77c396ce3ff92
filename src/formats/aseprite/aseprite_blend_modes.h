#pragma once

// Which blend modes an Aseprite file can hold, and the file's blend codes.

#include <cstdint>

#include "core/color/blend_mode.h"

namespace velmor::aseprite {

// False for pass-through and for every mode Aseprite has no code for; true
// for normal, multiply, screen, overlay, darken, lighten, color-dodge,
// color-burn, hard-light, soft-light, difference, exclusion, hue,
// saturation, color, luminosity, linear-dodge, subtract and divide.
[[nodiscard]] bool stores_blend_mode(BlendMode mode) noexcept;

// The code written for a mode: 0 for normal and pass-through; a mode the
// format lacks also gives 0 and sets `unsupported`.
[[nodiscard]] std::uint16_t blend_mode_to_aseprite(BlendMode mode, bool& unsupported) noexcept;

// The mode of a code; 19 and above (codes the format may add later) read as normal.
[[nodiscard]] BlendMode blend_mode_from_aseprite(std::uint16_t code) noexcept;

}  // namespace velmor::aseprite
