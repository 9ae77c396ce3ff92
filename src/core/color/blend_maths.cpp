/*
 * Blends 8-bit colours one pixel or one row at a time, composites the result with alpha, and
 * searches layer trees for certain modes. Separable modes run an integer kernel on each channel.
 * Hue, saturation, colour and luminosity go through a double-precision path at the end, and a
 * further group of colour models is handed to gimp_blend_unit. The row function tries a per-mode
 * loop first and falls back to blend_rgb for each pixel, so a change to a mode must keep both
 * routes in agreement. Special fill has its own formulas, because there the fill opacity changes
 * the blend itself and not just its coverage.
 */
#include "core/color/blend_maths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/color/blend_maths_other.h"
#include "core/color/blend_rows_p.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

// Separable channel kernels, all on integers 0..255. Every quotient below is
// of non-negative operands, so integer division rounds down.

// ⌊x / 255⌋ on unsigned operands, which lets the compiler narrow the row
// loops to 16-bit lanes where the products fit.
inline int div255(unsigned x) { return static_cast<int>(x / 255u); }

inline int multiply_channel(int s, int b) { return div255(static_cast<unsigned>(s * b)); }

inline int screen_channel(int s, int b) {
    return 255 - div255((255u - static_cast<unsigned>(s)) * (255u - static_cast<unsigned>(b)));
}

// s < 128: ⌊2·s·b / 255⌋, else 255 − ⌊2(255 − s)(255 − b) / 255⌋. The upper
// half is expanded exactly (the terms of the product other than 2·s·b are
// multiples of 255), so both halves share one quotient and the row loop has
// no branch.
inline int hard_light_channel(int s, int b) {
    // With s = 200 and b = 100, q is 40000 / 255 = 156 and the upper half gives 600 - 255 - 156 =
    // 189, the same as 255 - 66 from the direct form.
    const int q = div255(static_cast<unsigned>(2 * s * b));
    return s < 128 ? q : 2 * (s + b) - 255 - q;
}

// Hard light with the arguments swapped, so the backdrop chooses the half.
inline int overlay_channel(int s, int b) { return hard_light_channel(b, s); }

inline int darken_channel(int s, int b) { return std::min(s, b); }

inline int lighten_channel(int s, int b) { return std::max(s, b); }

inline int color_dodge_channel(int s, int b) {
    // Tested before the source, so a black backdrop stays black even under a white source. The
    // next test keeps the divisor from reaching 0.
    if (b == 0) {
        return 0;
    }
    if (s == 255) {
        return 255;
    }
    // Doubling both sides and adding half the divisor rounds 255 × b / (255 - s) to nearest. For s
    // = 155 and b = 30 that is 15400 / 200 = 77, from an exact 76.5.
    return std::min(255, (510 * b + 255 - s) / (2 * (255 - s)));
}

inline int color_burn_channel(int s, int b) {
    // The mirror of colour dodge: a white backdrop wins over a black source, and s = 0 must be
    // caught before it becomes the divisor.
    if (b == 255) {
        return 255;
    }
    if (s == 0) {
        return 0;
    }
    return 255 - std::min(255, (510 * (255 - b) + s) / (2 * s));
}

inline int soft_light_channel(int s, int b) {
    const float sf = static_cast<float>(s) / 255.0f;
    const float bf = static_cast<float>(b) / 255.0f;
    float r;
    if (sf <= 0.5f) {
        r = bf - (1.0f - 2.0f * sf) * bf * (1.0f - bf);
    } else {
        // The two pieces meet at bf = 0.25, where both give 0.5, so there is no step in the tone.
        const float d = bf <= 0.25f ? ((16.0f * bf - 12.0f) * bf + 4.0f) * bf : std::sqrt(bf);
        r = (d - bf) * (2.0f * sf - 1.0f) + bf;
    }
    return clamp_byte(r * 255.0f);
}

inline int difference_channel(int s, int b) { return s > b ? s - b : b - s; }

inline int linear_burn_channel(int s, int b) { return std::max(0, s + b - 255); }

inline int pin_light_channel(int s, int b) {
    // At s = 128 the limit is 0 and the backdrop passes unchanged. At s = 255 the lower limit is
    // 254, not 255.
    return s < 128 ? std::min(b, 2 * s) : std::max(b, 2 * s - 256);
}

inline int exclusion_channel(int s, int b) {
    // Adding 127 rounds the quotient to nearest. Two whites give 510 - 2 × 255 = 0, and two values
    // of 128 give 256 - 2 × 64 = 128.
    return s + b - 2 * div255(static_cast<unsigned>(s * b + 127));
}

inline int linear_dodge_channel(int s, int b) { return std::min(255, s + b); }

inline int subtract_channel(int s, int b) { return std::max(0, b - s); }

inline int divide_channel(int s, int b) {
    // The backdrop is tested first, so 0 / 0 counts as 0, while any other backdrop over a zero
    // source gives 255.
    if (b == 0) {
        return 0;
    }
    if (s == 0) {
        return 255;
    }
    return std::min(255, (255 * b + s / 2) / s);
}

inline int vivid_light_channel(int s, int b) {
    // The extremes ignore the backdrop: a zero source gives 0 even on white, and a full source
    // gives 255 even on black.
    if (s == 0) {
        return 0;
    }
    if (s == 255) {
        return 255;
    }
    if (s < 128) {
        // Colour burn with the lower half of the source stretched over 0..255.
        const int u = (510 * s + 128) / 256;
        // Past this point b + u - 255 is at least 1, so the numerator stays positive. u itself
        // runs from 2 to 253 for sources 1..127, which makes it a valid divisor.
        if (b + u < 256) {
            return 0;
        }
        // Adding u - 1 instead of u makes an exact half round down. For s = 64, u is 128, and b =
        // 191 gives 32767 / 256 = 127 from an exact 127.5.
        return std::min(255, (510 * (b + u - 255) + u - 1) / (2 * u));
    }
    // Colour dodge with the upper half stretched: s = 128 gives t = 0, which leaves the backdrop
    // as it is, and s = 254 gives t = 253, so k is at least 2. For s = 192 and b = 50, k is 126
    // and the result 25626 / 252 = 101.
    const int t = (510 * (s - 128) + 127) / 254;
    const int k = 255 - t;
    return std::min(255, (510 * b + k) / (2 * k));
}

inline int linear_light_channel(int s, int b) {
    // A source of 128 leaves the backdrop unchanged. special_fill_stepped_channel at a fill of 255
    // gives this same sum.
    const int v = b + 2 * s - 256;
    return v < 0 ? 0 : std::min(255, v);
}

inline int hard_mix_channel(int s, int b) {
    int t;
    // Builds a vivid-light-like value and thresholds it at the end. The divisor here runs from 255
    // down to 1, and s = 0 has its own branch because 2 × s would be 0. For s = 100 and b = 180, t
    // is 255 - 95 = 160, which becomes 255.
    if (s >= 128) {
        t = std::min(255, 255 * b / (511 - 2 * s));
    } else if (s == 0) {
        t = b == 255 ? 255 : 0;
    } else {
        t = 255 - std::min(255, 255 * (255 - b) / (2 * s));
    }
    return t > 127 ? 255 : 0;
}

inline int reflect_channel(int s, int b) {
    return s == 255 ? 255 : std::min(255, b * b / (255 - s));
}

inline int glow_channel(int s, int b) {
    // Reflect with the arguments swapped, so here the backdrop of 255 must be kept away from the
    // division.
    return b == 255 ? 255 : std::min(255, s * s / (255 - b));
}

inline int negation_channel(int s, int b) {
    // The result peaks at 255 where s + b = 255 and falls off equally on both sides: 200 and 100
    // give d = -45 and so 210.
    const int d = 255 - s - b;
    return 255 - (d < 0 ? -d : d);
}

inline int xor_channel(int s, int b) { return s ^ b; }

inline int clamp_int_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A source of 128 is neutral here and in grain merge, which undoes this step with the same source
// unless a value was clamped.
inline int grain_extract_channel(int s, int b) { return clamp_int_byte(b - s + 128); }

inline int grain_merge_channel(int s, int b) { return clamp_int_byte(s + b - 128); }

inline int source_channel(int s, int) { return s; }

int blend_channel(int s, int b, BlendMode mode) {
    switch (mode) {
    case BlendMode::multiply: return multiply_channel(s, b);
    case BlendMode::screen: return screen_channel(s, b);
    case BlendMode::overlay: return overlay_channel(s, b);
    case BlendMode::darken: return darken_channel(s, b);
    case BlendMode::lighten: return lighten_channel(s, b);
    case BlendMode::color_dodge: return color_dodge_channel(s, b);
    case BlendMode::color_burn: return color_burn_channel(s, b);
    case BlendMode::hard_light: return hard_light_channel(s, b);
    case BlendMode::soft_light: return soft_light_channel(s, b);
    case BlendMode::difference: return difference_channel(s, b);
    case BlendMode::linear_burn: return linear_burn_channel(s, b);
    case BlendMode::pin_light: return pin_light_channel(s, b);
    case BlendMode::exclusion: return exclusion_channel(s, b);
    case BlendMode::linear_dodge: return linear_dodge_channel(s, b);
    case BlendMode::subtract: return subtract_channel(s, b);
    case BlendMode::divide: return divide_channel(s, b);
    case BlendMode::vivid_light: return vivid_light_channel(s, b);
    case BlendMode::linear_light: return linear_light_channel(s, b);
    case BlendMode::hard_mix: return hard_mix_channel(s, b);
    case BlendMode::reflect: return reflect_channel(s, b);
    case BlendMode::glow: return glow_channel(s, b);
    case BlendMode::negation: return negation_channel(s, b);
    case BlendMode::xor_: return xor_channel(s, b);
    case BlendMode::grain_extract: return grain_extract_channel(s, b);
    case BlendMode::grain_merge: return grain_merge_channel(s, b);
    default:
        // Normal, pass-through and dissolve have no case above and end here too, returning the
        // source. Modes blended on whole colours must be handled by blend_rgb before this call.
        if (blend_mode_is_krita_only(mode)) {
            return krita_blend_channel8(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(b),
                                        mode);
        }
        return s;
    }
}

// Luma weights 0.30, 0.59, 0.11, rounded to nearest.
inline int integer_luma(const ByteRgb& c) {
    // The weights add up to 200, so white stays 255, and adding 100 rounds to nearest.
    return (60 * c[0] + 118 * c[1] + 22 * c[2] + 100) / 200;
}

inline std::uint8_t unit_to_byte(double v) {
    return static_cast<std::uint8_t>(clamp_byte(static_cast<float>(v * 255.0)));
}

inline bool is_non_separable(BlendMode mode) {
    return mode == BlendMode::saturation || mode == BlendMode::luminosity ||
           mode == BlendMode::hue || mode == BlendMode::color;
}

// Integer nearest of n / 255 for any sign; n / 255 never falls on a half.
inline int nearest_div255(int n) { return n >= 0 ? (n + 127) / 255 : -((-n + 127) / 255); }

// Floor division for a positive divisor.
inline int floor_div(int n, int d) {
    const int q = n / d;
    // C++ division truncates towards zero, so a negative quotient with a remainder needs one less:
    // -7 / 2 gives -3 and becomes -4.
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The fill must be at least 1, and at most 254 for hard mix. The caller handles a fill of 0
// itself.
int special_fill_stepped_channel(int s, int b, BlendMode mode, int fill) {
    switch (mode) {
    case BlendMode::linear_light:
        // At a fill of 255 the scaled term is 2 × s - 255, and the final -1 makes the sum equal to
        // linear_light_channel.
        return clamp_int_byte(b + nearest_div255((2 * s - 255) * fill) - 1);
    case BlendMode::vivid_light:
        if (s < 128) {
            const int u = (510 * s + 128) / 256;
            // A product of 64898 or more rounds to 255 in nearest_div255, which would make u2 zero
            // and the division below fail. The same bound protects k in the upper half.
            if ((255 - u) * fill > 64897) {
                return 0;
            }
            const int u2 = 255 - nearest_div255((255 - u) * fill);
            if (b + u2 < 256) {
                return 0;
            }
            return std::min(255, (510 * (b + u2 - 255) + u2 - 1) / (2 * u2));
        } else {
            const int t = (510 * (s - 128) + 127) / 254;
            if (t * fill > 64897) {
                return 255;
            }
            const int k = 255 - nearest_div255(t * fill);
            return std::min(255, (510 * b + k) / (2 * k));
        }
    default: {  // hard mix; fill is at most 254 here
        // A smaller fill both weakens the subtraction and lowers the gain. For s = 155, b = 120
        // and fill = 51, m is 20 and the result 51204 / 408 = 125. The numerator can be negative
        // when b is below m, hence floor_div.
        const int m = nearest_div255((255 - s) * fill);
        return clamp_int_byte(floor_div(510 * (b - m) + 255 - fill, 2 * (255 - fill)));
    }
    }
}

// Row kernels: chunks of 16 bytes worked in local arrays so the compiler can
// vectorise the separable modes without alias checks; the tail runs bytewise.
constexpr std::size_t kChunk = 16;
constexpr std::uint8_t kAlphaKeep[kChunk] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF,
                                             0, 0, 0, 0xFF, 0, 0, 0, 0xFF};

template <class Kernel>
void separable_row(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                   std::size_t pixels, int channels, Kernel kernel) {
    // Counted in bytes because each colour byte is treated alike. With three channels a chunk may
    // therefore end in the middle of a pixel without harm.
    const std::size_t bytes = pixels * static_cast<std::size_t>(channels);
    std::size_t i = 0;
    std::uint8_t s[kChunk];
    std::uint8_t b[kChunk];
    std::uint8_t o[kChunk];
    if (channels == 3) {
        for (; i + kChunk <= bytes; i += kChunk) {
            std::memcpy(s, source + i, kChunk);
            std::memcpy(b, backdrop + i, kChunk);
            for (std::size_t k = 0; k < kChunk; ++k) {
                o[k] = static_cast<std::uint8_t>(kernel(s[k], b[k]));
            }
            std::memcpy(out + i, o, kChunk);
        }
        for (; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(kernel(source[i], backdrop[i]));
        }
        return;
    }
    // Four channels: the fourth byte of each pixel keeps what `out` holds.
    for (; i + kChunk <= bytes; i += kChunk) {
        std::memcpy(s, source + i, kChunk);
        std::memcpy(b, backdrop + i, kChunk);
        // The output is loaded first so that its fourth bytes can be merged back. Without this the
        // chunk store would overwrite them with leftovers of the local array.
        std::memcpy(o, out + i, kChunk);
        for (std::size_t k = 0; k < kChunk; ++k) {
            const auto r = static_cast<std::uint8_t>(kernel(s[k], b[k]));
            o[k] = static_cast<std::uint8_t>((r & ~kAlphaKeep[k]) | (o[k] & kAlphaKeep[k]));
        }
        std::memcpy(out + i, o, kChunk);
    }
    for (; i < bytes; ++i) {
        // Chunks of 16 hold whole four-byte pixels, so i still starts on a pixel boundary and its
        // low two bits give the channel.
        if ((i & 3) != 3) {
            out[i] = static_cast<std::uint8_t>(kernel(source[i], backdrop[i]));
        }
    }
}

// Each case gets its own row loop with the kernel fixed at compile time, so the mode is chosen
// once per row instead of once per byte.
#define VELMOR_SEPARABLE_ROW(mode_name, kernel_name)                                         \
    case BlendMode::mode_name:                                                               \
        separable_row(source, backdrop, out, pixels, channels,                               \
                      [](int s, int b) { return kernel_name(s, b); });                       \
        return true;

// The modes whose row is a plain map of byte pairs; false for the rest.
bool separable_row_for_mode(const std::uint8_t* source, const std::uint8_t* backdrop,
                            std::uint8_t* out, std::size_t pixels, int channels, BlendMode mode) {
    switch (mode) {
        VELMOR_SEPARABLE_ROW(pass_through, source_channel)
        VELMOR_SEPARABLE_ROW(normal, source_channel)
        VELMOR_SEPARABLE_ROW(dissolve, source_channel)
        VELMOR_SEPARABLE_ROW(multiply, multiply_channel)
        VELMOR_SEPARABLE_ROW(screen, screen_channel)
        VELMOR_SEPARABLE_ROW(overlay, overlay_channel)
        VELMOR_SEPARABLE_ROW(darken, darken_channel)
        VELMOR_SEPARABLE_ROW(lighten, lighten_channel)
        VELMOR_SEPARABLE_ROW(color_dodge, color_dodge_channel)
        VELMOR_SEPARABLE_ROW(color_burn, color_burn_channel)
        VELMOR_SEPARABLE_ROW(hard_light, hard_light_channel)
        VELMOR_SEPARABLE_ROW(soft_light, soft_light_channel)
        VELMOR_SEPARABLE_ROW(difference, difference_channel)
        VELMOR_SEPARABLE_ROW(linear_burn, linear_burn_channel)
        VELMOR_SEPARABLE_ROW(pin_light, pin_light_channel)
        VELMOR_SEPARABLE_ROW(exclusion, exclusion_channel)
        VELMOR_SEPARABLE_ROW(linear_dodge, linear_dodge_channel)
        VELMOR_SEPARABLE_ROW(subtract, subtract_channel)
        VELMOR_SEPARABLE_ROW(divide, divide_channel)
        VELMOR_SEPARABLE_ROW(vivid_light, vivid_light_channel)
        VELMOR_SEPARABLE_ROW(linear_light, linear_light_channel)
        VELMOR_SEPARABLE_ROW(hard_mix, hard_mix_channel)
        VELMOR_SEPARABLE_ROW(reflect, reflect_channel)
        VELMOR_SEPARABLE_ROW(glow, glow_channel)
        VELMOR_SEPARABLE_ROW(negation, negation_channel)
        VELMOR_SEPARABLE_ROW(xor_, xor_channel)
        VELMOR_SEPARABLE_ROW(grain_extract, grain_extract_channel)
        VELMOR_SEPARABLE_ROW(grain_merge, grain_merge_channel)
    default:
        if (blend_mode_is_krita_only(mode)) {
            separable_row(source, backdrop, out, pixels, channels, [mode](int s, int b) {
                return krita_blend_channel8(static_cast<std::uint8_t>(s),
                                            static_cast<std::uint8_t>(b), mode);
            });
            return true;
        }
        // An unknown mode paints the source, as the fallback of blend_channel does. Known modes
        // that reach the final return need whole colours and are left to the caller.
        if (!blend_mode_is_known(mode)) {
            separable_row(source, backdrop, out, pixels, channels, source_channel);
            return true;
        }
        return false;
    }
}

#undef VELMOR_SEPARABLE_ROW

template <class Predicate>
bool any_layer_mode(const std::vector<Layer>& layers, Predicate predicate) {
    for (const Layer& layer : layers) {
        // A layer's own mode is tested before its children, and the search stops at the first
        // match. An empty list gives false.
        if (predicate(layer.blend_mode()) || any_layer_mode(layer.children(), predicate)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ByteRgb blend_rgb(const ByteRgb& source, const ByteRgb& backdrop, BlendMode mode) noexcept {
    // The whole-colour modes must be sorted out before the channel loop, which would treat them as
    // a plain copy of the source.
    if (blend_mode_is_gimp_color_model(mode)) {
        const UnitRgb s = {source[0] / 255.0, source[1] / 255.0, source[2] / 255.0};
        const UnitRgb b = {backdrop[0] / 255.0, backdrop[1] / 255.0, backdrop[2] / 255.0};
        const UnitRgb r = gimp_blend_unit(s, b, mode);
        return {unit_to_byte(r[0]), unit_to_byte(r[1]), unit_to_byte(r[2])};
    }
    if (mode == BlendMode::darker_color || mode == BlendMode::lighter_color) {
        const int ls = integer_luma(source);
        const int lb = integer_luma(backdrop);
        // Both comparisons are strict, so equal luma keeps the backdrop.
        const bool take_source = mode == BlendMode::darker_color ? ls < lb : ls > lb;
        return take_source ? source : backdrop;
    }
    if (is_non_separable(mode)) {
        const UnitRgb s = {source[0] / 255.0, source[1] / 255.0, source[2] / 255.0};
        const UnitRgb b = {backdrop[0] / 255.0, backdrop[1] / 255.0, backdrop[2] / 255.0};
        const UnitRgb r = detail::non_separable_blend_unit(s, b, mode, true,
                                                           detail::SetSatRule::standard);
        return {unit_to_byte(r[0]), unit_to_byte(r[1]), unit_to_byte(r[2])};
    }
    ByteRgb out;
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(blend_channel(source[c], backdrop[c], mode));
    }
    return out;
}

void detail::blend_rgb_row_portable(const std::uint8_t* source, const std::uint8_t* backdrop,
                                    std::uint8_t* out, std::size_t pixels, int channels,
                                    BlendMode mode) noexcept {
    if (separable_row_for_mode(source, backdrop, out, pixels, channels, mode)) {
        return;
    }
    const auto step = static_cast<std::size_t>(channels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t i = p * step;
        // All three channels are read into temporaries before the first write, so a row can be
        // blended in place. With four channels the fourth byte is not touched, as in the separable
        // loops.
        const ByteRgb r = blend_rgb({source[i], source[i + 1], source[i + 2]},
                                    {backdrop[i], backdrop[i + 1], backdrop[i + 2]}, mode);
        out[i] = r[0];
        out[i + 1] = r[1];
        out[i + 2] = r[2];
    }
}

ByteRgb composite_blended_rgb(const ByteRgb& source, const ByteRgb& backdrop, BlendMode mode,
                              float source_alpha, float backdrop_alpha) noexcept {
    const float as = clamp_unit(source_alpha);
    const float ab = clamp_unit(backdrop_alpha);
    // Alpha of the union of both: 0.5 over 0.5 gives 0.75. If both are 0 there is no colour to
    // mix, and black is returned.
    const float ao = as + ab * (1.0f - as);
    if (ao <= 0.0f) {
        return {0, 0, 0};
    }
    return detail::source_over_blended(source, backdrop, blend_rgb(source, backdrop, mode), as, ab,
                                       ao);
}

// Decides each pixel as fully on or off from a hash of its position and the field. No state is
// kept, so redrawing any part of an image in any order gives the same pattern.
float dissolve_coverage(int x, int y, float opacity, DissolveField field) noexcept {
    const float o = clamp_unit(opacity);
    if (!(o > 0.0f)) {
        return 0.0f;
    }
    if (o >= 1.0f) {
        return 1.0f;
    }
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
    // Going through 32 unsigned bits keeps a negative x from extending its sign into the half that
    // holds y.
    const std::uint64_t pos = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                              static_cast<std::uint64_t>(static_cast<std::uint32_t>(x));
    std::uint64_t h = (static_cast<std::uint64_t>(field) * kGolden) ^ pos;
    h += kGolden;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    // Keeps the top 24 bits, a value from 0 to 16777215. An opacity of 0.25 gives a threshold of
    // 4194304, so a quarter of the possible values pass.
    const std::uint64_t v = h >> 40;
    const auto threshold = static_cast<std::uint64_t>(std::lround(o * 16777216.0f));
    return threshold > v ? 1.0f : 0.0f;
}

std::pair<ByteRgb, float> composite_special_fill_rgb(const ByteRgb& source,
                                                     const ByteRgb& backdrop, BlendMode mode,
                                                     float opacity, float fill_opacity,
                                                     float mask, float backdrop_alpha) noexcept {
    const float o = clamp_unit(opacity);
    const float f = clamp_unit(fill_opacity);
    const float k = clamp_unit(mask);
    const float ab = clamp_unit(backdrop_alpha);

    ByteRgb blended;
    if (mode == BlendMode::vivid_light || mode == BlendMode::linear_light ||
        mode == BlendMode::hard_mix) {
        int fill = static_cast<int>(std::lround(255.0f * f));
        // Moves 128..255 down to 127..254. A fill of 255 would make the hard mix divisor 2 × (255
        // - fill) zero.
        if (mode == BlendMode::hard_mix && fill > 127) {
            --fill;
        }
        for (int c = 0; c < 3; ++c) {
            blended[c] = fill <= 0 ? backdrop[c]
                                   : static_cast<std::uint8_t>(special_fill_stepped_channel(
                                         source[c], backdrop[c], mode, fill));
        }
    } else {
        const float neutral =
            (mode == BlendMode::color_burn || mode == BlendMode::linear_burn) ? 255.0f : 0.0f;
        float sf[3];
        ByteRgb moved;
        for (int c = 0; c < 3; ++c) {
            // Pulls the source towards the colour that has no effect, white for the burns and
            // black otherwise, as fill drops. In a burn at half fill, 55 becomes 155.
            sf[c] = (static_cast<float>(source[c]) - neutral) * f + neutral;
            moved[c] = static_cast<std::uint8_t>(clamp_byte(sf[c]));
        }
        if (mode == BlendMode::color_burn) {
            for (int c = 0; c < 3; ++c) {
                if (sf[c] <= 0.0f) {
                    // A white backdrop stays white, as in the plain colour burn and
                    // as the quotient below gives for any positive source.
                    blended[c] = backdrop[c] == 255 ? 255 : 0;
                    continue;
                }
                // Uses the unrounded source. At sf = 255 a backdrop of 155 gives floor(25600 /
                // 255) = 100 and so 155 again, which keeps white neutral.
                const float q = std::floor(static_cast<float>((255 - backdrop[c]) * 256) / sf[c]);
                // A tiny source makes q very large, so the limit is tested before the conversion
                // to int.
                blended[c] = q > 255.0f ? 0 : static_cast<std::uint8_t>(255 - static_cast<int>(q));
            }
        } else if (mode == BlendMode::color_dodge) {
            for (int c = 0; c < 3; ++c) {
                // A source of 0 gives a divisor of 256 and returns the backdrop. With sf = 128 a
                // backdrop of 100 becomes 25600 / 128 = 200.
                const float d = 256.0f - sf[c];
                blended[c] = d <= 0.0f ? 255
                                       : static_cast<std::uint8_t>(clamp_byte(
                                             static_cast<float>(backdrop[c] * 256) / d));
            }
        } else {
            blended = blend_rgb(moved, backdrop, mode);
        }
    }

    const float u = o * k;
    // Coverage includes the fill, but the blended colour below is weighted by u alone, because
    // fill has already acted inside it.
    const float w = f * u;
    const float ao = w + ab * (1.0f - w);
    if (ao <= 0.0f) {
        return {ByteRgb{0, 0, 0}, ao};
    }
    ByteRgb out;
    for (int c = 0; c < 3; ++c) {
        const float p = blended[c];
        const float s = source[c];
        const float b = backdrop[c];
        // Blended colour where both layers cover, plain source where the backdrop is absent, and
        // backdrop where the source is absent. The three weights add up to ao, so dividing by it
        // gives a true average.
        const float v = p * u * ab + s * w * (1.0f - ab) + b * ab * (1.0f - u);
        out[c] = static_cast<std::uint8_t>(clamp_byte(v / ao));
    }
    return {out, ao};
}

bool layers_use_paint_dot_net_blend_modes(const std::vector<Layer>& layers) noexcept {
    return any_layer_mode(layers, [](BlendMode m) { return blend_mode_is_paint_dot_net_only(m); });
}

bool layers_use_gimp_blend_modes(const std::vector<Layer>& layers) noexcept {
    return any_layer_mode(layers, [](BlendMode m) { return blend_mode_is_gimp_only(m); });
}

namespace detail {

namespace {

using Unit3 = std::array<double, 3>;

double lum(const Unit3& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

double sat(const Unit3& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

Unit3 set_sat(const Unit3& c, double s, SetSatRule rule) {
    const double hi = std::max({c[0], c[1], c[2]});
    const double lo = std::min({c[0], c[1], c[2]});
    // A gray has no hue to stretch, and the divisions below would be by zero. Black is enough,
    // since set_lum afterwards shifts it to the wanted luminosity.
    if (!(hi > lo)) {
        return {0.0, 0.0, 0.0};
    }
    Unit3 out;
    if (rule == SetSatRule::aseprite) {
        for (int i = 0; i < 3; ++i) {
            out[i] = (c[i] - lo) * s / (hi - lo);
        }
        // Writes s exactly into one largest channel. On a tie the highest index takes it.
        out[c[2] == hi ? 2 : (c[1] == hi ? 1 : 0)] = s;
        return out;
    }
    int imax = 0;
    int imin = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[imax]) {
            imax = i;
        }
        if (c[i] < c[imin]) {
            imin = i;
        }
    }
    // The three indices add up to 3, and hi > lo ensures that the two found differ. For (0.2, 0.8,
    // 0.5) and s = 0.3 the middle becomes 0.3 × 0.3 / 0.6 = 0.15, giving (0, 0.3, 0.15).
    const int imid = 3 - imax - imin;
    out[imid] = (c[imid] - c[imin]) * s / (c[imax] - c[imin]);
    out[imax] = s;
    out[imin] = 0.0;
    return out;
}

Unit3 set_lum(const Unit3& c, double l, bool clip_color) {
    // Adding the same amount to each channel changes the luminosity and keeps their differences,
    // but may leave 0..1.
    const double d = l - lum(c);
    Unit3 out = {c[0] + d, c[1] + d, c[2] + d};
    if (!clip_color) {
        return out;
    }
    const double shifted = lum(out);
    const double n = std::min({out[0], out[1], out[2]});
    const double x = std::max({out[0], out[1], out[2]});
    // Shrinks the colour towards its luminosity until the lowest channel is 0. Red at luminosity
    // 0.1 shifts to (0.8, -0.2, -0.2) and ends near (0.333, 0, 0), still at 0.1. Inputs within
    // 0..1 have a spread of at most 1, so this case and the one below cannot both occur.
    if (n < 0.0 && shifted - n > 0.0) {
        for (double& v : out) {
            v = shifted + (v - shifted) * shifted / (shifted - n);
        }
    }
    if (x > 1.0 && x - shifted > 0.0) {
        for (double& v : out) {
            v = shifted + (v - shifted) * (1.0 - shifted) / (x - shifted);
        }
    }
    return out;
}

}  // namespace

std::array<double, 3> non_separable_blend_unit(const std::array<double, 3>& source,
                                               const std::array<double, 3>& backdrop,
                                               BlendMode mode, bool clip_color,
                                               SetSatRule rule) noexcept {
    // Hue, saturation and colour keep the luminosity of the backdrop, and luminosity takes it from
    // the source. Saturation is set before luminosity, because set_sat moves the lowest channel to
    // 0 and so changes the brightness.
    switch (mode) {
    case BlendMode::hue:
        return set_lum(set_sat(source, sat(backdrop), rule), lum(backdrop), clip_color);
    case BlendMode::saturation:
        return set_lum(set_sat(backdrop, sat(source), rule), lum(backdrop), clip_color);
    case BlendMode::color:
        return set_lum(source, lum(backdrop), clip_color);
    case BlendMode::luminosity:
        return set_lum(backdrop, lum(source), clip_color);
    default:
        return source;
    }
}

}  // namespace detail

}  // namespace velmor
