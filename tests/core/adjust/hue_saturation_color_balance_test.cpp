/*
 * Tests the arithmetic behind the hue/saturation and colour balance adjustments on single values
 * in 0..255. For hue/saturation, a band weight says how far a hue belongs to a colour range, and
 * the transfer applies the master and band settings to a colour. For colour balance, the stored
 * tones are first turned into input black, input white and midtone for each channel, and a second
 * function sends one value through such levels. Expected results are worked out by hand, and
 * extreme stored integers check that clamping comes before the arithmetic.
 */
#include "core/adjust/hue_saturation_color_balance.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace velmor {
namespace {

using Rgb = std::array<double, 3>;

// Starts from the defaults and lets the caller change single fields, so a case can be written
// inside the table as one expression.
HueSaturationAdjustment hue(std::function<void(HueSaturationAdjustment&)> edit) {
    HueSaturationAdjustment a;
    edit(a);
    return a;
}

void expect_rgb(const std::optional<Rgb>& got, const Rgb& want, double tolerance = 1e-9) {
    // This fatal assertion leaves the helper before the value is read, but the calling test
    // carries on with its next case.
    ASSERT_TRUE(got.has_value());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((*got)[i], want[i], tolerance) << "channel " << i;
    }
}

TEST(HueSaturation, BandWeights) {
    // The four angles form a trapezoid that wraps past 0: the weight climbs from 315 to 345, stays
    // 1 through 0 to 15 and falls to 0 at 45. Hue 330 gives (330 - 315) / 30 = 0.5. Angles outside
    // a turn are reduced first, so 720 reads as 0 and -30 as 330.
    const HueSaturationBand reds = default_hue_saturation_bands()[0];  // 315, 345, 15, 45
    struct Case {
        double hue;
        double weight;
    };
    const Case cases[] = {{345, 1.0}, {330, 0.5}, {0, 1.0},   {15, 1.0},  {30, 0.5},
                          {45, 0.0},  {315, 0.0}, {720, 1.0}, {-30, 0.5}, {180, 0.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(hue_saturation_band_weight(reds, c.hue), c.weight) << c.hue;
    }
    const HueSaturationBand blues = default_hue_saturation_bands()[4];  // 195, 225, 255, 285
    EXPECT_DOUBLE_EQ(hue_saturation_band_weight(blues, 225), 1.0);
    EXPECT_DOUBLE_EQ(hue_saturation_band_weight(blues, 210), 0.5);
    EXPECT_DOUBLE_EQ(hue_saturation_band_weight(blues, 270), 0.5);
    // A band of no width selects nothing; stored angles of any size do not overflow.
    EXPECT_EQ(hue_saturation_band_weight({}, 0.0), 0.0);
    const HueSaturationBand wild{INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, 0, 0};
    const double w = hue_saturation_band_weight(wild, 100.0);
    // The exact weight of such a band is of no interest; it just has to remain a valid fraction.
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 1.0);
    // A hue that is not a number belongs to no band.
    EXPECT_EQ(hue_saturation_band_weight(reds, std::nan("")), 0.0);
}

TEST(HueSaturation, Cases) {
    struct Case {
        const char* what;
        Rgb in;
        HueSaturationAdjustment adjustment;
        bool linear;
        Rgb out;
    };
    // Saturation scales the distance from the midpoint of the largest and smallest channel. For
    // {200, 100, 100} the midpoint is 150 and the half chroma 50; +100 multiplies it by 128 to
    // 6400. The linear domain keeps 150 + 6400 = 6550, while the display domain limits the half
    // chroma to 105 and gives 255 and 45. Lightness moves towards white or black instead: +50
    // takes 100 halfway to 255, which is 177.5.
    const std::vector<Case> cases = {
        {"no change", {12.5, 200, 77}, {}, false, {12.5, 200, 77}},
        {"hue 120 turns red green", {255, 0, 0}, hue([](auto& a) { a.hue_shift = 120; }), false, {0, 255, 0}},
        {"hue 180 turns red cyan", {255, 0, 0}, hue([](auto& a) { a.hue_shift = 180; }), false, {0, 255, 255}},
        {"hue −120 turns red blue", {255, 0, 0}, hue([](auto& a) { a.hue_shift = -120; }), false, {0, 0, 255}},
        {"hue beyond 180 clamps", {255, 0, 0}, hue([](auto& a) { a.hue_shift = INT_MAX; }), false, {0, 255, 255}},
        {"saturation −100 grays at the midpoint", {200, 100, 50},
         hue([](auto& a) { a.saturation_delta = -100; }), false, {125, 125, 125}},
        {"saturation +50", {150, 100, 100}, hue([](auto& a) { a.saturation_delta = 50; }), false,
         {125 + 25 * 1.99224, 125 - 25 * 1.99224, 125 - 25 * 1.99224}},
        // The half chroma 6400 is held to max(half, min(mid, 255 − mid)) = 105.
        {"saturation +100 held in range", {200, 100, 100}, hue([](auto& a) { a.saturation_delta = 100; }), false,
         {255, 45, 45}},
        {"saturation +100 in the linear domain", {200, 100, 100},
         hue([](auto& a) { a.saturation_delta = 100; }), true, {6550, -6250, -6250}},
        {"lightness +50", {100, 50, 0}, hue([](auto& a) { a.lightness_delta = 50; }), false, {177.5, 152.5, 127.5}},
        {"lightness −100", {100, 50, 0}, hue([](auto& a) { a.lightness_delta = -100; }), false, {0, 0, 0}},
        {"lightness of a gray only", {80, 80, 80}, hue([](auto& a) {
             // A gray has no hue to turn, so the shift of 90 must leave no trace; -50 simply
             // halves 80 to 40.
             a.lightness_delta = -50;
             a.hue_shift = 90;
         }),
         false, {40, 40, 40}},
        {"reds band fully", {255, 0, 0}, hue([](auto& a) { a.bands[0].hue_shift = 120; }), false, {0, 255, 0}},
        // Hue 330 is half way up the Reds ramp: half of the turn.
        {"reds band ramp", {255, 0, 127.5}, hue([](auto& a) { a.bands[0].hue_shift = 120; }), false,
         {255, 127.5, 0}},
        {"reds band covers 10 degrees", {255, 42.5, 0}, hue([](auto& a) { a.bands[0].saturation_delta = -100; }),
         false, {127.5, 127.5, 127.5}},
        {"reds band covers 350 degrees", {255, 0, 42.5}, hue([](auto& a) { a.bands[0].saturation_delta = -100; }),
         false, {127.5, 127.5, 127.5}},
        {"yellow is outside reds", {255, 255, 0}, hue([](auto& a) { a.bands[0].saturation_delta = -100; }), false,
         {255, 255, 0}},
        {"greens band lightness +100", {0, 255, 0}, hue([](auto& a) { a.bands[2].lightness_delta = 100; }), false,
         {255, 255, 255}},
        {"greens band lightness −50", {0, 200, 0}, hue([](auto& a) { a.bands[2].lightness_delta = -50; }), false,
         {0, 100, 0}},
        {"colorize", {100, 50, 0}, hue([](auto& a) { a.colorize = true; }), true, {62.5, 37.5, 37.5}},
        {"colorize hue taken modulo 360", {100, 50, 0}, hue([](auto& a) {
             a.colorize = true;
             // 480 - 360 = 120, so green now carries the larger value. The levels come from the
             // midpoint 50 plus and minus 12.5, as in the case before with its hue of red.
             a.colorize_hue = 480;
         }),
         true, {37.5, 62.5, 37.5}},
        {"colorize lightness +100", {100, 50, 0}, hue([](auto& a) {
             a.colorize = true;
             a.colorize_lightness = 100;
         }),
         true, {255, 255, 255}},
        {"non-numbers read as 0", {std::nan(""), INFINITY, 100}, hue([](auto& a) { a.hue_shift = 120; }), true,
         {100, 0, 0}},
        {"colorize fields clamp", {100, 50, 0}, hue([](auto& a) {
             a.colorize = true;
             // Both fields hold the most extreme integers. The lightness is held to -100, which
             // gives black whatever the saturation is.
             a.colorize_saturation = INT_MAX;
             a.colorize_lightness = INT_MIN;
         }),
         true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The linear flag decides whether results may leave 0..255 and whether colorize gives a
        // value at all.
        expect_rgb(hue_saturation_transfer(c.in[0], c.in[1], c.in[2], c.adjustment, c.linear), c.out);
    }
}

TEST(HueSaturation, ColorizeOutsideTheLinearDomainGivesNoValue) {
    const HueSaturationAdjustment a = hue([](auto& h) { h.colorize = true; });
    // An empty result means there is no answer in this domain, not a failure. A caller has to test
    // for it and obtain the colour in another way.
    EXPECT_FALSE(hue_saturation_transfer(10, 20, 30, a, false).has_value());
}

TEST(HueSaturation, NeutralSettingsKeepEveryColourAndWildOnesStayInRange) {
    const HueSaturationAdjustment neutral;
    HueSaturationAdjustment wild;
    wild.hue_shift = INT_MIN;
    wild.saturation_delta = INT_MAX;
    for (HueSaturationBand& band : wild.bands) {
        // Angles and deltas are all far outside their ranges, so any sum taken before clamping
        // could overflow an int.
        band = {INT_MIN, 7, INT_MAX, -3, INT_MAX, INT_MAX, INT_MIN};
    }
    // The steps 17, 15 and 51 each divide 255, so both 0 and 255 are reached on every axis.
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 51) {
                expect_rgb(hue_saturation_transfer(r, g, b, neutral, false), {double(r), double(g), double(b)});
                const std::optional<Rgb> out = hue_saturation_transfer(r, g, b, wild, false);
                ASSERT_TRUE(out.has_value());
                for (const double v : *out) {
                    // Written as a positive condition, this also fails for NaN, since comparisons
                    // with NaN are false.
                    ASSERT_TRUE(v >= 0.0 && v <= 255.0) << r << ' ' << g << ' ' << b << " gave " << v;
                }
            }
        }
    }
}

TEST(ColorBalance, ToneAccessors) {
    ColorBalanceAdjustment a;
    EXPECT_FALSE(a.has_effect());
    // Keeping luminosity is a modifier and has no effect of its own while the tones are zero.
    a.preserve_luminosity = true;
    EXPECT_FALSE(a.has_effect());
    a.set_tone(ColorBalanceToneRange::shadows, {1, 2, 3});
    // A range value outside the enumeration is treated as midtones, for writing here and for
    // reading below.
    a.set_tone(static_cast<ColorBalanceToneRange>(7), {4, 5, 6});
    a.set_tone(ColorBalanceToneRange::highlights, {7, 8, 9});
    EXPECT_EQ(a.shadows.yellow_blue, 3);
    EXPECT_EQ(a.midtones.cyan_red, 4);
    EXPECT_EQ(a.highlights.magenta_green, 8);
    EXPECT_EQ(a.tone(static_cast<ColorBalanceToneRange>(7)).magenta_green, 5);
    EXPECT_EQ(a.tone(ColorBalanceToneRange::midtones).yellow_blue, 6);
    EXPECT_EQ(a.tone(ColorBalanceToneRange::highlights).cyan_red, 7);
    EXPECT_TRUE(a.has_effect());
    ColorBalanceAdjustment one;
    // A single negative value in one tone must count as an effect.
    one.highlights.yellow_blue = -1;
    EXPECT_TRUE(one.has_effect());
}

TEST(ColorBalance, ChannelLevels) {
    using Levels = std::array<ColorBalanceChannelLevels, 3>;
    struct Case {
        const char* what;
        ColorBalanceAdjustment a;
        Levels levels;
    };
    const auto balance = [](ColorBalanceTone shadows, ColorBalanceTone midtones, ColorBalanceTone highlights,
                            bool preserve) {
        ColorBalanceAdjustment a;
        a.shadows = shadows;
        a.midtones = midtones;
        a.highlights = highlights;
        a.preserve_luminosity = preserve;
        return a;
    };
    // A negative shadow raises input black and a positive highlight lowers input white; without
    // luminosity kept, half of each also goes to the midtone, so a shadow of -40 gives black 40
    // and midtone -20. With luminosity kept, that half is dropped and a shared amount is removed
    // first: the largest shadow, the smallest highlight, and the middle of the midtones' extremes.
    // For 10, -20, 35 that is 15 / 2, cut to 7, which leaves 3, -27 and 28.
    const std::vector<Case> cases = {
        {"all zero", {}, Levels{{{0, 255, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {"shadows towards cyan", balance({-40, 0, 0}, {}, {}, false),
         Levels{{{40, 255, -20}, {0, 255, 0}, {0, 255, 0}}}},
        {"shadows towards cyan, luminosity kept", balance({-40, 0, 0}, {}, {}, true),
         Levels{{{40, 255, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {"shadows towards red, luminosity kept", balance({40, 0, 0}, {}, {}, true),
         Levels{{{0, 255, 0}, {40, 255, 0}, {40, 255, 0}}}},
        {"highlights towards blue", balance({}, {}, {0, 0, 30}, false),
         Levels{{{0, 255, 0}, {0, 255, 0}, {0, 225, 15}}}},
        {"highlights towards blue, luminosity kept", balance({}, {}, {0, 0, 30}, true),
         Levels{{{0, 255, 0}, {0, 255, 0}, {0, 225, 0}}}},
        {"midtones", balance({}, {10, -20, 35}, {}, false), Levels{{{0, 255, 10}, {0, 255, -20}, {0, 255, 35}}}},
        {"midtones, luminosity kept", balance({}, {10, -20, 35}, {}, true),
         Levels{{{0, 255, 3}, {0, 255, -27}, {0, 255, 28}}}},
        {"halves truncate towards zero", balance({-3, 0, 0}, {}, {0, 0, 0}, false),
         Levels{{{3, 255, -1}, {0, 255, 0}, {0, 255, 0}}}},
        {"equal shifts change nothing with luminosity kept", balance({20, 20, 20}, {9, 9, 9}, {-5, -5, -5}, true),
         Levels{{{0, 255, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {"stored values beyond 100 clamp", balance({INT_MIN, 0, 0}, {INT_MAX, 0, 0}, {INT_MAX, 0, 0}, false),
         Levels{{{100, 155, 100}, {0, 255, 0}, {0, 255, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clamping case shows the order: shadows -100, midtones 100 and highlights 100 give
        // black 100, white 155 and midtone -50 + 100 + 50 = 100.
        const Levels got = color_balance_channel_levels(c.a);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].input_black, c.levels[i].input_black) << "channel " << i;
            EXPECT_EQ(got[i].input_white, c.levels[i].input_white) << "channel " << i;
            EXPECT_EQ(got[i].midtone, c.levels[i].midtone) << "channel " << i;
        }
    }
}

TEST(ColorBalance, Transfer) {
    struct Case {
        double v;
        ColorBalanceChannelLevels levels;
        bool quantize;
        double out;
    };
    // A value is placed between input black and white, then raised to 1 / gamma, with gamma being
    // 2 to the power of midtone / 100. For black 40 and white 255, 147.5 lies at 107.5 / 215 = 0.5
    // and gives 127.5. Quantizing rounds to a whole number, so 100 gives 71 instead of about
    // 71.16. With black 200 above white 100, white is taken as 201, which puts 200.5 halfway.
    const Case cases[] = {
        {-5, {}, false, 0},
        {300, {}, true, 255},
        {100.25, {}, true, 100.25},  // the full range is not quantized
        {40, {40, 255, 0}, false, 0},
        {147.5, {40, 255, 0}, false, 127.5},
        {100, {40, 255, 0}, false, 255 * (60.0 / 215)},
        {100, {40, 255, 0}, true, 71},
        {63.75, {0, 255, 100}, false, 127.5},  // gamma 2: 0.25^(1/2)
        {127.5, {0, 255, -100}, false, 63.75},  // gamma 0.5
        {127.5, {0, 255, 33}, false, 147.10501731099706},  // 2^0.33 rounded to 1.26
        {200.5, {200, 100, 0}, false, 127.5},  // unordered levels one apart
        {std::nan(""), {10, 200, 40}, false, 0},
    };
    for (const Case& c : cases) {
        // The tolerance is tight enough to tell a gamma of 1.26 from the unrounded 2^0.33, about
        // 1.257.
        EXPECT_NEAR(color_balance_transfer(c.v, c.levels, c.quantize), c.out, 1e-9)
            << c.v << " through " << c.levels.input_black << ", " << c.levels.input_white << ", " << c.levels.midtone;
    }
}

}  // namespace
}  // namespace velmor
