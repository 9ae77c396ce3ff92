#pragma once

// Small numeric helpers that the per-kind adjustment maths share. Private to
// src/core/adjust.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/color/icc_transform.h"

namespace velmor::adjust_detail {

// A single-ink gray space: 256 RGB triples and a gray level per green
// level; every other shape is a CMYK space.
[[nodiscard]] inline bool is_gray_ink_space(const InkSpace& space) noexcept {
    return space.gray_to_rgb.size() == 768 && space.rgb_to_gray.size() == 256;
}

// Clamped to [lo, hi]; a NaN gives lo, so no stored value can carry a NaN on.
[[nodiscard]] inline double clamp_finite(double v, double lo, double hi) noexcept {
    if (!(v >= lo)) {
        return lo;
    }
    return v > hi ? hi : v;
}

// A deep sample that is not a number (or infinite) reads as 0, as deep
// colours store it.
[[nodiscard]] inline double finite_or_zero(double v) noexcept {
    return std::isfinite(v) ? v : 0.0;
}

// Rounded half away from zero, then clamped to 0..255; NaN gives 0.
[[nodiscard]] inline std::uint8_t byte_from(double v) noexcept {
    return static_cast<std::uint8_t>(std::round(clamp_finite(v, 0.0, 255.0)));
}

// (30 × red + 59 × green + 11 × blue) / 100.
[[nodiscard]] inline double luminosity(double r, double g, double b) noexcept {
    return (30.0 * r + 59.0 * g + 11.0 * b) / 100.0;
}

// The sRGB curve without limiting its argument.
[[nodiscard]] inline double srgb_decode_unclamped(double x) noexcept {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

[[nodiscard]] inline double srgb_encode_unclamped(double y) noexcept {
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
}

// Position on the 1530-unit hexcone hue circle (six sextants of 255 from
// red through yellow, green, cyan, blue, magenta); 0 for a gray.
[[nodiscard]] inline double hexcone_hue_position(double r, double g, double b) noexcept {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    if (!(d > 0.0)) {
        return 0.0;
    }
    if (r == mx && b == mn) {
        return (g - b) * 255.0 / d;
    }
    if (g == mx && b == mn) {
        return 510.0 - (r - b) * 255.0 / d;
    }
    if (g == mx && r == mn) {
        return 510.0 + (b - r) * 255.0 / d;
    }
    if (b == mx && r == mn) {
        return 1020.0 - (g - r) * 255.0 / d;
    }
    if (b == mx && g == mn) {
        return 1020.0 + (r - g) * 255.0 / d;
    }
    return 1530.0 - (b - g) * 255.0 / d;
}

// The non-separable blend modes' colour clip with weights 0.30, 0.59, 0.11:
// channels pulled towards lum until they fit 0..255, the upper test made on
// the largest channel as it was before the lower correction.
inline void clip_to_luminosity(double (&c)[3], double lum) noexcept {
    const double mn = std::min({c[0], c[1], c[2]});
    const double mx = std::max({c[0], c[1], c[2]});
    if (mn < 0.0 && mn < lum) {
        for (double& y : c) {
            y = lum + (y - lum) * lum / (lum - mn);
        }
    }
    if (mx > 255.0 && lum < mx) {
        for (double& y : c) {
            y = lum + (y - lum) * (255.0 - lum) / (mx - lum);
        }
    }
}

}  // namespace velmor::adjust_detail
