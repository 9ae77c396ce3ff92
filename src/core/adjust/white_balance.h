#pragma once

// The colour science behind the Temperature and Tint controls of Vibrance:
// two tabulated tone curves, the white balance of a temperature/tint pair
// (Robertson's isotherms, Bradford adaptation in linear ProPhoto RGB), the
// temperature/tint transfer of a linear sRGB colour, and the search for the
// temperature and tint that make a sampled colour neutral. Values are linear
// light in 0..1 unless stated.
//
// Safe from any thread: the curves are built once on first use and never
// change; each thread keeps its own last white balance.

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmor {

// A monotone curve tabulated at 6000 points x_i = 0.0001 + i × kStep, built by
// integrating 1 / (x × D(x)) for a density D interpolated from 13 log
// densities; the last entry is 0, all others negative.
class ToneCurve {
public:
    static constexpr std::size_t kSize = 6000;
    static constexpr double kStep = 0.00016667777962993833;

    explicit ToneCurve(const std::array<double, 13>& log_densities) noexcept;

    // v ≥ 0 (0 at or below 0, values above 1 read as 1).
    [[nodiscard]] double forward(double v) const noexcept;
    // The inverse of forward for v in (0, 1]; 0 at or below 0, 1 from 1 up.
    [[nodiscard]] double inverse(double v) const noexcept;
    [[nodiscard]] const std::array<double, kSize>& entries() const noexcept { return entries_; }

private:
    std::array<double, kSize> entries_{};
};

// The tone curve of white balancing and the curve of the colour-and-vibrance model.
[[nodiscard]] const ToneCurve& white_balance_tone_curve() noexcept;
[[nodiscard]] const ToneCurve& color_vibrance_curve() noexcept;

// The smallest and largest of three values through f; the middle keeps its
// place between them, so the hue stays.
template <class Curve>
[[nodiscard]] std::array<double, 3> apply_hue_preserving(const std::array<double, 3>& c, Curve&& f) {
    std::array<std::size_t, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return c[a] < c[b]; });
    const double lo = c[order[0]];
    const double md = c[order[1]];
    const double hi = c[order[2]];
    const double h = hi - lo > 1e-12 ? (md - lo) / (hi - lo) : 0.0;
    const double lo2 = f(lo);
    const double hi2 = f(hi);
    std::array<double, 3> out{};
    out[order[0]] = lo2;
    out[order[1]] = lo2 + h * (hi2 - lo2);
    out[order[2]] = hi2;
    return out;
}

using Color3 = std::array<double, 3>;

[[nodiscard]] Color3 linear_srgb_to_prophoto(const Color3& c) noexcept;
[[nodiscard]] Color3 prophoto_to_linear_srgb(const Color3& c) noexcept;

// A 3 × 3 matrix (row-major) on linear ProPhoto RGB and the per-channel
// upper limits of the balanced colour.
struct WhiteBalance {
    std::array<double, 9> matrix{};
    std::array<double, 3> limits{};
};

// The reciprocal temperature (mireds) for a temperature control of
// −100..100 (clamped): about 502.6 at −100, 199.9 at 0, 16.8 at +100.
[[nodiscard]] double white_balance_reciprocal_temperature(int temperature) noexcept;
// The white balance for temperature and tint (each clamped to −100..100);
// the last one computed is kept per thread.
[[nodiscard]] WhiteBalance white_balance_for(int temperature, int tint) noexcept;
// A linear sRGB colour balanced and tone-curved, in linear ProPhoto RGB.
[[nodiscard]] Color3 balanced_exposure(const WhiteBalance& balance, const Color3& linear_srgb) noexcept;
// A linear sRGB colour through the temperature and tint; each result in 0..1.
// Both 0 returns the input clamped, without any conversion.
[[nodiscard]] Color3 temperature_tint_transfer(int temperature, int tint, const Color3& linear_srgb) noexcept;

struct NeutralTemperatureTint {
    int temperature = 0;
    int tint = 0;
    double score = 0.0;  // the spread left (plus a small cost of large controls)
};

// The temperature and tint that make an sRGB-encoded colour (0..255 scale)
// most nearly gray: a coarse search in steps of 4 and two fine passes.
[[nodiscard]] NeutralTemperatureTint neutral_temperature_tint(double r, double g, double b) noexcept;

}  // namespace velmor
