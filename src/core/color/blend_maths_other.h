#pragma once

// Blend maths of the GIMP and Krita modes, and Aseprite's own way of
// compositing cels, so that documents from those editors render as there.
// All functions are pure and callable from any thread.

#include <array>
#include <cstdint>

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"

namespace velmor {

class Layer;

// Red, green, blue, display-encoded, 0..1.
using UnitRgb = std::array<double, 3>;

// Lightness, chroma and hue angle in radians (−π..π) of CIE LCh(ab), D50.
struct Lch {
    double lightness = 0.0;
    double chroma = 0.0;
    double hue = 0.0;
};

// Layer metadata key of layers composited by the Aseprite cel rule; only its
// presence counts.
inline constexpr const char* kAsepriteCelBlend = "velmor.aseprite.cel_blend";

// The GIMP colour-model modes 34..48 on (source, backdrop). Both colours are
// clamped to 0..1 first; any other mode returns the clamped source. The
// result lies in 0..1.
[[nodiscard]] UnitRgb gimp_blend_unit(const UnitRgb& source, const UnitRgb& backdrop,
                                      BlendMode mode) noexcept;

// One channel of the Krita-only modes 49..57 on bytes; any other mode gives
// the source.
[[nodiscard]] std::uint8_t krita_blend_channel8(std::uint8_t source, std::uint8_t backdrop,
                                                BlendMode mode) noexcept;

// The same on floats: inputs clamped to 0..1, worked in double, result 0..1.
[[nodiscard]] float krita_blend_unit(float source, float backdrop, BlendMode mode) noexcept;

// True when the layer carries kAsepriteCelBlend and is still a plain 8-bit
// RGBA pixel layer the cel rule can render: unclipped, no style, no masks,
// all channels, no blending ranges, fill exactly 1 and a mode among 1..11
// and 14..21.
[[nodiscard]] bool uses_aseprite_cel_blend(const Layer& layer) noexcept;

// Aseprite's integer source-over of one pixel with the mode; returns red,
// green, blue and the result alpha.
[[nodiscard]] std::array<std::uint8_t, 4> composite_aseprite_cel(RgbColor source, RgbColor backdrop,
                                                                 std::uint8_t source_alpha,
                                                                 std::uint8_t backdrop_alpha,
                                                                 BlendMode mode) noexcept;

// Aseprite's hue (17), saturation (14), color (18) and luminosity (15); any
// other mode returns the source.
[[nodiscard]] std::array<std::uint8_t, 3> aseprite_component_color(
    const std::array<std::uint8_t, 3>& source, const std::array<std::uint8_t, 3>& backdrop,
    BlendMode mode) noexcept;

}  // namespace velmor
