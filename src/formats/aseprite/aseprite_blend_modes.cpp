/*
 * Maps blend modes to Aseprite codes and back through one table in which a mode's position is its
 * code, so entries must not be reordered. Writing searches the table, reading indexes it, and the
 * storability test reuses the writing search.
 */
#include "formats/aseprite/aseprite_blend_modes.h"

#include <array>

namespace velmor::aseprite {

namespace {

// Indexed by the Aseprite code.
constexpr std::array<BlendMode, 19> kModeOfCode = {
    BlendMode::normal,     BlendMode::multiply,    BlendMode::screen,     BlendMode::overlay,
    BlendMode::darken,     BlendMode::lighten,     BlendMode::color_dodge, BlendMode::color_burn,
    BlendMode::hard_light, BlendMode::soft_light,  BlendMode::difference, BlendMode::exclusion,
    BlendMode::hue,        BlendMode::saturation,  BlendMode::color,      BlendMode::luminosity,
    BlendMode::linear_dodge, BlendMode::subtract,  BlendMode::divide,
};

}  // namespace

// The flag is set but never cleared here, so it must start out false and can gather the outcome of
// several calls.
std::uint16_t blend_mode_to_aseprite(BlendMode mode, bool& unsupported) noexcept {
    if (mode == BlendMode::pass_through) {
        return 0;
    }
    for (std::size_t code = 0; code < kModeOfCode.size(); ++code) {
        if (kModeOfCode[code] == mode) {
            return static_cast<std::uint16_t>(code);
        }
    }
    unsupported = true;
    return 0;
}

BlendMode blend_mode_from_aseprite(std::uint16_t code) noexcept {
    return code < kModeOfCode.size() ? kModeOfCode[code] : BlendMode::normal;
}

bool stores_blend_mode(BlendMode mode) noexcept {
    bool unsupported = false;
    (void)blend_mode_to_aseprite(mode, unsupported);
    // Pass-through yields 0 without raising the flag, so it has to be excluded separately.
    return mode != BlendMode::pass_through && !unsupported;
}

}  // namespace velmor::aseprite
