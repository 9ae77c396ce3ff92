/*
 * Computes Hue/Saturation and Color Balance on double-precision channels of the 0..255 scale.
 * hue_saturation_transfer applies band lightness, then master lightness, then the hue turn and
 * chroma scale, each time rebuilding the colour from a hue position, a largest and a smallest
 * channel through place_hue. Color Balance works in two steps: color_balance_channel_levels turns
 * the sliders into one black, white and midtone triple per channel, and color_balance_transfer
 * applies such a triple to a value. The functions share no mutable state.
 */
#include "core/adjust/hue_saturation_color_balance.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/adjust/levels_curves.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::clamp_finite;

// The hue circle is six sextants of 255 units, so a degree is 1530 / 360 = 4.25 units and 120
// degrees is position 510.
constexpr double kHueCircle = 1530.0;
constexpr double kUnitsPerDegree = 4.25;

// Multiplies the half chroma, indexed by a saturation delta + 100.
constexpr std::array<double, 201> kSaturationScale{
    0.0,      0.011719, 0.023438, 0.03125,  0.042969, 0.050781, 0.0625,   0.070312, 0.082031, 0.09375,
    0.101562, 0.113281, 0.121094, 0.132812, 0.140625, 0.152344, 0.160156, 0.171875, 0.183594, 0.191406,
    0.203125, 0.210938, 0.222656, 0.230469, 0.242188, 0.25,     0.261719, 0.273438, 0.28125,  0.292969,
    0.300781, 0.3125,   0.320312, 0.332031, 0.34375,  0.351562, 0.363281, 0.371094, 0.382812, 0.390625,
    0.402344, 0.410156, 0.421875, 0.433594, 0.441406, 0.453125, 0.460938, 0.472656, 0.480469, 0.492188,
    0.5,      0.511719, 0.523438, 0.53125,  0.542969, 0.550781, 0.5625,   0.570312, 0.582031, 0.59375,
    0.601562, 0.613281, 0.621094, 0.632812, 0.640625, 0.652344, 0.660156, 0.671875, 0.683594, 0.691406,
    0.703125, 0.710938, 0.722656, 0.730469, 0.742188, 0.75,     0.761719, 0.773438, 0.78125,  0.792969,
    0.800781, 0.8125,   0.820312, 0.832031, 0.84375,  0.851562, 0.863281, 0.871094, 0.882812, 0.890625,
    0.902344, 0.910156, 0.921875, 0.933594, 0.941406, 0.953125, 0.960938, 0.972656, 0.980469, 0.992188,
    1.0,      1.007812, 1.019531, 1.027344, 1.039062, 1.046875, 1.0625,   1.070312, 1.082031, 1.09375,
    1.105469, 1.117188, 1.132812, 1.148438, 1.15625,  1.171875, 1.183594, 1.199219, 1.210938, 1.230469,
    1.242188, 1.261719, 1.273438, 1.292969, 1.304688, 1.328125, 1.347656, 1.363281, 1.382812, 1.398438,
    1.421875, 1.4375,   1.464844, 1.480469, 1.507812, 1.523438, 1.554688, 1.570312, 1.601562, 1.632812,
    1.652344, 1.6875,   1.710938, 1.746094, 1.769531, 1.804688, 1.832031, 1.875,    1.902344, 1.945312,
    1.99224,  2.023492, 2.070372, 2.105531, 2.160224, 2.195383, 2.25398,  2.296957, 2.359462, 2.402432,
    2.472753, 2.523539, 2.601674, 2.683712, 2.738405, 2.832167, 2.894674, 3.000155, 3.070476, 3.187685,
    3.265814, 3.398644, 3.492405, 3.640865, 3.750289, 3.922154, 4.109675, 4.250369, 4.473016, 4.633206,
    4.901786, 5.097,    5.421123, 5.663295, 6.069502, 6.374434, 6.889676, 7.284091, 7.967697, 8.791667,
    9.440196, 10.623992, 11.588521, 13.416667, 14.998611, 18.209514, 21.249023, 28.330537, 36.424342, 63.75,
    128.0,
};

double saturation_scale(std::int32_t delta) noexcept {
    // A delta of 0 reads entry 100, which is 1.0; -100 gives 0 and removes all chroma, while 50
    // gives 1.99224. Clamping keeps the index inside the table.
    return kSaturationScale[static_cast<std::size_t>(std::clamp(delta, -100, 100) + 100)];
}

using Rgb = std::array<double, 3>;

double hexcone_position(const Rgb& c) noexcept {
    return adjust_detail::hexcone_hue_position(c[0], c[1], c[2]);
}

// The colour at hue position q whose largest channel is hi and smallest lo.
Rgb place_hue(double q, double hi, double lo) noexcept {
    q = std::fmod(q, kHueCircle);
    if (q < 0.0) {
        q += kHueCircle;
    }
    // Adding the circle to a tiny negative remainder can round to exactly 1530, which would give
    // sextant 6. The cap makes it sextant 5 with f = 255, which is pure red as at position 0.
    const int k = std::min(static_cast<int>(q / 255.0), 5);
    double f = q - 255.0 * k;
    // The middle channel rises in even sextants and falls in odd ones. For q = 306, hi 200 and lo
    // 100, k is 1 and f turns from 51 into 204, so mid is 180 and the colour is {180, 200, 100}.
    if (k % 2 == 1) {
        f = 255.0 - f;
    }
    const double mid = lo + (hi - lo) * f / 255.0;
    switch (k) {
    case 0:
        return {hi, mid, lo};
    case 1:
        return {mid, hi, lo};
    case 2:
        return {lo, hi, mid};
    case 3:
        return {lo, mid, hi};
    case 4:
        return {mid, lo, hi};
    default:
        return {hi, lo, mid};
    }
}

// (a − b) mod 360 in 0..359 without overflow for any stored angles.
std::int64_t angle_span(std::int32_t to, std::int32_t from) noexcept {
    const std::int64_t d = (static_cast<std::int64_t>(to) - from) % 360;
    // The remainder keeps the sign of the difference: from 345 to 15 it is -330, which becomes a
    // span of 30.
    return d < 0 ? d + 360 : d;
}

bool band_has_change(const HueSaturationBand& band) noexcept {
    return band.hue_shift != 0 || band.saturation_delta != 0 || band.lightness_delta != 0;
}

std::optional<Rgb> colorize(const Rgb& c, const HueSaturationAdjustment& a) noexcept {
    const double mx = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    const double l = (mx + mn) / 2.0;
    const double g = std::clamp(a.colorize_lightness, -100, 100) / 100.0;
    // Lightness moves towards 255 or 0 by the fraction g. With channels 200, 100 and 50, l is 125,
    // and a setting of 20 gives 125 + 0.2 * 130 = 151.
    const double lightness = g > 0.0 ? l + g * std::max(255.0 - l, 0.0) : l + g * std::max(l, 0.0);
    const double s = std::clamp(a.colorize_saturation, 0, 100) / 100.0;
    // The half chroma is limited by the distance to the nearer end of the range and shrinks as the
    // lightness setting grows. Continuing with 151 and saturation 50: 0.8 * 0.5 * 104 = 41.6, so
    // the channels span 109.4 to 192.6.
    const double hc = (1.0 - std::abs(g)) * s * std::min(255.0 - lightness, lightness);
    return place_hue(a.colorize_hue * kUnitsPerDegree, lightness + hc, lightness - hc);
}

}  // namespace

// Each band's falling ramp covers the same angles as the next band's rising one, so the weights of
// neighbours add up to 1: at 30 degrees Reds and Yellows both weigh 0.5.
std::array<HueSaturationBand, 6> default_hue_saturation_bands() noexcept {
    return {{
        {315, 345, 15, 45, 0, 0, 0},    // Reds
        {15, 45, 75, 105, 0, 0, 0},     // Yellows
        {75, 105, 135, 165, 0, 0, 0},   // Greens
        {135, 165, 195, 225, 0, 0, 0},  // Cyans
        {195, 225, 255, 285, 0, 0, 0},  // Blues
        {255, 285, 315, 345, 0, 0, 0},  // Magentas
    }};
}

// A trapezoid over the circle, measured from ramp_start so that bands may cross 0 degrees. For
// angles 315, 345, 15 and 45 all three spans are 30: hue 330 lies 15 into the rise and weighs 0.5,
// and hue 0 lies 45 in and weighs 1.
double hue_saturation_band_weight(const HueSaturationBand& band, double hue_degrees) noexcept {
    const auto rise = static_cast<double>(angle_span(band.full_start, band.ramp_start));
    const auto flat = static_cast<double>(angle_span(band.full_end, band.full_start));
    const auto fall = static_cast<double>(angle_span(band.ramp_end, band.full_end));
    if (rise + flat + fall <= 0.0 || !std::isfinite(hue_degrees)) {
        return 0.0;
    }
    double a = std::fmod(hue_degrees - band.ramp_start, 360.0);
    if (a < 0.0) {
        a += 360.0;
    }
    // Zero-width ramps never divide: a is not negative, so a rise of 0 fails this test, and a fall
    // of 0 fails the one at the end.
    if (a < rise) {
        return a / rise;
    }
    if (a <= rise + flat) {
        return 1.0;
    }
    const double e = a - rise - flat;
    return fall > e ? 1.0 - e / fall : 0.0;
}

std::optional<std::array<double, 3>> hue_saturation_transfer(double r, double g, double b,
                                                             const HueSaturationAdjustment& a,
                                                             bool linear_domain) noexcept {
    Rgb c{adjust_detail::finite_or_zero(r), adjust_detail::finite_or_zero(g), adjust_detail::finite_or_zero(b)};
    if (a.colorize) {
        if (!linear_domain) {
            // Tells the caller that there is no continuous form here; DeepAdjuster then
            // interpolates the 8-bit result.
            return std::nullopt;
        }
        return colorize(c, a);
    }
    const double hue_shift = std::clamp(a.hue_shift, -180, 180);
    const std::int32_t saturation_delta = std::clamp(a.saturation_delta, -100, 100);
    const double lightness_delta = std::clamp(a.lightness_delta, -100, 100);

    std::array<double, 6> weights{};
    // Without an active band the split into hue, largest and smallest channel is skipped and c
    // stays exact. The weights remain zero, so the later loop ignores the bands.
    if (std::any_of(a.bands.begin(), a.bands.end(), band_has_change)) {
        const double p = hexcone_position(c);
        const double h = p / kUnitsPerDegree;
        double sum = 0.0;
        for (std::size_t i = 0; i < a.bands.size(); ++i) {
            if (band_has_change(a.bands[i])) {
                weights[i] = hue_saturation_band_weight(a.bands[i], h);
                sum += weights[i] * std::clamp(a.bands[i].lightness_delta, -100, 100);
            }
        }
        double mx = std::max({c[0], c[1], c[2]});
        double mn = std::min({c[0], c[1], c[2]});
        // Band lightness narrows the gap between the channels: positive raises the smallest,
        // negative lowers the largest. For 200, 100, 100 a sum of 50 gives a smallest of 150, and
        // -50 a largest of 150. Grays do not change, and overlapping bands are capped at 100.
        if (sum > 0.0) {
            mn = mn + (mx - mn) * std::min(sum, 100.0) / 100.0;
        } else if (sum < 0.0) {
            mx = mx - std::min(-sum, 100.0) * (mx - mn) / 100.0;
        }
        if (!linear_domain) {
            mn = std::max(mn, 0.0);
            mx = std::min(mx, 255.0);
        }
        c = place_hue(p, mx, mn);
    }

    const double l = std::abs(lightness_delta) / 100.0;
    for (double& y : c) {
        if (lightness_delta > 0.0) {
            y = y + l * (255.0 - y);
        } else if (lightness_delta < 0.0) {
            y = y * (1.0 - l);
        }
    }
    const double mx = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    // A gray has no hue to turn and no chroma to scale, so only lightness affects it.
    if (mx == mn) {
        return c;
    }

    double turn = hue_shift;
    double u = 0.0;
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        if (weights[i] > 0.0) {
            turn += weights[i] * std::clamp(a.bands[i].hue_shift, -180, 180);
            // Scales are summed as differences from 1, so inactive bands leave the factor at 1,
            // and two bands of weight 0.5 with scale 2 give u = 1, a factor of 2.
            u += weights[i] * (saturation_scale(a.bands[i].saturation_delta) - 1.0);
        }
    }
    const double t = kUnitsPerDegree * turn;
    const double mid = (mx + mn) / 2.0;
    const double half = (mx - mn) / 2.0;
    double hc = std::max(u + 1.0, 0.0) * saturation_scale(saturation_delta) * half;
    if (!linear_domain) {
        // Chroma may grow only until one end meets 0 or 255, but the cap is never below the chroma
        // already there. For 200 and 100, mid is 150 and the cap 105: saturation 50 gives 99.6,
        // while 100 is held at 105 and yields 255 and 45.
        hc = std::min(hc, std::max(half, std::min(mid, 255.0 - mid)));
    }
    const double q = hexcone_position(c) + t;
    double hi = mid + hc;
    double lo = mid - hc;
    if (!linear_domain) {
        hi = std::min(hi, 255.0);
        lo = std::max(lo, 0.0);
    }
    return place_hue(q, hi, lo);
}

ColorBalanceTone ColorBalanceAdjustment::tone(ColorBalanceToneRange range) const noexcept {
    switch (range) {
    case ColorBalanceToneRange::shadows:
        return shadows;
    case ColorBalanceToneRange::highlights:
        return highlights;
    // Any range other than shadows or highlights means the midtones, and set_tone follows the same
    // rule so that reads and writes agree.
    default:
        return midtones;
    }
}

void ColorBalanceAdjustment::set_tone(ColorBalanceToneRange range, ColorBalanceTone value) noexcept {
    switch (range) {
    case ColorBalanceToneRange::shadows:
        shadows = value;
        break;
    case ColorBalanceToneRange::highlights:
        highlights = value;
        break;
    default:
        midtones = value;
        break;
    }
}

// preserve_luminosity is not consulted, because with all sliders at zero both modes yield black 0,
// white 255 and midtone 0.
bool ColorBalanceAdjustment::has_effect() const noexcept {
    for (const ColorBalanceTone* t : {&shadows, &midtones, &highlights}) {
        if (t->cyan_red != 0 || t->magenta_green != 0 || t->yellow_blue != 0) {
            return true;
        }
    }
    return false;
}

std::array<ColorBalanceChannelLevels, 3> color_balance_channel_levels(const ColorBalanceAdjustment& a) noexcept {
    // Per tone range, the red, green and blue values clamped to −100..100.
    const auto values = [](const ColorBalanceTone& t) {
        return std::array<std::int32_t, 3>{std::clamp(t.cyan_red, -100, 100), std::clamp(t.magenta_green, -100, 100),
                                           std::clamp(t.yellow_blue, -100, 100)};
    };
    const std::array<std::int32_t, 3> shadows = values(a.shadows);
    const std::array<std::int32_t, 3> midtones = values(a.midtones);
    const std::array<std::int32_t, 3> highlights = values(a.highlights);

    std::array<ColorBalanceChannelLevels, 3> levels{};
    if (!a.preserve_luminosity) {
        for (std::size_t i = 0; i < 3; ++i) {
            // Negative shadows raise the black point and positive highlights lower the white
            // point, while half of each also shifts the midtone, truncated towards zero. Shadows
            // -20, midtones 10 and highlights 30 give black 20, white 225 and midtone 10 - 10 + 15
            // = 15.
            levels[i].input_black = std::max(-shadows[i], 0);
            levels[i].input_white = 255 - std::max(highlights[i], 0);
            levels[i].midtone = midtones[i] + shadows[i] / 2 + highlights[i] / 2;
        }
        return levels;
    }
    const std::int32_t shadow_max = *std::max_element(shadows.begin(), shadows.end());
    const std::int32_t highlight_min = *std::min_element(highlights.begin(), highlights.end());
    const auto [mid_min, mid_max] = std::minmax_element(midtones.begin(), midtones.end());
    for (std::size_t i = 0; i < 3; ++i) {
        // Only differences between channels count here, so equal sliders cancel out. Shadows 20, 0
        // and -10 give blacks 0, 20 and 30.
        levels[i].input_black = shadow_max - shadows[i];
        // The channel with the smallest highlight keeps white at 255. Extreme sliders could put
        // white below black, such as 55 against 200, so white is held at least one above.
        levels[i].input_white = std::max(highlight_min - highlights[i] + 255, levels[i].input_black + 1);
        // Midtones are centred between their extremes: 40, 0 and -20 become 30, -10 and -30.
        levels[i].midtone = midtones[i] - (*mid_max + *mid_min) / 2;
    }
    return levels;
}

double color_balance_transfer(double v, const ColorBalanceChannelLevels& levels, bool quantize) noexcept {
    // The levels this part makes lie within these bounds; others are brought in.
    const std::int32_t black = std::clamp(levels.input_black, 0, 254);
    // White is at least black + 1, so the division below cannot be by zero.
    const std::int32_t white = std::clamp(levels.input_white, black + 1, 255);
    const std::int32_t midtone = std::clamp(levels.midtone, -300, 300);
    double x = clamp_finite((v - black) / (white - black), 0.0, 1.0);
    // Quantizing rounds the stretched value to a byte step before the gamma; the full 0..255 range
    // involves no stretch and is left alone.
    if (quantize && !(black == 0 && white == 255)) {
        x = std::floor(255.0 * x + 0.5) / 255.0;
    }
    if (midtone == 0) {
        return 255.0 * x;
    }
    // The midtone becomes a gamma rounded to two decimals: 50 gives 1.41, 100 gives 2 and -100
    // gives 0.5.
    const double gamma = std::round(std::exp2(midtone / 100.0) * 100.0) / 100.0;
    return 255.0 * levels_gamma_curve(x, gamma);
}

}  // namespace velmor
