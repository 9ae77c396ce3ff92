#pragma once

// The maths of Black & White (a gray mix with six hue weights and an optional
// tint, the 21 built-in presets, the tint helpers and the weight estimate of
// the dialog) and of Gradient Map (8-bit, deep and in a document's own ink
// form).
//
// Everything is pure, re-entrant and never fails, except gradient_map_color,
// which keeps its 256-entry table per thread so concurrent strips never
// share it. Each transfer clamps the fields it reads itself.

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/native_gradient_map.h"
#include "core/model/pixel_buffer.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmor {

struct BlackWhitePreset {
    std::string_view id;    // "black_white.default", "black_white.tinted.sepia", ...
    std::string_view name;  // "Default", "Sepia", ...
    std::array<std::int32_t, 6> weights;  // reds, yellows, greens, cyans, blues, magentas
    bool tint;
    RgbColor tint_color;  // meaningful with the tint only
};

// The weights clamped to −200..300; the tint fields unchanged.
[[nodiscard]] BlackWhiteAdjustment clamp_black_white(BlackWhiteAdjustment adjustment) noexcept;

// The gray mix of a colour on the 0..255 scale, tinted when asked. At 8 bits
// the gray is a whole level within 0..255 (the tinted channels are left for
// the caller to round); at 32 bits only the lower limit holds; at 16 bits the
// gray is not limited.
[[nodiscard]] std::array<double, 3> black_white_transfer(const BlackWhiteAdjustment& adjustment, double r,
                                                         double g, double b, BitDepth depth) noexcept;

// The 21 presets, "black_white.default" first and "black_white.tinted.rose" last.
[[nodiscard]] std::span<const BlackWhitePreset> builtin_black_white_presets() noexcept;
// The preset's weights (clamped); its tint, or the tint cleared with the colour kept.
[[nodiscard]] BlackWhiteAdjustment black_white_with_preset(BlackWhiteAdjustment adjustment,
                                                           const BlackWhitePreset& preset) noexcept;
// The first preset with the same weights and tint flag (and tint colour
// when tinted); null when none matches.
[[nodiscard]] const BlackWhitePreset* matching_black_white_preset(const BlackWhiteAdjustment& adjustment) noexcept;

struct TintHueSaturation {
    int hue = 0;         // degrees, 0..359
    int saturation = 0;  // percent
};

// The hexcone hue and saturation of a tint colour; a gray gives the fallback
// hue (taken modulo 360) and saturation 0.
[[nodiscard]] TintHueSaturation black_white_tint_hue_saturation(RgbColor color, int fallback_hue) noexcept;
// The colour of that hue with the given chroma around a mid-gray lightness.
[[nodiscard]] RgbColor black_white_tint_color(int hue, int saturation) noexcept;

// How strongly each of the six weights acts on the buffer, from about
// `samples` pixels on an even grid weighed by alpha; shares of 1, or all 0
// for an empty buffer, one of fewer than three channels, or a gray image.
[[nodiscard]] std::array<double, 6> black_white_weight_influence(const PixelBuffer& pixels,
                                                                 std::int64_t samples);

// The gradient colour at the colour's luminance (8-bit).
[[nodiscard]] RgbColor gradient_map_color(const GradientMapAdjustment& adjustment, RgbColor color);
// The same on deep colours (0..255 scale, sRGB-encoded output), unrounded.
[[nodiscard]] std::array<double, 3> gradient_map_transfer(const GradientMapAdjustment& adjustment, double r,
                                                          double g, double b);

// The four inks of the map's ink ramp at a position in 0..1 (a non-number
// reads as 0), interpolated and rounded.
[[nodiscard]] std::array<std::uint16_t, 4> native_gradient_inks(const NativeGradientMap& map,
                                                                double position) noexcept;
// A colour through the settings' native gradient map, placed by the map's
// own colour space (gray level, ink density or L*) and read from its RGB
// ramp; settings without a native map use gradient_map_transfer.
[[nodiscard]] std::array<double, 3> apply_native_gradient_map(const AdjustmentSettings& settings, double r,
                                                              double g, double b);

}  // namespace velmor
