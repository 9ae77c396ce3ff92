#pragma once

// The tone curve (shadows, highlights, contrast) and the colour step
// (saturation, vibrance) of photo development, on display-encoded values.
// Pure functions, safe from any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace velmor {

// Percent, −100 to 100 each; values outside are clamped and values that are
// not finite count as 0.
struct ToneParams {
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
};

// The curve at x: shadows, then highlights, then contrast, clamped to [0, 1].
// All controls at 0 give clamp(x, 0, 1); a NaN x gives 0.
[[nodiscard]] double tone_curve_value(double x, const ToneParams& params) noexcept;

inline constexpr std::size_t kToneLutSize = 65536;

// 65536 entries: entry i is tone_curve_value(i / 65535) · 65535 rounded to
// the nearest integer, halves away from zero.
[[nodiscard]] std::vector<std::uint16_t> build_tone_lut(const ToneParams& params);

// Moves each whole red, green, blue triple away from (or toward) its Rec. 709
// luma by max(1 + saturation/100 + vibrance/100 · min/max, 0), clamped to
// 0..65535. Percentages are clamped to −100..100 and non-finite ones count
// as 0; both 0 change nothing. Values after the last whole triple stay.
void apply_color(std::span<std::uint16_t> rgb, double saturation, double vibrance) noexcept;

}  // namespace velmor
