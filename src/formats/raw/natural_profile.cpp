/*
 * Turns nine control points into a 65536-entry tone table by cubic Hermite interpolation, and
 * pushes single 16-bit RGB pixels through such a table. The pixel step does one lookup for
 * luminance and then rebuilds the three channels around the mapped value. The table does not
 * record which curve it holds, so the caller has to pair it with a matching processing version.
 */
#include "formats/raw/natural_profile.h"

#include <algorithm>
#include <cmath>

namespace velmor::raw {
namespace {

constexpr int kPoints = 9;
constexpr std::array<double, kPoints> kX = {0.0, 0.04, 0.1, 0.2, 0.35, 0.5, 0.7, 0.85, 1.0};
constexpr std::array<double, kPoints> kCurrentY = {0.0, 0.016, 0.07, 0.245, 0.5, 0.73, 0.895, 0.958, 1.0};
constexpr std::array<double, kPoints> kOriginalY = {0.0, 0.018, 0.065, 0.2, 0.43, 0.64, 0.83, 0.93, 1.0};

}  // namespace

NaturalProfileLut build_natural_profile_lut(int variant) noexcept {
    const std::array<double, kPoints>& y = variant > 2 ? kCurrentY : kOriginalY;
    std::array<double, kPoints - 1> secant{};
    for (int k = 0; k + 1 < kPoints; ++k) {
        secant[k] = (y[k + 1] - y[k]) / (kX[k + 1] - kX[k]);
    }
    // Harmonic means of neighbouring secants keep the spline monotone.
    std::array<double, kPoints> slope{};
    slope[0] = secant[0];
    slope[kPoints - 1] = secant[kPoints - 2];
    for (int k = 1; k + 1 < kPoints; ++k) {
        const double a = secant[k - 1];
        const double b = secant[k];
        // Slope 0 where the curve is flat or turns prevents overshoot and a division by zero.
        // Secants 0.4 and 0.9 give 0.72 / 1.3, about 0.554.
        slope[k] = a * b > 0.0 ? 2.0 * a * b / (a + b) : 0.0;
    }

    NaturalProfileLut table{};
    int segment = 0;
    for (std::size_t i = 0; i < kNaturalProfileLutSize; ++i) {
        const double x = static_cast<double>(i) / 65535.0;
        // x only grows from entry to entry, so the segment never has to move back. The bound keeps
        // segment + 1 on the last knot at most.
        while (segment + 2 < kPoints && x > kX[segment + 1]) {
            ++segment;
        }
        const double h = kX[segment + 1] - kX[segment];
        const double s = (x - kX[segment]) / h;
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double value = (2.0 * s3 - 3.0 * s2 + 1.0) * y[segment] + (s3 - 2.0 * s2 + s) * h * slope[segment] +
                             (-2.0 * s3 + 3.0 * s2) * y[segment + 1] + (s3 - s2) * h * slope[segment + 1];
        table[i] = static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0));
    }
    return table;
}

void apply_natural_profile(std::span<std::uint16_t, 3> rgb, const NaturalProfileLut& lut,
                           int processing_version) noexcept {
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Leaves before the division by luma below; with unsigned channels and positive weights only
    // pure black gets here.
    if (luma <= 0.0) {
        return;
    }
    const auto index = static_cast<std::size_t>(std::min(std::lround(luma), 65535L));
    const double mapped = lut[index];
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    // 1 for a grey and 0 once a channel is empty, so at version 3 the factor runs from 1.24 down
    // to 1.
    const double dullness = high > 0.0 ? low / high : 1.0;
    const double boost = processing_version >= 3 ? 0.24 : 0.12;
    double gain = (mapped / luma) * (1.0 + boost * dullness);
    // The gain is capped so that the brightest channel lands on 65535 at most: mapped 60000 with
    // high 10000 above luma allows 0.5535. The next test does the same for the darkest channel and
    // 0. One gain for all three channels keeps their proportions.
    if (high > luma) {
        gain = std::min(gain, (65535.0 - mapped) / (high - luma));
    }
    if (luma > low) {
        gain = std::min(gain, mapped / (luma - low));
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const double value = mapped + (static_cast<double>(rgb[c]) - luma) * gain;
        rgb[c] = static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 65535.0)));
    }
}

}  // namespace velmor::raw
