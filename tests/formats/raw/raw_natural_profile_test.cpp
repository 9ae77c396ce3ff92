/*
 * Checks a tone profile made of a lookup table and an in-place pixel step that uses it. The table
 * is first tested alone for its ends, order and control points. It is then passed with a version
 * number to the pixel step: the output's luma must match the table entry for the input's luma,
 * while the version sets how far the channels spread around it.
 */
#include "formats/raw/natural_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::raw {
namespace {

// The weights add up to 1, so a grey {v, v, v} has luma v and the rounded result stays a valid
// table index from 0 to 65535.
double luma(const std::array<std::uint16_t, 3>& rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

TEST(RawNaturalProfile, TablesRunFromBlackToWhiteWithoutFalling) {
    for (int variant : {2, 3}) {
        const NaturalProfileLut lut = build_natural_profile_lut(variant);
        EXPECT_EQ(lut.front(), 0) << variant;
        EXPECT_EQ(lut.back(), 65535) << variant;
        EXPECT_TRUE(std::is_sorted(lut.begin(), lut.end())) << variant;
    }
}

TEST(RawNaturalProfile, TablesPassThroughTheirControlPoints) {
    // 0.2 × 65535 is a whole input: variant 3 lifts it to 0.245, variant 2 keeps it.
    EXPECT_EQ(build_natural_profile_lut(3)[13107], 16056);
    EXPECT_EQ(build_natural_profile_lut(2)[13107], 13107);
    EXPECT_GT(build_natural_profile_lut(3)[32768], 32768);
}

TEST(RawNaturalProfile, VariantsAboveTwoAreTheCurrentCurve) {
    const NaturalProfileLut current = build_natural_profile_lut(3);
    EXPECT_TRUE(build_natural_profile_lut(4) == current);
    EXPECT_TRUE(build_natural_profile_lut(2) == build_natural_profile_lut(1));
    EXPECT_FALSE(build_natural_profile_lut(2) == current);
}

TEST(RawNaturalProfile, BlackStaysAndGreysStayNeutral) {
    const NaturalProfileLut lut = build_natural_profile_lut(3);
    std::array<std::uint16_t, 3> black = {0, 0, 0};
    apply_natural_profile(black, lut, 3);
    EXPECT_EQ(black, (std::array<std::uint16_t, 3>{0, 0, 0}));
    for (std::uint16_t v : {1, 300, 13107, 32768, 50000, 65534, 65535}) {
        std::array<std::uint16_t, 3> grey = {v, v, v};
        apply_natural_profile(grey, lut, 3);
        EXPECT_EQ(grey, (std::array<std::uint16_t, 3>{lut[v], lut[v], lut[v]})) << v;
    }
}

TEST(RawNaturalProfile, LuminanceFollowsTheTableAndNothingClips) {
    const NaturalProfileLut lut = build_natural_profile_lut(3);
    const std::array<std::uint16_t, 3> colours[] = {
        {65535, 30000, 0}, {0, 0, 65535}, {65535, 65535, 0}, {200, 100, 50},
        {40000, 38000, 36000}, {10, 60000, 20000}, {65535, 0, 65535},
    };
    for (const auto& colour : colours) {
        std::array<std::uint16_t, 3> out = colour;
        apply_natural_profile(out, lut, 3);
        // {200, 100, 50} has luma 42.52 + 71.52 + 3.61 = 117.65, so entry 118 is expected.
        const double expected = lut[static_cast<std::size_t>(std::lround(luma(colour)))];
        EXPECT_NEAR(luma(out), expected, 1.0) << colour[0] << " " << colour[1] << " " << colour[2];
        // Hue order is kept.
        EXPECT_EQ(out[0] >= out[1], colour[0] >= colour[1]);
        // A pair that starts strictly smaller must stay so; a larger one may shrink to equal and
        // still pass.
        EXPECT_EQ(out[1] >= out[2], colour[1] >= colour[2]);
    }
}

TEST(RawNaturalProfile, DullColoursGainMoreFromVersionThree) {
    const NaturalProfileLut lut = build_natural_profile_lut(3);
    const std::array<std::uint16_t, 3> dull = {30000, 28000, 26000};
    std::array<std::uint16_t, 3> v3 = dull;
    std::array<std::uint16_t, 3> v2 = dull;
    // Both calls get the same table, so a difference in spread comes from the version argument
    // alone.
    apply_natural_profile(v3, lut, 3);
    apply_natural_profile(v2, lut, 2);
    // Luma is 6378 + 20025.6 + 1877.2 = 28280.8, so entry 28281 is read, while the divisor y stays
    // unrounded.
    const double l = lut[static_cast<std::size_t>(std::lround(luma(dull)))];
    const double y = luma(dull);
    // Spread from the luminance grows by (L / Y)(1 + k · min / max).
    EXPECT_NEAR(v3[0] - v3[2], (dull[0] - dull[2]) * (l / y) * (1.0 + 0.24 * 26000.0 / 30000.0), 1.5);
    // The chroma factor is 1.104 here against 1.208 for version 3.
    EXPECT_NEAR(v2[0] - v2[2], (dull[0] - dull[2]) * (l / y) * (1.0 + 0.12 * 26000.0 / 30000.0), 1.5);
}

}  // namespace
}  // namespace velmor::raw
