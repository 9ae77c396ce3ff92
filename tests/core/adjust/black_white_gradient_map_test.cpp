/*
 * Checks the black and white conversion and the gradient map, mostly with tables of inputs and the
 * results expected at 8, 16 and 32 bits. Small builders make the settings, and native_map samples
 * a gradient into 16-bit ramps. The gradient map tests send colours through the byte path, the
 * double path and the ramp path, and compare the results with the gradient functions or with a
 * formula. Channel levels run from 0 to 255 in the deeper paths too, so the same numbers serve
 * across depths. The tests share no fixture, though gradient_map_color keeps a table between calls
 * on a thread.
 */
#include "core/adjust/black_white_gradient_map.h"

#include "core/color/icc_transform.h"
#include "core/model/pixel_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace velmor {
namespace {

using Rgb = std::array<double, 3>;

// The entries run reds, yellows, greens, cyans, blues, magentas, as the gray cases show: pure red
// takes entry 0 and pure yellow entry 1. The tint stays off.
BlackWhiteAdjustment weights(std::array<std::int32_t, 6> w) {
    BlackWhiteAdjustment a;
    a.weights = w;
    return a;
}

// Leaves the weights at their defaults, so a result differs from the plain mix through the tint
// alone.
BlackWhiteAdjustment tinted(RgbColor color) {
    BlackWhiteAdjustment a;
    a.tint = true;
    a.tint_color = color;
    return a;
}

TEST(BlackWhite, GrayMix) {
    struct Case {
        const char* what;
        BlackWhiteAdjustment a;
        Rgb in;
        double at8, at16, at32;
    };
    const BlackWhiteAdjustment standard;
    // The mix is the smallest channel, plus (middle − smallest) times the weight of the secondary
    // colour, plus (largest − middle) times the weight of the primary. With weights of 100, {200,
    // 100, 50} gives 50 + 50 + 100 = 200. Sums out of range tell the depths apart: 255 × −200 % =
    // −510 becomes 0 at 8 and 32 bits but stays at 16, while 255 × 300 % = 765 is cut to 255 at 8
    // bits alone.
    const std::vector<Case> cases = {
        {"red is 40 %", standard, {255, 0, 0}, 102, 102, 102},
        {"green is 40 %", standard, {0, 255, 0}, 102, 102, 102},
        {"yellow is 60 %", standard, {255, 255, 0}, 153, 153, 153},
        {"blue is 20 %", standard, {0, 0, 255}, 51, 51, 51},
        {"magenta is 80 %", standard, {255, 0, 255}, 204, 204, 204},
        {"cyan is 60 %", standard, {0, 255, 255}, 153, 153, 153},
        {"gray stays", standard, {128, 128, 128}, 128, 128, 128},
        {"8-bit rounds to whole levels", standard, {137, 0, 0}, 55, 54.8, 54.8},
        {"halves round up", standard, {1.2625, 0, 0}, 1, 0.505, 0.505},
        {"all weights 100 give the maximum", weights({100, 100, 100, 100, 100, 100}), {200, 100, 50}, 200, 200,
         200},
        {"negative mix", weights({-200, 60, 40, 60, 20, 80}), {255, 0, 0}, 0, -510, 0},
        {"mix above white", weights({300, 60, 40, 60, 20, 80}), {255, 0, 0}, 255, 765, 765},
        {"stored weights clamp", weights({INT_MAX, 0, 0, 0, 0, INT_MIN}), {255, 0, 0}, 255, 765, 765},
        {"non-numbers read as 0", standard, {std::nan(""), 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [depth, expected] :
             {std::pair{BitDepth::u8, c.at8}, std::pair{BitDepth::u16, c.at16}, std::pair{BitDepth::f32, c.at32}}) {
            const Rgb out = black_white_transfer(c.a, c.in[0], c.in[1], c.in[2], depth);
            for (const double v : out) {
                EXPECT_NEAR(v, expected, 1e-9) << "depth " << static_cast<int>(depth);
            }
        }
    }
}

TEST(BlackWhite, Tint) {
    struct Case {
        const char* what;
        BlackWhiteAdjustment a;
        Rgb in;
        BitDepth depth;
        Rgb out;
    };
    // The default tint has luminosity 211.68, 212 at 8 bits; red mixes to 102.
    const std::vector<Case> cases = {
        {"8-bit", tinted({225, 211, 179}), {255, 0, 0}, BitDepth::u8, {115, 101, 69}},
        {"16-bit", tinted({225, 211, 179}), {255, 0, 0}, BitDepth::u16, {115.32, 101.32, 69.32}},
        {"32-bit", tinted({225, 211, 179}), {255, 0, 0}, BitDepth::f32, {115.32, 101.32, 69.32}},
        // Yellow tint on white: (283, 283, 28) is pulled down to its luminosity 255.
        {"upper clip", tinted({255, 255, 0}), {255, 255, 255}, BitDepth::u8, {255, 255, 255}},
        {"upper clip, 16-bit", tinted({255, 255, 0}), {255, 255, 255}, BitDepth::u16, {255, 255, 255}},
        // Blue tint on black: (−28, −28, 227) is pulled up to its luminosity 0.
        {"lower clip", tinted({0, 0, 255}), {0, 0, 0}, BitDepth::u8, {0, 0, 0}},
        {"lower clip, 32-bit adds one half", tinted({0, 0, 255}), {0, 0, 0}, BitDepth::f32, {0.5, 0.5, 0.5}},
        // 32 bits make no upper correction.
        {"no upper clip at 32 bits", tinted({255, 255, 0}), {255, 255, 255}, BitDepth::f32,
         {283.05, 283.05, 28.05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tint colour is shifted by the gray minus the tint's luminosity. At 8 bits 102 − 212
        // = −110 turns {225, 211, 179} into {115, 101, 69}; the deeper modes shift by 102 − 211.68
        // = −109.68 and keep the fraction. Clipping then applies to the shifted channels, which is
        // why the depth belongs to the case.
        const Rgb out = black_white_transfer(c.a, c.in[0], c.in[1], c.in[2], c.depth);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-9) << "channel " << i;
        }
    }
}

TEST(BlackWhite, Presets) {
    // matching_black_white_preset answers with the address of an entry in this list, and the
    // checks below compare addresses, not contents. The list must therefore stay in one place
    // between calls.
    const std::span<const BlackWhitePreset> presets = builtin_black_white_presets();
    // ASSERT ends the test on another size, because the fixed indexes 8 and 12 below would read
    // past the end of a shorter list.
    ASSERT_EQ(presets.size(), 21u);
    EXPECT_EQ(presets.front().id, "black_white.default");
    EXPECT_EQ(presets.front().name, "Default");
    EXPECT_EQ(presets[8].id, "black_white.bold");
    EXPECT_EQ(presets.back().id, "black_white.tinted.rose");
    EXPECT_EQ(presets.back().tint_color, (RgbColor{184, 112, 122}));

    // Every preset applied and recognised again comes back as itself.
    for (const BlackWhitePreset& preset : presets) {
        // Starting from weights 1 to 6 shows that the preset replaces them; a leftover would
        // prevent the match.
        const BlackWhiteAdjustment a = black_white_with_preset(weights({1, 2, 3, 4, 5, 6}), preset);
        EXPECT_EQ(matching_black_white_preset(a), &preset) << preset.id;
    }

    BlackWhiteAdjustment sepia = black_white_with_preset({}, presets[12]);
    EXPECT_TRUE(sepia.tint);
    EXPECT_EQ(sepia.tint_color, (RgbColor{162, 128, 86}));
    // A preset without a tint switches the tint off but leaves the stored colour, so {1, 2, 3}
    // survives.
    BlackWhiteAdjustment coloured = tinted({1, 2, 3});
    const BlackWhiteAdjustment plain = black_white_with_preset(coloured, presets[0]);
    EXPECT_FALSE(plain.tint);
    EXPECT_EQ(plain.tint_color, (RgbColor{1, 2, 3}));

    EXPECT_EQ(matching_black_white_preset(BlackWhiteAdjustment{}), &presets[0]);
    // Entry 12 has the default weights, so setting the tint is enough to match it. A match is
    // exact: one step in blue, 86 to 87, or one percent in the last weight, 80 to 81, gives null.
    EXPECT_EQ(matching_black_white_preset(tinted({162, 128, 86})), &presets[12]);
    EXPECT_EQ(matching_black_white_preset(tinted({162, 128, 87})), nullptr);
    EXPECT_EQ(matching_black_white_preset(weights({40, 60, 40, 60, 20, 81})), nullptr);
    // A stored tint colour does not matter while the tint is off.
    BlackWhiteAdjustment untinted = tinted({9, 9, 9});
    untinted.tint = false;
    EXPECT_EQ(matching_black_white_preset(untinted), &presets[0]);

    // A preset from outside the built-in list is limited too: weights are held to −200..300, so
    // INT_MAX becomes 300 and INT_MIN becomes −200.
    const BlackWhitePreset wild{"x", "x", {INT_MAX, INT_MIN, 0, 0, 0, 0}, false, {}};
    EXPECT_EQ(black_white_with_preset({}, wild).weights, (std::array<std::int32_t, 6>{300, -200, 0, 0, 0, 0}));
    EXPECT_EQ(clamp_black_white(weights({-201, 301, 5, 0, 0, 0})).weights,
              (std::array<std::int32_t, 6>{-200, 300, 5, 0, 0, 0}));
}

TEST(BlackWhite, TintHelpers) {
    struct ColourCase {
        int hue;
        int saturation;
        RgbColor color;
    };
    // Hue wraps at 360 degrees, so −120 reads as 240 (blue) and 720 as 0 (red). Saturation is
    // limited to 0..100, so 500 acts as 100 and −20 as 0, which gives the gray 128.
    const ColourCase colours[] = {
        {0, 0, {128, 128, 128}},   {0, 100, {255, 0, 0}},    {120, 100, {0, 255, 0}},
        {-120, 100, {0, 0, 255}},  {60, 100, {255, 255, 0}}, {240, 50, {113, 113, 241}},
        {720, 500, {255, 0, 0}},   {0, -20, {128, 128, 128}},
    };
    for (const ColourCase& c : colours) {
        EXPECT_EQ(black_white_tint_color(c.hue, c.saturation), c.color) << c.hue << ' ' << c.saturation;
    }

    struct HueCase {
        RgbColor color;
        int fallback;
        int hue;
        int saturation;
    };
    // Grays have equal channels and hence no hue, so the fallback comes back, wrapped: 400 − 360 =
    // 40 and −30 + 360 = 330. For {162, 128, 86} the spread is 76; the hue is 60 × 42 / 76 = 33.2,
    // given as 33, and the saturation 76 / 255 = 29.8 %, given as 30.
    const HueCase hues[] = {
        {{255, 0, 0}, 7, 0, 100},     {{0, 255, 0}, 7, 120, 100},  {{0, 0, 255}, 7, 240, 100},
        {{255, 0, 255}, 7, 300, 100}, {{128, 128, 128}, 400, 40, 0}, {{0, 0, 0}, -30, 330, 0},
        {{162, 128, 86}, 0, 33, 30},
    };
    for (const HueCase& c : hues) {
        const TintHueSaturation got = black_white_tint_hue_saturation(c.color, c.fallback);
        EXPECT_EQ(got.hue, c.hue) << int(c.color.r) << ' ' << int(c.color.g) << ' ' << int(c.color.b);
        EXPECT_EQ(got.saturation, c.saturation);
    }
}

TEST(BlackWhite, WeightInfluence) {
    // Without colour there is nothing to weigh: an empty buffer, a one-channel format and equal
    // channels give zeros, where dividing by a zero total would give NaN.
    EXPECT_EQ(black_white_weight_influence(PixelBuffer(), 100), (std::array<double, 6>{}));
    EXPECT_EQ(black_white_weight_influence(PixelBuffer(4, 4, PixelFormat::gray8()), 100), (std::array<double, 6>{}));
    PixelBuffer grays(3, 3, PixelFormat::rgb8());
    grays.clear(90);
    EXPECT_EQ(black_white_weight_influence(grays, 100), (std::array<double, 6>{}));

    PixelBuffer pair(2, 1, PixelFormat::rgb8());
    const std::uint8_t red_yellow[6] = {255, 0, 0, 255, 255, 0};
    std::copy(std::begin(red_yellow), std::end(red_yellow), pair.data().begin());
    // Shares are sums over the samples divided by their total. Red adds 255 to reds and yellow 255
    // to yellows, hence one half each.
    EXPECT_EQ(black_white_weight_influence(pair, 1000), (std::array<double, 6>{0.5, 0.5, 0, 0, 0, 0}));

    // Alpha weighs each sample: red opaque, blue at 20 %.
    PixelBuffer alpha(2, 1, PixelFormat::rgba8());
    const std::uint8_t red_blue[8] = {255, 0, 0, 255, 0, 0, 255, 51};
    std::copy(std::begin(red_blue), std::end(red_blue), alpha.data().begin());
    // Both colours are fully saturated, so alpha alone decides: 255 and 51 of 306 make about 0.833
    // for reds and 0.167 for blues.
    const std::array<double, 6> shares = black_white_weight_influence(alpha, 1000);
    EXPECT_NEAR(shares[0], 255.0 / 306.0, 1e-12);
    EXPECT_NEAR(shares[4], 51.0 / 306.0, 1e-12);

    // One sample of a 4 × 4 buffer reads the pixel at (2, 2).
    PixelBuffer grid(4, 4, PixelFormat::rgb8());
    grid.pixel(2, 2)[1] = 200;  // green
    EXPECT_EQ(black_white_weight_influence(grid, 0), (std::array<double, 6>{0, 0, 1, 0, 0, 0}));
}

// Starts from the default gradient so that fields other than the name and the colour stops keep
// usable values. The locations 0, 0.25, 0.75 and 1 are exact in float and fall on ramp entries 0,
// 256, 768 and 1024, which RampsAgreeAtTheStops depends on.
LayerStyleGradient four_stop_gradient() {
    LayerStyleGradient g = GradientMapAdjustment::default_gradient_map_gradient();
    g.definition.name = "Four";
    const auto stop = [](float location, RgbColor color) {
        GradientColorStop s;
        s.location = location;
        s.color = color;
        s.midpoint = 0.5f;
        return s;
    };
    g.definition.color_stops = {stop(0.0f, {0, 0, 0}), stop(0.25f, {200, 40, 10}), stop(0.75f, {20, 120, 220}),
                                stop(1.0f, {255, 255, 255})};
    return g;
}

TEST(GradientMap, EightBitAndDeepFollowTheGradient) {
    GradientMapAdjustment map;
    map.gradient = four_stop_gradient();
    GradientMapAdjustment reversed = map;
    reversed.gradient.reverse = true;
    // The steps 17, 51 and 85 divide 255, so each channel reaches both 0 and 255, in 16 × 6 × 4 =
    // 384 colours.
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 51) {
            for (int b = 0; b < 256; b += 85) {
                const RgbColor c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b)};
                // Byte colours use a luminance rounded to a whole level: {17, 51, 85} gives 4454,
                // plus 50 is 4504, and the integer division leaves 45.
                const int lum = (30 * r + 59 * g + 11 * b + 50) / 100;
                const float t = static_cast<float>(lum) / 255.0f;
                // Alternating settings on one thread rebuild the table each time.
                EXPECT_EQ(gradient_map_color(map, c), gradient_color(map.gradient, t, true, true));
                EXPECT_EQ(gradient_map_color(reversed, c), gradient_color(map.gradient, 1.0f - t, true, true));
                // The deep path keeps the fraction, 44.54 for the same colour. The sum is made in
                // double and narrowed to float once, which matters because the results are
                // compared for exact equality.
                const float deep_t = static_cast<float>((30.0 * r + 59.0 * g + 11.0 * b) / 100.0 / 255.0);
                EXPECT_EQ(gradient_map_transfer(map, r, g, b),
                          gradient_color_precise(map.gradient, deep_t, true, false, true));
            }
        }
    }
    // Luminance beyond white and non-numbers are limited.
    EXPECT_EQ(gradient_map_transfer(map, 900, 900, 900), gradient_color_precise(map.gradient, 1.0f, true, false, true));
    EXPECT_EQ(gradient_map_transfer(map, std::nan(""), 0, 0), gradient_map_transfer(map, 0, 0, 0));
}

TEST(GradientMap, TablesArePerThread) {
    GradientMapAdjustment a;
    GradientMapAdjustment b;
    b.gradient = four_stop_gradient();
    const RgbColor probe{90, 160, 30};
    // The reference colours come from the main thread before a worker starts. Two different
    // gradients make a table shared between threads show up as a wrong colour.
    const RgbColor want_a = gradient_map_color(a, probe);
    const RgbColor want_b = gradient_map_color(b, probe);
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start, so the workers write separate
    // elements without a lock and the vector does not move under them.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; what
        // is captured by reference outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const GradientMapAdjustment& mine = t % 2 == 0 ? a : b;
            const RgbColor want = t % 2 == 0 ? want_a : want_b;
            for (int i = 0; i < 2000; ++i) {
                wrong[static_cast<std::size_t>(t)] += gradient_map_color(mine, probe) == want ? 0 : 1;
            }
        });
    }
    // The joins must come before the counters are read, and before the vector is destroyed, since
    // destroying a joinable std::thread ends the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(GradientMap, StoredNonNumbersGiveBytes) {
    GradientMapAdjustment map;
    map.gradient = four_stop_gradient();
    map.gradient.definition.color_stops[1].location = std::nanf("");
    map.gradient.definition.color_stops[2].midpoint = std::nanf("");
    map.gradient.angle_degrees = std::nanf("");
    for (int v = 0; v < 256; v += 5) {
        const auto byte = static_cast<std::uint8_t>(v);
        (void)gradient_map_color(map, {byte, byte, byte});
        // The byte call above has only to return, so its result is dropped. The deep path returns
        // doubles, and this comparison fails for NaN as well as for values outside 0..255.
        for (const double c : gradient_map_transfer(map, v, v, v)) {
            EXPECT_TRUE(c >= 0.0 && c <= 255.0) << v;
        }
    }
}

// Samples g into a ramp whose entry i stands for position i / 1024. The ink ramp does not depend
// on g: it holds a rising, a falling and a constant channel and the index, so that a lookup can be
// checked by hand.
std::shared_ptr<NativeGradientMap> native_map(NativeGradientMap::ColorSpace space, const LayerStyleGradient& g) {
    auto map = std::make_shared<NativeGradientMap>();
    map->color_space = space;
    map->gradient = g;
    for (std::size_t i = 0; i < NativeGradientMap::kRampSize; ++i) {
        const float t = static_cast<float>(i) / 1024.0f;
        const std::array<double, 3> c = gradient_color_precise(g, t, true, false, true);
        for (std::size_t k = 0; k < 3; ++k) {
            // The factor 257 takes level 255 to 65535, the top of the 16-bit range. Rounding
            // leaves an error of at most 0.5 / 257 of a level, the tolerance used for the ramp in
            // RampsAgreeAtTheStops.
            map->rgb_ramp[i][k] = static_cast<std::uint16_t>(std::lround(c[k] * 257.0));
        }
        map->ink_ramp[i] = {static_cast<std::uint16_t>(i * 63), static_cast<std::uint16_t>(65535 - i * 63), 7,
                            static_cast<std::uint16_t>(i)};
    }
    return map;
}

TEST(GradientMap, RampsAgreeAtTheStops) {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::gradient_map;
    settings.gradient_map.gradient = four_stop_gradient();
    settings.native_gradient_map = native_map(NativeGradientMap::ColorSpace::gray, settings.gradient_map.gradient);
    for (const GradientColorStop& stop : settings.gradient_map.gradient.definition.color_stops) {
        SCOPED_TRACE(stop.location);
        // A gray of this level has the stop's location as its luminance, so the lookups land on
        // the stop. For 0.25 the level is 63.75, which the byte path sees as 64.
        const double level = 255.0 * stop.location;
        const Rgb deep = gradient_map_transfer(settings.gradient_map, level, level, level);
        const Rgb native = apply_native_gradient_map(settings, level, level, level);
        const auto byte = static_cast<std::uint8_t>(std::lround(level));
        const RgbColor eight = gradient_map_color(settings.gradient_map, {byte, byte, byte});
        const double want[3] = {double(stop.color.r), double(stop.color.g), double(stop.color.b)};
        const double got8[3] = {double(eight.r), double(eight.g), double(eight.b)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(deep[i], want[i], 1e-6);
            EXPECT_NEAR(native[i], want[i], 0.5 / 257.0);
            // The nearest whole level lies a quarter level off an inner stop.
            EXPECT_NEAR(got8[i], want[i], 3.0);
        }
        const std::size_t entry = static_cast<std::size_t>(stop.location * 1024.0f);
        EXPECT_EQ(native_gradient_inks(*settings.native_gradient_map, stop.location),
                  settings.native_gradient_map->ink_ramp[entry]);
    }
}

TEST(GradientMap, NativeRampLookup) {
    const std::shared_ptr<NativeGradientMap> map =
        native_map(NativeGradientMap::ColorSpace::gray, GradientMapAdjustment::default_gradient_map_gradient());
    using Inks = std::array<std::uint16_t, 4>;
    // Positions are limited to 0..1, so 7 reads the last entry and −1 the first; NaN goes to the
    // first as well.
    EXPECT_EQ(native_gradient_inks(*map, 1.0), map->ink_ramp[1024]);
    EXPECT_EQ(native_gradient_inks(*map, 7.0), map->ink_ramp[1024]);
    EXPECT_EQ(native_gradient_inks(*map, -1.0), map->ink_ramp[0]);
    EXPECT_EQ(native_gradient_inks(*map, std::nan("")), map->ink_ramp[0]);
    // Half way between entries 10 and 11, halves rounded away from zero.
    EXPECT_EQ(native_gradient_inks(*map, 10.5 / 1024.0), (Inks{662, 64874, 7, 11}));
}

TEST(GradientMap, NativePositionByColourSpace) {
    // A ramp whose entry i holds 63 i reads the position back as 63 × 1024 × p / 257.
    const auto linear_map = [](NativeGradientMap::ColorSpace space) {
        auto map = std::make_shared<NativeGradientMap>();
        map->color_space = space;
        for (std::size_t i = 0; i < NativeGradientMap::kRampSize; ++i) {
            const auto v = static_cast<std::uint16_t>(i * 63);
            map->rgb_ramp[i] = {v, v, v};
        }
        return map;
    };
    // Undoes the ramp's scaling. The ramp is a straight line, so blending two entries adds no
    // error, and one channel is enough because the three are equal.
    const auto position_of = [](const Rgb& out) { return out[0] * 257.0 / 63.0 / 1024.0; };

    AdjustmentSettings settings;
    settings.native_gradient_map = linear_map(NativeGradientMap::ColorSpace::gray);
    // Gray without an ink space takes the green channel as the position, and red and blue have no
    // part in it.
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 10, 200, 30)), 200.0 / 255.0, 1e-12);

    // A table that halves the level, rounding down, makes its use visible against the plain green
    // position tested above.
    auto gray = std::make_shared<InkSpace>();
    gray->name = "test gray";
    gray->gray_to_rgb.assign(768, 0);
    for (int i = 0; i < 256; ++i) {
        gray->rgb_to_gray.push_back(static_cast<std::uint8_t>(i / 2));
    }
    settings.ink_space = gray;
    // The gray table interpolated at 200.5: (100 + 100) / 2.
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 0, 200.5, 0)), 100.0 / 255.0, 1e-12);
    // Entries 201 and 202 hold 100 and 101, so half way between them is 100.5.
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 0, 201.5, 0)), 100.5 / 255.0, 1e-12);

    settings.native_gradient_map = linear_map(NativeGradientMap::ColorSpace::cmyk);
    settings.ink_space = nullptr;
    // CMYK without an ink space uses the luminance: 0.3 × 255 = 76.5.
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 255, 0, 0)), 76.5 / 255.0, 1e-12);

    // An ink space of two grid nodes per axis holding one colour everywhere.
    auto cmyk = std::make_shared<InkSpace>();
    cmyk->name = "test cmyk";
    cmyk->rgb_grid_size = 2;
    cmyk->ink_grid_size = 2;
    // Two nodes on three axes make 8 nodes of four inks; the way back has 2 × 2 × 2 × 2 = 16 nodes
    // of three channels.
    for (int node = 0; node < 8; ++node) {
        cmyk->rgb_to_ink.insert(cmyk->rgb_to_ink.end(), {52000, 40000, 65535, 32896});
    }
    cmyk->ink_to_rgb.assign(3 * 16, 0);
    ASSERT_TRUE(cmyk->valid());
    settings.ink_space = cmyk;
    const std::array<std::uint8_t, 4> q = cmyk->ink_from_rgb({12, 34, 56});
    // The position is the luminance of the three colour inks times black, over 255 × 255 = 65025,
    // so four values of 255 would give 1. Taking q from the same ink space makes the expectation
    // follow its byte rounding.
    const double want = q[3] * (0.3 * q[0] + 0.59 * q[1] + 0.11 * q[2]) / 65025.0;
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 12, 34, 56)), want, 1e-12);
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 12.4, 33.6, 56.2)), want, 1e-12);

    settings.native_gradient_map = linear_map(NativeGradientMap::ColorSpace::lab);
    settings.ink_space = nullptr;
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 255, 255, 255)), 1.0, 1e-6);
    EXPECT_EQ(position_of(apply_native_gradient_map(settings, 0, 0, 0)), 0.0);
    // Mid-gray: L* of Y = decode(128 / 255).
    const double y = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4);
    // Decoding gives y of about 0.216, well above the dark range where L* is linear, so the
    // cube-root formula holds and puts the position near 0.536.
    EXPECT_NEAR(position_of(apply_native_gradient_map(settings, 128, 128, 128)),
                (116 * std::cbrt(y) - 16) / 100, 1e-6);

    // Without a native map the plain gradient map applies.
    AdjustmentSettings plain;
    EXPECT_EQ(apply_native_gradient_map(plain, 40, 50, 60), gradient_map_transfer(plain.gradient_map, 40, 50, 60));
}

}  // namespace
}  // namespace velmor
