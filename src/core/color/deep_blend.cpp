/*
 * Blends and composites RGB pixels held as floats on the 8-bit scale, where 255 is full intensity,
 * in a display-encoded or a linear domain. with_channel_kernel turns a mode into a per-channel
 * function, or reports that the mode mixes whole colours, in which case blend_whole_colour takes
 * over. The single-pixel and row functions both follow this route, so a mode gives the same colour
 * through either. The two compositing functions add alpha: they weight source, blend result and
 * backdrop, then divide by the resulting alpha, so their colours come out unpremultiplied. No
 * state is kept between calls.
 */
#include "core/color/deep_blend.h"

#include <algorithm>
#include <cmath>

#include "core/color/blend_maths.h"
#include "core/color/blend_maths_other.h"
#include "core/color/blend_rows_p.h"

namespace velmor {

namespace {

// Separable kernels on unit floats S and B; each returns r, the caller
// scales by 255. The first group sees the inputs unclamped.

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline float source_unit(float s, float) { return s; }
inline float multiply_unit(float s, float b) { return b * s; }
inline float darken_unit(float s, float b) { return std::min(b, s); }
inline float lighten_unit(float s, float b) { return std::max(b, s); }
inline float difference_unit(float s, float b) { return std::abs(b - s); }
inline float subtract_unit(float s, float b) { return std::max(b - s, 0.0f); }

// The display domain caps the sum at full intensity, while the linear variant keeps the excess:
// 0.7 + 0.6 gives 1.0 here and 1.3, or 331.5 after scaling, there.
inline float linear_dodge_display_unit(float s, float b) { return std::min(b + s, 1.0f); }
inline float linear_dodge_linear_unit(float s, float b) { return b + s; }

// The backdrop is tested first, so black over black gives 0 and not 1. Both tests must precede the
// division, which needs a positive s.
inline float divide_display_unit(float s, float b) {
    if (b <= 0.0f) {
        return 0.0f;
    }
    if (s <= 0.0f) {
        return 1.0f;
    }
    return std::min(b / s, 1.0f);
}

// Same order of tests as the display variant, but the quotient has no upper limit. A source of
// zero gives a large finite value in proportion to the backdrop instead of an infinity.
inline float divide_linear_unit(float s, float b) {
    if (b <= 0.0f) {
        return 0.0f;
    }
    if (s <= 0.0f) {
        return b * 65535.0f;
    }
    return b / s;
}

// The rest clamp both inputs to 0..1 first (done by the wrapper below).

inline float screen_unit(float s, float b) { return 1.0f - (1.0f - s) * (1.0f - b); }

// Both branches yield b at s = 0.5, so the result has no jump where the formula changes.
inline float hard_light_unit(float s, float b) {
    return s < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
}

// Hard light with the roles swapped: the backdrop, not the source, chooses the branch.
inline float overlay_unit(float s, float b) {
    return b < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
}

// A black backdrop stays black even under a full source because b is tested first; the s test then
// keeps the divisor above zero. With s = 0.5 and b = 0.3 the result is 0.3 / 0.5 = 0.6.
inline float color_dodge_unit(float s, float b) {
    if (b <= 0.0f) {
        return 0.0f;
    }
    if (s >= 1.0f) {
        return 1.0f;
    }
    return std::min(b / (1.0f - s), 1.0f);
}

// Mirror of color dodge: a white backdrop stays white even when s is 0, so the order of the two
// tests matters. With s = 0.5 and b = 0.8 the result is 1 - 0.2 / 0.5 = 0.6.
inline float color_burn_unit(float s, float b) {
    if (b >= 1.0f) {
        return 1.0f;
    }
    if (s <= 0.0f) {
        return 0.0f;
    }
    return 1.0f - std::min((1.0f - b) / s, 1.0f);
}

// At s = 0.5 the backdrop comes back unchanged; lower values darken it and higher ones lighten it.
inline float soft_light_unit(float s, float b) {
    if (s <= 0.5f) {
        return b - (1.0f - 2.0f * s) * b * (1.0f - b);
    }
    // The polynomial and the square root meet at b = 0.25, where both give 0.5. For s = 0.75 and
    // that b, the result is (0.5 - 0.25) * 0.5 + 0.25 = 0.375.
    const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(b);
    return (d - b) * (2.0f * s - 1.0f) + b;
}

inline float linear_burn_unit(float s, float b) { return std::max(s + b - 1.0f, 0.0f); }

inline float pin_light_unit(float s, float b) {
    return s < 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
}

inline float exclusion_unit(float s, float b) { return s + b - 2.0f * s * b; }

// Burns with 2s below the middle and dodges with 2s - 1 from there on. Unlike color_burn_unit and
// color_dodge_unit, the source is tested first, so s = 0 gives 0 even over white and s = 1 gives 1
// even over black. Those tests also keep both divisors above zero. hard_mix_unit depends on this
// result.
inline float vivid_light(float s, float b) {
    if (s <= 0.0f) {
        return 0.0f;
    }
    if (s >= 1.0f) {
        return 1.0f;
    }
    if (s < 0.5f) {
        return std::max(0.0f, 1.0f - (1.0f - b) / (2.0f * s));
    }
    return std::min(b / (2.0f * (1.0f - s)), 1.0f);
}

inline float linear_light_unit(float s, float b) { return clamp01(2.0f * s + b - 1.0f); }

// For s strictly between 0 and 1 this amounts to asking whether s + b exceeds 1. The comparison is
// strict, so s = b = 0.5 gives 0.
inline float hard_mix_unit(float s, float b) { return vivid_light(s, b) > 0.5f ? 1.0f : 0.0f; }

// The test on s avoids dividing by zero and makes a full source give 1 over any backdrop, black
// included. glow_unit is the same formula with the inputs swapped.
inline float reflect_unit(float s, float b) {
    return s >= 1.0f ? 1.0f : std::min(b * b / (1.0f - s), 1.0f);
}

inline float glow_unit(float s, float b) {
    return b >= 1.0f ? 1.0f : std::min(s * s / (1.0f - b), 1.0f);
}

// Rises with s + b up to a sum of 1, then falls again: s = 0.8 and b = 0.6 give 1 - 0.4 = 0.6.
inline float negation_unit(float s, float b) { return 1.0f - std::abs(1.0f - s - b); }

// Works on the bits of whole 8-bit levels, so fractions of a level are lost. The inputs must
// already be clamped: both integers then fit in 0..255 and so does their XOR. Levels 200 and 100
// give 172.
inline float xor_unit(float s, float b) {
    return static_cast<float>(std::lround(255.0f * s) ^ std::lround(255.0f * b)) / 255.0f;
}

// Equal inputs give 0.5. Merging the result with the same source through grain_merge_unit restores
// the backdrop, unless clamping cut something off.
inline float grain_extract_unit(float s, float b) { return clamp01(b - s + 0.5f); }

inline float grain_merge_unit(float s, float b) { return clamp01(s + b - 0.5f); }

// One channel on the 8-bit scale through a kernel on unit values.
template <bool kClampInputs, class Kernel>
inline float scaled(float s, float b, Kernel kernel) {
    // Without clamping, values above 255 carry through: multiply on 51 and 510 works on 0.2 and
    // 2.0 and returns 102. Only the inputs are clamped here; limiting the result is left to the
    // kernel.
    float su = s / 255.0f;
    float bu = b / 255.0f;
    if constexpr (kClampInputs) {
        su = clamp01(su);
        bu = clamp01(bu);
    }
    return kernel(su, bu) * 255.0f;
}

inline bool is_non_separable(BlendMode mode) {
    return mode == BlendMode::saturation || mode == BlendMode::luminosity ||
           mode == BlendMode::hue || mode == BlendMode::color;
}

// Calls `fn` with the scaled per-channel kernel of a separable mode and
// returns true; false for the modes that blend whole colours.
template <class Fn>
bool with_channel_kernel(BlendMode mode, DeepDomain domain, Fn&& fn) {
    const bool linear = domain == DeepDomain::linear;
    // The switch runs once per call of this function, not per channel: fn receives a distinct
    // lambda type per kernel and can loop over a whole row with it. fn is called exactly once when
    // the result is true and not at all when it is false, so callers must not read their output
    // after false.
    switch (mode) {
    case BlendMode::pass_through:
    case BlendMode::normal:
    case BlendMode::dissolve:
        fn([](float s, float b) { return scaled<false>(s, b, source_unit); });
        return true;
    case BlendMode::multiply:
        fn([](float s, float b) { return scaled<false>(s, b, multiply_unit); });
        return true;
    case BlendMode::darken:
        fn([](float s, float b) { return scaled<false>(s, b, darken_unit); });
        return true;
    case BlendMode::lighten:
        fn([](float s, float b) { return scaled<false>(s, b, lighten_unit); });
        return true;
    case BlendMode::difference:
        fn([](float s, float b) { return scaled<false>(s, b, difference_unit); });
        return true;
    case BlendMode::subtract:
        fn([](float s, float b) { return scaled<false>(s, b, subtract_unit); });
        return true;
    case BlendMode::linear_dodge:
        if (linear) {
            fn([](float s, float b) { return scaled<false>(s, b, linear_dodge_linear_unit); });
        } else {
            fn([](float s, float b) { return scaled<false>(s, b, linear_dodge_display_unit); });
        }
        return true;
    case BlendMode::divide:
        if (linear) {
            fn([](float s, float b) { return scaled<false>(s, b, divide_linear_unit); });
        } else {
            fn([](float s, float b) { return scaled<false>(s, b, divide_display_unit); });
        }
        return true;
    case BlendMode::screen:
        fn([](float s, float b) { return scaled<true>(s, b, screen_unit); });
        return true;
    case BlendMode::overlay:
        fn([](float s, float b) { return scaled<true>(s, b, overlay_unit); });
        return true;
    case BlendMode::color_dodge:
        fn([](float s, float b) { return scaled<true>(s, b, color_dodge_unit); });
        return true;
    case BlendMode::color_burn:
        fn([](float s, float b) { return scaled<true>(s, b, color_burn_unit); });
        return true;
    case BlendMode::hard_light:
        fn([](float s, float b) { return scaled<true>(s, b, hard_light_unit); });
        return true;
    case BlendMode::soft_light:
        fn([](float s, float b) { return scaled<true>(s, b, soft_light_unit); });
        return true;
    case BlendMode::linear_burn:
        fn([](float s, float b) { return scaled<true>(s, b, linear_burn_unit); });
        return true;
    case BlendMode::pin_light:
        fn([](float s, float b) { return scaled<true>(s, b, pin_light_unit); });
        return true;
    case BlendMode::exclusion:
        fn([](float s, float b) { return scaled<true>(s, b, exclusion_unit); });
        return true;
    case BlendMode::vivid_light:
        fn([](float s, float b) { return scaled<true>(s, b, vivid_light); });
        return true;
    case BlendMode::linear_light:
        fn([](float s, float b) { return scaled<true>(s, b, linear_light_unit); });
        return true;
    case BlendMode::hard_mix:
        fn([](float s, float b) { return scaled<true>(s, b, hard_mix_unit); });
        return true;
    case BlendMode::reflect:
        fn([](float s, float b) { return scaled<true>(s, b, reflect_unit); });
        return true;
    case BlendMode::glow:
        fn([](float s, float b) { return scaled<true>(s, b, glow_unit); });
        return true;
    case BlendMode::negation:
        fn([](float s, float b) { return scaled<true>(s, b, negation_unit); });
        return true;
    case BlendMode::xor_:
        fn([](float s, float b) { return scaled<true>(s, b, xor_unit); });
        return true;
    case BlendMode::grain_extract:
        fn([](float s, float b) { return scaled<true>(s, b, grain_extract_unit); });
        return true;
    case BlendMode::grain_merge:
        fn([](float s, float b) { return scaled<true>(s, b, grain_merge_unit); });
        return true;
    case BlendMode::saturation:
    case BlendMode::luminosity:
    case BlendMode::hue:
    case BlendMode::color:
    case BlendMode::darker_color:
    case BlendMode::lighter_color:
        return false;
    default:
        if (blend_mode_is_gimp_color_model(mode)) {
            return false;
        }
        if (blend_mode_is_krita_only(mode)) {
            // The mode is captured because krita_blend_unit picks its formula at run time, for
            // each channel.
            fn([mode](float s, float b) {
                return scaled<true>(s, b, [mode](float su, float bu) {
                    return krita_blend_unit(su, bu, mode);
                });
            });
            return true;
        }
        // Values outside 0..57 give the clamped source.
        fn([](float s, float b) { return scaled<true>(s, b, source_unit); });
        return true;
    }
}

// Meant for modes that with_channel_kernel declined; any mode not caught by the first two branches
// goes to non_separable_blend_unit.
DeepRgb blend_whole_colour(const DeepRgb& source, const DeepRgb& backdrop, BlendMode mode,
                           DeepDomain domain) {
    const bool linear = domain == DeepDomain::linear;
    if (blend_mode_is_gimp_color_model(mode)) {
        UnitRgb s;
        UnitRgb b;
        for (int c = 0; c < 3; ++c) {
            s[c] = std::clamp(static_cast<double>(source[c]) / 255.0, 0.0, 1.0);
            b[c] = std::clamp(static_cast<double>(backdrop[c]) / 255.0, 0.0, 1.0);
            // gimp_blend_unit is given sRGB-encoded values in both domains, so linear input is
            // encoded here and its result decoded below. Clamping comes first, which means linear
            // values above 255 lose their excess in these modes.
            if (linear) {
                s[c] = srgb_encode(s[c]);
                b[c] = srgb_encode(b[c]);
            }
        }
        const UnitRgb r = gimp_blend_unit(s, b, mode);
        DeepRgb out;
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<float>((linear ? srgb_decode(r[c]) : r[c]) * 255.0);
        }
        return out;
    }
    if (mode == BlendMode::darker_color || mode == BlendMode::lighter_color) {
        const float ls = 0.3f * source[0] + 0.59f * source[1] + 0.11f * source[2];
        const float lb = 0.3f * backdrop[0] + 0.59f * backdrop[1] + 0.11f * backdrop[2];
        // One pixel is taken whole and unclamped, never a mix of channels. On a tie the backdrop
        // wins in both modes. Red 255 weighs 76.5 and green 128 weighs 75.52, so darker_color
        // picks the green.
        const bool take_source = mode == BlendMode::darker_color ? ls < lb : ls > lb;
        return take_source ? source : backdrop;
    }
    // Non-separable: channels divided in single precision, worked in double.
    const std::array<double, 3> s = {source[0] / 255.0f, source[1] / 255.0f, source[2] / 255.0f};
    const std::array<double, 3> b = {backdrop[0] / 255.0f, backdrop[1] / 255.0f,
                                     backdrop[2] / 255.0f};
    const std::array<double, 3> r =
        detail::non_separable_blend_unit(s, b, mode, !linear, detail::SetSatRule::standard);
    return {static_cast<float>(r[0] * 255.0), static_cast<float>(r[1] * 255.0),
            static_cast<float>(r[2] * 255.0)};
}

// All three results are computed before the first store, so out may be the same buffer as source
// or backdrop. With a step of 4 the fourth float of each pixel is neither read nor written.
template <class Kernel>
void deep_row(const float* source, const float* backdrop, float* out, std::size_t pixels,
              std::size_t step, Kernel kernel) {
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t i = p * step;
        const float r0 = kernel(source[i], backdrop[i]);
        const float r1 = kernel(source[i + 1], backdrop[i + 1]);
        const float r2 = kernel(source[i + 2], backdrop[i + 2]);
        out[i] = r0;
        out[i + 1] = r1;
        out[i + 2] = r2;
    }
}

}  // namespace

DeepRgb blend_rgb_deep(const DeepRgb& source, const DeepRgb& backdrop, BlendMode mode,
                       DeepDomain domain) noexcept {
    DeepRgb out;
    // The lambda fills out only if the mode has a channel kernel; otherwise out stays unused and
    // the whole-colour path supplies the result.
    const bool separable = with_channel_kernel(mode, domain, [&](auto kernel) {
        for (int c = 0; c < 3; ++c) {
            out[c] = kernel(source[c], backdrop[c]);
        }
    });
    if (separable) {
        return out;
    }
    return blend_whole_colour(source, backdrop, mode, domain);
}

// Blends colour only: alpha is not applied, and a fourth channel in out keeps whatever it held.
// channels must be 3 or 4, and the buffers must hold pixels * channels floats.
void detail::blend_rgb_deep_row_portable(const float* source, const float* backdrop, float* out,
                                         std::size_t pixels, int channels, BlendMode mode,
                                         DeepDomain domain) noexcept {
    const auto step = static_cast<std::size_t>(channels);
    const bool separable = with_channel_kernel(mode, domain, [&](auto kernel) {
        // Passing the step as a literal lets the compiler build a loop with a fixed stride for
        // each layout once deep_row is inlined.
        if (step == 3) {
            deep_row(source, backdrop, out, pixels, 3, kernel);
        } else {
            deep_row(source, backdrop, out, pixels, 4, kernel);
        }
    });
    if (separable) {
        return;
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t i = p * step;
        const DeepRgb r = blend_whole_colour({source[i], source[i + 1], source[i + 2]},
                                             {backdrop[i], backdrop[i + 1], backdrop[i + 2]}, mode,
                                             domain);
        out[i] = r[0];
        out[i + 1] = r[1];
        out[i + 2] = r[2];
    }
}

// Returns only the colour, so a caller that needs the resulting alpha has to compute it as ao is
// computed here.
DeepRgb composite_blended_rgb_deep(const DeepRgb& source, const DeepRgb& backdrop, BlendMode mode,
                                   float source_alpha, float backdrop_alpha,
                                   DeepDomain domain) noexcept {
    const float as = clamp_unit(source_alpha);
    const float ab = clamp_unit(backdrop_alpha);
    const float ao = ab * (1.0f - as) + as;
    // Nothing covers the pixel, and the division by ao below would be by zero.
    if (ao <= 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    const DeepRgb blended = blend_rgb_deep(source, backdrop, mode, domain);
    DeepRgb out;
    for (int c = 0; c < 3; ++c) {
        // The three weights, source alone, overlap and backdrop alone, add up to ao. With both
        // alphas 0.5, normal mode, source 200 and backdrop 100, the sum is 50 + 50 + 25 = 125 and
        // ao is 0.75, giving about 166.7.
        const float v = (1.0f - ab) * (source[c] * as) + blended[c] * as * ab +
                        (1.0f - as) * (ab * backdrop[c]);
        out[c] = v / ao;
    }
    return out;
}

// Fill opacity acts inside the blend formula, while opacity and mask fade the finished blend.
// Returns the unpremultiplied colour together with its alpha. The domain matters only to the modes
// that reach blend_rgb_deep.
std::pair<DeepRgb, float> composite_special_fill_rgb_deep(const DeepRgb& source,
                                                          const DeepRgb& backdrop, BlendMode mode,
                                                          float opacity, float fill_opacity,
                                                          float mask, float backdrop_alpha,
                                                          DeepDomain domain) noexcept {
    const float o = clamp_unit(opacity);
    const float f = clamp_unit(fill_opacity);
    const float k = clamp_unit(mask);
    const float ab = clamp_unit(backdrop_alpha);

    DeepRgb blended;
    switch (mode) {
    case BlendMode::hard_mix: {
        // The cap keeps the divisor 1 - fill above zero. Lower fill softens the hard threshold
        // into a ramp: s = 0.6, b = 0.5 and fill 0.5 give (0.5 - 0.2) / 0.5 = 0.6, and fill 0
        // returns the clamped backdrop.
        const float fill = std::min(f, 0.999f);
        for (int c = 0; c < 3; ++c) {
            const float s = clamp01(source[c] / 255.0f);
            const float b = clamp01(backdrop[c] / 255.0f);
            blended[c] = 255.0f * clamp01((b - fill * (1.0f - s)) / (1.0f - fill));
        }
        break;
    }
    case BlendMode::linear_light:
        for (int c = 0; c < 3; ++c) {
            // Fill scales the offset from the backdrop: source 200, backdrop 100 and fill 0.5 give
            // 100 + 72.5 = 172.5.
            blended[c] = std::clamp(backdrop[c] + f * (2.0f * source[c] - 255.0f), 0.0f, 255.0f);
        }
        break;
    case BlendMode::vivid_light:
        for (int c = 0; c < 3; ++c) {
            const float s = clamp01(source[c] / 255.0f);
            const float b = clamp01(backdrop[c] / 255.0f);
            if (s >= 0.5f) {
                // Fill shrinks the dodge amount, so fill 0 returns b and fill 1 matches
                // vivid_light. With s = 0.75, b = 0.3 and fill 0.5, t is 0.25 and the result is
                // 0.4 * 255 = 102. t reaches 1 only with full source and full fill.
                const float t = (2.0f * s - 1.0f) * f;
                blended[c] = t >= 1.0f ? 255.0f : 255.0f * std::min(b / (1.0f - t), 1.0f);
            } else {
                // Burn counterpart: fill pulls the divisor towards 1, where the backdrop is
                // unchanged. It reaches 0 only for a black source at full fill, which is handled
                // before dividing.
                const float q = 1.0f - (1.0f - 2.0f * s) * f;
                blended[c] = q <= 0.0f ? 0.0f : 255.0f * std::max(1.0f - (1.0f - b) / q, 0.0f);
            }
        }
        break;
    default: {
        // The source value that leaves the backdrop unchanged: white for the two burns, black for
        // additive modes such as linear dodge or difference.
        const float neutral =
            (mode == BlendMode::color_burn || mode == BlendMode::linear_burn) ? 255.0f : 0.0f;
        DeepRgb moved;
        for (int c = 0; c < 3; ++c) {
            // Fill moves the source towards that value before blending: for color burn at fill
            // 0.5, a source of 55 becomes 155.
            moved[c] = (source[c] - neutral) * f + neutral;
        }
        blended = blend_rgb_deep(moved, backdrop, mode, domain);
        break;
    }
    }

    const float u = o * k;
    // Where a backdrop exists the blend is weighted by u alone, because blended already contains
    // the fill; using w there would apply it twice. Where there is none, the plain source shows
    // and fill acts as ordinary opacity, hence w.
    const float w = f * u;
    const float ao = (1.0f - w) * ab + w;
    if (ao <= 0.0f) {
        return {DeepRgb{0.0f, 0.0f, 0.0f}, ao};
    }
    DeepRgb out;
    for (int c = 0; c < 3; ++c) {
        // The weights (1 - ab) * w, u * ab and (1 - u) * ab sum to ao, so dividing by it
        // normalises the colour.
        const float v = (1.0f - ab) * (w * source[c]) + (u * blended[c]) * ab +
                        (1.0f - u) * (backdrop[c] * ab);
        out[c] = v / ao;
    }
    return {out, ao};
}

}  // namespace velmor
