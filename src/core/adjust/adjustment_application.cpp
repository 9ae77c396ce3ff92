/*
 * Runs one adjustment over 8-bit colours, either directly on RGB or, for kinds that work on inks
 * when an ink space is set, through gray or CMYK values and back. Kinds whose output channel
 * depends on the same input channel alone can be folded into three 256-entry tables, which the
 * pixel functions prefer over a call per pixel. Other tables sit in single-entry thread_local
 * caches keyed on the settings: no locks are needed, but a returned reference holds its contents
 * just until the same thread asks for different settings.
 */
#include "core/adjust/adjustment_application.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/channel_mixer_selective_color.h"
#include "core/adjust/hue_saturation_color_balance.h"
#include "core/adjust/levels_curves.h"
#include "core/adjust/photo_filter.h"
#include "core/adjust/tonal_adjustments.h"
#include "core/adjust/vibrance.h"
#include "core/color/blend_maths.h"
#include "core/color/icc_transform.h"
#include "core/process/parallel_rows.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::byte_from;
using adjust_detail::is_gray_ink_space;

// The 8-bit hue/saturation tables.
constexpr std::array<double, 201> kMasterSaturationScale{
    0.0, 0.015503876, 0.027027027, 0.034482759, 0.047619048, 0.054545455, 0.066666667, 0.074074074, 0.085714286, 0.097560976,
    0.105263158, 0.117647059, 0.125, 0.136363636, 0.142857143, 0.155963303, 0.163934426, 0.176470588, 0.1875, 0.195121951,
    0.206896552, 0.214285714, 0.226415094, 0.235294118, 0.247311828, 0.253333333, 0.266666667, 0.277777778, 0.285714286, 0.296296296,
    0.304347826, 0.315789474, 0.324324324, 0.333333333, 0.347826087, 0.355555556, 0.368421053, 0.375, 0.387096774, 0.393939394,
    0.40625, 0.413793103, 0.425531915, 0.4375, 0.444444444, 0.457142857, 0.465116279, 0.476190476, 0.483870968, 0.496062992,
    0.5, 0.515151515, 0.527272727, 0.534883721, 0.545454545, 0.555555556, 0.566037736, 0.574468085, 0.586206897, 0.6,
    0.606060606, 0.617021277, 0.625, 0.636363636, 0.64516129, 0.656, 0.666666667, 0.675675676, 0.6875, 0.695652174,
    0.707317073, 0.714285714, 0.727272727, 0.733333333, 0.747368421, 0.753246753, 0.764705882, 0.777777778, 0.785714286, 0.8,
    0.804878049, 0.816326531, 0.823529412, 0.836363636, 0.847457627, 0.857142857, 0.866666667, 0.875, 0.886792453, 0.894736842,
    0.905982906, 0.914285714, 0.925925926, 0.9375, 0.945454545, 0.956521739, 0.965517241, 0.976744186, 0.984126984, 1.0,
    1.0, 1.011764706, 1.023255814, 1.03125, 1.043478261, 1.050847458, 1.066666667, 1.074074074, 1.086956522, 1.097560976,
    1.111111111, 1.121212121, 1.137254902, 1.153846154, 1.16, 1.176470588, 1.1875, 1.205128205, 1.216216216, 1.235294118,
    1.247311828, 1.266666667, 1.277777778, 1.29787234, 1.310344828, 1.333333333, 1.352941176, 1.368421053, 1.388888889, 1.403508772,
    1.428571429, 1.444444444, 1.470588235, 1.485714286, 1.514285714, 1.529411765, 1.56, 1.575757576, 1.608695652, 1.64,
    1.658536585, 1.692307692, 1.716981132, 1.75, 1.777777778, 1.811594203, 1.838709677, 1.882352941, 1.909090909, 1.952380952,
    2.0, 2.030769231, 2.076923077, 2.111111111, 2.166666667, 2.2, 2.263157895, 2.307692308, 2.368421053, 2.411764706,
    2.481481481, 2.533333333, 2.609756098, 2.692307692, 2.75, 2.842105263, 2.904761905, 3.0, 3.081081081, 3.2,
    3.275862069, 3.411764706, 3.5, 3.666666667, 3.761904762, 3.933333333, 4.125, 4.263157895, 4.5, 4.666666667,
    4.923076923, 5.117647059, 5.444444444, 5.692307692, 6.090909091, 6.4, 6.909090909, 7.333333333, 8.0, 8.818181818,
    9.5, 10.666666667, 11.666666667, 13.5, 15.0, 18.25, 21.333333333, 28.4, 36.5, 64.0,
    128.0,
};

// Indexed by the colorize saturation, 0 to 100, and multiplied by the largest half chroma that
// fits the lightness. The last entry is slightly above 1, so at lightness 127 the half chroma is
// 127.502 and place_8bit reaches both 0 and 255.
constexpr std::array<double, 101> kColorizeSaturationScale{
    0.0, 0.007905262, 0.019710941, 0.027668416, 0.039421881, 0.047270696, 0.059073014, 0.06694671, 0.078843763, 0.08664042,
    0.098455023, 0.110265169, 0.118146027, 0.12996063, 0.137863155, 0.14980315, 0.157507281, 0.169323089, 0.177190272, 0.189000384,
    0.200803537, 0.208678535, 0.220530338, 0.228370759, 0.240176779, 0.249015748, 0.25992126, 0.267786839, 0.279548726, 0.287450787,
    0.299606299, 0.311067367, 0.318931578, 0.330738946, 0.338646177, 0.350410526, 0.358300525, 0.370104305, 0.378000768, 0.389797144,
    0.401607074, 0.409465789, 0.421278069, 0.429150262, 0.441060676, 0.448841267, 0.460652039, 0.468626969, 0.480353559, 0.488212135,
    0.501968504, 0.511857893, 0.519710941, 0.531513797, 0.539421881, 0.551231577, 0.559073014, 0.571147357, 0.578843763, 0.590730136,
    0.602385922, 0.610265169, 0.622070134, 0.62996063, 0.641761664, 0.64980315, 0.661437828, 0.669323089, 0.681130891, 0.689000384,
    0.700803537, 0.712621052, 0.720530338, 0.732303348, 0.740176779, 0.751984252, 0.75992126, 0.771696337, 0.779548726, 0.791502625,
    0.803170548, 0.811067367, 0.822875656, 0.830738946, 0.842556139, 0.850410526, 0.862224811, 0.870104305, 0.881917104, 0.889797144,
    0.901607074, 0.913423683, 0.921278069, 0.9332021, 0.941060676, 0.952793047, 0.960652039, 0.972459005, 0.980353559, 0.992156742,
    1.0039525,
};

// Indexed by whole hue degree, sixty entries per sextant, giving the fraction place_8bit takes.
// The entries already fall in odd sextants, so colorize_8bit does not flip them as
// place_at_position does.
constexpr std::array<std::uint8_t, 360> kColorizeHueInterp{
    0, 0, 7, 14, 14, 21, 28, 28, 34, 40, 47, 47, 53, 59, 59, 65, 71, 76, 76, 82, 88, 88, 93, 99, 104, 104, 110, 115, 115, 121,
    126, 132, 132, 137, 142, 142, 148, 153, 159, 159, 165, 170, 170, 176, 182, 187, 187, 193, 199, 199, 205, 211, 211, 218, 224, 231, 231, 237, 244, 244,
    255, 255, 244, 244, 237, 231, 231, 224, 218, 211, 211, 205, 199, 199, 193, 187, 182, 182, 176, 170, 170, 165, 159, 153, 153, 148, 142, 142, 137, 132,
    126, 126, 121, 115, 115, 110, 104, 104, 99, 93, 88, 88, 82, 76, 76, 71, 65, 59, 59, 53, 47, 47, 40, 34, 28, 28, 21, 14, 14, 7,
    0, 0, 0, 7, 14, 14, 21, 28, 34, 34, 40, 47, 47, 53, 59, 65, 65, 71, 76, 76, 82, 88, 88, 93, 99, 104, 104, 110, 115, 115,
    121, 126, 132, 132, 137, 142, 142, 148, 153, 159, 159, 165, 170, 170, 176, 182, 187, 187, 193, 199, 199, 205, 211, 218, 218, 224, 231, 231, 237, 244,
    255, 255, 244, 237, 237, 231, 224, 224, 218, 211, 205, 205, 199, 193, 193, 187, 182, 176, 176, 170, 165, 165, 159, 153, 148, 148, 142, 137, 137, 132,
    126, 121, 121, 115, 110, 110, 104, 99, 93, 93, 88, 82, 82, 76, 71, 65, 65, 59, 53, 53, 47, 40, 40, 34, 28, 21, 21, 14, 7, 7,
    0, 0, 7, 7, 14, 21, 21, 28, 34, 40, 40, 47, 53, 53, 59, 65, 71, 71, 76, 82, 82, 88, 93, 99, 99, 104, 110, 110, 115, 121,
    126, 126, 132, 137, 137, 142, 148, 148, 153, 159, 165, 165, 170, 176, 176, 182, 187, 193, 193, 199, 205, 205, 211, 218, 224, 224, 231, 237, 237, 244,
    255, 255, 255, 244, 237, 237, 231, 224, 218, 218, 211, 205, 205, 199, 193, 187, 187, 182, 176, 176, 170, 165, 165, 159, 153, 148, 148, 142, 137, 137,
    132, 126, 121, 121, 115, 110, 110, 104, 99, 93, 93, 88, 82, 82, 76, 71, 65, 65, 59, 53, 53, 47, 40, 34, 34, 28, 21, 21, 14, 7,
};


// The kinds are numbered 0 to 15, and the unsigned cast also rejects negative values. The bound
// must grow with the enum: build_adjustment_lut gives a kind it does not know a table, even one
// that mixes channels.
bool is_known_kind(AdjustmentKind kind) noexcept { return static_cast<std::uint32_t>(kind) <= 15; }

bool has_gray_ink_space(const AdjustmentSettings& s) noexcept {
    return s.ink_space != nullptr && is_gray_ink_space(*s.ink_space);
}

// Any ink space that is not gray counts as CMYK; with no ink space both tests are false.
bool has_cmyk_ink_space(const AdjustmentSettings& s) noexcept {
    return s.ink_space != nullptr && !is_gray_ink_space(*s.ink_space);
}

RgbColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept { return RgbColor{r, g, b}; }

RgbColor rounded(const std::array<double, 3>& c) noexcept { return rgb(byte_from(c[0]), byte_from(c[1]), byte_from(c[2])); }

// Curves --------------------------------------------------------------------

struct CachedCurvesLut {
    CurvesAdjustment key;
    CurvesLut table{};
    // Needed because a default key can equal the first curves asked for while the table is still
    // all zeros.
    bool valid = false;
};

// Rebuilds the table just when the curves differ from the thread's last ones, so a run of pixels
// with one setting pays for a comparison each.
const CurvesLut& cached_curves_table(const CurvesAdjustment& curves) {
    thread_local CachedCurvesLut cache;
    if (!cache.valid || !(cache.key == curves)) {
        cache.key = curves;
        cache.table = build_curves_lut(curves);
        cache.valid = true;
    }
    return cache.table;
}

// Hue/saturation ------------------------------------------------------------

constexpr double kHueCircle = 1530.0;

// Hue as a position on a circle of 1530 steps: six sextants of 255, or 4.25 steps per degree.
double wheel_position(RgbColor c) noexcept { return adjust_detail::hexcone_hue_position(c.r, c.g, c.b); }

double wrap_position(double q) noexcept {
    // fmod keeps the sign of its input, so a negative remainder is moved up by one turn: -100
    // becomes 1430.
    q = std::fmod(q, kHueCircle);
    return q < 0.0 ? q + kHueCircle : q;
}

// The colour of sextant k with fraction f (0..255) around centre z with half chroma hc.
RgbColor place_8bit(int k, double f, int z, double hc) noexcept {
    // The two ends round differently to undo the halving of an odd sum. For a maximum of 101 and a
    // minimum of 50, z is 75 and hc 25.5; lo is 75 - 25 = 50 and hi is 75 + 26 = 101, the original
    // pair.
    const int lo = std::max(z - static_cast<int>(std::trunc(hc)), 0);
    const int hi = std::min(z + static_cast<int>(std::trunc(hc + 0.5)), 255);
    // The middle channel lies f/255 of the way up from lo to hi, rounded: with lo 50, hi 101 and f
    // 51 it is 60.
    const int m = lo + static_cast<int>(std::trunc((hi - lo) * f / 255.0 + 0.5));
    const auto L = static_cast<std::uint8_t>(lo);
    const auto H = static_cast<std::uint8_t>(hi);
    const auto M = static_cast<std::uint8_t>(std::clamp(m, 0, 255));
    switch (k) {
    case 0: return rgb(H, M, L);
    case 1: return rgb(M, H, L);
    case 2: return rgb(L, H, M);
    case 3: return rgb(L, M, H);
    case 4: return rgb(M, L, H);
    default: return rgb(H, L, M);
    }
}

RgbColor place_at_position(double q, int z, double hc) noexcept {
    // Adding 1530 to a tiny negative remainder can round to 1530 itself, which would give sextant
    // 6. Held at 5, it yields f = 255, flipped to 0, the same colour as position 0.
    const int k = std::min(static_cast<int>(std::trunc(q / 255.0)), 5);
    double f = q - 255.0 * k;
    // The middle channel rises through even sextants and falls through odd ones. Position 300 is
    // 45 steps into sextant 1, so its fraction is 210.
    if (k % 2 == 1) {
        f = 255.0 - f;
    }
    return place_8bit(k, f, z, hc);
}

bool band_changes(const HueSaturationBand& band) noexcept {
    return band.hue_shift != 0 || band.saturation_delta != 0 || band.lightness_delta != 0;
}

// Moves a byte toward 255 for positive lightness and toward 0 for negative. The share m is cut to
// a whole number: at 50 it is 127, and 100 becomes 177; at -50, 100 becomes 50. At 100 every entry
// is 255, at -100 every entry is 0. The lightness must already lie in -100 to 100.
std::uint8_t lightness_entry(int lightness, int i) noexcept {
    const int m = std::abs(lightness) * 255 / 100;
    if (lightness > 0) {
        return static_cast<std::uint8_t>(std::trunc((255 - i) * static_cast<double>(m) / 255.0 + i + 0.5));
    }
    if (lightness < 0) {
        return static_cast<std::uint8_t>(std::trunc(i * static_cast<double>(255 - m) / 255.0 + 0.5));
    }
    return static_cast<std::uint8_t>(i);
}

struct LightnessTable {
    int lightness = 0;
    // Without this flag a first request for lightness 0 would match the default key and return a
    // table of zeros.
    bool valid = false;
    std::array<std::uint8_t, 256> entries{};
};

// The caller keeps the reference while it maps three channels; the entries are refilled in place
// when this thread asks for another lightness.
const std::array<std::uint8_t, 256>& lightness_table(int lightness) {
    thread_local LightnessTable cache;
    if (!cache.valid || cache.lightness != lightness) {
        for (int i = 0; i < 256; ++i) {
            cache.entries[static_cast<std::size_t>(i)] = lightness_entry(lightness, i);
        }
        cache.lightness = lightness;
        cache.valid = true;
    }
    return cache.entries;
}

// Keeps nothing of the source but its lightness, the mean of the largest and smallest channel. Hue
// and saturation come from the settings, so a gray pixel gains colour too.
RgbColor colorize_8bit(RgbColor c, const HueSaturationAdjustment& a) noexcept {
    const int l = (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2;
    const int lightness = std::clamp(a.colorize_lightness, -100, 100);
    const int m = std::abs(lightness) * 255 / 100;
    int lp = l;
    if (lightness > 0) {
        lp = static_cast<int>(std::trunc(m * (255.0 - l) / 255.0 + l + 0.5));
    } else if (lightness < 0) {
        lp = static_cast<int>(std::trunc((255.0 - m) * l / 255.0 + 0.5));
    }
    // The smaller distance from lp to 0 or 255 is the most half chroma that fits, so black and
    // white stay uncoloured.
    const double hc = std::min(255 - lp, lp) *
                      kColorizeSaturationScale[static_cast<std::size_t>(std::clamp(a.colorize_saturation, 0, 100))];
    int d = a.colorize_hue % 360;
    // The remainder of a negative hue is negative: -30 becomes 330, which keeps both the sextant
    // and the table index in range.
    if (d < 0) {
        d += 360;
    }
    return place_8bit(d / 60, kColorizeHueInterp[static_cast<std::size_t>(d)], lp, hc);
}

// Works in a fixed order: the bands' lightness, the master lightness, then hue and saturation of
// bands and master together. The band weights come from the source colour and are used again in
// the last stage, so lightness changes do not alter which bands apply.
RgbColor hue_saturation_8bit(RgbColor c, const HueSaturationAdjustment& a) {
    if (a.colorize) {
        return colorize_8bit(c, a);
    }
    const int hue = std::clamp(a.hue_shift, -180, 180);
    const int saturation = std::clamp(a.saturation_delta, -100, 100);
    const int lightness = std::clamp(a.lightness_delta, -100, 100);
    std::array<double, 6> weights{};
    // When no band changes anything the weights stay zero, and the later loop over the bands skips
    // them all.
    if (std::any_of(a.bands.begin(), a.bands.end(), band_changes)) {
        const double p = wheel_position(c);
        const double h = p / 4.25;
        double sum = 0.0;
        for (std::size_t i = 0; i < a.bands.size(); ++i) {
            if (band_changes(a.bands[i])) {
                weights[i] = hue_saturation_band_weight(a.bands[i], h);
                sum += std::clamp(a.bands[i].lightness_delta, -100, 100) * weights[i];
            }
        }
        double mx = std::max({c.r, c.g, c.b});
        double mn = std::min({c.r, c.g, c.b});
        // Band lightness narrows the spread between the channels instead of shifting them all: a
        // positive sum lifts the minimum toward the maximum, a negative one lowers the maximum.
        // For (200, 100, 100) and a sum of 50 the minimum becomes 150, giving (200, 150, 150). The
        // limit of 100 stops the two from crossing when several bands add up.
        if (sum > 0.0) {
            mn = mn + std::min(100.0, sum) * (mx - mn) / 100.0;
        } else if (sum < 0.0) {
            mx = mx + std::min(100.0, -sum) * (mn - mx) / 100.0;
        }
        const int hi = std::clamp(static_cast<int>(std::trunc(mx + 0.5)), 0, 255);
        const int lo = std::clamp(static_cast<int>(std::trunc(mn + 0.5)), 0, 255);
        // Rebuilds the colour from its original hue position and the new extremes, because the
        // middle channel has to move in proportion.
        c = place_at_position(wrap_position(p), (hi + lo) / 2, (hi - lo) / 2.0);
    }
    const auto& table = lightness_table(lightness);
    c = rgb(table[c.r], table[c.g], table[c.b]);
    const int mx = std::max({c.r, c.g, c.b});
    const int mn = std::min({c.r, c.g, c.b});
    // Gray has no hue to turn and no chroma to scale, so lightness is its whole adjustment.
    if (mx == mn) {
        return c;
    }
    // Turns degrees into whole steps, rounded to the nearest: a shift of 1 gives floor(4.75) = 4
    // and 180 gives 765.
    double t = std::floor(4.25 * hue + 0.5);
    double u = 0.0;
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const double w = weights[i];
        if (!(w > 0.0)) {
            continue;
        }
        const HueSaturationBand& band = a.bands[i];
        if (band.saturation_delta != 0) {
            // Adds up each band's distance from the neutral factor 1, scaled by its weight. A
            // delta of 50 reads entry 150, which is 2.0, so at full weight it adds 1.
            u += w * (kMasterSaturationScale[static_cast<std::size_t>(std::clamp(band.saturation_delta, -100, 100) + 100)] -
                      1.0);
        }
        if (band.hue_shift != 0) {
            t += std::floor(w * std::clamp(band.hue_shift, -180, 180) * 4.25 + 0.5);
        }
    }
    // Measures the hue again on the colour after lightness, since rounding to bytes can shift its
    // position a little.
    const double q = wrap_position(wheel_position(c) + t);
    const int z = (mx + mn) / 2;
    const double half = (mx - mn) / 2.0;
    // Caps the half chroma at what fits around z, but not below what the colour already has. For
    // extremes 255 and 0, z is 127 and the room is 127, while half is 127.5; without the larger
    // value a neutral setting would turn 255 into 254.
    double hc = std::max(half, static_cast<double>(std::min(255 - z, z)));
    // The inner maximum stops strong negative band deltas from making the factor negative. For
    // (200, 100, 100) with a master saturation of 50, half is 50, the factor 2 gives 100, below
    // the cap of 105, and the result is (250, 50, 50).
    hc = std::min(hc, std::max(u + 1.0, 0.0) * kMasterSaturationScale[static_cast<std::size_t>(saturation + 100)] * half);
    return place_at_position(q, z, hc);
}

// The per-kind transfer, always on RGB values.
RgbColor apply_adjustment_on_rgb(RgbColor c, const AdjustmentSettings& s) {
    switch (s.kind) {
    case AdjustmentKind::levels: {
        // Each channel passes through its own record first and the master record second, with no
        // rounding to bytes in between.
        const LevelsRecord master = levels_master_record(s.levels);
        auto channel = [&](std::uint8_t v, const LevelsRecord& record) {
            const double out = levels_record_transfer(levels_record_transfer(v, record), master);
            return static_cast<std::uint8_t>(clamp_byte(static_cast<float>(out)));
        };
        return rgb(channel(c.r, s.levels.red), channel(c.g, s.levels.green), channel(c.b, s.levels.blue));
    }
    case AdjustmentKind::curves: {
        const CurvesLut& t = cached_curves_table(s.curves);
        // The table holds three runs of 256 entries: red, then green, then blue.
        return rgb(t[c.r], t[256 + c.g], t[512 + c.b]);
    }
    case AdjustmentKind::hue_saturation:
        return hue_saturation_8bit(c, s.hue_saturation);
    case AdjustmentKind::color_balance: {
        const auto levels = color_balance_channel_levels(s.color_balance);
        return rgb(byte_from(color_balance_transfer(c.r, levels[0], true)),
                   byte_from(color_balance_transfer(c.g, levels[1], true)),
                   byte_from(color_balance_transfer(c.b, levels[2], true)));
    }
    case AdjustmentKind::invert:
        return rgb(static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                   static_cast<std::uint8_t>(255 - c.b));
    case AdjustmentKind::posterize: {
        const int n = s.posterize.levels;
        return rgb(posterize_channel_value(c.r, n), posterize_channel_value(c.g, n), posterize_channel_value(c.b, n));
    }
    case AdjustmentKind::threshold: {
        const std::uint8_t v = threshold_luminance(c.r, c.g, c.b) >= s.threshold.level ? 255 : 0;
        return rgb(v, v, v);
    }
    case AdjustmentKind::brightness_contrast: {
        const BrightnessContrastAdjustment& b = s.brightness_contrast;
        auto channel = [&](std::uint8_t v) {
            return brightness_contrast_channel_value(v, b.brightness, b.contrast, b.use_legacy);
        };
        return rgb(channel(c.r), channel(c.g), channel(c.b));
    }
    case AdjustmentKind::exposure: {
        // Exposure in a gray ink space is handled here by a formula of its own. In a CMYK space it
        // goes through the ink tables instead, which are built with the ink space cleared and so
        // take the branch below.
        if (has_gray_ink_space(s)) {
            return rgb(exposure_gray_channel_value(c.r, s.exposure), exposure_gray_channel_value(c.g, s.exposure),
                       exposure_gray_channel_value(c.b, s.exposure));
        }
        return rgb(exposure_channel_value(c.r, s.exposure), exposure_channel_value(c.g, s.exposure),
                   exposure_channel_value(c.b, s.exposure));
    }
    case AdjustmentKind::channel_mixer: {
        const ChannelMixerAdjustment& m = s.channel_mixer;
        // Monochrome computes one mix from the gray weights and writes it to all three channels.
        if (m.monochrome) {
            const std::uint8_t v = byte_from(channel_mixer_transfer(m.gray, c.r, c.g, c.b, 255.0));
            return rgb(v, v, v);
        }
        return rgb(byte_from(channel_mixer_transfer(m.red, c.r, c.g, c.b, 255.0)),
                   byte_from(channel_mixer_transfer(m.green, c.r, c.g, c.b, 255.0)),
                   byte_from(channel_mixer_transfer(m.blue, c.r, c.g, c.b, 255.0)));
    }
    case AdjustmentKind::photo_filter:
        return rounded(photo_filter_transfer(s.photo_filter, c.r, c.g, c.b, true));
    case AdjustmentKind::gradient_map:
        // A native gradient map, when present, takes the place of the simple one.
        if (s.native_gradient_map == nullptr) {
            return gradient_map_color(s.gradient_map, c);
        }
        return rounded(apply_native_gradient_map(s, c.r, c.g, c.b));
    case AdjustmentKind::black_white:
        return rounded(black_white_transfer(s.black_white, c.r, c.g, c.b, BitDepth::u8));
    case AdjustmentKind::color_lookup:
        if (s.color_lookup.table == nullptr) {
            return c;
        }
        return rounded(s.color_lookup.table->apply(c.r, c.g, c.b));
    case AdjustmentKind::selective_color:
        return rounded(selective_color_transfer(s.selective_color, c.r, c.g, c.b));
    case AdjustmentKind::vibrance: {
        const VibranceAdjustment& v = s.vibrance;
        // Returns the colour untouched, bypassing the conversion and its rounding when nothing is
        // set.
        if (v.vibrance == 0 && v.saturation == 0 && v.temperature == 0 && v.tint == 0) {
            return c;
        }
        return rounded(vibrance_transfer(v, c.r, c.g, c.b, false));
    }
    }
    // Reached by kinds outside the enum, which leave the colour as it is.
    return c;
}

// Ink space ---------------------------------------------------------------

struct InkAdjustmentTables {
    AdjustmentSettings settings;
    std::array<std::uint8_t, 256> cyan{};
    std::array<std::uint8_t, 256> magenta{};
    std::array<std::uint8_t, 256> yellow{};
    std::array<std::uint8_t, 256> black{};
    // Filled for the channel mixer alone, in place of the four tables: a mixed ink depends on all
    // four inputs, so a table per ink cannot hold it.
    CmykMixerWeights mixer_weights{};
    bool valid = false;
};

// Only the fields the ink tables are built from take part.
bool same_ink_key(const AdjustmentSettings& a, const AdjustmentSettings& b) noexcept {
    // The ink space is compared by pointer, not by content. Any further field that comes to affect
    // the ink tables must be compared in this function, or a thread goes on using tables built for
    // the old value.
    if (a.kind != b.kind || a.ink_space != b.ink_space || !(a.levels == b.levels) || !(a.curves == b.curves)) {
        return false;
    }
    if (a.kind == AdjustmentKind::channel_mixer && !(a.channel_mixer == b.channel_mixer)) {
        return false;
    }
    return a.posterize.levels == b.posterize.levels && a.threshold.level == b.threshold.level &&
           a.brightness_contrast.brightness == b.brightness_contrast.brightness &&
           a.brightness_contrast.contrast == b.brightness_contrast.contrast &&
           a.brightness_contrast.use_legacy == b.brightness_contrast.use_legacy &&
           a.exposure.value == b.exposure.value && a.exposure.offset == b.exposure.offset &&
           a.exposure.gamma == b.exposure.gamma;
}

// Returns the thread's tables for these settings and refills them when the key differs. Per-pixel
// callers thus pay for the key comparison, not for 256 entries.
const InkAdjustmentTables& ink_tables(const AdjustmentSettings& s) {
    thread_local InkAdjustmentTables cache;
    if (cache.valid && same_ink_key(cache.settings, s)) {
        return cache;
    }
    // Cleared before the refill, so an exception on the way leaves the cache marked as empty
    // instead of half filled.
    cache.valid = false;
    cache.settings = s;
    // Not part of the key: a thread's cache must not keep these alive.
    cache.settings.color_lookup.table = nullptr;
    cache.settings.native_gradient_map = nullptr;
    if (s.kind == AdjustmentKind::channel_mixer) {
        cache.mixer_weights = cmyk_channel_mixer_weights(s.channel_mixer);
    } else {
        AdjustmentSettings plain = s;
        // With the ink space cleared, the transfer treats each ink value as a plain channel value.
        plain.ink_space = nullptr;
        AdjustmentSettings black = plain;
        // The black ink has no slot of its own in the RGB transfer, so its levels record and curve
        // are put in the red slot and the red result is read back. Kinds without a separate black
        // setting get the same result as from the plain settings.
        black.levels.red = s.levels.black_ink;
        black.curves.red = s.curves.black;
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            const RgbColor a = apply_adjustment_on_rgb(rgb(v, v, v), plain);
            const RgbColor b = apply_adjustment_on_rgb(rgb(v, v, v), black);
            const auto k = static_cast<std::size_t>(i);
            cache.cyan[k] = a.r;
            cache.magenta[k] = a.g;
            cache.yellow[k] = a.b;
            cache.black[k] = b.r;
        }
    }
    cache.valid = true;
    return cache;
}

RgbColor apply_in_ink_space(RgbColor c, const AdjustmentSettings& s) {
    const InkAdjustmentTables& t = ink_tables(s);
    const InkSpace& space = *s.ink_space;
    if (is_gray_ink_space(space)) {
        // In a gray space the green byte alone selects the gray level, and the cyan table, built
        // from the red settings, adjusts it. The result is then looked up as a packed RGB triple.
        const std::size_t k = t.cyan[space.rgb_to_gray[c.g]];
        return rgb(space.gray_to_rgb[3 * k], space.gray_to_rgb[3 * k + 1], space.gray_to_rgb[3 * k + 2]);
    }
    const std::array<std::uint8_t, 4> ink = space.ink_from_rgb(c);
    std::array<std::uint8_t, 4> out{};
    if (s.kind == AdjustmentKind::channel_mixer) {
        const auto mixed = mix_cmyk_inks(t.mixer_weights, {ink[0], ink[1], ink[2], ink[3]}, 255);
        for (std::size_t k = 0; k < 4; ++k) {
            out[k] = static_cast<std::uint8_t>(std::min<std::uint16_t>(mixed[k], 255));
        }
    } else {
        // Each ink passes through its own table, so outside the channel mixer the inks do not
        // affect each other until the conversion back to RGB.
        out = {t.cyan[ink[0]], t.magenta[ink[1]], t.yellow[ink[2]], t.black[ink[3]]};
    }
    return space.rgb_from_ink(out);
}

// Samples the adjustment on the 256 grays and reads each channel off separately. This holds just
// for kinds whose channels are independent: the red entry for 100 must serve (100, 7, 9) as well
// as (100, 100, 100). For an unknown kind the tables come out as identity.
AdjustmentLut generic_tables(const AdjustmentSettings& s) {
    AdjustmentLut lut;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        const RgbColor o = apply_adjustment_to_color(rgb(v, v, v), s);
        const auto k = static_cast<std::size_t>(i);
        lut.red[k] = o.r;
        lut.green[k] = o.g;
        lut.blue[k] = o.b;
    }
    return lut;
}

// Judges curves by the table they produce, not by their points, so curves that come out as the
// identity count as no change. Each run of 256 entries is compared with its own index.
bool curves_table_changes(const CurvesAdjustment& curves) {
    const CurvesLut t = build_curves_lut(curves);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != i % 256) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool adjustment_runs_in_ink_space(const AdjustmentSettings& s) noexcept {
    if (s.ink_space == nullptr || !is_known_kind(s.kind)) {
        return false;
    }
    switch (s.kind) {
    case AdjustmentKind::levels:
    case AdjustmentKind::curves:
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::brightness_contrast:
        return true;
    // Threshold works on gray ink but not on CMYK; exposure below is the reverse, and the channel
    // mixer needs both CMYK and its ink settings.
    case AdjustmentKind::threshold:
        return has_gray_ink_space(s);
    case AdjustmentKind::exposure:
        return has_cmyk_ink_space(s);
    case AdjustmentKind::channel_mixer:
        return s.channel_mixer.inks.has_value() && has_cmyk_ink_space(s);
    default:
        return false;
    }
}

// Wider than adjustment_runs_in_ink_space. Exposure in a gray space stays on RGB but uses another
// formula there, and a native gradient map counts with or without an ink space.
bool adjustment_depends_on_source_color_mode(const AdjustmentSettings& s) noexcept {
    if (s.ink_space == nullptr) {
        return s.kind == AdjustmentKind::gradient_map && s.native_gradient_map != nullptr;
    }
    switch (s.kind) {
    case AdjustmentKind::levels:
    case AdjustmentKind::curves:
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::brightness_contrast:
    case AdjustmentKind::exposure:
        return true;
    case AdjustmentKind::threshold:
        return has_gray_ink_space(s);
    case AdjustmentKind::channel_mixer:
        return s.channel_mixer.inks.has_value() && has_cmyk_ink_space(s);
    case AdjustmentKind::gradient_map:
        return s.native_gradient_map != nullptr;
    default:
        return false;
    }
}

// The test also guarantees a non-null ink space, which apply_in_ink_space dereferences without a
// check of its own.
RgbColor apply_adjustment_to_color(RgbColor color, const AdjustmentSettings& settings) {
    if (!adjustment_runs_in_ink_space(settings)) {
        return apply_adjustment_on_rgb(color, settings);
    }
    return apply_in_ink_space(color, settings);
}

// Returns tables where they reproduce the per-colour result, and no value where channels interact.
// Callers must then go through the colours one by one.
std::optional<AdjustmentLut> build_adjustment_lut(const AdjustmentSettings& s) {
    if (!is_known_kind(s.kind)) {
        return generic_tables(s);
    }
    if (s.ink_space != nullptr) {
        // These two stay on RGB, channel by channel, even with an ink space set. Kinds that do run
        // on inks get no table, because the conversion to and from ink mixes the channels.
        if (s.kind == AdjustmentKind::color_balance || (s.kind == AdjustmentKind::exposure && has_gray_ink_space(s))) {
            return generic_tables(s);
        }
        return std::nullopt;
    }
    switch (s.kind) {
    case AdjustmentKind::curves: {
        // Copies the curve table straight across instead of sampling it through 256 colour calls.
        const CurvesLut t = build_curves_lut(s.curves);
        AdjustmentLut lut;
        std::copy_n(t.begin(), 256, lut.red.begin());
        std::copy_n(t.begin() + 256, 256, lut.green.begin());
        std::copy_n(t.begin() + 512, 256, lut.blue.begin());
        return lut;
    }
    case AdjustmentKind::levels:
    case AdjustmentKind::color_balance:
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::brightness_contrast:
    case AdjustmentKind::exposure:
        return generic_tables(s);
    // Kinds whose output for one channel depends on the others, such as hue/saturation or
    // threshold, have no per-channel table.
    default:
        return std::nullopt;
    }
}

// Lets callers ask whether the settings can change a colour without trying any pixels.
bool adjustment_has_effect(const AdjustmentSettings& s) {
    switch (s.kind) {
    case AdjustmentKind::levels: {
        const LevelsAdjustment& l = s.levels;
        // The black ink record matters just when an ink space is set; without one it is not
        // applied.
        return !levels_record_is_neutral(l.master) || !levels_record_is_neutral(l.red) ||
               !levels_record_is_neutral(l.green) || !levels_record_is_neutral(l.blue) ||
               (s.ink_space != nullptr && !levels_record_is_neutral(l.black_ink));
    }
    case AdjustmentKind::curves:
        return curves_table_changes(s.curves);
    case AdjustmentKind::hue_saturation: {
        const HueSaturationAdjustment& h = s.hue_saturation;
        return h.colorize || h.hue_shift != 0 || h.saturation_delta != 0 || h.lightness_delta != 0 ||
               std::any_of(h.bands.begin(), h.bands.end(), band_changes);
    }
    case AdjustmentKind::color_balance:
        return s.color_balance.has_effect();
    case AdjustmentKind::brightness_contrast:
        // The legacy switch alone does not count: with both amounts at 0 the answer is no.
        return s.brightness_contrast.brightness != 0 || s.brightness_contrast.contrast != 0;
    case AdjustmentKind::exposure:
        // Gamma is stored in hundredths, so 100 is its neutral value, unlike the two offsets
        // around 0.
        return s.exposure.value != 0 || s.exposure.offset != 0 || s.exposure.gamma != 100;
    case AdjustmentKind::channel_mixer:
        return s.channel_mixer.has_effect();
    case AdjustmentKind::color_lookup:
        return s.color_lookup.table != nullptr;
    case AdjustmentKind::selective_color:
        return s.selective_color.has_effect();
    case AdjustmentKind::vibrance: {
        const VibranceAdjustment& v = s.vibrance;
        return v.vibrance != 0 || v.saturation != 0 || v.temperature != 0 || v.tint != 0;
    }
    // These kinds answer yes whatever their settings hold.
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::threshold:
    case AdjustmentKind::photo_filter:
    case AdjustmentKind::gradient_map:
    case AdjustmentKind::black_white:
        return true;
    }
    // Agrees with apply_adjustment_on_rgb, which returns the colour unchanged for an unknown kind.
    return false;
}

namespace {

// Black & White on bytes in whole numbers: the weighted mix of a byte triple
// is a whole number, so its gray needs no floating point, and the tinted
// colour depends on that gray alone: a table of 256 filled by the reference
// transfer of each gray itself (a gray pixel keeps its value in the mix).
struct BlackWhiteBytes {
    // Weights in percent, in the sector order black_white_gray uses.
    std::array<std::int32_t, 6> weights{};
    std::array<RgbColor, 256> colors{};
};

// Kept per thread for the last settings: row-by-row callers run many short runs.
[[nodiscard]] const BlackWhiteBytes& black_white_bytes(const BlackWhiteAdjustment& adjustment) {
    struct Cached {
        BlackWhiteAdjustment key;
        BlackWhiteBytes table;
        bool valid = false;
    };
    thread_local Cached cache;
    const auto same = [](const BlackWhiteAdjustment& a, const BlackWhiteAdjustment& b) {
        // These three fields are the whole key; a new setting that alters the result has to be
        // added here, or old tables are reused.
        return a.weights == b.weights && a.tint == b.tint && a.tint_color == b.tint_color;
    };
    if (cache.valid && same(cache.key, adjustment)) {
        return cache.table;
    }
    cache.key = adjustment;
    // The integer mix reads the weights directly from here, so they are stored already clamped.
    cache.table.weights = clamp_black_white(adjustment).weights;
    for (int v = 0; v < 256; ++v) {
        cache.table.colors[static_cast<std::size_t>(v)] =
            rounded(black_white_transfer(adjustment, v, v, v, BitDepth::u8));
    }
    cache.valid = true;
    return cache.table;
}

// The sectors in the weights' order: reds, yellows, greens, cyans, blues, magentas.
[[nodiscard]] std::uint8_t black_white_gray(const BlackWhiteBytes& table, int r, int g, int b) noexcept {
    // Starts from blue as the largest channel; the branches below replace that for red or green.
    // The secondary sector is the one between the two largest channels. A tie for the largest does
    // no harm, since the primary weight is then multiplied by 0.
    std::size_t primary = 4;
    std::size_t secondary = g >= r ? 3 : 5;
    if (r >= g && r >= b) {
        primary = 0;
        secondary = g >= b ? 1 : 5;
    } else if (g >= b) {
        primary = 2;
        secondary = r >= b ? 1 : 3;
    }
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int md = r + g + b - mx - mn;
    // Splits the colour into three parts: largest minus middle at the primary weight, middle minus
    // smallest at the secondary, and the smallest at 100 percent. For (200, 150, 50) with reds 40
    // and yellows 60 that is 2000 + 6000 + 5000 = 13000, a gray of 130.
    const int mix = table.weights[primary] * (mx - md) + table.weights[secondary] * (md - mn) + 100 * mn;
    const int shifted = mix + 50;
    // Negative weights can push the mix below zero, where integer division would round toward
    // zero. This form rounds down on both sides: -1 gives -1, not 0. The clamp then brings the
    // result into byte range.
    const int gray = shifted >= 0 ? shifted / 100 : -((99 - shifted) / 100);
    return static_cast<std::uint8_t>(std::clamp(gray, 0, 255));
}

}  // namespace

// Changes the first three bytes of each pixel in place and leaves further ones, such as alpha,
// alone. When a table is given the settings are not consulted, so it must have been built from the
// same settings.
void apply_adjustment_to_pixel_run(std::uint8_t* pixels, std::size_t count, std::size_t pixel_bytes,
                                   const AdjustmentLut* lut, const AdjustmentSettings& settings) {
    std::uint8_t* p = pixels;
    if (lut != nullptr) {
        for (std::size_t i = 0; i < count; ++i, p += pixel_bytes) {
            p[0] = lut->red[p[0]];
            p[1] = lut->green[p[1]];
            p[2] = lut->blue[p[2]];
        }
        return;
    }
    if (settings.kind == AdjustmentKind::black_white && !adjustment_runs_in_ink_space(settings)) {
        // Fetched once per run; nothing in the loop asks for other settings, so the reference
        // keeps its contents.
        const BlackWhiteBytes& table = black_white_bytes(settings.black_white);
        for (std::size_t i = 0; i < count; ++i, p += pixel_bytes) {
            const RgbColor o = table.colors[black_white_gray(table, p[0], p[1], p[2])];
            p[0] = o.r;
            p[1] = o.g;
            p[2] = o.b;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += pixel_bytes) {
        // Goes through the per-thread caches for each pixel, so neighbouring pixels with the same
        // settings share their tables.
        const RgbColor o = apply_adjustment_to_color(rgb(p[0], p[1], p[2]), settings);
        p[0] = o.r;
        p[1] = o.g;
        p[2] = o.b;
    }
}

void apply_adjustment_to_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings) {
    const PixelFormat format = pixels.format();
    // Buffers that are empty, not 8-bit or short of three channels are left unchanged, with no
    // error to the caller.
    if (pixels.empty() || format.depth != BitDepth::u8 || format.channel_count < 3) {
        return;
    }
    // Built once before the bands start and then read by all of them, so they share it without
    // locks.
    const std::optional<AdjustmentLut> lut = build_adjustment_lut(settings);
    const std::size_t channels = format.channel_count;
    const std::size_t width = static_cast<std::size_t>(pixels.width());
    std::uint8_t* bytes = pixels.data().data();
    // Handles rows [begin, end) as one run. Bands cover separate rows and write in place, so they
    // do not meet.
    auto rows = [&](int begin, int end) {
        apply_adjustment_to_pixel_run(bytes + static_cast<std::size_t>(begin) * width * channels,
                                      static_cast<std::size_t>(end - begin) * width, channels,
                                      lut ? &*lut : nullptr, settings);
    };
    // Small buffers are not worth the threads; each band's thread keeps its own caches.
    constexpr std::size_t kBandedPixels = 1000000;
    // A buffer of 1000 × 1000 is already split into bands, while 999 × 1000 runs on the calling
    // thread.
    if (width * static_cast<std::size_t>(pixels.height()) < kBandedPixels) {
        rows(0, pixels.height());
        return;
    }
    parallel_for_row_bands(pixels.height(), 16, 1, rows);
}

}  // namespace velmor
