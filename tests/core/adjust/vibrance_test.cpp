/*
 * Pins vibrance_transfer, which applies four slider values to one colour on a 0 to 255 scale, with
 * color_and_vibrance on and off and with the input read as sRGB-encoded or linear. A table
 * compares whole colours with recorded results. The other tests check properties instead: colours
 * that must not move, the stretch factor recovered from the output, agreement between the two
 * models, and a valid range under extreme sliders.
 */
#include "core/adjust/vibrance.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace velmor {
namespace {

using Rgb = std::array<double, 3>;

// The values fill the struct by position, so the parameter order must follow the member order; two
// swapped ints would still compile.
VibranceAdjustment controls(int vibrance, int saturation, int temperature, int tint, bool color_and_vibrance) {
    return {vibrance, saturation, temperature, tint, color_and_vibrance};
}

// The first and last rows expect the same colour, because INT_MAX is limited to 100 before use.
// The two rows with temperature -50 and tint 20 on mid gray differ only in the linear flag, so
// they catch a flag that is ignored.
TEST(Vibrance, Cases) {
    struct Case {
        VibranceAdjustment a;
        Rgb in;
        bool linear;
        Rgb out;
    };
    const Case cases[] = {
        {controls(100, 0, 0, 0, false), {180, 150, 150}, false, {180.48668207630345, 138.01605955200012, 138.01605955200012}},
        {controls(-60, 0, 0, 0, false), {200, 80, 40}, false, {198.9975892399446, 112.2626519117233, 94.9895421329329}},
        {controls(40, 30, 0, 0, false), {60, 120, 200}, false, {3.6378942332808393, 121.18329672697226, 219.63052811038335}},
        {controls(100, 0, 0, 0, false), {250, 30, 30}, false, {250.00428144814, 12.811574635638477, 12.811574635638477}},
        {controls(0, 0, -50, 20, false), {128, 128, 128}, false, {109.6320327580337, 142.94321060100765, 226.69859310234594}},
        {controls(0, 0, -50, 20, false), {128, 128, 128}, true, {124.4051248130207, 147.7449183300451, 243.62633547245065}},
        {controls(70, -20, 30, -10, false), {90, 160, 40}, false, {146.37719968945527, 187.75774786674967, 84.04735574686302}},
        {controls(50, 0, 0, 0, true), {200, 120, 60}, false, {205.32564613694885, 116.79054331046592, 36.23831251955357}},
        {controls(-50, 40, 0, 0, true), {40, 200, 120}, false, {61.42058984717852, 191.16841789540868, 120.48381086973572}},
        {controls(60, 0, -30, 25, true), {220, 90, 90}, false, {222.33022341406468, 68.01436752713042, 150.78055195159098}},
        {controls(60, 0, 0, 0, true), {204, 76.5, 25.5}, true, {219.41825900512632, 70.80668540465227, 11.362055964462632}},
        // Stored controls beyond ±100 clamp.
        {controls(INT_MAX, 0, 0, 0, false), {180, 150, 150}, false, {180.48668207630345, 138.01605955200012, 138.01605955200012}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.vibrance << ' ' << c.a.saturation << ' ' << c.a.temperature << ' '
                                        << c.a.tint << ' ' << c.a.color_and_vibrance << ' ' << c.linear);
        const Rgb out = vibrance_transfer(c.a, c.in[0], c.in[1], c.in[2], c.linear);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], c.out[static_cast<std::size_t>(i)], 1e-9) << "channel " << i;
        }
    }
}

// With every slider at 0, the inputs -20 and 300 are limited to 0 and 255, while 100.4 goes
// through the curve and back. The fraction must survive, so rounding to whole levels would fail
// here.
TEST(Vibrance, NeutralControlsOnlyLimitAndRoundTripTheCurve) {
    for (const bool colour_model : {false, true}) {
        const VibranceAdjustment none = controls(0, 0, 0, 0, colour_model);
        const Rgb out = vibrance_transfer(none, -20, 100.4, 300, false);
        EXPECT_NEAR(out[0], 0.0, 1e-12);
        EXPECT_NEAR(out[1], 100.4, 1e-9);
        EXPECT_NEAR(out[2], 255.0, 1e-12);
        const Rgb nan = vibrance_transfer(none, std::nan(""), 0, 0, true);
        EXPECT_EQ(nan[0], 0.0);
    }
}

TEST(Vibrance, GraysAndPureColoursStay) {
    for (const bool colour_model : {false, true}) {
        for (const int vibrance : {-100, 35, 100}) {
            const Rgb gray = vibrance_transfer(controls(vibrance, 0, 0, 0, colour_model), 128, 128, 128, false);
            for (const double v : gray) {
                EXPECT_NEAR(v, 128.0, 1e-6) << vibrance << ' ' << colour_model;
            }
        }
    }
    // A channel at 0 makes the plain factor 1.
    const Rgb pure = vibrance_transfer(controls(100, 0, 0, 0, false), 200, 100, 0, false);
    EXPECT_NEAR(pure[0], 200, 1e-9);
    EXPECT_NEAR(pure[1], 100, 1e-9);
    EXPECT_NEAR(pure[2], 0, 1e-9);
}

TEST(Vibrance, PlainFactorOnAMutedColour) {
    // Linear (0.5, 0.4, 0.4): factor about 1.30 around a pivot of about 0.498.
    const double r = srgb_encode(0.5) * 255;
    const double g = srgb_encode(0.4) * 255;
    const Rgb out = vibrance_transfer(controls(100, 0, 0, 0, false), r, g, g, false);
    const double r2 = srgb_decode(out[0] / 255);
    const double g2 = srgb_decode(out[1] / 255);
    // Vibrance is taken as pivot + k * (input - pivot) in linear light. Subtracting green from red
    // cancels the pivot and leaves k * (0.5 - 0.4). With k = 1.30 and pivot 0.498, r2 is 0.5006
    // and g2 is 0.3706, so 0.13 / 0.1 gives 1.30.
    const double k = (r2 - g2) / 0.1;
    // Solves r2 = 0.5 * k + pivot * (1 - k) for the pivot, which needs k to differ from 1.
    const double pivot = (r2 - 0.5 * k) / (1 - k);
    EXPECT_NEAR(k, 1.30, 0.005);
    EXPECT_NEAR(pivot, 0.498, 0.001);
}

TEST(Vibrance, ColourModelWithoutVibranceUsesThePlainTemperature) {
    for (const bool linear : {false, true}) {
        EXPECT_EQ(vibrance_transfer(controls(0, 0, 40, -30, true), 30, 140, 220, linear),
                  vibrance_transfer(controls(0, 0, 40, -30, false), 30, 140, 220, linear));
    }
}

TEST(Vibrance, PlainSaturationMinus100IsTheWeightedGray) {
    const double lr = srgb_decode(200 / 255.0);
    const double lg = srgb_decode(100 / 255.0);
    // The weights add up to 1 and leave blue out, so the 50 in the input has no effect. The mix is
    // made on decoded values and encoded afterwards; mixing encoded values would give another
    // gray.
    const double gray = srgb_encode(0.288 * lr + 0.712 * lg) * 255;
    const Rgb out = vibrance_transfer(controls(0, -100, 0, 0, false), 200, 100, 50, false);
    for (const double v : out) {
        EXPECT_NEAR(v, gray, 1e-9);
    }
    EXPECT_NEAR(gray, 138.72700289388996, 1e-9);
}

TEST(Vibrance, ClampAndResultsInRange) {
    const VibranceAdjustment clamped = clamp_vibrance(controls(INT_MIN, 500, -101, 101, true));
    EXPECT_EQ(clamped.vibrance, -100);
    EXPECT_EQ(clamped.saturation, 100);
    EXPECT_EQ(clamped.temperature, -100);
    EXPECT_EQ(clamped.tint, 100);
    EXPECT_TRUE(clamped.color_and_vibrance);
    for (const VibranceAdjustment& a : {controls(INT_MAX, INT_MAX, INT_MIN, INT_MAX, false),
                                        controls(INT_MIN, INT_MAX, INT_MAX, INT_MIN, true),
                                        controls(INT_MAX, INT_MIN, 0, 0, true)}) {
        // Steps of 51 give the six levels 0, 51, 102, 153, 204 and 255, so both ends of the range
        // are included.
        for (int r = 0; r < 256; r += 51) {
            for (int g = 0; g < 256; g += 51) {
                for (int b = 0; b < 256; b += 51) {
                    for (const bool linear : {false, true}) {
                        for (const double v : vibrance_transfer(a, r, g, b, linear)) {
                            // Written as a positive range test so that NaN fails too, since both
                            // comparisons are false for it.
                            ASSERT_TRUE(v >= 0.0 && v <= 255.0) << r << ' ' << g << ' ' << b << " gave " << v;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor
