#pragma once

// Blend maths of 16- and 32-bit renders: colours are three floats on the
// 8-bit scale (255 = full intensity, values may lie outside 0..255), nothing
// is rounded. 16-bit documents blend in the display domain, 32-bit documents
// in the linear domain. All functions are pure and callable from any thread.

#include <array>
#include <utility>

#include "core/color/blend_mode.h"
#include "core/model/sample_access.h"

namespace velmor {

// Red, green, blue on the 8-bit scale.
using DeepRgb = std::array<float, 3>;

// The blended colour of any mode. Only modes 14, 15, 17, 18, 19, 21 and
// 34..48 depend on the domain.
[[nodiscard]] DeepRgb blend_rgb_deep(const DeepRgb& source, const DeepRgb& backdrop, BlendMode mode,
                                     DeepDomain domain) noexcept;

// Source-over of the blended colour with both alphas (clamped to 0..1),
// neither rounded nor clamped; black when both alphas are 0.
[[nodiscard]] DeepRgb composite_blended_rgb_deep(const DeepRgb& source, const DeepRgb& backdrop,
                                                 BlendMode mode, float source_alpha,
                                                 float backdrop_alpha, DeepDomain domain) noexcept;

// The special-fill path of the deep compositor; returns the colour and the
// result alpha.
[[nodiscard]] std::pair<DeepRgb, float> composite_special_fill_rgb_deep(
    const DeepRgb& source, const DeepRgb& backdrop, BlendMode mode, float opacity,
    float fill_opacity, float mask, float backdrop_alpha, DeepDomain domain) noexcept;

}  // namespace velmor
