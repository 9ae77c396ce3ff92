/*
 * Checks the channel mixer and the selective colour correction against tables of settings and
 * expected values. The mixer tests go from percentages to integer weights in 1/1024, then to the
 * RGB mix and to the CMYK weight table that mix_cmyk_inks applies. The selective colour tests
 * correct one range or the whole set and look at the resulting channels. Stored values may lie
 * outside their limits, so INT_MIN and INT_MAX appear among the inputs of both parts.
 */
#include "core/adjust/channel_mixer_selective_color.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace velmor {
namespace {

TEST(ChannelMixer, Weights) {
    struct Case {
        int percent;
        int weight;
    };
    // A weight is the percentage limited to ±200, times 1024 / 100, with the fraction dropped
    // toward zero: 33 gives 337.92 and so 337, and −33 gives −337, not −338. INT_MAX ends as 2048
    // instead of overflowing.
    const Case cases[] = {{100, 1024}, {33, 337},    {-33, -337},     {250, 2048}, {-250, -2048},
                          {1, 10},     {-1, -10},    {0, 0},          {200, 2048}, {INT_MAX, 2048},
                          {INT_MIN, -2048}, {50, 512}, {40, 409}};
    for (const Case& c : cases) {
        EXPECT_EQ(channel_mixer_weight(c.percent), c.weight) << c.percent;
    }
    // The constant has the same ±200 limit as the colour entries.
    const ChannelMixerRow row = clamp_channel_mixer_row({300, -300, 5, INT_MIN});
    EXPECT_EQ(row.from_red, 200);
    EXPECT_EQ(row.from_green, -200);
    EXPECT_EQ(row.from_blue, 5);
    EXPECT_EQ(row.constant, -200);
}

TEST(ChannelMixer, Transfer) {
    // k is what a constant of 100 % adds: 255 for levels, and 1.5 in the last case to show that it
    // is used as given.
    struct Case {
        ChannelMixerRow row;
        double r, g, b, k;
        double out;
    };
    const Case cases[] = {
        {{100, 0, 0, 0}, 37.25, 200, 90, 255, 37.25},
        {{50, 50, 0, 10}, 100, 200, 50, 255, (100 * 512 + 200 * 512 + 255 * 102) / 1024.0},
        {{300, 0, 0, 0}, 200, 0, 0, 255, 400},  // the weight clamps, the result does not
        {{0, 0, -100, 0}, 0, 0, 90, 255, -90},
        {{0, 0, 0, 100}, 10, 20, 30, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        // In the second case 10 % has become the weight 102, so the sum is 51200 + 102400 + 26010
        // = 179610, and over 1024 about 175.4.
        EXPECT_DOUBLE_EQ(channel_mixer_transfer(c.row, c.r, c.g, c.b, c.k), c.out);
    }
}

TEST(ChannelMixer, CmykWeights) {
    using Row = std::array<int, 5>;
    const ChannelMixerAdjustment plain;
    // Rows are the output inks cyan, magenta, yellow and black; columns are the same inks as
    // sources, then the constant. 1024 on the diagonal leaves the inks as they are.
    const CmykMixerWeights identity = cmyk_channel_mixer_weights(plain);
    EXPECT_EQ(identity[0], (Row{1024, 0, 0, 0, 0}));
    EXPECT_EQ(identity[1], (Row{0, 1024, 0, 0, 0}));
    EXPECT_EQ(identity[2], (Row{0, 0, 1024, 0, 0}));
    EXPECT_EQ(identity[3], (Row{0, 0, 0, 1024, 0}));

    ChannelMixerAdjustment mono;
    mono.monochrome = true;
    // Monochrome routes the gray row into black: 40, 40 and 20 percent become 409, 409 and 204.
    // The colour rows are zero, which empties those inks.
    const CmykMixerWeights gray = cmyk_channel_mixer_weights(mono);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(gray[row], (Row{0, 0, 0, 0, 0}));
    }
    EXPECT_EQ(gray[3], (Row{409, 409, 204, 0, 0}));
    mono.inks = ChannelMixerInks{};
    // In monochrome the black source of the black row is read from red_from_black, so 30 % appears
    // as 307 in the last row.
    mono.inks->red_from_black = 30;
    mono.gray.constant = -10;
    EXPECT_EQ(cmyk_channel_mixer_weights(mono)[3], (Row{409, 409, 204, 307, -102}));

    ChannelMixerAdjustment inks;
    inks.inks = ChannelMixerInks{};
    // Outside monochrome green_from_black lands in the magenta row, while black and
    // black_from_black fill the black row. Row 0 changes in its constant alone, 7 % being 71.
    inks.inks->green_from_black = -50;
    inks.inks->black_from_black = 80;
    inks.inks->black = {10, 20, 30, 5};
    inks.red.constant = 7;
    const CmykMixerWeights w = cmyk_channel_mixer_weights(inks);
    EXPECT_EQ(w[0], (Row{1024, 0, 0, 0, 71}));
    EXPECT_EQ(w[1], (Row{0, 1024, 0, -512, 0}));
    EXPECT_EQ(w[3], (Row{102, 204, 307, 819, 51}));
}

TEST(ChannelMixer, InkMixing) {
    using Inks = std::array<std::uint16_t, 4>;
    const CmykMixerWeights identity = cmyk_channel_mixer_weights(ChannelMixerAdjustment{});
    for (int v = 0; v < 256; ++v) {
        const auto u = static_cast<std::uint16_t>(v);
        // 255 stands for no ink and 0 for full ink; the identity must return the 256 byte values
        // unchanged.
        EXPECT_EQ(mix_cmyk_inks(identity, {u, u, u, u}, 255), (Inks{u, u, u, u}));
    }
    // 16-bit data passes through the 0..32768 scale.
    EXPECT_EQ(mix_cmyk_inks(identity, {0, 65535, 1, 65534}, 65535), (Inks{0, 65535, 2, 65533}));

    // Monochrome: black from 40 % cyan, 40 % magenta and 20 % yellow; the
    // colour inks are emptied.
    ChannelMixerAdjustment mono;
    mono.monochrome = true;
    const CmykMixerWeights gray = cmyk_channel_mixer_weights(mono);
    // Full cyan, magenta and yellow make 1022 × 255 / 1024, which rounds to 255, so black comes
    // out full, stored as 0.
    EXPECT_EQ(mix_cmyk_inks(gray, {0, 0, 0, 255}, 255), (Inks{255, 255, 255, 0}));
    EXPECT_EQ(mix_cmyk_inks(gray, {0, 255, 255, 255}, 255), (Inks{255, 255, 255, 153}));  // q = ⌊(409·255+512)/1024⌋
    // The weights add up to 1022 of 1024, which the finer scale shows.
    EXPECT_EQ(mix_cmyk_inks(gray, {0, 0, 0, 65535}, 65535), (Inks{65535, 65535, 65535, 128}));

    // Sums below zero mean no ink.
    CmykMixerWeights negative{};
    // Input 0 is full ink, so these five weights sum to −10 times full ink, and the result is held
    // at the no-ink end.
    negative[0] = {-2048, -2048, -2048, -2048, -2048};
    EXPECT_EQ(mix_cmyk_inks(negative, {0, 0, 0, 0}, 255)[0], 255);
    EXPECT_EQ(mix_cmyk_inks(negative, {0, 0, 0, 0}, 65535)[0], 65535);
    // Weights of any size do not overflow.
    CmykMixerWeights huge{};
    // These weights do not pass through channel_mixer_weight and its limit, so the mixing itself
    // has to cope with their size. The sum is held at full ink, 0.
    huge[1] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    EXPECT_EQ(mix_cmyk_inks(huge, {0, 0, 0, 0}, 255)[1], 0);
    EXPECT_EQ(mix_cmyk_inks(huge, {0, 0, 0, 0}, 65535)[1], 0);
    // A full scale below 1 counts as 1.
    EXPECT_EQ(mix_cmyk_inks(identity, {0, 1, 0, 1}, 0), (Inks{0, 1, 0, 1}));
}

TEST(ChannelMixer, EffectTest) {
    struct Case {
        const char* what;
        std::function<void(ChannelMixerAdjustment&)> edit;
        bool effect;
    };
    // The gray row counts under monochrome alone, so changing it by itself has no effect, while
    // monochrome has one even with the other settings at their defaults.
    const std::vector<Case> cases = {
        {"defaults", [](ChannelMixerAdjustment&) {}, false},
        {"gray row alone", [](ChannelMixerAdjustment& m) { m.gray = {0, 0, 0, 0}; }, false},
        {"identity inks", [](ChannelMixerAdjustment& m) { m.inks = ChannelMixerInks{}; }, false},
        {"monochrome", [](ChannelMixerAdjustment& m) { m.monochrome = true; }, true},
        {"red row", [](ChannelMixerAdjustment& m) { m.red.from_blue = 1; }, true},
        {"blue constant", [](ChannelMixerAdjustment& m) { m.blue.constant = -1; }, true},
        {"black from black", [](ChannelMixerAdjustment& m) {
             m.inks = ChannelMixerInks{};
             m.inks->black_from_black = 90;
         }, true},
        {"black row constant", [](ChannelMixerAdjustment& m) {
             m.inks = ChannelMixerInks{};
             m.inks->black.constant = 3;
         }, true},
        {"magenta from black", [](ChannelMixerAdjustment& m) {
             m.inks = ChannelMixerInks{};
             m.inks->green_from_black = 3;
         }, true},
    };
    for (const Case& c : cases) {
        ChannelMixerAdjustment m;
        c.edit(m);
        EXPECT_EQ(m.has_effect(), c.effect) << c.what;
    }
}

// range is an index into corrections, in the order of the enum in the Transfer test below; the
// other ranges keep their defaults.
SelectiveColorAdjustment selective(bool absolute, int range, SelectiveColorCorrection c) {
    SelectiveColorAdjustment a;
    a.absolute = absolute;
    a.corrections[static_cast<std::size_t>(range)] = c;
    return a;
}

TEST(SelectiveColor, Transfer) {
    enum { reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks };
    using Rgb = std::array<double, 3>;
    struct Case {
        const char* what;
        Rgb in;
        SelectiveColorAdjustment a;
        Rgb out;
    };
    // A correction lists cyan, magenta, yellow and black, and an ink is 255 minus its channel.
    // Absolute mode adds a percentage of full ink, relative mode a percentage of the ink present.
    // Pure red holds no cyan, so +100 % relative leaves it alone, while absolute takes its red
    // channel to 0.
    const std::vector<Case> cases = {
        {"no corrections", {12, 200, 99}, {}, {12, 200, 99}},
        {"absolute reds cyan", {255, 0, 0}, selective(true, reds, {100, 0, 0, 0}), {0, 0, 0}},
        {"relative reds cyan", {255, 0, 0}, selective(false, reds, {100, 0, 0, 0}), {255, 0, 0}},
        {"absolute reds black", {255, 0, 0}, selective(true, reds, {0, 0, 0, 100}), {0, 0, 0}},
        {"relative reds less magenta", {255, 0, 0}, selective(false, reds, {0, -100, 0, 0}), {255, 255, 0}},
        {"yellows cyan", {255, 255, 0}, selective(true, yellows, {100, 0, 0, 0}), {0, 255, 0}},
        // Neutrals weigh 254/255 at mid-gray: 128 − 254/255 × 127.5 = 1.
        {"neutrals black", {128, 128, 128}, selective(true, neutrals, {0, 0, 0, 50}), {1, 1, 1}},
        {"absolute whites cyan", {255, 255, 255}, selective(true, whites, {100, 0, 0, 0}), {0, 255, 255}},
        {"relative whites cyan", {255, 255, 255}, selective(false, whites, {100, 0, 0, 0}), {255, 255, 255}},
        {"blacks less black", {0, 0, 0}, selective(false, blacks, {0, 0, 0, -100}), {255, 255, 255}},
        {"pure black is not neutral", {0, 0, 0}, selective(true, neutrals, {0, 0, 0, -100}), {0, 0, 0}},
        // Reds weigh 100/255; the change is −0.5 × the red ink 55/255.
        {"relative reds cyan in part", {200, 100, 50}, selective(false, reds, {50, 0, 0, 0}),
         {200 - 100.0 / 255 * 27.5, 100, 50}},
        {"inputs limited to 0..255", {300, -20, std::nan("")}, selective(true, reds, {100, 0, 0, 0}), {0, 0, 0}},
        {"stored percentages clamp", {255, 0, 0}, selective(true, reds, {INT_MAX, INT_MIN, 0, 0}), {0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For {200, 100, 50} the reds weigh largest minus middle, 200 − 100 = 100. The red ink is
        // 255 − 200 = 55, half of it is 27.5, and red ends near 189.2.
        const Rgb out = selective_color_transfer(c.a, c.in[0], c.in[1], c.in[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-9) << "channel " << i;
        }
    }
}

TEST(SelectiveColor, WildCorrectionsStayInRange) {
    SelectiveColorAdjustment a;
    for (std::size_t i = 0; i < a.corrections.size(); ++i) {
        // The two extremes (negating INT_MIN would overflow).
        const int v = i % 2 == 0 ? INT_MAX : INT_MIN;
        const int w = i % 2 == 0 ? INT_MIN : INT_MAX;
        // Opposite extremes alternate by range and by ink, so overlapping ranges pull both
        // together and against each other.
        a.corrections[i] = {v, w, v, i % 3 == 0 ? v : w};
    }
    for (const bool absolute : {false, true}) {
        a.absolute = absolute;
        for (int r = 0; r < 256; r += 15) {
            for (int g = 0; g < 256; g += 17) {
                for (int b = 0; b < 256; b += 51) {
                    for (const double v : selective_color_transfer(a, r, g, b)) {
                        // The margin of 1e-9 allows for rounding in the sums. NaN fails the
                        // comparison too, and ASSERT stops at the first bad colour instead of
                        // reporting up to 1728 colours per mode.
                        ASSERT_TRUE(v >= -1e-9 && v <= 255 + 1e-9) << r << ' ' << g << ' ' << b;
                    }
                }
            }
        }
    }
}

TEST(SelectiveColor, ClampAndEffect) {
    SelectiveColorAdjustment a;
    EXPECT_FALSE(a.has_effect());
    // The mode changes nothing while the corrections are zero.
    a.absolute = true;
    EXPECT_FALSE(a.has_effect());
    // has_effect accepts the stored 500 as it is; clamping then cuts it to 100 and carries the
    // mode over.
    a.corrections[8].black = 500;
    EXPECT_TRUE(a.has_effect());
    const SelectiveColorAdjustment c = clamp_selective_color(a);
    EXPECT_EQ(c.corrections[8].black, 100);
    EXPECT_TRUE(c.absolute);
}

}  // namespace
}  // namespace velmor
