#pragma once

// The per-channel maths of Posterize, Exposure, Threshold and
// Brightness/Contrast. Each has an 8-bit form (a byte in, a byte out, rounded
// half away from zero) and a deep form (a double on the 0..255 scale in, a
// double out, not rounded). Invert has no function: callers map v to 255 − v.
//
// Every function is pure, re-entrant and never fails; each clamps the fields
// it reads itself, so records may be passed as stored.

#include "core/adjust/adjustment_settings.h"

#include <cstdint>

namespace velmor {

// ⌊⌊v × n / 256⌋ × 255 / (n − 1)⌋ with n = levels clamped to 2..255.
[[nodiscard]] std::uint8_t posterize_channel_value(std::uint8_t v, int levels) noexcept;

// value −2000..2000, offset −5000..5000, gamma 1..999.
[[nodiscard]] ExposureAdjustment clamp_exposure(ExposureAdjustment exposure) noexcept;

// Exposure through a plain 2.2 gamma: 8-bit and deep forms.
[[nodiscard]] std::uint8_t exposure_channel_value(std::uint8_t v, const ExposureAdjustment& exposure) noexcept;
[[nodiscard]] double exposure_transfer(double v, const ExposureAdjustment& exposure) noexcept;
// Exposure through the sRGB curve, for documents of a single gray ink table.
[[nodiscard]] std::uint8_t exposure_gray_channel_value(std::uint8_t v, const ExposureAdjustment& exposure) noexcept;
[[nodiscard]] double exposure_gray_transfer(double v, const ExposureAdjustment& exposure) noexcept;

// ⌊(30 r + 59 g + 11 b + 50) / 100⌋; a pixel at or above the level turns white.
[[nodiscard]] std::uint8_t threshold_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept;
// 30 r + 59 g + 11 b ≥ 100 × level − 50: the 8-bit decision for whole numbers.
[[nodiscard]] bool threshold_reached(double r, double g, double b, int level) noexcept;

// The modern brightness/contrast limits.
inline constexpr std::int32_t kModernBrightnessRange = 150;
inline constexpr std::int32_t kModernContrastMin = -50;
inline constexpr std::int32_t kModernContrastMax = 100;

// Legacy: both −100..100; modern: brightness −150..150, contrast −50..100.
[[nodiscard]] BrightnessContrastAdjustment clamp_brightness_contrast(BrightnessContrastAdjustment adjustment) noexcept;

[[nodiscard]] std::uint8_t brightness_contrast_channel_value(std::uint8_t v, int brightness, int contrast,
                                                             bool legacy) noexcept;
[[nodiscard]] double brightness_contrast_transfer(double v, int brightness, int contrast, bool legacy) noexcept;

// The modern brightness curve for an amount of 0..150 (clamped) at x in
// 0..1: linear below a knee, then a Hermite segment to (1, 1); amounts above
// 100 compose the curve for 100 with the curve for the excess.
[[nodiscard]] double modern_brightness_positive(int amount, double x) noexcept;

}  // namespace velmor
