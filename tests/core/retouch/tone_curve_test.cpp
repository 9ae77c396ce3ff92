/*
 * Checks the tone curve in its three forms: evaluated for one value, tabulated for all 16-bit
 * values, and next to it the saturation and vibrance step on 16-bit triples. The single evaluation
 * is the reference, and the table must equal it after rounding. Settings out of range are clamped
 * and non-finite ones count as 0, which the case tables cover beside the ordinary values.
 */
#include "core/retouch/tone_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmor {
namespace {

TEST(ToneCurveTest, CurveValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double x;
        ToneParams params;
        double expected;
    };
    // Settings are listed as contrast, highlights, shadows. Full contrast is 3x² - 2x³, which at
    // 0.25 gives 0.1875 - 0.03125 = 0.15625, and contrast 50 goes half of the way there.
    const Case cases[] = {
        {"neutral", 0.3, {}, 0.3},
        {"neutral clamps below", -0.5, {}, 0.0},
        {"neutral clamps above", 1.7, {}, 1.0},
        {"contrast 100", 0.25, {100, 0, 0}, 0.15625},
        {"contrast -100", 0.25, {-100, 0, 0}, 0.5 - std::sin(std::asin(0.5) / 3.0)},
        {"contrast beyond 100 is clamped", 0.25, {400, 0, 0}, 0.15625},
        {"contrast 50", 0.25, {50, 0, 0}, 0.25 + (0.15625 - 0.25) * 0.5},
        {"shadows 100 at their peak", 0.15, {0, 0, 100}, 0.45},
        {"shadows -100 clamp at 0", 0.15, {0, 0, -100}, 0.0},
        {"shadows end at 0.65", 0.65, {0, 0, 100}, 0.65},
        {"highlights lift is clipped", 1.0, {0, 100, 0}, 1.0},
        {"highlights 50 halfway up the ramp", 0.6, {0, 50, 0}, 0.6 + 0.125 * 0.5},
        {"highlights leave 0.35", 0.35, {0, 100, 0}, 0.35},
        {"shadows before highlights", 0.15, {0, 100, 100}, 0.45 + 0.25 * (3 - 2 * 0.2) * 0.04},
        {"non-finite settings count as 0", 0.4, {nan, std::numeric_limits<double>::infinity(), nan}, 0.4},
        {"NaN input", nan, {50, 50, 50}, 0.0},
    };
    // The order of the steps shows in the shadows and highlights case. Shadows lift 0.15 to 0.45,
    // which is 0.2 of the way up the highlights ramp from 0.35 to 0.85, and that adds 0.026.
    // Highlights applied first would find 0.15 below the ramp and add nothing.
    for (const Case& c : cases) {
        EXPECT_NEAR(tone_curve_value(c.x, c.params), c.expected, 1e-12) << c.what;
    }
    // A plain decimal beside the formula in the table: asin(0.5) / 3 is 10 degrees, and 0.5 -
    // sin(10°) is about 0.3264.
    EXPECT_NEAR(tone_curve_value(0.25, {-100, 0, 0}), 0.3264, 1e-4);
}

TEST(ToneCurveTest, ToneLut) {
    const std::vector<std::uint16_t> identity = build_tone_lut({});
    ASSERT_EQ(identity.size(), 65536u);
    for (std::size_t i = 0; i < identity.size(); ++i) {
        // An assertion that stops at the first difference, as a broken table could otherwise
        // report thousands.
        ASSERT_EQ(identity[i], i);
    }
    const ToneParams params{60, -30, 40};
    const std::vector<std::uint16_t> lut = build_tone_lut(params);
    ASSERT_EQ(lut.size(), 65536u);
    // Both ends and their neighbours, plus 9830, which is about 0.15 and so the peak of the
    // shadows lift.
    for (const std::size_t i : {0u, 1u, 9830u, 16384u, 32767u, 50000u, 65534u, 65535u}) {
        EXPECT_EQ(lut[i], std::lround(tone_curve_value(static_cast<double>(i) / 65535.0, params) * 65535.0)) << i;
    }
    const std::vector<std::uint16_t> contrast = build_tone_lut({100, 0, 0});
    EXPECT_EQ(contrast[0], 0);
    EXPECT_EQ(contrast[65535], 65535);
    // An S-shaped curve darkens the quarter point and brightens the three-quarter point, with both
    // ends fixed.
    EXPECT_LT(contrast[16384], 16384);
    EXPECT_GT(contrast[49151], 49151);
}

TEST(ToneCurveTest, ApplyColor) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> in;
        double saturation, vibrance;
        std::vector<std::uint16_t> out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"both 0", {40000, 20000, 20000}, 0, 0, {40000, 20000, 20000}},
        {"non-finite counts as 0", {40000, 20000, 20000}, nan, nan, {40000, 20000, 20000}},
        // Y = 0.2126 · 40000 + 0.7874 · 20000 = 24252.
        {"saturation 100 doubles the distance from luma", {40000, 20000, 20000}, 100, 0, {55748, 15748, 15748}},
        {"saturation beyond 100 is clamped", {40000, 20000, 20000}, 300, 0, {55748, 15748, 15748}},
        {"saturation -100 gives luma gray", {65535, 0, 0, 0, 65535, 0}, -100, 0, {13933, 13933, 13933, 46871, 46871, 46871}},
        // min/max = 0.5, so k = 1.5.
        {"vibrance weights by dullness", {40000, 20000, 20000}, 0, 100, {47874, 17874, 17874}},
        {"vibrance leaves full saturation", {65535, 0, 0}, 0, 100, {65535, 0, 0}},
        {"gray stays gray", {30000, 30000, 30000}, 100, 100, {30000, 30000, 30000}},
        {"black has dullness 1", {0, 0, 0}, -50, 100, {0, 0, 0}},
        {"results clamp", {65535, 30000, 0}, 100, 0, {65535, 24611, 0}},
        {"factor never below 0", {40000, 20000, 20000}, -100, -100, {24252, 24252, 24252}},
        {"a partial triple stays", {40000, 20000, 20000, 7, 8}, -100, 0, {24252, 24252, 24252, 7, 8}},
        {"shorter than a triple", {7, 8}, -100, 0, {7, 8}},
    };
    // Each channel becomes Y + k · (c - Y). With k = 2, 40000 gives 24252 + 2 · 15748 = 55748;
    // with k = 1.5 it gives 47874. When both settings are -100 the result is plain luma, because a
    // negative factor would push colours past grey to their opposites.
    for (const Case& c : cases) {
        // apply_color changes the values in place, so it gets a copy of the input.
        std::vector<std::uint16_t> values = c.in;
        apply_color(values, c.saturation, c.vibrance);
        EXPECT_EQ(values, c.out) << c.what;
    }
}

}  // namespace
}  // namespace velmor
