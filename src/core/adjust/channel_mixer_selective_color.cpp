/*
 * Mixes channels by percentage rows and shifts colours by ink corrections for nine colour ranges.
 * The CMYK mixer works in two steps: the settings are first turned into four rows of whole-number
 * weights in 1024ths, and those rows are then applied to each set of ink values. Ink values are
 * inverted, with full scale meaning no ink, so the mixing takes place on full scale minus the
 * value. Selective colour computes range weights that sum to 1 and blends one limited change per
 * range.
 */
#include "core/adjust/channel_mixer_selective_color.h"

#include "core/adjust/adjustment_maths_p.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::clamp_finite;

bool row_is(const ChannelMixerRow& row, int r, int g, int b) noexcept {
    return row.from_red == r && row.from_green == g && row.from_blue == b && row.constant == 0;
}

// The first four entries line up with the four ink values and entry 4 is the constant; both mixing
// functions rely on this order.
std::array<int, 5> weight_row(const ChannelMixerRow& row, std::int32_t from_black) noexcept {
    return {channel_mixer_weight(row.from_red), channel_mixer_weight(row.from_green),
            channel_mixer_weight(row.from_blue), channel_mixer_weight(from_black), channel_mixer_weight(row.constant)};
}

std::uint16_t mix_sixteen_bit(const std::array<int, 5>& w, const std::array<std::uint16_t, 4>& values) noexcept {
    std::int64_t sum = std::int64_t{32768} * w[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // Rescales the ink amount to 0..32768 with rounding: value 0 gives 32768 and value 65535
        // gives 0.
        const std::int64_t amount = ((65535 - std::int64_t{values[i]}) * 32768 + 32767) / 65535;
        sum += std::int64_t{w[i]} * amount;
    }
    // Division truncates towards zero, so −1535 still yields (−1023) / 1024 = 0 while −1536 would
    // yield −1. Returning no ink below that point keeps q from being negative.
    if (sum < -1535) {
        return 65535;
    }
    const std::int64_t q = std::min<std::int64_t>((sum + 512) / 1024, 32768);
    return static_cast<std::uint16_t>(65535 - (q * 65535 + 16384) / 32768);
}

// The same mix without the 32768 step. At full scale 255 a value of 55 is an amount of 200; a
// weight of 512 gives (102400 + 512) / 1024 = 100, stored as 155.
std::uint16_t mix_at_scale(const std::array<int, 5>& w, const std::array<std::uint16_t, 4>& values,
                           std::int64_t full) noexcept {
    std::int64_t sum = full * w[4];
    for (std::size_t i = 0; i < 4; ++i) {
        sum += std::int64_t{w[i]} * (full - values[i]);
    }
    const std::int64_t q = std::clamp<std::int64_t>((sum + 512) / 1024, 0, full);
    return static_cast<std::uint16_t>(full - q);
}

}  // namespace

ChannelMixerRow clamp_channel_mixer_row(ChannelMixerRow row) noexcept {
    row.from_red = std::clamp(row.from_red, -200, 200);
    row.from_green = std::clamp(row.from_green, -200, 200);
    row.from_blue = std::clamp(row.from_blue, -200, 200);
    row.constant = std::clamp(row.constant, -200, 200);
    return row;
}

int channel_mixer_weight(int percent) noexcept {
    // The division drops the fraction towards zero: 100 percent is exactly 1024, while 33 percent
    // is 337 and −33 percent is −337.
    return std::clamp(percent, -200, 200) * 1024 / 100;
}

// k is multiplied by the constant, so it sets how much a constant of 100 percent adds: 255 with k
// = 255. The result is neither rounded nor limited.
double channel_mixer_transfer(const ChannelMixerRow& row, double r, double g, double b, double k) noexcept {
    return (r * channel_mixer_weight(row.from_red) + g * channel_mixer_weight(row.from_green) +
            b * channel_mixer_weight(row.from_blue) + k * channel_mixer_weight(row.constant)) /
           1024.0;
}

CmykMixerWeights cmyk_channel_mixer_weights(const ChannelMixerAdjustment& m) noexcept {
    CmykMixerWeights w{};
    if (m.monochrome) {
        // Only the black row is filled. The other three stay all 0, which mixes to an amount of 0,
        // so those outputs come out at full scale, without ink.
        w[3] = weight_row(m.gray, m.inks ? m.inks->red_from_black : 0);
        return w;
    }
    w[0] = weight_row(m.red, m.inks ? m.inks->red_from_black : 0);
    w[1] = weight_row(m.green, m.inks ? m.inks->green_from_black : 0);
    w[2] = weight_row(m.blue, m.inks ? m.inks->blue_from_black : 0);
    // Without ink settings black passes through with a weight of 1024.
    w[3] = m.inks ? weight_row(m.inks->black, m.inks->black_from_black) : std::array<int, 5>{0, 0, 0, 1024, 0};
    return w;
}

std::array<std::uint16_t, 4> mix_cmyk_inks(const CmykMixerWeights& weights, const std::array<std::uint16_t, 4>& values,
                                           int full_scale) noexcept {
    const int full = std::clamp(full_scale, 1, 65535);
    std::array<std::uint16_t, 4> out{};
    for (std::size_t row = 0; row < 4; ++row) {
        out[row] = full == 65535 ? mix_sixteen_bit(weights[row], values) : mix_at_scale(weights[row], values, full);
    }
    return out;
}

bool ChannelMixerAdjustment::has_effect() const noexcept {
    if (monochrome) {
        return true;
    }
    if (inks && (inks->red_from_black != 0 || inks->green_from_black != 0 || inks->blue_from_black != 0 ||
                 inks->black_from_black != 100 || !row_is(inks->black, 0, 0, 0))) {
        return true;
    }
    return !row_is(red, 100, 0, 0) || !row_is(green, 0, 100, 0) || !row_is(blue, 0, 0, 100);
}

SelectiveColorAdjustment clamp_selective_color(SelectiveColorAdjustment adjustment) noexcept {
    for (SelectiveColorCorrection& c : adjustment.corrections) {
        c.cyan = std::clamp(c.cyan, -100, 100);
        c.magenta = std::clamp(c.magenta, -100, 100);
        c.yellow = std::clamp(c.yellow, -100, 100);
        c.black = std::clamp(c.black, -100, 100);
    }
    return adjustment;
}

bool SelectiveColorAdjustment::has_effect() const noexcept {
    return std::any_of(corrections.begin(), corrections.end(), [](const SelectiveColorCorrection& c) {
        return c.cyan != 0 || c.magenta != 0 || c.yellow != 0 || c.black != 0;
    });
}

std::array<double, 3> selective_color_transfer(const SelectiveColorAdjustment& stored, double r, double g,
                                               double b) noexcept {
    enum Range { reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks };
    const SelectiveColorAdjustment a = clamp_selective_color(stored);
    const std::array<double, 3> in{clamp_finite(r, 0.0, 255.0) / 255.0, clamp_finite(g, 0.0, 255.0) / 255.0,
                                   clamp_finite(b, 0.0, 255.0) / 255.0};
    const double mx = std::max({in[0], in[1], in[2]});
    const double mn = std::min({in[0], in[1], in[2]});
    const double md = in[0] + in[1] + in[2] - mx - mn;

    // The nine weights sum to 1 for every colour, apart from floating-point rounding: (0.8, 0.6,
    // 0.2) gives reds 0.2, yellows 0.4 and neutrals 0.4. Changing one formula alone breaks this
    // sum, on which the range of the result depends.
    std::array<double, 9> weights{};
    // Separate tests instead of a chain are harmless for ties: when two channels share the
    // maximum, mx − md is 0 for both, and the minimum behaves likewise.
    if (in[0] == mx) {
        weights[reds] = mx - md;
    }
    if (in[1] == mx) {
        weights[greens] = mx - md;
    }
    if (in[2] == mx) {
        weights[blues] = mx - md;
    }
    if (in[0] == mn) {
        weights[cyans] = md - mn;
    }
    if (in[1] == mn) {
        weights[magentas] = md - mn;
    }
    if (in[2] == mn) {
        weights[yellows] = md - mn;
    }
    if (mn > 0.5) {
        weights[whites] = 2.0 * (mn - 0.5);
    }
    if (mx < 0.5) {
        weights[blacks] = 2.0 * (0.5 - mx);
    }
    const bool pure_black = mx == 0.0 && mn == 0.0;
    const bool pure_white = mx == 1.0 && mn == 1.0;
    if (!pure_black && !pure_white) {
        weights[neutrals] = 1.0 - (std::abs(mn - 0.5) + std::abs(mx - 0.5));
    }

    std::array<double, 3> out = in;
    for (std::size_t range = 0; range < 9; ++range) {
        const double v = weights[range];
        if (v == 0.0) {
            continue;
        }
        const SelectiveColorCorrection& c = a.corrections[range];
        const double pk = c.black / 100.0;
        const std::array<double, 3> inks{c.cyan / 100.0, c.magenta / 100.0, c.yellow / 100.0};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            // Equals 1 − (1 + ink)(1 + black), so black also strengthens the ink correction. Cyan
            // 50 and black 20 give −(0.5 + 0.2 + 0.1) = −0.8, and the relative method reduces that
            // to −0.32 for a channel at 0.6.
            double change = -(inks[ch] + pk + inks[ch] * pk);
            if (!a.absolute) {
                change *= 1.0 - in[ch];
            }
            // The limit is taken from the input channel, not the running result, so the order of
            // the ranges does not matter. As each change alone stays within 0..1 and the weights
            // sum to 1, the blended channel does too.
            change = std::clamp(change, -in[ch], 1.0 - in[ch]);
            out[ch] += v * change;
        }
    }
    return {out[0] * 255.0, out[1] * 255.0, out[2] * 255.0};
}

}  // namespace velmor
