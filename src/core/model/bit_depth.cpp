#include "core/model/bit_depth.h"

#include "core/model/document.h"

namespace velmor {

BitDepth document_bit_depth(const Document& document) noexcept {
    return document.color_state().depth;
}

bool blend_mode_supported_at_depth(BlendMode mode, BitDepth depth) noexcept {
    if (depth != BitDepth::f32) {
        return true;
    }
    switch (mode) {
        case BlendMode::pass_through:
        case BlendMode::normal:
        case BlendMode::multiply:
        case BlendMode::darken:
        case BlendMode::lighten:
        case BlendMode::difference:
        case BlendMode::saturation:
        case BlendMode::luminosity:
        case BlendMode::hue:
        case BlendMode::color:
        case BlendMode::linear_dodge:
        case BlendMode::subtract:
        case BlendMode::divide:
        case BlendMode::darker_color:
        case BlendMode::lighter_color:
        case BlendMode::dissolve:
            return true;
        default:
            return !blend_mode_is_known(mode);
    }
}

}  // namespace velmor
