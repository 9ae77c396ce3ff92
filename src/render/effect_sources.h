#pragma once

// What every layer effect shares: which pixels it is computed from, whether
// the layer's masks cut its output, and the limits its sizes are held to.
// Pure functions; any thread.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::render_detail {

// Largest effect size, soften and range-derived radius, and largest
// distance, the compositor works with; values from files beyond them would
// only ask for unbounded margins and ring tables.
inline constexpr float kMaxEffectSize = 1000.0f;
inline constexpr float kMaxEffectDistance = 30000.0f;

// `v` held to 0..limit; not-a-number counts as 0.
[[nodiscard]] inline float bounded_effect_value(float v, float limit) noexcept {
    return std::isfinite(v) ? std::clamp(v, 0.0f, limit) : (v > 0.0f ? limit : 0.0f);
}

// A margin worked out in 64 bits, as an int no rectangle arithmetic overflows on.
[[nodiscard]] inline int effect_margin(std::int64_t m) noexcept {
    return static_cast<int>(std::clamp<std::int64_t>(m, 0, 1 << 20));
}

// The buffer effect mattes are taken from: a vector shape layer's own
// effect matte when `pixels` is the layer's own buffer and the matte has its
// size and format; `pixels` otherwise.
[[nodiscard]] const PixelBuffer& effect_matte_source_for_render(const Layer& layer, const PixelBuffer& pixels) noexcept;

// True when the style makes an enabled layer mask or vector mask hide the
// effects: their output is then multiplied by those masks.
[[nodiscard]] bool layer_mask_clips_effect_output(const Layer& layer) noexcept;

// Factors by which strokes knock effects out of the pixels they cover, over
// a rectangle; 1 outside it, and everywhere for an empty plane.
struct StrokeKnockoutPlane {
    Rect rect{};
    std::vector<float> plane;

    [[nodiscard]] float factor(int x, int y) const noexcept {
        if (plane.empty() || x < rect.x || y < rect.y || x - rect.x >= rect.width || y - rect.y >= rect.height) {
            return 1.0f;
        }
        return plane[static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width) +
                     static_cast<std::size_t>(x - rect.x)];
    }
};

// The effect-output masks at a document pixel, the raster mask placed at
// `clip` when given.
[[nodiscard]] inline float effect_output_mask_alpha(const Layer& layer, int x, int y, const std::optional<Rect>& clip) {
    return clip ? layer_mask_alpha_at(layer, x, y, *clip, layer_effect_output_masks(layer))
                : layer_mask_alpha_at(layer, x, y, layer_effect_output_masks(layer));
}

}  // namespace velmor::render_detail
