/*
 * Keeps the compositor's two non-template helpers: one throws the error for unreadable pixels in a
 * strict render, the other finds whether an enabled drop shadow or outer glow has opacity above 0.
 */
#include "render/pixel_layer_compositing.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::render_detail {

void throw_unreadable_layer_pixels() {
    throw std::invalid_argument("The starter compositor currently supports RGB/RGBA 8-bit layers only");
}

bool style_has_outer_effects(const LayerStyle& style) noexcept {
    const auto on = [](const auto& effect) { return effect.enabled && effect.opacity > 0.0f; };
    return std::any_of(style.drop_shadows.begin(), style.drop_shadows.end(), on) ||
           std::any_of(style.outer_glows.begin(), style.outer_glows.end(), on);
}

}  // namespace velmor::render_detail
