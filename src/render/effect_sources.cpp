/*
 * Chooses the buffer that an effect's matte is taken from and tells whether the layer's masks cut
 * the effect's output; both functions only read the layer.
 */
#include "render/effect_sources.h"

#include "core/vector/vector_content.h"

namespace velmor::render_detail {

const PixelBuffer& effect_matte_source_for_render(const Layer& layer, const PixelBuffer& pixels) noexcept {
    // Compared by address, not by content: the shape's matte belongs to the layer's own buffer, so
    // substituted pixels act as their own matte.
    if (&pixels != &layer.pixels()) {
        return pixels;
    }
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape == nullptr) {
        return pixels;
    }
    const PixelBuffer& matte = shape->effect_matte;
    if (matte.empty() || matte.width() != pixels.width() || matte.height() != pixels.height() ||
        matte.format() != pixels.format()) {
        return pixels;
    }
    return matte;
}

bool layer_mask_clips_effect_output(const Layer& layer) noexcept {
    const std::optional<LayerMask>& mask = layer.mask();
    if (layer.layer_style().layer_mask_hides_effects && mask.has_value() && !mask->disabled) {
        return true;
    }
    return layer_vector_mask_hides_effects(layer);
}

}  // namespace velmor::render_detail
