/*
 * Pins the colour arithmetic of layer blending, from rounding a float to a byte up to composites
 * with opacity, fill, mask and backdrop alpha. Tables hold rows worked by hand, and loops over
 * many byte pairs compare kernels with their written formulas. blend_rgb is both a subject and a
 * yardstick: once its own tests hold, the special fill tests measure full fill against it. Colours
 * are compared byte for byte, except where the LCh modes blend a colour over itself. The last test
 * checks the searches through layer trees.
 */
#include "core/color/blend_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/color/blend_maths_other.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

// Tables store modes as plain numbers, and some rows use values such as 200 and −3 that name no
// mode.
BlendMode mode_of(int value) { return static_cast<BlendMode>(value); }

// Repeats one value in the three channels, so a single-channel case can go through blend_rgb and
// be checked three times. v must lie in 0..255, since the cast would wrap anything else.
ByteRgb gray(int v) {
    const auto b = static_cast<std::uint8_t>(v);
    return {b, b, b};
}

TEST(BlendMathsTest, ClampHelpers) {
    EXPECT_EQ(clamp_byte(-0.6f), 0);
    // This is the largest float below 0.5. Adding 0.5f to it in float arithmetic rounds up to
    // exactly 1, so a plain add-and-truncate would return 1 here instead of 0.
    EXPECT_EQ(clamp_byte(0.49999997f), 0);
    // Halves go up: 0.5 gives 1 and 254.5 gives 255, where rounding halves to even would give 0
    // and 254.
    EXPECT_EQ(clamp_byte(0.5f), 1);
    EXPECT_EQ(clamp_byte(69.5f), 70);
    EXPECT_EQ(clamp_byte(254.49f), 254);
    EXPECT_EQ(clamp_byte(254.5f), 255);
    EXPECT_EQ(clamp_byte(1e30f), 255);
    // NaN needs a defined result, because casting it to an integer is undefined behaviour in C++.
    // It becomes 0, while infinity saturates to 255.
    EXPECT_EQ(clamp_byte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(clamp_byte(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(clamp_unit(-1.0f), 0.0f);
    EXPECT_EQ(clamp_unit(2.0f), 1.0f);
    EXPECT_EQ(clamp_unit(0.25f), 0.25f);
    // Unlike clamp_byte, clamp_unit lets NaN through, so a caller that cannot accept NaN must deal
    // with it separately.
    EXPECT_TRUE(std::isnan(clamp_unit(std::numeric_limits<float>::quiet_NaN())));
}

// A row of stored mode number, source, backdrop and result, all as int so that the mode may be
// negative. The other three must fit in a byte, because gray() narrows them.
struct ChannelCase {
    int mode;
    int s;
    int b;
    int expected;
};

// Worked by hand from the per-channel formulas, guards and edges included.
const ChannelCase kChannelCases[] = {
    {1, 77, 200, 77}, {0, 77, 200, 77}, {27, 77, 200, 77}, {200, 77, 200, 77}, {-3, 9, 200, 9},
    // multiply
    {2, 128, 128, 64}, {2, 255, 200, 200}, {2, 0, 200, 0}, {2, 1, 254, 0},
    // screen
    {3, 128, 128, 192}, {3, 0, 77, 77}, {3, 255, 0, 255},
    // overlay
    {4, 200, 100, 156}, {4, 200, 128, 201}, {4, 0, 255, 255}, {4, 255, 0, 0},
    // darken, lighten
    {5, 10, 20, 10}, {6, 10, 20, 20},
    // color dodge
    {7, 255, 0, 0}, {7, 255, 1, 255}, {7, 128, 64, 129}, {7, 200, 100, 255}, {7, 0, 100, 100},
    {7, 1, 1, 1},
    // color burn
    {8, 0, 255, 255}, {8, 0, 254, 0}, {8, 128, 192, 129}, {8, 10, 100, 0}, {8, 255, 0, 0},
    {8, 255, 1, 1},
    // hard light
    {9, 100, 200, 156}, {9, 128, 200, 201}, {9, 255, 0, 255},
    // soft light
    {10, 128, 128, 128}, {10, 0, 128, 64}, {10, 255, 64, 128}, {10, 255, 32, 88},
    {10, 64, 200, 179}, {10, 200, 50, 86}, {10, 160, 220, 224}, {10, 0, 0, 0}, {10, 255, 255, 255},
    // difference, linear burn
    {11, 10, 250, 240}, {11, 250, 10, 240}, {12, 100, 100, 0}, {12, 200, 100, 45},
    // pin light
    {13, 255, 0, 254}, {13, 100, 250, 200}, {13, 100, 50, 50}, {13, 200, 100, 144}, {13, 128, 0, 0},
    // exclusion
    {16, 128, 128, 128}, {16, 255, 255, 0}, {16, 255, 0, 255}, {16, 100, 200, 144},
    // linear dodge, subtract
    {19, 200, 100, 255}, {19, 20, 30, 50}, {20, 100, 30, 0}, {20, 30, 100, 70},
    // divide
    {21, 0, 0, 0}, {21, 0, 1, 255}, {21, 255, 0, 0}, {21, 128, 64, 128}, {21, 200, 100, 128},
    {21, 10, 200, 255}, {21, 3, 1, 85},
    // vivid light
    {22, 0, 255, 0}, {22, 255, 0, 255}, {22, 64, 200, 145}, {22, 64, 100, 0}, {22, 192, 100, 202},
    {22, 128, 100, 100},
    // linear light
    {23, 255, 0, 254}, {23, 128, 0, 0}, {23, 100, 100, 44}, {23, 50, 100, 0}, {23, 255, 255, 255},
    // hard mix
    {24, 0, 255, 255}, {24, 0, 254, 0}, {24, 128, 127, 0}, {24, 128, 128, 255}, {24, 64, 128, 0},
    {24, 100, 200, 255}, {24, 255, 0, 0}, {24, 255, 1, 255},
    // reflect, glow
    {28, 255, 0, 255}, {28, 128, 100, 78}, {28, 200, 100, 181}, {28, 250, 100, 255},
    {29, 0, 255, 255}, {29, 100, 128, 78}, {29, 100, 200, 181},
    // negation, xor
    {30, 0, 0, 0}, {30, 255, 0, 255}, {30, 200, 200, 110}, {30, 100, 50, 150},
    {31, 170, 204, 102}, {31, 255, 255, 0},
    // grain extract, grain merge
    {32, 100, 50, 78}, {32, 200, 10, 0}, {32, 0, 255, 255},
    {33, 100, 50, 22}, {33, 10, 20, 0}, {33, 200, 200, 255},
    // Krita modes
    {49, 0, 128, 64}, {49, 255, 255, 255},
    {50, 0, 64, 128}, {50, 255, 255, 0}, {50, 100, 200, 66},
    {51, 0, 0, 0}, {51, 10, 0, 255}, {51, 0, 100, 0}, {51, 200, 100, 180},
    {52, 64, 255, 128}, {52, 100, 0, 0},
    {53, 255, 255, 254}, {53, 100, 50, 74},
    {54, 255, 255, 255}, {54, 0, 100, 0}, {54, 100, 0, 0}, {54, 100, 200, 133},
    {55, 255, 1, 255}, {55, 255, 0, 0}, {55, 100, 200, 156}, {55, 200, 100, 231},
    {56, 0, 0, 0}, {56, 255, 255, 255}, {56, 0, 255, 128}, {56, 100, 200, 156},
    {57, 255, 0, 255}, {57, 255, 77, 255}, {57, 0, 128, 125}, {57, 100, 200, 219},
};

// The rows fix rounding as well as formulas. Multiply truncates, so 1·254/255 gives 0, while color
// dodge rounds: 64·255/127 = 128.5 gives 129. Hard mix is not decided by the sum alone: 0 with 255
// gives 255, yet 128 with 127 and 255 with 0 both give 0, although each pair adds up to 255. Modes
// without a separable formula here, such as 0, 27 and 200, return the source.
TEST(BlendMathsTest, SeparableModesFollowTheirFormulas) {
    for (const ChannelCase& c : kChannelCases) {
        // The trace adds the row to a failure message, which would otherwise show just two
        // colours.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " s " << c.s << " b " << c.b);
        const ByteRgb r = blend_rgb(gray(c.s), gray(c.b), mode_of(c.mode));
        EXPECT_EQ(r, gray(c.expected));
    }
}

// The kernels of these modes are algebraic rewrites of the written formulas;
// check them against the formulas themselves over every pair.
TEST(BlendMathsTest, RewrittenModesEqualTheirFormulasOnEveryPair) {
    for (int s = 0; s < 256; ++s) {
        for (int b = 0; b < 256; ++b) {
            // The truncated quotient is subtracted from 255, so the result leans upwards: 254 with
            // 254 gives 255 − 1/255 = 255. A rewrite that truncates at another point can be off by
            // one.
            const int screen = 255 - (255 - s) * (255 - b) / 255;
            // Doubling comes before the division. For s = 1 and b = 128, 256/255 gives 1, while
            // doubling the truncated 128/255 would give 0. Overlay is the same formula with the
            // 128 split taken on the backdrop instead of the source.
            const int hard_light = s < 128 ? 2 * s * b / 255 : 255 - 2 * (255 - s) * (255 - b) / 255;
            const int overlay = b < 128 ? 2 * s * b / 255 : 255 - 2 * (255 - s) * (255 - b) / 255;
            // Adding 127 rounds the product to the nearest integer before it is doubled: for 100
            // and 200, (20000 + 127)/255 = 78 and 300 − 156 = 144. Doubling first would also allow
            // odd amounts to be taken away.
            const int exclusion = s + b - 2 * ((s * b + 127) / 255);
            // ASSERT ends the test at the first wrong pair; a broken kernel could otherwise report
            // tens of thousands of failures.
            ASSERT_EQ(blend_rgb(gray(s), gray(b), BlendMode::screen), gray(screen)) << s << " " << b;
            ASSERT_EQ(blend_rgb(gray(s), gray(b), BlendMode::hard_light), gray(hard_light))
                << s << " " << b;
            ASSERT_EQ(blend_rgb(gray(s), gray(b), BlendMode::overlay), gray(overlay)) << s << " " << b;
            ASSERT_EQ(blend_rgb(gray(s), gray(b), BlendMode::exclusion), gray(exclusion))
                << s << " " << b;
        }
    }
}

// Gray inputs cannot reveal swapped channels, so these differ. Multiply gives 200·100/255 = 78 and
// 100·50/255 = 19, truncated. Subtract takes the source from the backdrop and stops at 0, so only
// the last channel, 255 − 0, survives.
TEST(BlendMathsTest, SeparableModesWorkPerChannel) {
    const ByteRgb s = {200, 100, 0};
    const ByteRgb b = {100, 50, 255};
    EXPECT_EQ(blend_rgb(s, b, BlendMode::multiply), (ByteRgb{78, 19, 0}));
    EXPECT_EQ(blend_rgb(s, b, BlendMode::subtract), (ByteRgb{0, 0, 255}));
    EXPECT_EQ(blend_rgb(s, b, BlendMode::normal), s);
}

// A row for modes whose result in one channel depends on the others, so that full colours are
// needed in place of single values.
struct ColourCase {
    int mode;
    ByteRgb s;
    ByteRgb b;
    ByteRgb expected;
};

// W3C non-separable modes, darker/lighter colour and the GIMP modes through
// blend_rgb, worked by hand.
const ColourCase kColourCases[] = {
    // hue and saturation of a gray source give a gray of the backdrop's luminosity
    {17, {128, 128, 128}, {200, 100, 40}, {123, 123, 123}},
    {14, {128, 128, 128}, {200, 100, 40}, {123, 123, 123}},
    {17, {255, 0, 0}, {0, 255, 0}, {255, 106, 106}},
    {14, {255, 0, 0}, {100, 150, 200}, {63, 159, 255}},
    {18, {255, 0, 0}, {128, 128, 128}, {255, 74, 74}},
    {15, {128, 128, 128}, {255, 0, 0}, {255, 74, 74}},
    {15, {255, 255, 255}, {0, 0, 255}, {255, 255, 255}},
    // darker / lighter colour: integer luma, ties give the backdrop
    {25, {10, 20, 30}, {30, 20, 10}, {10, 20, 30}},
    {26, {10, 20, 30}, {30, 20, 10}, {30, 20, 10}},
    {25, {100, 0, 0}, {0, 51, 0}, {0, 51, 0}},
    {26, {100, 0, 0}, {0, 51, 0}, {0, 51, 0}},
    {25, {0, 51, 0}, {100, 0, 0}, {100, 0, 0}},
    // GIMP HSV / HSL
    {34, {128, 128, 128}, {200, 100, 50}, {200, 100, 50}},
    {34, {255, 0, 0}, {77, 77, 77}, {77, 77, 77}},
    {34, {0, 255, 0}, {200, 100, 100}, {100, 200, 100}},
    {35, {255, 0, 0}, {200, 100, 100}, {200, 0, 0}},
    {35, {90, 90, 90}, {200, 100, 100}, {200, 200, 200}},
    {37, {50, 50, 50}, {200, 100, 100}, {50, 25, 25}},
    {37, {50, 60, 70}, {99, 99, 99}, {70, 70, 70}},
    {36, {255, 0, 0}, {64, 64, 64}, {128, 0, 0}},
    {36, {30, 30, 30}, {0, 255, 255}, {128, 128, 128}},
    // GIMP LCh and linear light
    {38, {128, 128, 128}, {200, 100, 50}, {200, 100, 50}},
    {41, {0, 0, 0}, {128, 128, 128}, {0, 0, 0}},
    {42, {200, 100, 50}, {0, 0, 0}, {0, 0, 0}},
    {42, {128, 128, 128}, {255, 255, 255}, {128, 128, 128}},
    {43, {10, 10, 10}, {200, 200, 200}, {10, 10, 10}},
    {44, {10, 10, 10}, {200, 200, 200}, {200, 200, 200}},
    {45, {255, 255, 255}, {100, 150, 200}, {100, 150, 200}},
    {46, {0, 0, 0}, {100, 150, 200}, {100, 150, 200}},
    {47, {255, 0, 0}, {100, 150, 200}, {0, 150, 200}},
    {48, {0, 0, 0}, {100, 0, 255}, {255, 0, 255}},
};

// Hue of red over green, traced: red has luminosity 76.5 and green 150.45, so red is shifted by
// 73.95 to (328.95, 73.95, 73.95). That exceeds 255, so the colour is pulled towards its
// luminosity: 150.45 − 76.5·104.55/178.5 = 105.6, giving (255, 106, 106). In the darker and
// lighter rows, (100, 0, 0) and (0, 51, 0) both have a luma of about 30 and tie as integers, so
// both modes return the backdrop.
TEST(BlendMathsTest, WholeColourModes) {
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        EXPECT_EQ(blend_rgb(c.s, c.b, mode_of(c.mode)), c.expected);
    }
}

// Taking lightness, chroma and hue from the same colour must give that colour again. One step of
// error is allowed for the conversion to LCh and back. The gray entry matters because it has no
// hue of its own.
TEST(BlendMathsTest, LchModesOfAColourOverItselfKeepIt) {
    const ByteRgb colours[] = {{200, 100, 50}, {10, 200, 90}, {128, 128, 128}, {40, 60, 250}};
    for (const ByteRgb& c : colours) {
        for (int mode = 38; mode <= 41; ++mode) {
            const ByteRgb r = blend_rgb(c, c, mode_of(mode));
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(r[k], c[k], 1) << "mode " << mode;
            }
        }
    }
}

TEST(BlendMathsTest, CompositeBlendedRgb) {
    const ByteRgb s = {200, 100, 0};
    const ByteRgb b = {100, 100, 100};
    // The last two arguments are source alpha and backdrop alpha. With both 0 the output alpha is
    // 0 too, and the division by it in the formula below has to be avoided; black is returned.
    // With just one of them 0, the other colour comes back unblended.
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.0f, 0.0f), (ByteRgb{0, 0, 0}));
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.7f, 0.0f), s);
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.0f, 0.7f), b);
    // (s·αs·(1 − αb) + B·αs·αb + b·αb·(1 − αs)) / αo with B = (78, 39, 0)
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.5f, 1.0f), (ByteRgb{89, 70, 50}));
    // αo = 0.75: (2s + b) / 3
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::normal, 0.5f, 0.5f), (ByteRgb{167, 100, 33}));
    // alphas outside 0..1 are clamped
    EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 2.0f, -1.0f), s);
}

TEST(BlendMathsTest, DissolveCoverageIsTheHashedThreshold) {
    // Two opacities that bracket the noise value of one pixel. Coverage must jump from 0 to 1
    // between them, so a change to the hash fails here. Pixel (3, 5) has its jump near 0.95 in
    // field 0 and near 0.05 in field 1, which shows that the field feeds the hash, and one row
    // uses negative coordinates.
    struct Case {
        int x;
        int y;
        DissolveField field;
        float below;  // opacity just under the pixel's noise value
        float above;  // just over it
    };
    const Case cases[] = {
        {0, 0, 0, 0.88f, 0.884f},
        {3, 5, 0, 0.95f, 0.954f},
        {3, 5, 1, 0.05f, 0.053f},
        {-1, -2, 7, 0.987f, 0.988f},
        {1000, 20, 10, 0.186f, 0.1862f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " field " << c.field);
        EXPECT_EQ(dissolve_coverage(c.x, c.y, c.below, c.field), 0.0f);
        EXPECT_EQ(dissolve_coverage(c.x, c.y, c.above, c.field), 1.0f);
    }
}

// Looks at the noise over 256×256 pixels. At opacity 0.5 about half must stay, and two unrelated
// fields must disagree on about half. For random bits the standard deviation of such a share is
// about 0.002, so the limits of 0.01 and 0.02 are wide, and as the noise is fixed the outcome does
// not vary between runs.
TEST(BlendMathsTest, DissolveCoverageShareAndFields) {
    int kept = 0;
    int differ = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float a = dissolve_coverage(x, y, 0.5f, 0);
            EXPECT_EQ(a, dissolve_coverage(x, y, 0.5f, 0));
            kept += a == 1.0f;
            differ += a != dissolve_coverage(x, y, 0.5f, 3);
            // The ends must be exact at each pixel: full opacity may not lose one to a high noise
            // value, nor may zero opacity keep one with a low value.
            EXPECT_EQ(dissolve_coverage(x, y, 1.0f, 0), 1.0f);
            EXPECT_EQ(dissolve_coverage(x, y, 0.0f, 0), 0.0f);
        }
    }
    EXPECT_NEAR(kept / 65536.0, 0.5, 0.01);
    EXPECT_NEAR(differ / 65536.0, 0.5, 0.02);
    // NaN opacity covers nothing, and opacities outside 0..1 act like the nearer end.
    EXPECT_EQ(dissolve_coverage(1, 2, std::numeric_limits<float>::quiet_NaN(), 0), 0.0f);
    EXPECT_EQ(dissolve_coverage(1, 2, 3.0f, 0), 1.0f);
    EXPECT_EQ(dissolve_coverage(1, 2, -3.0f, 0), 0.0f);
}

// The same eight modes that blend_mode_has_special_fill accepts according to blend_mode_test.cpp.
// A mode added there needs an entry here, or its zero fill goes unchecked.
const BlendMode kSpecialModes[] = {BlendMode::color_dodge, BlendMode::color_burn,
                                   BlendMode::difference,  BlendMode::linear_burn,
                                   BlendMode::linear_dodge, BlendMode::vivid_light,
                                   BlendMode::linear_light, BlendMode::hard_mix};

// The arguments after the mode are opacity, fill, mask and backdrop alpha. At fill 0 the source
// must have no effect at all, so the colour is compared exactly.
TEST(BlendMathsTest, SpecialFillAtZeroFillKeepsTheBackdrop) {
    for (BlendMode mode : kSpecialModes) {
        // The steps of 15 and 17 both land on 0 and 255, so the extremes are covered without
        // running all 65,536 pairs for each mode.
        for (int s = 0; s < 256; s += 15) {
            for (int b = 0; b < 256; b += 17) {
                // The three channels take different values from one counter, so each call tries
                // three source and backdrop pairs at once.
                const ByteRgb sc = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(255 - s),
                                    static_cast<std::uint8_t>(s / 2)};
                const ByteRgb bc = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(255 - b),
                                    static_cast<std::uint8_t>((b * 7) % 256)};
                const auto [colour, alpha] =
                    composite_special_fill_rgb(sc, bc, mode, 1.0f, 0.0f, 1.0f, 1.0f);
                ASSERT_EQ(colour, bc) << "mode " << blend_mode_value(mode) << " s " << s << " b " << b;
                ASSERT_EQ(alpha, 1.0f);
            }
        }
        // With a backdrop alpha of 0.6, zero fill must leave the alpha alone as well as the
        // colour.
        const auto [colour, alpha] =
            composite_special_fill_rgb({9, 9, 9}, {40, 50, 60}, mode, 1.0f, 0.0f, 1.0f, 0.6f);
        EXPECT_EQ(colour, (ByteRgb{40, 50, 60}));
        EXPECT_FLOAT_EQ(alpha, 0.6f);
    }
}

TEST(BlendMathsTest, SpecialFillAtFullFillMatchesTheBlendWhereItShould) {
    // Just these five must equal blend_rgb at full fill. Color dodge is left out because its
    // divisor differs: 64·256/128 = 128 here, against 64·255/127 rounded to 129 in blend_rgb.
    const BlendMode same[] = {BlendMode::difference, BlendMode::linear_burn,
                              BlendMode::linear_dodge, BlendMode::vivid_light,
                              BlendMode::linear_light};
    for (BlendMode mode : same) {
        for (int s = 0; s < 256; ++s) {
            for (int b = 0; b < 256; b += 5) {
                const auto [colour, alpha] =
                    composite_special_fill_rgb(gray(s), gray(b), mode, 1.0f, 1.0f, 1.0f, 1.0f);
                ASSERT_EQ(colour, blend_rgb(gray(s), gray(b), mode))
                    << "mode " << blend_mode_value(mode) << " s " << s << " b " << b;
                ASSERT_EQ(alpha, 1.0f);
            }
        }
    }
    // Colour dodge follows b·256 / (256 − s) here.
    EXPECT_EQ(composite_special_fill_rgb(gray(128), gray(64), BlendMode::color_dodge, 1, 1, 1, 1)
                  .first,
              gray(128));
    EXPECT_EQ(blend_rgb(gray(128), gray(64), BlendMode::color_dodge), gray(129));
}

// Like ChannelCase, with the fill opacity added as a fraction from 0 to 1.
struct SpecialCase {
    int mode;
    int s;
    int b;
    float fill;
    int expected;
};

// Worked by hand; opacity, mask and backdrop alpha 1, so the colour is P.
const SpecialCase kSpecialCases[] = {
    // colour burn: 255 − ⌊(255 − b)·256 / s_f⌋, 0 past 255
    {8, 128, 192, 1.0f, 129}, {8, 100, 100, 1.0f, 0}, {8, 0, 100, 1.0f, 0},
    // a zero moved source over white keeps white, like any positive one
    {8, 0, 255, 1.0f, 255}, {8, 1, 255, 1.0f, 255},
    // colour dodge: b·256 / (256 − s_f); s_f = 200·0.5
    {7, 200, 100, 0.5f, 164}, {7, 255, 255, 1.0f, 255},
    // hard mix: F = 254 at full fill, 127 at half
    {24, 128, 128, 1.0f, 255}, {24, 128, 126, 1.0f, 0}, {24, 100, 150, 0.5f, 145},
    // linear light with F = 128
    {23, 200, 100, 0.5f, 172}, {23, 0, 100, 0.5f, 0}, {23, 50, 100, 0.5f, 21},
    // vivid light with F = 128, and the full-fill guards
    {22, 64, 200, 0.5f, 182}, {22, 192, 100, 0.5f, 134}, {22, 0, 255, 1.0f, 0},
    {22, 255, 0, 1.0f, 255},
    // the others blend the moved source: difference of 200·0.5 over 30
    {11, 200, 30, 0.5f, 70}, {12, 100, 200, 0.5f, 123}, {19, 100, 200, 0.5f, 250},
};

// Two rows traced. Color dodge with s 200 and fill 0.5 uses a source of 100, and 100·256/156 =
// 164. Linear light with s 50 and F = 128 shifts the backdrop by (2·50 − 256)·128/255 = −78.3,
// which goes down to −79, so 100 becomes 21; truncating towards zero would give 22.
TEST(BlendMathsTest, SpecialFillFormulas) {
    for (const SpecialCase& c : kSpecialCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " s " << c.s << " b " << c.b
                                        << " fill " << c.fill);
        const auto [colour, alpha] = composite_special_fill_rgb(gray(c.s), gray(c.b), mode_of(c.mode),
                                                                1.0f, c.fill, 1.0f, 1.0f);
        EXPECT_EQ(colour, gray(c.expected));
        EXPECT_EQ(alpha, 1.0f);
    }
}

TEST(BlendMathsTest, SpecialFillCompositing) {
    // Transparent backdrop: fill fades like opacity.
    auto r = composite_special_fill_rgb({200, 10, 0}, {0, 0, 0}, BlendMode::color_burn, 1.0f, 0.5f,
                                        1.0f, 0.0f);
    // With nothing beneath there is no colour to blend with, so the source keeps its colour and
    // the fill shows up in the alpha alone.
    EXPECT_EQ(r.first, (ByteRgb{200, 10, 0}));
    EXPECT_FLOAT_EQ(r.second, 0.5f);
    // Opacity 0.5 over an opaque backdrop: halfway between P = 150 and b = 50.
    r = composite_special_fill_rgb(gray(200), gray(50), BlendMode::difference, 0.5f, 1.0f, 1.0f,
                                   1.0f);
    EXPECT_EQ(r.first, gray(100));
    EXPECT_FLOAT_EQ(r.second, 1.0f);
    // Mask 0 over nothing: black with alpha 0.
    r = composite_special_fill_rgb(gray(200), gray(50), BlendMode::difference, 1.0f, 1.0f, 0.0f,
                                   0.0f);
    EXPECT_EQ(r.first, gray(0));
    EXPECT_EQ(r.second, 0.0f);
}

// Makes a group layer, which needs no pixel buffer and can take children. That is enough for
// predicates that look at modes and nesting.
Layer layer_with_mode(std::uint64_t id, BlendMode mode) {
    Layer layer(id, "layer", LayerKind::group);
    layer.set_blend_mode(mode);
    return layer;
}

// The searched mode sits two levels down, below a pass-through group and a normal one, so a search
// limited to the top level or to direct children would miss it.
TEST(BlendMathsTest, LayerListPredicatesSearchDescendants) {
    EXPECT_FALSE(layers_use_paint_dot_net_blend_modes({}));
    EXPECT_FALSE(layers_use_gimp_blend_modes({}));

    Layer group = layer_with_mode(1, BlendMode::pass_through);
    Layer inner = layer_with_mode(2, BlendMode::normal);
    inner.add_child(layer_with_mode(3, BlendMode::glow));
    // The tree is built from the inside out because the vector below copies group as it stands; a
    // child added to group later would not reach layers.
    group.add_child(inner);
    std::vector<Layer> layers = {layer_with_mode(4, BlendMode::multiply), group};
    EXPECT_TRUE(layers_use_paint_dot_net_blend_modes(layers));
    EXPECT_FALSE(layers_use_gimp_blend_modes(layers));

    layers.push_back(layer_with_mode(5, BlendMode::lch_color));
    EXPECT_TRUE(layers_use_gimp_blend_modes(layers));

    // Easy dodge belongs to the Krita modes and dissolve to none of the special families, so
    // neither predicate may accept them.
    const std::vector<Layer> others = {layer_with_mode(6, BlendMode::easy_dodge),
                                       layer_with_mode(7, BlendMode::dissolve)};
    EXPECT_FALSE(layers_use_paint_dot_net_blend_modes(others));
    EXPECT_FALSE(layers_use_gimp_blend_modes(others));
    // Grain merge is a GIMP mode but not one of the GIMP colour model modes, so this fails if the
    // search tests for the narrower set.
    const std::vector<Layer> grain = {layer_with_mode(8, BlendMode::grain_merge)};
    EXPECT_TRUE(layers_use_gimp_blend_modes(grain));
}

}  // namespace
}  // namespace velmor
