#pragma once

// The maths of Vibrance, which also carries Saturation, Temperature and
// Tint. The plain model works in linear sRGB: temperature and tint, a fitted
// vibrance that raises dull colours more than saturated ones, then a
// saturation scale. The colour-and-vibrance model (settings read from the
// newer PSD vibrance block) works in linear ProPhoto RGB on a perceptual tone
// scale with a vibrance that depends on the hue.
//
// Re-entrant and never failing; each function clamps the fields it reads
// itself. The only shared state is the one-time curves and the per-thread
// white balance of the temperature and tint.

#include "core/adjust/adjustment_settings.h"

#include <array>

namespace velmor {

// The four controls clamped to −100..100; the flag kept.
[[nodiscard]] VibranceAdjustment clamp_vibrance(VibranceAdjustment adjustment) noexcept;

// One colour on the 0..255 scale; results within 0..255. `linear_domain`
// is set for the linear data of 32-bit documents.
[[nodiscard]] std::array<double, 3> vibrance_transfer(const VibranceAdjustment& adjustment, double r, double g,
                                                      double b, bool linear_domain) noexcept;

// The colour-and-vibrance model on a linear sRGB colour (0..1); each result in 0..1.
[[nodiscard]] std::array<double, 3> color_vibrance_transfer(const VibranceAdjustment& adjustment,
                                                            const std::array<double, 3>& linear_srgb) noexcept;

}  // namespace velmor
