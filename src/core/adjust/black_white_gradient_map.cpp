/*
 * Converts colours to gray or to gradient colours, one at a time on the 0 to 255 scale. The gray
 * path splits a colour into its common minimum and two chroma parts, weighs each part by the hue
 * sector it falls in, and then moves an optional tint to the resulting brightness. The influence
 * estimate repeats that split over sampled pixels, so its shares describe the same arithmetic. The
 * gradient path reduces a colour to a position and reads either a gradient or the ramps of a
 * native map. The only state that outlives a call is a colour table kept per thread.
 */
#include "core/adjust/black_white_gradient_map.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/color/icc_transform.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::byte_from;
using adjust_detail::clamp_finite;
using adjust_detail::finite_or_zero;
using adjust_detail::luminosity;

// The values index both the weight array and the influence sums, so their order must stay that of
// the six stored weights.
enum Sector : std::size_t { reds, yellows, greens, cyans, blues, magentas };

struct HueSector {
    std::size_t primary;
    std::size_t secondary;
};

// The primary is the sector of the largest channel, the secondary the neighbouring mixed hue on
// the side of the middle channel: (200, 100, 50) gives reds and yellows. Ties may pick either side
// without harm, because the chroma part that would differ is then 0; for a gray both parts are 0.
HueSector hue_sector(double r, double g, double b) noexcept {
    if (r >= g && r >= b) {
        return {reds, g >= b ? yellows : magentas};
    }
    if (g >= b) {
        return {greens, r >= b ? yellows : cyans};
    }
    return {blues, g >= r ? cyans : magentas};
}

struct Spread {
    double mx;
    double md;
    double mn;
};

// The middle value is what remains of the sum once both extremes are taken away, so no sort is
// needed and repeated values work as well.
Spread spread(double r, double g, double b) noexcept {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    return {mx, r + g + b - mx - mn, mn};
}

double floor_round(double v) noexcept {
    return std::floor(v + 0.5);
}

// Weights follow the order of Sector. Default, Sepia and Cool Blue share the same six weights and
// differ only in tint flag or colour, so a search by weights alone could not tell them apart.
constexpr BlackWhitePreset kPresets[] = {
    {"black_white.default", "Default", {40, 60, 40, 60, 20, 80}, false, {}},
    {"black_white.even_mix", "Even Mix", {50, 50, 50, 50, 50, 50}, false, {}},
    {"black_white.soft_skin", "Soft Skin", {90, 100, 40, 50, 10, 70}, false, {}},
    {"black_white.deep_skies", "Deep Skies", {60, 80, 50, -20, -45, 50}, false, {}},
    {"black_white.red_lens", "Red Lens", {115, 95, -15, -45, -55, 105}, false, {}},
    {"black_white.green_lens", "Green Lens", {-30, 95, 115, 40, -40, -15}, false, {}},
    {"black_white.blue_lens", "Blue Lens", {-35, -15, 25, 105, 125, 75}, false, {}},
    {"black_white.glowing_foliage", "Glowing Foliage", {10, 190, 170, -30, -60, -40}, false, {}},
    {"black_white.bold", "Bold", {130, 140, -40, -60, -80, 110}, false, {}},
    {"black_white.bright", "Bright", {90, 110, 90, 110, 80, 110}, false, {}},
    {"black_white.dark", "Dark", {10, 25, 10, 25, -10, 30}, false, {}},
    {"black_white.yellow_lens", "Yellow Lens", {70, 140, 60, -20, -40, 30}, false, {}},
    {"black_white.tinted.sepia", "Sepia", {40, 60, 40, 60, 20, 80}, true, {162, 128, 86}},
    {"black_white.tinted.coffee", "Coffee", {60, 80, 40, 50, 10, 70}, true, {130, 96, 70}},
    {"black_white.tinted.cool_blue", "Cool Blue", {40, 60, 40, 60, 20, 80}, true, {96, 122, 160}},
    {"black_white.tinted.cyanotype", "Cyanotype", {-10, 20, 40, 90, 110, 60}, true, {40, 98, 168}},
    {"black_white.tinted.selenium", "Selenium", {50, 60, 45, 55, 30, 70}, true, {132, 108, 128}},
    {"black_white.tinted.gold", "Gold", {70, 100, 40, 40, 0, 60}, true, {196, 154, 62}},
    {"black_white.tinted.platinum", "Platinum", {45, 60, 45, 60, 30, 70}, true, {152, 146, 136}},
    {"black_white.tinted.green_tone", "Green Tone", {30, 70, 90, 60, 10, 40}, true, {102, 140, 96}},
    {"black_white.tinted.rose", "Rose", {80, 70, 30, 40, 20, 90}, true, {184, 112, 122}},
};

// The % operator keeps the sign of its left operand, so a hue of −30 leaves −30 and becomes 330
// here.
int positive_modulo(int v, int m) noexcept {
    const int r = v % m;
    return r < 0 ? r + m : r;
}

// Position i / 1024 in a ramp of the map: each channel interpolated.
template <std::size_t N>
std::array<double, N> ramp_at(const std::array<std::array<std::uint16_t, N>, NativeGradientMap::kRampSize>& ramp,
                              double position) noexcept {
    // Position 1 gives p = 1024, where i and j are both 1024 and f is 0, so the last entry is
    // returned without reading beyond it. Positions outside 0..1 are limited here, which lets
    // native_position return them as they come.
    const double p = (std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0)) * 1024.0;
    const auto i = static_cast<std::size_t>(std::floor(p));
    const std::size_t j = std::min<std::size_t>(i + 1, 1024);
    const double f = p - static_cast<double>(i);
    std::array<double, N> out{};
    for (std::size_t c = 0; c < N; ++c) {
        out[c] = ramp[i][c] + (static_cast<double>(ramp[j][c]) - ramp[i][c]) * f;
    }
    return out;
}

// The size test is also the bounds check for native_position, which indexes rgb_to_gray up to 255.
bool gray_ink_space(const InkSpace& space) noexcept {
    return space.gray_to_rgb.size() == 768 && space.rgb_to_gray.size() == 256;
}

// Each colour space has its own measure of position. A missing or unsuitable ink space is not an
// error: gray then falls back to the green channel and CMYK to plain luminosity.
double native_position(const NativeGradientMap& map, const InkSpace* ink, double r, double g, double b) {
    switch (map.color_space) {
    case NativeGradientMap::ColorSpace::gray: {
        if (ink == nullptr || !gray_ink_space(*ink)) {
            return g / 255.0;
        }
        const double v = clamp_finite(g, 0.0, 255.0);
        // Interpolates between neighbouring entries so that deep values do not collapse to 256
        // steps: 100.25 reads entry 100 plus a quarter of the way to entry 101. At 255 both
        // indices are 255.
        const auto i = static_cast<std::size_t>(std::floor(v));
        const std::size_t j = std::min<std::size_t>(i + 1, 255);
        const double f = v - static_cast<double>(i);
        return (ink->rgb_to_gray[i] + (static_cast<double>(ink->rgb_to_gray[j]) - ink->rgb_to_gray[i]) * f) / 255.0;
    }
    case NativeGradientMap::ColorSpace::cmyk: {
        if (ink == nullptr || gray_ink_space(*ink) || !ink->valid()) {
            return luminosity(r, g, b) / 255.0;
        }
        const std::array<std::uint8_t, 4> q = ink->ink_from_rgb({byte_from(r), byte_from(g), byte_from(b)});
        // Two quantities on a 0..255 scale are multiplied, hence the division by 255² = 65025.
        // Four values of 255 give position 1, and a q[3] of 0 gives 0 whatever the other three
        // are.
        return q[3] * (0.3 * q[0] + 0.59 * q[1] + 0.11 * q[2]) / 65025.0;
    }
    case NativeGradientMap::ColorSpace::lab: {
        // Luminance has to be computed from linear light, so the channels are decoded first. The
        // next step is the CIE L* curve divided by 100, with its straight segment near black: y =
        // 0.125 has the cube root 0.5 and gives (58 − 16) / 100 = 0.42.
        const double y = 0.2225045 * srgb_decode(r / 255.0) + 0.7168786 * srgb_decode(g / 255.0) +
                         0.0606169 * srgb_decode(b / 255.0);
        return y > 0.008856451679035631 ? (116.0 * std::cbrt(y) - 16.0) / 100.0 : 903.2962962962963 * y / 100.0;
    }
    }
    return luminosity(r, g, b) / 255.0;
}

}  // namespace

BlackWhiteAdjustment clamp_black_white(BlackWhiteAdjustment adjustment) noexcept {
    for (std::int32_t& w : adjustment.weights) {
        w = std::clamp(w, -200, 300);
    }
    return adjustment;
}

std::array<double, 3> black_white_transfer(const BlackWhiteAdjustment& stored, double r, double g, double b,
                                           BitDepth depth) noexcept {
    r = finite_or_zero(r);
    g = finite_or_zero(g);
    b = finite_or_zero(b);
    const BlackWhiteAdjustment a = clamp_black_white(stored);
    const HueSector sector = hue_sector(r, g, b);
    const Spread s = spread(r, g, b);
    // Weights are percentages, so mix is 100 times the gray. With the default weights (200, 100,
    // 50) gives 40 × 100 + 60 × 50 + 100 × 50 = 12000, a gray of 120. The minimum has the fixed
    // weight 100, which leaves neutral colours unchanged by any weights.
    const double mix = a.weights[sector.primary] * (s.mx - s.md) + a.weights[sector.secondary] * (s.md - s.mn) +
                       100.0 * s.mn;
    double gray = mix / 100.0;
    if (depth == BitDepth::u8) {
        // Rounds twice, first to a whole hundredth and then half up to a level. A mix of 12049.6
        // becomes 12050 and then 121; a single rounding would give 120.
        gray = std::clamp(std::floor((std::round(mix) + 50.0) / 100.0), 0.0, 255.0);
    } else if (depth == BitDepth::f32) {
        gray = std::max(gray, 0.0);
    }
    if (!a.tint) {
        return {gray, gray, gray};
    }
    const RgbColor t = a.tint_color;
    const bool eight = depth == BitDepth::u8;
    if (depth == BitDepth::f32) {
        // Adding one amount to all three channels brings the tint to the brightness of the gray
        // and keeps the differences between its channels.
        const double shift = gray - luminosity(t.r, t.g, t.b);
        double c[3] = {t.r + shift, t.g + shift, t.b + shift};
        const double lum = luminosity(c[0], c[1], c[2]);
        const double mn = std::min({c[0], c[1], c[2]});
        // Pulls the channels towards the luminosity by the factor that takes the lowest one to 0,
        // then adds 0.5. With lum 20 and mn −20 the factor is 0.5 and the lowest ends at 0.5. The
        // second test keeps the divisor positive. High values are not limited, so results above
        // 255 survive.
        if (mn < 0.0 && mn < lum) {
            for (double& y : c) {
                y = lum + (y - lum) * lum / (lum - mn) + 0.5;
            }
        }
        return {c[0], c[1], c[2]};
    }
    // At 8 bits the gray is already whole; rounding the tint's luminosity too makes the shift
    // whole, so the shifted channels stay whole levels until they are clipped. Unlike the untinted
    // result, the gray is limited to 0..255 at 16 bits here.
    const double tint_lum = eight ? floor_round(luminosity(t.r, t.g, t.b)) : luminosity(t.r, t.g, t.b);
    const double shift = std::clamp(gray, 0.0, 255.0) - tint_lum;
    double c[3] = {t.r + shift, t.g + shift, t.b + shift};
    const double lum = luminosity(c[0], c[1], c[2]);
    adjust_detail::clip_to_luminosity(c, eight ? floor_round(lum) : lum);
    return {c[0], c[1], c[2]};
}

std::span<const BlackWhitePreset> builtin_black_white_presets() noexcept {
    return kPresets;
}

BlackWhiteAdjustment black_white_with_preset(BlackWhiteAdjustment adjustment, const BlackWhitePreset& preset) noexcept {
    adjustment.weights = preset.weights;
    adjustment = clamp_black_white(adjustment);
    adjustment.tint = preset.tint;
    if (preset.tint) {
        adjustment.tint_color = preset.tint_color;
    }
    return adjustment;
}

// Weights are compared as stored, without clamping. The tint colour is skipped for untinted
// presets because black_white_with_preset leaves the old colour in place, and that must not
// prevent a match. The pointer refers to the static table and is not owned by the caller.
const BlackWhitePreset* matching_black_white_preset(const BlackWhiteAdjustment& adjustment) noexcept {
    for (const BlackWhitePreset& preset : kPresets) {
        if (preset.weights == adjustment.weights && preset.tint == adjustment.tint &&
            (!preset.tint || preset.tint_color == adjustment.tint_color)) {
            return &preset;
        }
    }
    return nullptr;
}

TintHueSaturation black_white_tint_hue_saturation(RgbColor color, int fallback_hue) noexcept {
    const int r = color.r;
    const int g = color.g;
    const int b = color.b;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int d = mx - mn;
    TintHueSaturation out;
    // Saturation is the chroma as a share of 255, not of the largest channel, which is the measure
    // black_white_tint_color takes back. (225, 211, 179) has a chroma of 46, giving 18 percent and
    // hue 42.
    out.saturation = static_cast<int>(std::round(100.0 * d / 255.0));
    // A gray has no hue of its own, and leaving here also keeps d = 0 out of the divisions below.
    if (d == 0) {
        out.hue = positive_modulo(fallback_hue, 360);
        return out;
    }
    double sextant = 0.0;
    if (mx == r) {
        sextant = static_cast<double>(g - b) / d;
        if (sextant < 0.0) {
            sextant += 6.0;
        }
    } else if (mx == g) {
        sextant = static_cast<double>(b - r) / d + 2.0;
    } else {
        sextant = static_cast<double>(r - g) / d + 4.0;
    }
    // Rounding can reach 360, as for (255, 0, 1) with 359.76, and the modulo turns that into 0.
    out.hue = positive_modulo(static_cast<int>(std::round(sextant * 60.0)), 360);
    return out;
}

RgbColor black_white_tint_color(int hue, int saturation) noexcept {
    const double h = positive_modulo(hue, 360) / 60.0;
    const int k = static_cast<int>(h);
    const double f = h - k;
    double pure[3] = {};
    switch (k) {
    case 0: pure[0] = 1; pure[1] = f; pure[2] = 0; break;
    case 1: pure[0] = 1 - f; pure[1] = 1; pure[2] = 0; break;
    case 2: pure[0] = 0; pure[1] = 1; pure[2] = f; break;
    case 3: pure[0] = 0; pure[1] = 1 - f; pure[2] = 1; break;
    case 4: pure[0] = f; pure[1] = 0; pure[2] = 1; break;
    default: pure[0] = 1; pure[1] = 0; pure[2] = 1 - f; break;
    }
    // q is the distance between the highest and lowest channel. The base centres the luminosity
    // near 127.5, and its upper limit of 255 − q keeps the highest channel within a byte. Hue 42
    // with saturation 18 gives q = 46, base 95 and the colour (141, 127, 95).
    const double q = std::round(255.0 * std::clamp(saturation, 0, 100) / 100.0);
    const double base = std::clamp(std::round(127.5 - (0.3 * pure[0] + 0.59 * pure[1] + 0.11 * pure[2]) * q), 0.0,
                                   255.0 - q);
    const auto channel = [&](double v) { return byte_from(std::round(v * q) + base); };
    return {channel(pure[0]), channel(pure[1]), channel(pure[2])};
}

std::array<double, 6> black_white_weight_influence(const PixelBuffer& pixels, std::int64_t samples) {
    std::array<double, 6> sums{};
    const int channels = pixels.format().channel_count;
    if (pixels.empty() || channels < 3) {
        return sums;
    }
    const double area = static_cast<double>(pixels.width()) * pixels.height();
    // The step is the side of the square each sample stands for: 1000 × 1000 pixels and 10000
    // samples give 10, starting at 5 in the middle of the first square. A sample count below 1
    // counts as 1.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / std::max<std::int64_t>(samples, 1)))));
    for (int y = step / 2; y < pixels.height(); y += step) {
        for (int x = step / 2; x < pixels.width(); x += step) {
            const std::array<std::uint8_t, 4> p = display_rgba8_at(pixels, x, y);
            const double alpha = channels >= 4 ? p[3] / 255.0 : 1.0;
            const HueSector sector = hue_sector(p[0], p[1], p[2]);
            const Spread s = spread(p[0], p[1], p[2]);
            // These are the factors that black_white_transfer multiplies by the two weights, so a
            // sum tells how far the gray moves when that weight changes.
            sums[sector.primary] += (s.mx - s.md) * alpha;
            sums[sector.secondary] += (s.md - s.mn) * alpha;
        }
    }
    double total = 0.0;
    for (const double v : sums) {
        total += v;
    }
    // Samples that are all gray or fully transparent add up to 0, which must not become a divisor.
    if (total <= 0.0) {
        return {};
    }
    for (double& v : sums) {
        v /= total;
    }
    return sums;
}

RgbColor gradient_map_color(const GradientMapAdjustment& adjustment, RgbColor color) {
    struct Table {
        bool built = false;
        LayerStyleGradient gradient;
        std::array<RgbColor, 256> colors{};
    };
    // Holds one gradient per thread, so repeated calls with the same gradient cost a comparison
    // and a lookup. Alternating between two gradients on a thread rebuilds all 256 entries at each
    // change.
    thread_local Table table;
    if (!table.built || !(table.gradient == adjustment.gradient)) {
        const LayerStyleGradient& g = adjustment.gradient;
        for (int i = 0; i < 256; ++i) {
            const float t = static_cast<float>(i) / 255.0f;
            table.colors[static_cast<std::size_t>(i)] = gradient_color(g, g.reverse ? 1.0f - t : t, true, true);
        }
        table.gradient = g;
        table.built = true;
    }
    // Whole-number luminance rounded half up: (200, 100, 50) gives (12450 + 50) / 100 = 125.
    const int lum = (30 * color.r + 59 * color.g + 11 * color.b + 50) / 100;
    return table.colors[static_cast<std::size_t>(std::clamp(lum, 0, 255))];
}

// Evaluates the gradient at every call instead of using the 256-entry table, so positions between
// two 8-bit levels stay distinct.
std::array<double, 3> gradient_map_transfer(const GradientMapAdjustment& adjustment, double r, double g, double b) {
    const double lum = luminosity(finite_or_zero(r), finite_or_zero(g), finite_or_zero(b));
    float t = static_cast<float>(clamp_finite(lum / 255.0, 0.0, 1.0));
    if (adjustment.gradient.reverse) {
        t = 1.0f - t;
    }
    return gradient_color_precise(adjustment.gradient, t, true, false, true);
}

// Interpolation stays between two 16-bit entries, so the rounded values fit the result type.
std::array<std::uint16_t, 4> native_gradient_inks(const NativeGradientMap& map, double position) noexcept {
    const std::array<double, 4> v = ramp_at(map.ink_ramp, position);
    return {static_cast<std::uint16_t>(std::round(v[0])), static_cast<std::uint16_t>(std::round(v[1])),
            static_cast<std::uint16_t>(std::round(v[2])), static_cast<std::uint16_t>(std::round(v[3]))};
}

std::array<double, 3> apply_native_gradient_map(const AdjustmentSettings& settings, double r, double g, double b) {
    if (!settings.native_gradient_map) {
        return gradient_map_transfer(settings.gradient_map, r, g, b);
    }
    r = finite_or_zero(r);
    g = finite_or_zero(g);
    b = finite_or_zero(b);
    const NativeGradientMap& map = *settings.native_gradient_map;
    const std::array<double, 3> v = ramp_at(map.rgb_ramp, native_position(map, settings.ink_space.get(), r, g, b));
    // Ramp entries are 16-bit, and 65535 / 257 = 255 brings them to the scale of the other
    // transfers.
    return {v[0] / 257.0, v[1] / 257.0, v[2] / 257.0};
}

}  // namespace velmor
