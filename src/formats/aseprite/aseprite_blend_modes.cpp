#include "formats/aseprite/aseprite_blend_modes.h"

namespace velmor::aseprite {

bool stores_blend_mode(BlendMode mode) noexcept {
    switch (mode) {
    case BlendMode::normal:
    case BlendMode::multiply:
    case BlendMode::screen:
    case BlendMode::overlay:
    case BlendMode::darken:
    case BlendMode::lighten:
    case BlendMode::color_dodge:
    case BlendMode::color_burn:
    case BlendMode::hard_light:
    case BlendMode::soft_light:
    case BlendMode::difference:
    case BlendMode::exclusion:
    case BlendMode::hue:
    case BlendMode::saturation:
    case BlendMode::color:
    case BlendMode::luminosity:
    case BlendMode::linear_dodge:
    case BlendMode::subtract:
    case BlendMode::divide:
        return true;
    default:
        return false;
    }
}

}  // namespace velmor::aseprite
