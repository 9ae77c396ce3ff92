/*
 * Computes three families of blend results: GIMP's colour-model modes, Krita's per-channel
 * formulas and Aseprite's integer cel compositing. The GIMP path clamps unit colours, converts
 * them to HSV, HSL, LCh or linear light, swaps or combines components, and converts back to
 * encoded RGB. The Krita path runs one scalar formula per channel, with byte and float entry
 * points that round differently. The Aseprite path first picks a blended colour, then mixes it
 * with the backdrop in integers; a separate predicate tells whether a layer is simple enough for
 * it. Nothing here keeps state, so calls may come in any order.
 */
#include "core/color/blend_maths_other.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/color/blend_maths.h"
#include "core/color/blend_rows_p.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"

namespace velmor {

namespace {

// A NaN fails both comparisons and passes through unchanged.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

UnitRgb clamp01(const UnitRgb& c) { return {clamp01(c[0]), clamp01(c[1]), clamp01(c[2])}; }

double max3(const UnitRgb& c) { return std::max({c[0], c[1], c[2]}); }

double min3(const UnitRgb& c) { return std::min({c[0], c[1], c[2]}); }

// The sRGB decoding curve. Its straight part ends at 0.04045, and 0.04045 / 12.92 is about
// 0.0031308, the break used by to_encoded, so the two must be changed together.
double to_linear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

double to_encoded(double x) {
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

UnitRgb linear_of(const UnitRgb& c) { return {to_linear(c[0]), to_linear(c[1]), to_linear(c[2])}; }

// Takes linear channels, not encoded ones. The weights add up to 1, so a grey's luminance equals
// its channel value, and to_lch uses the same sum as its Y.
double luminance_of_linear(const UnitRgb& c) {
    return 0.2225045 * c[0] + 0.7168786 * c[1] + 0.0606169 * c[2];
}

UnitRgb gray(double v) { return {v, v, v}; }

// The hue sextant value before it is wrapped; needs max > min.
double raw_hue(const UnitRgb& c, double hi, double lo) {
    // The caller must pass hi and lo taken from c itself, because the maximum is found by exact
    // equality. On a tie red wins over green and green over blue. Red gives -1..1, green 1..3,
    // blue 3..5; (1, 0, 0.5) gives -0.5.
    const double d = hi - lo;
    if (hi == c[0]) {
        return (c[1] - c[2]) / d;
    }
    if (hi == c[1]) {
        return 2.0 + (c[2] - c[0]) / d;
    }
    return 4.0 + (c[0] - c[1]) / d;
}

double wrapped_unit(double h) { return h / 6.0 - std::floor(h / 6.0); }

// A grey keeps hue 0 only as a filler, so callers test chromatic before they rely on the hue.
struct Hsv {
    bool chromatic = false;  // max ≠ min and S ≠ 0
    double hue = 0.0;        // 0..6
    double saturation = 0.0;
    double value = 0.0;
};

Hsv to_hsv(const UnitRgb& c) {
    Hsv out;
    const double hi = max3(c);
    const double lo = min3(c);
    out.value = hi;
    // Skipping greys avoids two divisions by zero: by hi - lo in raw_hue, and by hi for black.
    // With channels clamped to 0..1, differing channels mean hi is above 0.
    if (hi != lo) {
        out.hue = wrapped_unit(raw_hue(c, hi, lo)) * 6.0;
        out.saturation = (hi - lo) / hi;
        out.chromatic = out.saturation != 0.0;
    }
    return out;
}

UnitRgb from_hsv(double h, double s, double v) {
    const double i = std::floor(h);
    const double f = h - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    // The remainder maps a hue of exactly 6, which wrapped_unit can yield by rounding a tiny
    // negative, back to sextant 0. Since % keeps the sign in C++, negatives are then shifted up.
    // Hue 5.5 with saturation and value 1 has f = 0.5 and q = 0.5, giving (1, 0, 0.5).
    int sextant = static_cast<int>(i) % 6;
    if (sextant < 0) {
        sextant += 6;
    }
    switch (sextant) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

// One channel as a function of hue: it rises from p to q over the first sixth of the turn, holds q
// until one half, falls back to p by two thirds, then stays there. A single wrap is enough because
// from_hsl shifts a hue in 0..1 by at most a third.
double hsl_channel(double p, double q, double t) {
    if (t < 0.0) {
        t += 1.0;
    } else if (t > 1.0) {
        t -= 1.0;
    }
    if (t < 1.0 / 6.0) {
        return p + (q - p) * 6.0 * t;
    }
    if (t < 0.5) {
        return q;
    }
    if (t < 2.0 / 3.0) {
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    }
    return p;
}

UnitRgb from_hsl(double h, double s, double l) {
    // q is the largest channel and p the smallest, placed evenly around l. With l = 0.5 and s = 1
    // they are 1 and 0, so hue 0 gives pure red.
    const double q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    return {hsl_channel(p, q, h + 1.0 / 3.0), hsl_channel(p, q, h), hsl_channel(p, q, h - 1.0 / 3.0)};
}

double lab_f(double t) {
    // The CIE Lab curve: a cube root above (6/29)^3 and a straight line below, meeting at 6/29.
    // lab_f_inverse therefore switches at 6/29, about 0.2069.
    return t > 0.008856451679035631 ? std::cbrt(t) : t / 0.12841854934601665 + 0.13793103448275862;
}

double lab_f_inverse(double t) {
    return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

Lch to_lch(const UnitRgb& c) {
    // The matrix works on linear light. Each row adds up to its divisor (0.96422, 1 and 0.82521),
    // so white gives x = y = z = 1, lightness 100, and any grey has a chroma of about 0. The hue
    // is in radians, -pi..pi, as from_lch expects.
    const UnitRgb l = linear_of(c);
    const double x = (0.4360747 * l[0] + 0.3850649 * l[1] + 0.1430804 * l[2]) / 0.96422;
    const double y = luminance_of_linear(l);
    const double z = (0.0139322 * l[0] + 0.0971045 * l[1] + 0.7141733 * l[2]) / 0.82521;
    const double fx = lab_f(x);
    const double fy = lab_f(y);
    const double fz = lab_f(z);
    const double a = 500.0 * (fx - fy);
    const double b = 200.0 * (fy - fz);
    return {116.0 * fy - 16.0, std::hypot(a, b), std::atan2(b, a)};
}

UnitRgb from_lch(double lightness, double chroma, double hue) {
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = fy + chroma * std::cos(hue) / 500.0;
    const double fz = fy - chroma * std::sin(hue) / 200.0;
    const double x = lab_f_inverse(fx) * 0.96422;
    const double y = lab_f_inverse(fy);
    const double z = lab_f_inverse(fz) * 0.82521;
    const double r = 3.133856367792 * x - 1.616866770291 * y - 0.490614772798 * z;
    const double g = -0.978768563127 * x + 1.916141552624 * y + 0.033454116303 * z;
    const double b = 0.071945168282 * x - 0.228991277299 * y + 1.405242674154 * z;
    // Swapped components can describe a colour outside RGB. Each channel is cut to 0..1 while
    // still linear, so such a result no longer has exactly the requested lightness, chroma and
    // hue.
    return {to_encoded(clamp01(r)), to_encoded(clamp01(g)), to_encoded(clamp01(b))};
}

// Expects both colours already clamped to 0..1, which gimp_blend_unit sees to; the divisions by
// channel sums below depend on it.
UnitRgb gimp_blend_clamped(const UnitRgb& s, const UnitRgb& b, BlendMode mode) {
    switch (mode) {
    case BlendMode::hsv_hue: {
        const Hsv hs = to_hsv(s);
        // A grey source has no hue to give, so the backdrop stays as it is.
        if (!hs.chromatic) {
            return b;
        }
        const Hsv hb = to_hsv(b);
        if (!hb.chromatic) {
            return gray(hb.value);
        }
        return from_hsv(hs.hue, hb.saturation, hb.value);
    }
    case BlendMode::hsv_saturation: {
        const Hsv hs = to_hsv(s);
        const Hsv hb = to_hsv(b);
        // A source without saturation removes the backdrop's colour but keeps its HSV value.
        if (!hs.chromatic) {
            return gray(hb.value);
        }
        return from_hsv(hb.hue, hs.saturation, hb.value);
    }
    case BlendMode::hsl_color: {
        const double hi_s = max3(s);
        const double lo_s = min3(s);
        const double lightness = (max3(b) + min3(b)) / 2.0;
        double hue = 0.0;
        double saturation = 0.0;
        if (hi_s != lo_s) {
            hue = wrapped_unit(raw_hue(s, hi_s, lo_s));
            const double l_s = (hi_s + lo_s) / 2.0;
            // Neither divisor can be 0 here: the channels differ, so their sum is above 0, and in
            // the second case below 2. For (1, 0.5, 0.5) the lightness is 0.75 and the saturation
            // 0.5 / 0.5 = 1.
            saturation = l_s <= 0.5 ? (hi_s - lo_s) / (hi_s + lo_s)
                                    : (hi_s - lo_s) / (2.0 - hi_s - lo_s);
        }
        if (saturation == 0.0) {
            return gray(lightness);
        }
        return from_hsl(hue, saturation, lightness);
    }
    case BlendMode::hsv_value: {
        const Hsv hs = to_hsv(s);
        const Hsv hb = to_hsv(b);
        if (!hb.chromatic) {
            return gray(hs.value);
        }
        return from_hsv(hb.hue, hb.saturation, hs.value);
    }
    case BlendMode::lch_hue: {
        const Lch ls = to_lch(s);
        // For a near-grey source the angle from atan2 is only rounding noise, and using it would
        // tint the backdrop at random.
        if (ls.chroma < 0.000001) {
            return b;
        }
        const Lch lb = to_lch(b);
        return from_lch(lb.lightness, lb.chroma, ls.hue);
    }
    case BlendMode::lch_chroma: {
        const Lch ls = to_lch(s);
        const Lch lb = to_lch(b);
        return from_lch(lb.lightness, ls.chroma, lb.hue);
    }
    // Needs no near-grey check, since a tiny source chroma multiplies the sine and cosine of its
    // hue and makes the angle irrelevant.
    case BlendMode::lch_color: {
        const Lch ls = to_lch(s);
        const Lch lb = to_lch(b);
        return from_lch(lb.lightness, ls.chroma, ls.hue);
    }
    case BlendMode::lch_lightness: {
        const Lch ls = to_lch(s);
        const Lch lb = to_lch(b);
        return from_lch(ls.lightness, lb.chroma, lb.hue);
    }
    case BlendMode::luminance: {
        const UnitRgb lb = linear_of(b);
        const double ys = luminance_of_linear(linear_of(s));
        const double yb = luminance_of_linear(lb);
        // One factor for all three channels keeps their linear ratios until one clips. A source
        // luminance of 0.4 over 0.2 gives k = 2, so a linear channel of 0.6 is cut to 1. A black
        // backdrop stays black.
        const double k = yb > 0.0 ? ys / yb : 0.0;
        return {to_encoded(clamp01(lb[0] * k)), to_encoded(clamp01(lb[1] * k)),
                to_encoded(clamp01(lb[2] * k))};
    }
    // Picks one whole colour by luminance instead of mixing channels. On equal luminance both this
    // mode and luma_lighten_only return the source.
    case BlendMode::luma_darken_only:
        return luminance_of_linear(linear_of(s)) <= luminance_of_linear(linear_of(b)) ? s : b;
    case BlendMode::luma_lighten_only:
        return luminance_of_linear(linear_of(s)) >= luminance_of_linear(linear_of(b)) ? s : b;
    case BlendMode::linear_multiply:
    case BlendMode::linear_addition:
    case BlendMode::linear_subtract:
    case BlendMode::linear_divide: {
        const UnitRgb ls = linear_of(s);
        const UnitRgb lb = linear_of(b);
        UnitRgb out;
        for (int c = 0; c < 3; ++c) {
            switch (mode) {
            case BlendMode::linear_multiply: out[c] = to_encoded(clamp01(ls[c] * lb[c])); break;
            case BlendMode::linear_addition: out[c] = to_encoded(clamp01(ls[c] + lb[c])); break;
            case BlendMode::linear_subtract: out[c] = to_encoded(clamp01(lb[c] - ls[c])); break;
            default:
                // Dividing by a zero source channel gives 1 when the backdrop has light and 0 when
                // it has none. Both are end points of the curve, so they need no encoding.
                out[c] = ls[c] > 0.0 ? to_encoded(clamp01(lb[c] / ls[c])) : (lb[c] > 0.0 ? 1.0 : 0.0);
                break;
            }
        }
        return out;
    }
    default:
        return s;
    }
}

// The Krita formulas on unit doubles.
double formula(double s, double b, BlendMode mode) {
    // Inputs must already lie in 0..1; the square roots would turn negatives into NaN. The callers
    // clamp or round the result.
    switch (mode) {
    case BlendMode::soft_light_svg:
        if (s <= 0.5) {
            return b - (1.0 - 2.0 * s) * b * (1.0 - b);
        } else {
            // The polynomial and the square root both give 0.5 at b = 0.25, so the curve has no
            // jump there. At s = 0.5 both branches of this mode return b.
            const double d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : std::sqrt(b);
            return (d - b) * (2.0 * s - 1.0) + b;
        }
    case BlendMode::additive_subtractive:
        return std::abs(std::sqrt(b) - std::sqrt(s));
    case BlendMode::arc_tangent:
        // Stands in for the limit of s / b as b goes to 0. Equal non-zero inputs give 2 * atan(1)
        // / pi = 0.5.
        if (b <= 0.0) {
            return s <= 0.0 ? 0.0 : 1.0;
        }
        return 2.0 * std::atan(s / b) / std::numbers::pi;
    case BlendMode::geometric_mean:
        return std::sqrt(s * b);
    case BlendMode::allanon:
        return (s + b) * 0.5;
    case BlendMode::parallel:
        // This is the harmonic mean, whose limit is 0 when either input goes to 0; the check
        // avoids the reciprocals of zero. Inputs 1 and 1/3 give 2 / (1 + 3) = 0.5.
        if (s <= 0.0 || b <= 0.0) {
            return 0.0;
        }
        return 2.0 / (1.0 / s + 1.0 / b);
    case BlendMode::hard_overlay:
        // At s = 1 the divisor below would be 0. Short of that, s = 0.75 and b = 0.4 give 0.4 /
        // 0.5 = 0.8, and larger quotients are capped at 1.
        if (s >= 1.0) {
            return b > 0.0 ? 1.0 : 0.0;
        }
        if (s > 0.5) {
            return std::min(b / (2.0 - 2.0 * s), 1.0);
        }
        return 2.0 * s * b;
    case BlendMode::interpolation:
        if (s <= 0.0 && b <= 0.0) {
            return 0.0;
        }
        return 0.5 - 0.25 * std::cos(std::numbers::pi * s) - 0.25 * std::cos(std::numbers::pi * b);
    case BlendMode::easy_dodge:
        if (s >= 1.0) {
            return 1.0;
        }
        // The exponent falls from about 1.04 for a black source towards 0 for white, so even black
        // darkens midtones slightly: b = 0.5 becomes about 0.486.
        return std::pow(b, (1.0 - s) * 1.0399999618530273);
    default:
        return s;
    }
}

// DIV255 of Aseprite: x / 255 rounded half up for x ≥ 0, floor-based below.
inline int div255(int x) { return (x + ((x + 128) >> 8) + 128) >> 8; }

bool is_aseprite_component_mode(BlendMode mode) {
    return mode == BlendMode::saturation || mode == BlendMode::luminosity ||
           mode == BlendMode::hue || mode == BlendMode::color;
}

}  // namespace

double detail::gimp_linear_of_byte(std::uint8_t v) noexcept { return to_linear(v / 255.0); }

UnitRgb gimp_blend_unit(const UnitRgb& source, const UnitRgb& backdrop, BlendMode mode) noexcept {
    const UnitRgb s = clamp01(source);
    if (!blend_mode_is_gimp_color_model(mode)) {
        return s;
    }
    return clamp01(gimp_blend_clamped(s, clamp01(backdrop), mode));
}

bool uses_aseprite_cel_blend(const Layer& layer) noexcept {
    // The cel compositor receives only two colours, two alphas and a mode, so a layer qualifies
    // only if it carries nothing else that would affect the result: no clipping, style, masks,
    // channel limits, blending ranges or reduced fill. The metadata key must also be present; its
    // value is not looked at.
    const std::int32_t mode = blend_mode_value(layer.blend_mode());
    const bool mode_fits = (mode >= 1 && mode <= 11) || (mode >= 14 && mode <= 21);
    return mode_fits && layer.metadata().count(kAsepriteCelBlend) != 0 &&
           layer.kind() == LayerKind::pixel && layer.pixels().format() == PixelFormat::rgba8() &&
           !layer.clipped() && layer.layer_style().empty() && !layer.mask().has_value() &&
           layer.vector_mask() == nullptr && layer.restricted_channels() == 0 &&
           layer.raw_psd_blending_ranges().empty() && layer.fill_opacity() == 1.0f;
}

std::uint8_t krita_blend_channel8(std::uint8_t source, std::uint8_t backdrop,
                                  BlendMode mode) noexcept {
    const int s = source;
    const int b = backdrop;
    switch (mode) {
    case BlendMode::allanon:
        // The product is formed before the truncating division, so 255 with 255 gives 127 * 510 /
        // 255 = 254.
        return static_cast<std::uint8_t>(127 * (s + b) / 255);
    case BlendMode::parallel:
        if (s == 0 || b == 0) {
            return 0;
        }
        // An integer harmonic mean: 65025 is 255 * 255, and each reciprocal is rounded to nearest.
        // Bytes 128 and 64 give 508 + 1016 = 1524, and 130050 / 1524 truncates to 85. Each term is
        // at least 255, so the quotient never exceeds 255.
        return static_cast<std::uint8_t>(130050 / ((65025 + s / 2) / s + (65025 + b / 2) / b));
    case BlendMode::hard_overlay: {
        const double r = formula(s / 255.0, b / 255.0, mode);
        // Rounds down, with a tiny allowance so that a result meant to be whole but landing just
        // under it does not lose a step. Source 128 over 127 gives 127.5, hence 127.
        const double v = std::floor(r * 255.0 + 0.000000001);
        return static_cast<std::uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
    }
    default: {
        const double r = formula(s / 255.0, b / 255.0, mode);
        return static_cast<std::uint8_t>(std::lround(clamp01(r) * 255.0));
    }
    }
}

// Uses the plain formula for every mode, without the integer rules of krita_blend_channel8:
// allanon of 1 and 1 is 1 here, while the byte version gives 254.
float krita_blend_unit(float source, float backdrop, BlendMode mode) noexcept {
    const double s = clamp01(static_cast<double>(source));
    const double b = clamp01(static_cast<double>(backdrop));
    return static_cast<float>(clamp01(formula(s, b, mode)));
}

std::array<std::uint8_t, 3> aseprite_component_color(const std::array<std::uint8_t, 3>& source,
                                                     const std::array<std::uint8_t, 3>& backdrop,
                                                     BlendMode mode) noexcept {
    if (!is_aseprite_component_mode(mode)) {
        return source;
    }
    const UnitRgb s = {source[0] / 255.0, source[1] / 255.0, source[2] / 255.0};
    const UnitRgb b = {backdrop[0] / 255.0, backdrop[1] / 255.0, backdrop[2] / 255.0};
    const UnitRgb r =
        detail::non_separable_blend_unit(s, b, mode, true, detail::SetSatRule::aseprite);
    std::array<std::uint8_t, 3> out;
    for (int c = 0; c < 3; ++c) {
        // Truncates instead of rounding, so 0.999 becomes 254.
        out[c] = static_cast<std::uint8_t>(clamp01(r[c]) * 255.0);
    }
    return out;
}

std::array<std::uint8_t, 4> composite_aseprite_cel(RgbColor source, RgbColor backdrop,
                                                   std::uint8_t source_alpha,
                                                   std::uint8_t backdrop_alpha,
                                                   BlendMode mode) noexcept {
    const int sa = source_alpha;
    const int da = backdrop_alpha;
    // This check and the next leave both alphas above 0, so ra, the divisor further down, cannot
    // be 0.
    if (sa == 0) {
        return {backdrop.r, backdrop.g, backdrop.b, backdrop_alpha};
    }
    if (da == 0 || (sa == 255 && mode == BlendMode::normal)) {
        return {source.r, source.g, source.b, da == 0 ? source_alpha : std::uint8_t{255}};
    }
    // t is the product of the alphas on the byte scale and ra their union. Alphas 128 and 255 give
    // t = 128 and ra = 255.
    const int t = div255(sa * da);
    const int ra = sa + da - t;

    const std::array<std::uint8_t, 3> src = {source.r, source.g, source.b};
    const std::array<std::uint8_t, 3> dst = {backdrop.r, backdrop.g, backdrop.b};
    std::array<std::uint8_t, 3> blended = is_aseprite_component_mode(mode)
                                              ? aseprite_component_color(src, dst, mode)
                                              : blend_rgb(src, dst, mode);
    for (int c = 0; c < 3; ++c) {
        const int s = src[c];
        const int d = dst[c];
        int v = blended[c];
        // These four modes replace the blend_rgb value with one rounded by div255; the others keep
        // the colour chosen above. Overlay branches on the backdrop and hard light on the source.
        switch (mode) {
        case BlendMode::multiply: v = div255(s * d); break;
        case BlendMode::screen: v = 255 - div255((255 - s) * (255 - d)); break;
        case BlendMode::overlay:
            v = d < 128 ? div255(2 * s * d) : 255 - div255(2 * (255 - d) * (255 - s));
            break;
        case BlendMode::hard_light:
            v = s < 128 ? div255(2 * s * d) : 255 - div255(2 * (255 - s) * (255 - d));
            break;
        default: break;
        }
        blended[c] = static_cast<std::uint8_t>(v);
    }

    std::array<std::uint8_t, 4> out;
    for (int c = 0; c < 3; ++c) {
        const int s = src[c];
        const int d = dst[c];
        const int b = blended[c];
        // o and r are signed offsets from the backdrop: o leads to the plain source colour, r to
        // the blended one, both weighted by sa / ra and truncated towards zero.
        const int o = (s - d) * sa / ra;
        const int r = (b - d) * sa / ra;
        // Moves from the plain result to the blended one by backdrop alpha; the next line moves
        // further by t. For multiply of 200 over 100 with alphas 128 and 255, b = 78, o = 50 and r
        // = -11, so tt = 150 - 61 = 89 and the last step adds nothing.
        const int tt = d + o + div255((r - o) * da);
        out[c] = static_cast<std::uint8_t>((tt + div255((d + r - tt) * t)) & 0xFF);
    }
    out[3] = static_cast<std::uint8_t>(ra);
    return out;
}

}  // namespace velmor
