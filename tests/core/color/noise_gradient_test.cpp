/*
 * Checks gradients that are computed from a seed rather than from colour stops. Settings lead to a
 * table of four channel curves, and colour and opacity lookups read that table by position. The
 * tests follow this path: first the curves against an independent calculation, then restriction
 * and ranges, then colour models, palette and clamping. The last ones cover the cache of tables,
 * which all threads and tests in the process share, so each cache test uses seeds of its own.
 */
#include "core/color/noise_gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace velmor {
namespace {

GradientNoiseSettings settings_with_seed(std::uint32_t seed) {
    GradientNoiseSettings s;
    s.seed = seed;
    return s;
}

// Fixes every colour channel to one value through equal minimum and maximum.
GradientNoiseSettings fixed_channels(GradientNoiseColorModel model, std::uint16_t c0, std::uint16_t c1,
                                     std::uint16_t c2) {
    // The seed has no effect on the colour here: with equal bounds, minimum + (maximum - minimum)
    // * curve is the minimum whatever the curve does. Channel 3 keeps its full range from 0 to
    // 100.
    GradientNoiseSettings s = settings_with_seed(77);
    s.color_model = model;
    s.minimum = {c0, c1, c2, 0};
    s.maximum = {c0, c1, c2, 100};
    return s;
}

// The curve value of one entry straight from the octave sum (direct sines
// instead of the table's rotation recurrence), without restriction or ranges.
double reference_curve(std::uint32_t seed, std::uint16_t roughness, int channel, int entry) {
    std::vector<double> r;
    std::uint64_t state = seed % 2147483647u;
    // 408 draws are 51 octaves of 8 draws each.
    for (int i = 0; i < 408; ++i) {
        // The state needs 64 bits, because a value just below 2147483647 times 16807 is about
        // 3.6e13. Seed 1 gives 16807 as its first state. A state of 0 stays 0 for good.
        state = state * 16807u % 2147483647u;
        r.push_back(static_cast<double>(state) / 2147483647.0);
    }
    // Roughness sets how slowly the octaves fade. At 0 the factor is 0.2^0.15, about 0.79, so fine
    // detail dies out quickly; at 4096 it is 0.9^0.15, about 0.98, and the late octaves still
    // count.
    const double decay = std::pow(std::min(roughness / 4096.0, 1.0) * 0.7 + 0.2, 0.15);
    double amplitude = 1.0;
    double frequency = 0.12;
    double v = 0.5;
    for (int o = 0; o < 51; ++o) {
        // Each octave uses four draws for the channels' amplitudes and the next four for their
        // phases. Octave 2, channel 1 reads draws 17 and 21. Changing this order changes the
        // gradient of nearly every seed.
        const double a = (0.5 - r[static_cast<std::size_t>(8 * o + channel)]) * amplitude;
        const double phase = r[static_cast<std::size_t>(8 * o + 4 + channel)] * 2.0 * std::numbers::pi;
        // The frequency counts cycles over the whole table of 4096 entries. It starts at 0.12 of a
        // cycle and reaches about 471 cycles in the last octave.
        v += a * std::sin(phase + entry * frequency * 2.0 * std::numbers::pi / 4096.0);
        amplitude *= decay;
        frequency *= 1.18;
    }
    return v;
}

TEST(NoiseGradientTable, EntriesFollowTheOctaveSum) {
    for (const std::uint16_t roughness : {std::uint16_t{0}, std::uint16_t{2048}, std::uint16_t{4096}}) {
        GradientNoiseSettings s = settings_with_seed(42);
        s.roughness = roughness;
        // The reference knows no restriction, so it has to be off for the two to agree.
        s.restrict_colors = false;
        const auto table = noise_gradient_table(s);
        // Rounding errors of a recurrence add up along the table, so the last entry is the hardest
        // one to match.
        for (const int entry : {0, 1, 777, 2048, 4095}) {
            for (int ch = 0; ch < 4; ++ch) {
                const double expected = std::clamp(reference_curve(42, roughness, ch, entry), 0.0, 1.0);
                EXPECT_NEAR(table->entries[static_cast<std::size_t>(entry)][static_cast<std::size_t>(ch)],
                            expected, 1e-6)
                    << "roughness " << roughness << " entry " << entry << " channel " << ch;
            }
        }
    }
}

TEST(NoiseGradientTable, RestrictColorsPullsChannelsIntoTheSphere) {
    for (const bool transparency : {false, true}) {
        GradientNoiseSettings s = settings_with_seed(987654);
        s.roughness = 4096;
        s.transparency = transparency;
        GradientNoiseSettings loose = s;
        loose.restrict_colors = false;
        const auto table = noise_gradient_table(s);
        const auto loose_table = noise_gradient_table(loose);
        int restricted = 0;
        // The fourth channel counts towards the distance only when transparency is on; otherwise
        // it must stay as it was, which the check on entry 3 below confirms.
        const int channels = transparency ? 4 : 3;
        for (std::size_t j = 0; j < noise_gradient_table_size; ++j) {
            double sum = 0.0;
            for (int ch = 0; ch < channels; ++ch) {
                const double d = table->entries[j][static_cast<std::size_t>(ch)] - 0.5;
                sum += d * d;
            }
            // The sphere has radius 0.5 around the middle value 0.5, hence 0.25 for the squared
            // distance. Three channels at 0.9 would give 3 * 0.16 = 0.48 and have to be pulled in.
            // The small slack allows for float rounding.
            EXPECT_LE(sum, 0.25 + 1e-6) << j;
            if (table->entries[j] != loose_table->entries[j]) {
                ++restricted;
            }
            if (!transparency) {
                EXPECT_EQ(table->entries[j][3], loose_table->entries[j][3]) << j;
            }
        }
        // Without at least one changed entry the limit above would hold by luck and prove nothing
        // about the restriction.
        EXPECT_GT(restricted, 0);
    }
}

TEST(NoiseGradientTable, RangesMapAndInvert) {
    GradientNoiseSettings full = settings_with_seed(31337);
    full.restrict_colors = false;
    GradientNoiseSettings mapped = full;
    // Channel 0 has its minimum above its maximum, which inverts the curve. Channel 1 maps a curve
    // value of 0.5 to 0.2 + 0.4 * 0.5 = 0.4, channel 2 is fixed at 0.5, and channel 3 passes
    // through unchanged.
    mapped.minimum = {100, 20, 50, 0};
    mapped.maximum = {0, 60, 50, 100};
    const auto a = noise_gradient_table(full);
    const auto b = noise_gradient_table(mapped);
    for (std::size_t j = 0; j < noise_gradient_table_size; j += 97) {
        EXPECT_NEAR(b->entries[j][0], 1.0 - a->entries[j][0], 1e-6);
        EXPECT_NEAR(b->entries[j][1], 0.2 + 0.4 * a->entries[j][1], 1e-6);
        EXPECT_FLOAT_EQ(b->entries[j][2], 0.5f);
        EXPECT_EQ(b->entries[j][3], a->entries[j][3]);
    }
}

TEST(NoiseGradientTable, SeedZeroDrawsOneCurveForEveryChannel) {
    // All three seeds are multiples of 2147483647 and reduce to state 0, so every draw is 0. Every
    // channel then gets the same amplitudes and phases, and the colours are gray.
    for (const std::uint32_t seed : {0u, 2147483647u, 4294967294u}) {
        const GradientNoiseSettings s = settings_with_seed(seed);
        for (int i = 0; i <= 64; ++i) {
            const float p = static_cast<float>(i) / 64.0f;
            const RgbColor c = noise_gradient_color(s, p);
            EXPECT_EQ(c.r, c.g) << seed << " at " << p;
            EXPECT_EQ(c.g, c.b) << seed << " at " << p;
        }
    }
    const auto zero = noise_gradient_table(settings_with_seed(0));
    const auto modulus = noise_gradient_table(settings_with_seed(2147483647u));
    EXPECT_NE(zero.get(), modulus.get());  // different keys
    EXPECT_EQ(zero->entries, modulus->entries);
}

TEST(NoiseGradientColor, HalfRangesGiveMiddleGray) {
    GradientNoiseSettings s = settings_with_seed(5);
    // Half of 255 is 127.5, which rounds up to 128. The fourth bound does the same for opacity,
    // which stays a float and is exactly 0.5.
    s.minimum = {50, 50, 50, 50};
    s.maximum = {50, 50, 50, 50};
    s.transparency = true;
    for (int i = 0; i <= 100; ++i) {
        const float p = static_cast<float>(i) / 100.0f;
        EXPECT_EQ(noise_gradient_color(s, p), (RgbColor{128, 128, 128})) << p;
        EXPECT_FLOAT_EQ(noise_gradient_opacity(s, p), 0.5f) << p;
    }
}

TEST(NoiseGradientColor, ColorModels) {
    using M = GradientNoiseColorModel;
    struct Case {
        M model;
        std::uint16_t c0, c1, c2;
        RgbColor expected;
    };
    // In the hue rows, 25 means 0.25 * 6 = 1.5, halfway through sector 1, where red has dropped to
    // half: 128, 255, 0. Hue 75 gives 4.5, and with a brightness of 0.4 red is 0.2 (51) and blue
    // 0.4 (102).
    const std::vector<Case> cases = {
        {M::rgb, 20, 40, 60, {51, 102, 153}},
        {M::hsb, 0, 100, 100, {255, 0, 0}},
        {M::hsb, 100, 100, 100, {255, 0, 0}},  // hue 1 wraps to sector 0
        {M::hsb, 50, 100, 100, {0, 255, 255}},
        {M::hsb, 25, 100, 100, {128, 255, 0}},
        {M::hsb, 0, 50, 100, {255, 128, 128}},
        {M::hsb, 75, 100, 40, {51, 0, 102}},
        // CIELAB through D65 XYZ and linear sRGB (hand computed: 117.6, 119.2, 119.7).
        {M::lab, 50, 50, 50, {118, 119, 120}},
        {M::lab, 50, 100, 50, {255, 0, 125}},
        {M::lab, 30, 20, 90, {0, 91, 0}},
        {M::lab, 0, 50, 50, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const GradientNoiseSettings s = fixed_channels(c.model, c.c0, c.c1, c.c2);
        for (const float p : {0.0f, 0.37f, 1.0f}) {
            EXPECT_EQ(noise_gradient_color(s, p), c.expected)
                << static_cast<int>(c.model) << " " << c.c0 << "," << c.c1 << "," << c.c2;
        }
    }
}

TEST(NoiseGradientColor, PaletteIsIndexedByLightness) {
    auto palette = std::make_shared<std::array<RgbColor, 256>>();
    // Red counts up while green counts down, so each entry is unique and a wrong index shows as a
    // wrong colour.
    for (int i = 0; i < 256; ++i) {
        (*palette)[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    }
    GradientNoiseSettings rgb = fixed_channels(GradientNoiseColorModel::rgb, 20, 40, 60);
    rgb.palette = palette;
    // 0.299·0.2 + 0.587·0.4 + 0.114·0.6 = 0.363, byte 93.
    EXPECT_EQ(noise_gradient_color(rgb, 0.5f), (*palette)[93]);
    // In this model the first channel already is the lightness, so no weighted sum is needed: 0.3
    // * 255 = 76.5, rounded to 77.
    GradientNoiseSettings lab = fixed_channels(GradientNoiseColorModel::lab, 30, 20, 90);
    lab.palette = palette;
    EXPECT_EQ(noise_gradient_color(lab, 0.5f), (*palette)[77]);  // c0 = 0.3
}

TEST(NoiseGradientChannel, PositionsClampToTheTableEnds) {
    const GradientNoiseSettings s = settings_with_seed(2024);
    const auto table = noise_gradient_table(s);
    // The expected entries match position times 4096, held within 0 to 4095. So 0.5 gives 2048,
    // while 1.0 would give 4096, one past the end, and becomes 4095. NaN fails every ordered
    // comparison, so a clamp must be written to send it to entry 0.
    const std::vector<std::pair<double, std::size_t>> cases = {
        {-1.0, 0},      {0.0, 0},         {0.5, 2048},          {1.0, 4095},
        {7.0, 4095},    {4095.5 / 4096.0, 4095}, {1.0 / 4096.0, 1}, {std::nan(""), 0}};
    for (const auto& [p, entry] : cases) {
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(gradient_noise_channel(s, ch, p), table->entries[entry][static_cast<std::size_t>(ch)])
                << p << " channel " << ch;
        }
    }
}

TEST(NoiseGradientOpacity, FollowsChannelThreeOnlyWithTransparency) {
    GradientNoiseSettings s = settings_with_seed(99);
    for (int i = 0; i <= 50; ++i) {
        // The table has a fourth channel even now, but without transparency it must not reach the
        // opacity.
        EXPECT_EQ(noise_gradient_opacity(s, static_cast<float>(i) / 50.0f), 1.0f);
    }
    s.transparency = true;
    bool varies = false;
    for (int i = 0; i <= 50; ++i) {
        const float p = static_cast<float>(i) / 50.0f;
        const float a = noise_gradient_opacity(s, p);
        EXPECT_EQ(a, static_cast<float>(gradient_noise_channel(s, 3, p)));
        // Comparing with the opacity at position 0 makes a constant result fail.
        varies = varies || a != noise_gradient_opacity(s, 0.0f);
    }
    EXPECT_TRUE(varies);
}

TEST(NoiseGradientCache, SeventeenthSettingEvictsTheOldest) {
    // Holding this pointer keeps the table alive after the cache drops it. Its address cannot be
    // reused meanwhile, so a different address later really means a rebuilt table.
    const auto first = noise_gradient_table(settings_with_seed(500000));
    for (std::uint32_t i = 1; i < 16; ++i) {
        (void)noise_gradient_table(settings_with_seed(500000 + i));
    }
    // Sixteen tables fit: the first is still cached though this thread last used another.
    EXPECT_EQ(noise_gradient_table(settings_with_seed(500000)).get(), first.get());

    (void)noise_gradient_table(settings_with_seed(500016));
    // The first table was looked up again just before the seventeenth was added, yet it is the one
    // that goes. Tables leave in the order they were made, and a lookup does not renew them.
    const auto rebuilt = noise_gradient_table(settings_with_seed(500000));
    EXPECT_NE(rebuilt.get(), first.get());
    EXPECT_EQ(rebuilt->entries, first->entries);
    EXPECT_TRUE(rebuilt->settings == first->settings);
}

TEST(NoiseGradientCache, PaletteIsNotPartOfTheKey) {
    GradientNoiseSettings plain = settings_with_seed(600001);
    GradientNoiseSettings with_palette = plain;
    with_palette.palette = std::make_shared<std::array<RgbColor, 256>>();
    const auto a = noise_gradient_table(plain);
    // Settings that differ only in palette share one table, so the table must not hold anything
    // derived from the palette.
    EXPECT_EQ(noise_gradient_table(with_palette).get(), a.get());
}

TEST(NoiseGradientCache, EveryThreadSeesTheSameGradients) {
    std::vector<GradientNoiseSettings> settings;
    for (std::uint32_t i = 0; i < 24; ++i) {  // more than the cache holds
        GradientNoiseSettings s = settings_with_seed(700000 + i * 7919);
        // The largest value is 23 * 170 = 3910, which stays within the roughness range of 0 to
        // 4096 used above.
        s.roughness = static_cast<std::uint16_t>(i * 170);
        s.color_model = static_cast<GradientNoiseColorModel>(i % 3);
        s.transparency = i % 2 == 0;
        settings.push_back(s);
    }
    auto sample = [&](std::size_t order_seed) {
        std::vector<std::array<std::uint8_t, 4>> out(settings.size() * 33);
        for (std::size_t k = 0; k < settings.size(); ++k) {
            // 5 and 24 have no common factor, so each setting is visited exactly once, in an order
            // that depends on order_seed: 4 gives 4, 9, 14 and so on. Results are stored by i, so
            // the order does not affect the comparison.
            const std::size_t i = (k * 5 + order_seed) % settings.size();
            for (int j = 0; j <= 32; ++j) {
                const float p = static_cast<float>(j) / 32.0f;
                const RgbColor c = noise_gradient_color(settings[i], p);
                const float a = noise_gradient_opacity(settings[i], p);
                out[i * 33 + static_cast<std::size_t>(j)] = {c.r, c.g, c.b,
                                                              static_cast<std::uint8_t>(std::lround(a * 255.0f))};
            }
        }
        return out;
    };
    const auto expected = sample(0);
    // Sized before the threads start, so the vector never moves and each thread writes only its
    // own element without a lock.
    std::vector<std::vector<std::array<std::uint8_t, 4>>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and has to outlive the joins below.
        threads.emplace_back([&, t] { results[t] = sample(t * 3 + 1); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], expected) << "thread " << t;
    }
}

}  // namespace
}  // namespace velmor
