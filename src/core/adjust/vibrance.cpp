/*
 * Applies temperature, tint, vibrance and saturation to one colour through one of two models.
 * vibrance_transfer clamps the settings and picks the model; the colour-and-vibrance path is taken
 * only when its flag is set and vibrance or saturation is non-zero, so a flagged record with just
 * temperature or tint goes through the plain path. The plain path does vibrance before saturation
 * in linear sRGB, the other saturation before vibrance on a perceptual ProPhoto scale. Both
 * vibrance helpers move the channels away from or towards a pivot by a factor k, and differ in how
 * they find the two.
 */
#include "core/adjust/vibrance.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/adjust/white_balance.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::clamp_finite;

// The fitted hue factor and pivot of the colour-and-vibrance model.
struct ColorVibranceFit {
    double a1, b1, a2, b2, a3, b3;  // sin and cos of h, 2h, 3h
    double c0, c1, c2, c3, c4, c5;  // pivot: 1, s, V, s V, m, m V
};

constexpr ColorVibranceFit kRaise{0.003344692412693826,  -0.1692798384127235, -0.0030191310061004058,
                                  -0.16382144961683767,  0.0017141813193615235, -0.04220030988686816,
                                  -0.1682660873978998,   1.1387018805625333,  0.9507891752595037,
                                  -1.1186564556017442,   0.008344828293627541, -0.3152984362306286};
constexpr ColorVibranceFit kLower{-0.006143988957085687, 0.021319773586832378, 0.016328188700508832,
                                  -0.006615437460642005, -0.020488765412647908, -0.0603949395472421,
                                  0.21093121810500512,   0.42169575781329743,  -0.6348923318088344,
                                  0.539440559756502,     0.17831479420493476,  0.3002412386596326};

// The plain model's vibrance on linear sRGB values in 0..1.
Color3 plain_vibrance(const Color3& c, int vibrance) noexcept {
    const double mx = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    // Grays and black have no saturation to change, and leaving here keeps the divisions by mx and
    // mx − mn below from hitting zero.
    if (!(mx > 0.0 && mx > mn)) {
        return c;
    }
    const double v = vibrance / 100.0;
    // s and p add up to 1: (0.4, 0.2, 0.1) has s = 0.75 and p = 0.25.
    const double s = 1.0 - mn / mx;
    const double p = mn / mx;
    const bool raise = v > 0.0;
    const double alpha = raise ? 1.623 : 0.863;
    const double beta = raise ? 2.663 : 1.136;
    const double kappa = raise ? 0.0669 : 0.8;
    const double delta = raise ? 0.0747 : 0.0488;
    const double epsilon = raise ? 1.102 : 0.74;
    const double omega = raise ? 0.89 : 1.93;
    // The pivot equals mx when mx is 1 or the smallest channel is 0, so the brightest channel then
    // stays where it is; otherwise it lies lower.
    const double pivot = mx * (1.0 - std::pow(1.0 - mx, alpha) * omega * std::pow(s, beta) * std::pow(p, kappa));
    // Fades the effect in very dark colours: when raising, mx at half of delta gives about 0.47,
    // and from delta upwards f is 1.
    const double f = std::pow(std::min(mx / delta, 1.0), epsilon);
    double k = 0.0;
    if (!raise) {
        // v is negative here. At −100 a bright, nearly gray colour gets k close to 0 and collapses
        // onto the pivot, while a fully saturated one keeps k = 0.25.
        k = 1.0 + v * (1.0 - 0.75 * f * std::pow(s, 1.788));
    } else {
        double h = 0.888;
        if (c[0] == mx) {
            // One of green and blue is the minimum, so q is the position of the other between mn
            // and mx. Towards green, z falls from 1 at q = 0.522 to 0 at 0.74; towards blue it
            // falls evenly. Pure red, with q = 0, is thus raised 17 percent less than the other
            // hues.
            const double q = (c[1] + c[2] - 2.0 * mn) / (mx - mn);
            const double z = c[1] >= c[2] ? std::clamp((0.74 - q) / 0.21799999999999997, 0.0, 1.0) : 1.0 - q;
            h = 0.888 * (1.0 - 0.17 * z);
        }
        // With the smallest channel at 0, p is 0 and k stays 1, so fully saturated colours are not
        // raised.
        k = 1.0 + std::pow(mx, -0.423) * std::pow(s, 0.597) * std::pow(p, 1.012) * std::pow(v, 1.137) * f * h;
    }
    Color3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = std::clamp(pivot + (c[i] - pivot) * k, 0.0, 1.0);
    }
    return out;
}

// The colour-and-vibrance model's vibrance on perceptual ProPhoto values.
Color3 hue_vibrance(const Color3& c, int vibrance) noexcept {
    const double mx = std::max({c[0], c[1], c[2]});
    const double mn = std::min({c[0], c[1], c[2]});
    if (!(mn < mx)) {
        return c;
    }
    // The sign only selects the coefficient set and the formula for k; the fits take the size of
    // the amount.
    const double v = std::abs(vibrance) / 100.0;
    const double s = mx > 0.0 ? 1.0 - mn / mx : 0.0;
    // The floor keeps m usable as the base of a negative power when the colour is close to black.
    const double m = mx < 0.0001 ? 0.0001 : std::min(mx, 1.0);
    const double d = mx - mn;
    double h = 0.0;
    if (d > 1e-12) {
        double sextant = 0.0;
        if (c[0] == mx) {
            // With red largest the hue can come out negative and is wrapped: (0.8, 0.2, 0.5) gives
            // −0.5, then 5.5 sextants, or 330 degrees.
            sextant = (c[1] - c[2]) / d;
            if (sextant < 0.0) {
                sextant += 6.0;
            }
        } else if (c[1] == mx) {
            sextant = (c[2] - c[0]) / d + 2.0;
        } else {
            sextant = (c[0] - c[1]) / d + 4.0;
        }
        h = sextant * 1.0471975511965976;
    }
    const ColorVibranceFit& fit = vibrance > 0 ? kRaise : kLower;
    // Built from whole multiples of h, the factor takes the same value at 0 and 360 degrees, so
    // reds show no seam.
    const double factor = 1.0 + fit.a1 * std::sin(h) + fit.b1 * std::cos(h) + fit.a2 * std::sin(2.0 * h) +
                          fit.b2 * std::cos(2.0 * h) + fit.a3 * std::sin(3.0 * h) + fit.b3 * std::cos(3.0 * h);
    double k = 0.0;
    if (vibrance > 0) {
        k = 1.0 + 1.2820625022246528 * std::pow(v, 1.2146397112765037) * factor *
                      std::pow(std::max(1e-6, 1.0 - 0.9586197194145059 * s), 1.1003123005257827) *
                      std::pow(m, -0.09254536038799596);
    } else {
        // Held at 0 because a negative k would carry the channels across the pivot to the opposite
        // hue.
        k = std::max(0.0, 1.0 - std::pow(v, 0.8006285840863984) *
                                    (1.0 - 0.7364437644246519 * factor * std::pow(s, 1.9822757435824145) *
                                               std::pow(m, 0.1689755149039355)));
    }
    // q = 0 puts the pivot on the smallest channel and 1 on the largest; up to 1.5 it may lie
    // above both.
    const double q = std::clamp(fit.c0 + fit.c1 * s + fit.c2 * v + fit.c3 * s * v + fit.c4 * m + fit.c5 * m * v, 0.0,
                                1.5);
    const double pivot = mn + q * (mx - mn);
    Color3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = std::max(0.0, pivot + (c[i] - pivot) * k);
    }
    return out;
}

}  // namespace

VibranceAdjustment clamp_vibrance(VibranceAdjustment a) noexcept {
    a.vibrance = std::clamp(a.vibrance, -100, 100);
    a.saturation = std::clamp(a.saturation, -100, 100);
    a.temperature = std::clamp(a.temperature, -100, 100);
    a.tint = std::clamp(a.tint, -100, 100);
    return a;
}

std::array<double, 3> color_vibrance_transfer(const VibranceAdjustment& stored,
                                              const std::array<double, 3>& linear_srgb) noexcept {
    const VibranceAdjustment a = clamp_vibrance(stored);
    const ToneCurve& tone = white_balance_tone_curve();
    const ToneCurve& perceptual = color_vibrance_curve();
    const Color3 safe{adjust_detail::finite_or_zero(linear_srgb[0]), adjust_detail::finite_or_zero(linear_srgb[1]),
                      adjust_detail::finite_or_zero(linear_srgb[2])};
    Color3 p{};
    if (a.temperature != 0 || a.tint != 0) {
        // From the white-balance tone scale to the perceptual one.
        p = apply_hue_preserving(balanced_exposure(white_balance_for(a.temperature, a.tint), safe),
                                 [&](double v) {
                                     if (v <= 0.0) {
                                         return 0.0;
                                     }
                                     // Values above 1 pass unchanged, because tone.inverse would
                                     // flatten them all to 1.
                                     return v > 1.0 ? v : perceptual.forward(tone.inverse(v));
                                 });
    } else {
        p = linear_srgb_to_prophoto(safe);
        for (double& v : p) {
            v = clamp_finite(v, 0.0, 1.0);
        }
        p = apply_hue_preserving(p, [&](double v) { return perceptual.forward(v); });
    }
    if (a.saturation != 0) {
        // The weights sum to 1, so grays keep their value at every saturation; −100 turns the
        // colour into the gray y.
        const double y = 0.2890702995924573 * p[0] + 0.7319583713938235 * p[1] - 0.021028670986280647 * p[2];
        for (double& v : p) {
            v = std::max(0.0, y + (v - y) * (1.0 + a.saturation / 100.0));
        }
    }
    if (a.vibrance != 0) {
        p = hue_vibrance(p, a.vibrance);
    }
    // The matrix back to sRGB needs linear light, so the tone scale is undone first. Values above
    // 1 left by saturation or vibrance come back as 1.
    p = apply_hue_preserving(p, [&](double v) { return v > 0.0 ? perceptual.inverse(v) : 0.0; });
    Color3 out = prophoto_to_linear_srgb(p);
    // ProPhoto is wider than sRGB, so a valid colour can land outside 0..1 after the matrix.
    for (double& v : out) {
        v = clamp_finite(v, 0.0, 1.0);
    }
    return out;
}

std::array<double, 3> vibrance_transfer(const VibranceAdjustment& stored, double r, double g, double b,
                                        bool linear_domain) noexcept {
    const VibranceAdjustment a = clamp_vibrance(stored);
    const auto unit = [](double v) { return clamp_finite(v, 0.0, 255.0) / 255.0; };
    if (a.color_and_vibrance && (a.vibrance != 0 || a.saturation != 0)) {
        Color3 c{unit(r), unit(g), unit(b)};
        if (linear_domain) {
            const Color3 out = color_vibrance_transfer(a, c);
            return {out[0] * 255.0, out[1] * 255.0, out[2] * 255.0};
        }
        for (double& v : c) {
            v = srgb_decode(v);
        }
        const Color3 out = color_vibrance_transfer(a, c);
        return {srgb_encode(out[0]) * 255.0, srgb_encode(out[1]) * 255.0, srgb_encode(out[2]) * 255.0};
    }

    const bool balance = a.temperature != 0 || a.tint != 0;
    Color3 in{r, g, b};
    // The white balance expects linear input. Linear data is therefore balanced before srgb_decode
    // and encoded data after it; vibrance and saturation work on the decoded values in both cases.
    if (balance && linear_domain) {
        const Color3 out = temperature_tint_transfer(a.temperature, a.tint, {unit(r), unit(g), unit(b)});
        in = {out[0] * 255.0, out[1] * 255.0, out[2] * 255.0};
    }
    Color3 c{srgb_decode(unit(in[0])), srgb_decode(unit(in[1])), srgb_decode(unit(in[2]))};
    if (balance && !linear_domain) {
        c = temperature_tint_transfer(a.temperature, a.tint, c);
    }
    if (a.vibrance != 0) {
        c = plain_vibrance(c, a.vibrance);
    }
    if (a.saturation != 0) {
        // The weights sum to 1 and leave blue out, so grays are unchanged while pure blue has
        // pivot 0 and goes to black at −100.
        const double pivot = 0.288 * c[0] + 0.712 * c[1];
        for (double& v : c) {
            v = pivot + (v - pivot) * (1.0 + a.saturation / 100.0);
        }
    }
    return {srgb_encode(c[0]) * 255.0, srgb_encode(c[1]) * 255.0, srgb_encode(c[2]) * 255.0};
}

}  // namespace velmor
