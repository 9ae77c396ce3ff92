/*
 * Checks a colour filter described by a Lab colour, a density percentage and a flag that keeps
 * luminosity. The record is converted to an RGB filter colour and back, applied to single pixels
 * in deep or 8-bit form, and reduced to a 3×3 matrix for linear light. Stored numbers serve as
 * references for typical filters, while neutral, extreme and non-finite inputs are tested through
 * properties that must hold whatever the exact figures.
 */
#include "core/adjust/photo_filter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace velmor {
namespace {

using Rgb = std::array<double, 3>;

// Lab values are in hundredths, so l = 10000 is L* 100. Nothing is clamped here, which lets the
// tests hand over records that are out of range.
PhotoFilterAdjustment filter(int l, int a, int b, int density, bool preserve) {
    return {l, a, b, density, preserve};
}

// Weights apply to the encoded 0..255 values, not to linear light, and sum to 100, so a gray has
// its own value as luminosity.
double luminosity(const Rgb& c) {
    return (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
}

TEST(PhotoFilter, FilterColours) {
    struct Case {
        PhotoFilterAdjustment a;
        RgbColor color;
    };
    const Case cases[] = {
        {filter(10000, 0, 0, 25, true), {255, 255, 255}},
        {filter(0, 0, 0, 25, true), {0, 0, 0}},
        {PhotoFilterAdjustment{}, {236, 138, 0}},  // the warm default
        {filter(INT_MAX, 0, 0, 1, false), {255, 255, 255}},
        {filter(INT_MIN, INT_MAX, INT_MIN, 1, false), {0, 0, 196}},  // L* 0, a* 127, b* −128
    };
    for (const Case& c : cases) {
        EXPECT_EQ(photo_filter_color(c.a), c.color) << c.a.lab_l << ' ' << c.a.lab_a << ' ' << c.a.lab_b;
    }
    // The a and b limits are not symmetric: +12700 but −12800. Density stops at 1, so a stored 0
    // never means an absent filter.
    const PhotoFilterAdjustment clamped = clamp_photo_filter(filter(-1, 20000, -20000, 0, false));
    EXPECT_EQ(clamped.lab_l, 0);
    EXPECT_EQ(clamped.lab_a, 12700);
    EXPECT_EQ(clamped.lab_b, -12800);
    EXPECT_EQ(clamped.density, 1);
    EXPECT_FALSE(clamped.preserve_luminosity);
}

TEST(PhotoFilter, PickedColourComesBackExactly) {
    // Density 400 is out of range on purpose: picking a colour replaces the Lab fields, clamps the
    // density to 100 and leaves the flag alone.
    const PhotoFilterAdjustment start = filter(1, 2, 3, 400, false);
    // Steps of 5 include both 0 and 255, giving 52 values per channel and 140608 colours. The
    // assertions inside are fatal, so the first mismatch ends the test instead of flooding the
    // log.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 5) {
                const RgbColor picked{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                      static_cast<std::uint8_t>(b)};
                const PhotoFilterAdjustment a = photo_filter_with_color(start, picked);
                // Lab is stored as whole hundredths, and that rounding must stay small enough for
                // the conversion back to hit the same bytes.
                ASSERT_EQ(photo_filter_color(a), picked) << r << ' ' << g << ' ' << b;
                ASSERT_EQ(a.density, 100);
                ASSERT_FALSE(a.preserve_luminosity);
            }
        }
    }
    const PhotoFilterAdjustment white = photo_filter_with_color({}, {255, 255, 255});
    EXPECT_EQ(white.lab_l, 10000);
    EXPECT_EQ(white.lab_a, 0);
    EXPECT_EQ(white.lab_b, 0);
    EXPECT_TRUE(white.preserve_luminosity);
}

TEST(PhotoFilter, TransferCases) {
    struct Case {
        const char* what;
        PhotoFilterAdjustment a;
        Rgb in;
        bool round8;
        Rgb out;
    };
    // The 8-bit form rounds before restoring luminosity, not only at the end. The filtered pixel
    // rounds to 190, 108, 50 with luminosity 126, the source has 137, and adding 11 to each
    // channel gives 201, 119, 61. Rounding the deep result instead would make red 202.
    const Case cases[] = {
        {"default filter", filter(6719, 3314, 7279, 25, false), {200, 120, 60}, false,
         {190.47411291712982, 107.66104936582218, 50.12153926555563}},
        {"default filter, 8-bit", filter(6719, 3314, 7279, 25, false), {200, 120, 60}, true, {190, 108, 50}},
        {"luminosity kept", filter(6719, 3314, 7279, 25, true), {200, 120, 60}, false,
         {201.69849059694468, 118.88542704563703, 61.34591694537048}},
        {"luminosity kept, 8-bit", filter(6719, 3314, 7279, 25, true), {200, 120, 60}, true, {201, 119, 61}},
        {"cool filter clipped towards luminosity", filter(5000, -4000, -6000, 80, true), {250, 250, 10}, false,
         {224.67132727364216, 239.03916951561214, 137.8681073063286}},
        {"cool filter", filter(5000, -4000, -6000, 80, false), {30, 90, 240}, false,
         {0.0, 62.72623310830374, 209.6774016670474}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clipped case still has the luminosity of its input: {250, 250, 10} gives 223.6, and
        // so do the three expected outputs.
        const Rgb out = photo_filter_transfer(c.a, c.in[0], c.in[1], c.in[2], c.round8);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-9) << "channel " << i;
        }
    }
    // Stored fields out of range clamp: density 0 is 1, Lab to its limits.
    EXPECT_EQ(photo_filter_transfer(filter(6719, 3314, 7279, -7, false), 200, 120, 60, false),
              photo_filter_transfer(filter(6719, 3314, 7279, 1, false), 200, 120, 60, false));
    // Each extreme must act exactly like the limit on its side, so the results are compared for
    // equality without a tolerance.
    EXPECT_EQ(photo_filter_transfer(filter(INT_MAX, INT_MIN, INT_MAX, INT_MAX, true), 20, 120, 60, true),
              photo_filter_transfer(filter(10000, -12800, 12700, 100, true), 20, 120, 60, true));
}

TEST(PhotoFilter, WhiteFilterAndLowDensityBarelyChange) {
    for (int v = 0; v < 256; v += 3) {
        const Rgb in{double(v), double(255 - v), double((v * 7) % 256)};
        for (const int density : {1, 50, 100}) {
            // A white filter takes no light away at any density. The deep result may differ by the
            // rounding of the trip through linear light, while the 8-bit result must match
            // exactly, also with luminosity kept.
            const Rgb white = photo_filter_transfer(filter(10000, 0, 0, density, false), in[0], in[1], in[2], false);
            const Rgb white8 = photo_filter_transfer(filter(10000, 0, 0, density, true), in[0], in[1], in[2], true);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(white[i], in[i], 1e-6);
                EXPECT_EQ(white8[i], in[i]);
            }
        }
        const Rgb weak = photo_filter_transfer(filter(6719, 3314, 7279, 1, false), in[0], in[1], in[2], false);
        // A few levels at most, where the steep foot of the sRGB curve magnifies it.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(weak[i], in[i], 5.0);
        }
    }
}

TEST(PhotoFilter, KeptLuminosityOfMidGray) {
    // Three quite different filters are applied to the same gray, so that restoring luminosity has
    // to work against shifts in different directions.
    for (const PhotoFilterAdjustment& a :
         {filter(6719, 3314, 7279, 25, true), filter(5000, -4000, -6000, 100, true), filter(3000, 9000, -2000, 60, true)}) {
        const Rgb deep = photo_filter_transfer(a, 128, 128, 128, false);
        EXPECT_NEAR(luminosity(deep), 128.0, 1e-9);
        const Rgb bytes = photo_filter_transfer(a, 128, 128, 128, true);
        // Whole-number channels cannot always hit 128 exactly, so the luminosity is rounded before
        // comparing.
        EXPECT_EQ(std::floor(luminosity(bytes) + 0.5), 128.0);
        // Adding back the lost luminosity can push a channel out of range. It has to be brought
        // inside 0..255 in a way that leaves the luminosity at 128, as checked above.
        for (const double v : deep) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 255.0);
        }
    }
}

TEST(PhotoFilter, NonNumbersReadAsZero) {
    // Infinity counts as 0 too, not as a very bright value to be limited to 255. A NaN that leaked
    // through would fail as well, since it equals nothing.
    const Rgb out = photo_filter_transfer({}, std::nan(""), INFINITY, 0, false);
    const Rgb black = photo_filter_transfer({}, 0, 0, 0, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i], black[i]);
    }
}

TEST(PhotoFilter, LinearMatrix) {
    const std::array<float, 9> identity = linear_photo_filter_matrix(filter(10000, 0, 0, 70, false));
    for (int i = 0; i < 9; ++i) {
        // The matrix is stored row by row, so indices 0, 4 and 8 form the diagonal.
        EXPECT_NEAR(identity[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
    }
    const double kept[9] = {1.0453388359965787,    0.04422985526246289,  0.06510746234789805,
                            -0.013360980224718337, 0.988006371642768,    -0.009618859839208953,
                            -0.0012082761642250237, -0.011489045785816582, 0.9034618073617405};
    // The default record keeps luminosity. Its off-diagonal terms are not zero, so each output
    // channel depends on all three inputs and the filter cannot be reduced to three separate
    // gains.
    const std::array<float, 9> warm = linear_photo_filter_matrix({});
    const double plain[9] = {0.2717615969965549,   -0.08481199036986403, -0.21034931522579958,
                             0.02182471666617785,  0.36787899724471723,  0.024325289953580416,
                             0.00648201166795224,  0.04650672162493916,  0.7261430971649779};
    const std::array<float, 9> cool = linear_photo_filter_matrix(filter(5000, -4000, -6000, 80, false));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(warm[i], kept[i], 1e-6) << i;
        EXPECT_NEAR(cool[i], plain[i], 1e-6) << i;
    }
    // Kept luminosity: white keeps its D65 luminance.
    const double y = 0.2126729 * (warm[0] + warm[1] + warm[2]) + 0.7151522 * (warm[3] + warm[4] + warm[5]) +
                     0.072175 * (warm[6] + warm[7] + warm[8]);
    EXPECT_NEAR(y, 1.0, 1e-6);
    // A black filter at full density has no luminance gain to divide by.
    for (const float v : linear_photo_filter_matrix(filter(0, 0, 0, 100, true))) {
        EXPECT_EQ(v, 0.0f);
    }
}

}  // namespace
}  // namespace velmor
