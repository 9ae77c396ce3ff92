#pragma once

// Per-pixel blend maths at 8 bits per channel. Every function is pure: no
// state, no allocation, no locks; any thread may call any of them at any
// time. Two-colour functions take the source (what is being laid down) first
// and the backdrop second; alphas and opacities are floats in 0..1.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/color/blend_mode.h"

namespace velmor {

class Layer;

// Red, green, blue bytes, laid out like RgbColor.
using ByteRgb = std::array<std::uint8_t, 3>;

// Selects unrelated dissolve noise for different things dissolved at one
// pixel: 0 for a layer's own pixels, 1..10 for its effects.
using DissolveField = std::uint32_t;

// v rounded to nearest with halves away from zero (as lroundf), then clamped
// to 0..255; NaN gives 0.
[[nodiscard]] inline int clamp_byte(float v) noexcept {
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    // Exact in double for every float below 256, so this equals lroundf.
    return static_cast<int>(static_cast<double>(v) + 0.5);
}

// v clamped to 0..1; a NaN passes through unchanged.
[[nodiscard]] constexpr float clamp_unit(float v) noexcept {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The blended colour B(backdrop, source) of any mode; values outside 0..57
// (and normal, pass-through, dissolve) return the source.
[[nodiscard]] ByteRgb blend_rgb(const ByteRgb& source, const ByteRgb& backdrop,
                                BlendMode mode) noexcept;

// Source-over of the blended colour with both alphas (clamped to 0..1);
// black when both are 0.
[[nodiscard]] ByteRgb composite_blended_rgb(const ByteRgb& source, const ByteRgb& backdrop,
                                            BlendMode mode, float source_alpha,
                                            float backdrop_alpha) noexcept;

// Exactly 0 or 1: whether a dissolved pixel survives at this opacity. The
// same (x, y, field) always gives the same answer, and a share `opacity` of
// the pixels of any large area survives.
[[nodiscard]] float dissolve_coverage(int x, int y, float opacity, DissolveField field) noexcept;

// The compositing path of the modes with blend_mode_has_special_fill: fill acts
// inside the blend over an opaque backdrop, opacity and mask fade as usual.
// Returns the colour and the result alpha (the new backdrop alpha).
[[nodiscard]] std::pair<ByteRgb, float> composite_special_fill_rgb(
    const ByteRgb& source, const ByteRgb& backdrop, BlendMode mode, float opacity,
    float fill_opacity, float mask, float backdrop_alpha) noexcept;

// Whether some layer of the list, or any descendant (depth first, children
// before the next sibling), has a Paint.NET-only mode / a GIMP-only mode.
[[nodiscard]] bool layers_use_paint_dot_net_blend_modes(const std::vector<Layer>& layers) noexcept;
[[nodiscard]] bool layers_use_gimp_blend_modes(const std::vector<Layer>& layers) noexcept;

namespace detail {

// How SetSat treats the channel holding the maximum: the W3C way, or
// Aseprite's (every channel scaled, then the maximum set exactly).
enum class SetSatRule { standard, aseprite };

// The W3C hue (17), saturation (14), color (18) and luminosity (15) blends on
// unit colours in double precision, ClipColor only when `clip_color`; any
// other mode returns the source. Shared by the 8-bit, deep and Aseprite maths.
[[nodiscard]] std::array<double, 3> non_separable_blend_unit(const std::array<double, 3>& source,
                                                             const std::array<double, 3>& backdrop,
                                                             BlendMode mode, bool clip_color,
                                                             SetSatRule rule) noexcept;

}  // namespace detail

}  // namespace velmor
