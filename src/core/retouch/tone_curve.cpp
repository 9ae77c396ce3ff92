/*
 * Turns percentage settings into a tone curve and a colour adjustment on 16-bit values. The curve
 * applies shadows, highlights and contrast in that order, each to the previous result, and is
 * sampled into a lookup table; colour is a separate pass over interleaved RGB triples.
 */
#include "core/retouch/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

[[nodiscard]] double percent_fraction(double percent) noexcept {
    // Infinite or NaN settings count as 0, which means no change.
    return std::isfinite(percent) ? std::clamp(percent, -100.0, 100.0) / 100.0 : 0.0;
}

[[nodiscard]] double smoothstep(double g) noexcept { return (3.0 - 2.0 * g) * g * g; }

[[nodiscard]] std::uint16_t to_u16(double unit) noexcept {
    return static_cast<std::uint16_t>(std::round(std::clamp(unit, 0.0, 1.0) * 65535.0));
}

}  // namespace

double tone_curve_value(double x, const ToneParams& params) noexcept {
    if (std::isnan(x)) {
        return 0.0;
    }
    const double s = percent_fraction(params.shadows);
    const double h = percent_fraction(params.highlights);
    const double q = percent_fraction(params.contrast);
    if (s != 0.0) {
        const double g0 = std::clamp(x / 0.15, 0.0, 1.0);
        const double g1 = std::clamp((x - 0.15) * 2.0, 0.0, 1.0);
        // The lift grows from nothing at black to its full 0.3 at 0.15 and fades out by 0.65, so
        // black and bright tones stay put: at +100, 0.15 becomes 0.45.
        x = std::clamp(x + 0.3 * s * smoothstep(g0) * (1.0 - smoothstep(g1)), 0.0, 1.0);
    }
    if (h != 0.0) {
        const double g = std::clamp((x - 0.35) * 2.0, 0.0, 1.0);
        // Starts at 0.35 and is full from 0.85 on, so white moves as well: at -100, 1.0 becomes
        // 0.75.
        x = std::clamp(x + 0.25 * h * smoothstep(g), 0.0, 1.0);
    }
    const double g = std::clamp(x, 0.0, 1.0);
    if (q > 0.0) {
        x = x + (smoothstep(g) - x) * q;
    } else if (q < 0.0) {
        // The exact inverse of smoothstep, so negative contrast flattens what positive contrast
        // steepens: 0.25 goes to 0.15625 at +100, and 0.15625 back to 0.25 at -100. The clamped g
        // keeps the arcsine in its domain.
        const double inverse = 0.5 - std::sin(std::asin(1.0 - 2.0 * g) / 3.0);
        x = x + -q * (inverse - x);
    }
    return std::clamp(x, 0.0, 1.0);
}

std::vector<std::uint16_t> build_tone_lut(const ToneParams& params) {
    std::vector<std::uint16_t> lut(kToneLutSize);
    for (std::size_t i = 0; i < kToneLutSize; ++i) {
        lut[i] = to_u16(tone_curve_value(static_cast<double>(i) / 65535.0, params));
    }
    return lut;
}

void apply_color(std::span<std::uint16_t> rgb, double saturation, double vibrance) noexcept {
    const double s = percent_fraction(saturation);
    const double v = percent_fraction(vibrance);
    if (s == 0.0 && v == 0.0) {
        return;
    }
    // A trailing incomplete triple is left untouched.
    const std::size_t whole = rgb.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        const double r = rgb[i] / 65535.0;
        const double g = rgb[i + 1] / 65535.0;
        const double b = rgb[i + 2] / 65535.0;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double largest = std::max({r, g, b});
        const double smallest = std::min({r, g, b});
        const double dullness = largest > 0.0 ? 1.0 - (largest - smallest) / largest : 1.0;
        // Vibrance acts more on dull colours: at +50, (1, 0.5, 0.5) gets 1.25 and a fully
        // saturated colour 1. The floor of 0 stops at grey instead of inverting the hue.
        const double k = std::max(1.0 + s + v * dullness, 0.0);
        rgb[i] = to_u16(y + (r - y) * k);
        rgb[i + 1] = to_u16(y + (g - y) * k);
        rgb[i + 2] = to_u16(y + (b - y) * k);
    }
}

}  // namespace velmor
