/*
 * Covers four tonal adjustments: posterize, exposure, threshold and brightness/contrast. Exposure
 * and brightness/contrast exist as a deep function on doubles and as a byte function, and the
 * tables drive both from the same cases so that the two cannot drift apart. Settings out of range
 * must behave like the nearest limit, and NaN must give a defined dark result. Brightness/contrast
 * has a legacy mode and a modern mode with different formulas and limits, so each has its own
 * tests.
 */
#include "core/adjust/tonal_adjustments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace velmor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Posterize, Cases) {
    struct Case {
        int v;
        int levels;
        int expected;
    };
    // The expected values follow two truncating steps: bucket = v · levels / 256, then bucket ·
    // 255 / (levels − 1). For 64 at 4 levels the bucket is 1 and the output 85. For 128 at 255
    // levels the bucket is 127, and 127 · 255 / 254 = 127.5 drops to 127.
    const Case cases[] = {
        {127, 2, 0},   {128, 2, 255},   {0, 2, 0},       {255, 2, 255},
        // 0 and 1 levels behave as 2; 256 and more as 255.
        {127, 0, 0},   {200, 1, 255},   {128, INT_MIN, 255},
        {128, 255, 127}, {255, 255, 255}, {128, 256, 127}, {254, INT_MAX, 253},
        // 4 levels: 0, 85, 170, 255 in quarters of the byte range.
        {63, 4, 0},    {64, 4, 85},     {128, 4, 170},   {192, 4, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posterize_channel_value(static_cast<std::uint8_t>(c.v), c.levels), c.expected)
            << c.v << " at " << c.levels;
    }
}

TEST(Exposure, NeutralRecordKeepsEveryByte) {
    const ExposureAdjustment neutral;
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        // Bytes must come back exactly, while the deep forms get a tolerance because decoding to
        // linear light and encoding again leaves tiny errors.
        EXPECT_EQ(exposure_channel_value(b, neutral), v);
        EXPECT_EQ(exposure_gray_channel_value(b, neutral), v);
        EXPECT_NEAR(exposure_transfer(v, neutral), v, 1e-9);
        EXPECT_NEAR(exposure_gray_transfer(v, neutral), v, 1e-9);
    }
}

TEST(Exposure, Cases) {
    struct Case {
        const char* what;
        double v;
        ExposureAdjustment e;
        double gamma22;  // deep results; the 8-bit form rounds them
        double srgb;
    };
    // Fields are exposure in hundredths of a stop, offset in ten-thousandths of linear light, and
    // gamma in percent. The order is gain, offset, gamma, then encoding. One stop up takes 100 to
    // 100 · 2^(1/2.2), about 137.04. A gamma of 50 means exponent 2, so 200 becomes 255 ·
    // (200/255)², about 156.86.
    const Case cases[] = {
        {"one stop up", 100, {100, 0, 100}, 137.03509847201235, -1},
        {"one stop up at 128", 128, {100, 0, 100}, 175.40492604417582, 175.55563028849915},
        {"gamma 0.5", 200, {0, 0, 50}, 156.8627450980392, 156.24430814980022},
        {"all three fields", 60, {-150, 250, 180}, 112.86941672600663, 114.39074601538789},
        {"offset darker than the light", 100, {0, -5000, 100}, 0, 0},
        {"clipped at white", 200, {100, 0, 100}, 255, 255},
        // Out-of-range fields clamp: 2000, 5000 and 999 at most, gamma at least 1.
        {"wild value", 1, {INT_MAX, 0, 100}, 255, 255},
        {"wild offset", 0, {0, INT_MAX, 100}, 255 * std::pow(0.5, 1 / 2.2), -1},
        {"gamma 0 as 1", 250, {0, 0, INT_MIN}, 255 * std::pow(250 / 255.0, 100), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(exposure_transfer(c.v, c.e), c.gamma22, 1e-9);
        EXPECT_EQ(exposure_channel_value(static_cast<std::uint8_t>(c.v), c.e), std::lround(c.gamma22));
        // A negative srgb value marks a case with no reference for the gray variant, so only the
        // gamma 2.2 form is checked.
        if (c.srgb >= 0) {
            EXPECT_NEAR(exposure_gray_transfer(c.v, c.e), c.srgb, 1e-9);
            EXPECT_EQ(exposure_gray_channel_value(static_cast<std::uint8_t>(c.v), c.e), std::lround(c.srgb));
        }
    }
    // One stop doubles linear light: 0.5 linear becomes 1.0.
    EXPECT_NEAR(exposure_transfer(255 * std::pow(0.5, 1 / 2.2), {100, 0, 100}), 255.0, 1e-9);
    // Deep inputs outside 0..255 (and NaN) are limited before linearising.
    for (const double v : {-40.0, kNaN}) {
        // With a gain of one stop, an unlimited negative input would reach the power function,
        // whose result for a negative base and fractional exponent is NaN.
        EXPECT_EQ(exposure_transfer(v, {100, 0, 100}), 0.0);
        EXPECT_EQ(exposure_gray_transfer(v, {100, 0, 100}), 0.0);
    }
    EXPECT_NEAR(exposure_transfer(400, {}), 255.0, 1e-9);

    // Exposure and offset have symmetric limits of ±2000 and ±5000, but gamma runs from 1 to 999,
    // so it can be used as a divisor.
    const ExposureAdjustment clamped = clamp_exposure({-9000, -9000, 1000});
    EXPECT_EQ(clamped.value, -2000);
    EXPECT_EQ(clamped.offset, -5000);
    EXPECT_EQ(clamped.gamma, 999);
}

TEST(Threshold, LuminanceAndDeepDecisionAgree) {
    EXPECT_EQ(threshold_luminance(255, 255, 255), 255);
    EXPECT_EQ(threshold_luminance(0, 0, 0), 0);
    EXPECT_EQ(threshold_luminance(255, 0, 0), 77);  // ⌊(7650 + 50) / 100⌋
    EXPECT_EQ(threshold_luminance(0, 0, 255), 28);  // ⌊(2805 + 50) / 100⌋
    // Level 0 makes every pixel white.
    EXPECT_TRUE(threshold_reached(0, 0, 0, 0));
    EXPECT_TRUE(threshold_reached(255, 0, 0, 77));
    EXPECT_FALSE(threshold_reached(255, 0, 0, 78));
    // A NaN channel must not lift the pixel over even the lowest nonzero level.
    EXPECT_FALSE(threshold_reached(kNaN, 0, 0, 1));
    // The steps 15, 17 and 51 all divide 255, so every channel includes both its ends, for 18 · 16
    // · 6 = 1728 colours.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 51) {
                const int lum = threshold_luminance(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                    static_cast<std::uint8_t>(b));
                // The levels just below, at and just above the luminance catch a deep decision
                // that skips the rounding to a whole number. Level 0 is met by every colour, and
                // 256 by none.
                for (const int level : {0, lum - 1, lum, lum + 1, 256}) {
                    EXPECT_EQ(threshold_reached(r, g, b, level), lum >= level) << r << ' ' << g << ' ' << b;
                }
            }
        }
    }
}

TEST(BrightnessContrast, LegacyCases) {
    struct Case {
        double v;
        int brightness;
        int contrast;
        double deep;
        int byte;
    };
    // Negative contrast scales the distance from 127.5 by 1 + C/100 and adds brightness
    // afterwards: 200 at −50 gives 127.5 + 72.5 · 0.5 = 163.75, and brightness 10 makes it 173.75.
    // Positive contrast divides by 1 − C/100, so 150 at 50 gives 127.5 + 22.5 · 2 = 172.5. At 100
    // that divisor would be 0, so a hard step takes over. Bytes round halves up.
    const Case cases[] = {
        {126, 0, 100, 0, 0},
        {127, 0, 100, 255, 255},
        {120, 7, 100, 255, 255},  // v + B ≥ 127
        {127, 0, 400, 255, 255},  // the branch is chosen on the contrast as passed
        {100, 20, 0, 120, 120},
        {200, 300, 0, 255, 255},  // brightness clamps to 100, then the result to 255
        {200, 0, -50, 163.75, 164},
        {200, 10, -50, 173.75, 174},
        {0, -1, -50, 62.75, 63},
        {90, 0, -300, 127.5, 128},  // contrast −100 flattens to mid-gray
        {150, 0, 50, 172.5, 173},
        {200, 0, 50, 255, 255},
        {-20, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << ' ' << c.brightness << ' ' << c.contrast);
        EXPECT_DOUBLE_EQ(brightness_contrast_transfer(c.v, c.brightness, c.contrast, true), c.deep);
        // Negative inputs exist only in the deep form; a cast to a byte would wrap −20 to 236.
        if (c.v >= 0) {
            EXPECT_EQ(brightness_contrast_channel_value(static_cast<std::uint8_t>(c.v), c.brightness, c.contrast,
                                                        true),
                      c.byte);
        }
    }
    EXPECT_EQ(brightness_contrast_transfer(kNaN, 10, 20, true), 0.0);
}

TEST(BrightnessContrast, ModernNeutralAndContrast) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(brightness_contrast_channel_value(static_cast<std::uint8_t>(v), 0, 0, false), v);
        EXPECT_NEAR(brightness_contrast_transfer(v, 0, 0, false), v, 1e-12);
    }
    // Contrast 100 keeps 0, 128 and 255 and has slope 2 − k = 1.76 in the middle.
    EXPECT_EQ(brightness_contrast_channel_value(0, 0, 100, false), 0);
    EXPECT_EQ(brightness_contrast_channel_value(128, 0, 100, false), 128);
    EXPECT_EQ(brightness_contrast_channel_value(255, 0, 100, false), 255);
    // The difference is taken across 127.5, where the two halves of the contrast curve meet, so a
    // kink or jump there would also shift the measured slope.
    const double h = 1e-4;
    const double slope =
        (brightness_contrast_transfer(127.5 + h, 0, 100, false) - brightness_contrast_transfer(127.5 - h, 0, 100, false)) /
        (2 * h);
    EXPECT_NEAR(slope, 1.76, 1e-6);
    // And slope k = 0.24 at the ends.
    EXPECT_NEAR(brightness_contrast_transfer(0.01, 0, 100, false) / 0.01, 0.24, 1e-4);
    // Contrast beyond 100 clamps to 100, below −50 to −50.
    EXPECT_EQ(brightness_contrast_transfer(40, 0, 5000, false), brightness_contrast_transfer(40, 0, 100, false));
    EXPECT_EQ(brightness_contrast_transfer(40, 0, INT_MIN, false), brightness_contrast_transfer(40, 0, -50, false));
    // −50: k = 1.38, y = ((2 − 2k) f + k) f at f = 0.25.
    EXPECT_NEAR(brightness_contrast_transfer(63.75, 0, -50, false), 255 * ((-0.76 * 0.25 + 1.38) * 0.25), 1e-9);
    // Deep values are limited to 0..255 first.
    EXPECT_EQ(brightness_contrast_transfer(-5, 0, 100, false), 0.0);
    EXPECT_EQ(brightness_contrast_transfer(300, 0, 100, false), 255.0);
    EXPECT_EQ(brightness_contrast_transfer(kNaN, 40, 0, false), 0.0);
}

TEST(BrightnessContrast, ModernBrightnessCurve) {
    // The slope at 0 grows by the same factor for each unit of brightness, and this is
    // 1.006321233202252 to the power of 100. The straight part lasts until the output reaches 0.5,
    // at x of about 0.266 for amount 100; from there the curve bends so that 1 stays 1.
    constexpr double kSlope100 = 1.8778618213234166;
    struct Case {
        int amount;
        double x;
        double expected;
    };
    const Case cases[] = {
        {0, 0.3, 0.3},
        {0, 0.8, 0.8},
        {100, 0.2, 0.2 * kSlope100},                           // below the knee 0.5 / s
        {100, 0.5 / kSlope100, 0.5},                            // the knee
        {100, 1.0, 1.0},
        {1, 0.25, 0.25 * 1.006321233202252},
        {-20, 0.4, 0.4},                                        // negative amounts count as 0
        {150, 0.1, 0.1 * kSlope100 * std::pow(1.006321233202252, 50)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(modern_brightness_positive(c.amount, c.x), c.expected, 1e-12) << c.amount << " at " << c.x;
    }
    // Amounts above 100 compose the stored curve for 100 with the excess.
    for (double x = 0.0; x <= 1.0; x += 0.03125) {
        EXPECT_NEAR(modern_brightness_positive(130, x), modern_brightness_positive(30, modern_brightness_positive(100, x)),
                    1e-12);
        // 150 is the upper limit, so 151 must give the identical result.
        EXPECT_EQ(modern_brightness_positive(151, x), modern_brightness_positive(150, x));
    }
    // The curve rises and stays within 0..1.
    for (const int n : {1, 40, 100, 101, 150}) {
        // Starting below 0 lets the first value, 0, pass the strict comparison.
        double last = -1.0;
        for (int i = 0; i <= 256; ++i) {
            const double y = modern_brightness_positive(n, i / 256.0);
            EXPECT_GT(y, last) << n << " at " << i;
            EXPECT_LE(y, 1.0);
            last = y;
        }
    }
}

TEST(BrightnessContrast, ModernBrightnessUpThenDownReturns) {
    for (const int n : {1, 25, 100, 120, 150}) {
        for (double v = 0.0; v <= 255.0; v += 8.5) {
            const double up = brightness_contrast_transfer(v, n, 0, false);
            // Negative brightness is the inverse of the positive curve rather than a mirrored
            // darkening, so up and down by the same amount must cancel.
            EXPECT_NEAR(brightness_contrast_transfer(up, -n, 0, false), v, 1e-7) << n << " at " << v;
        }
        // Bytes come back within rounding where the curve does not compress them.
        for (int v = 0; v <= 128; ++v) {
            const std::uint8_t up = brightness_contrast_channel_value(static_cast<std::uint8_t>(v), n, 0, false);
            EXPECT_NEAR(brightness_contrast_channel_value(up, -n, 0, false), v, 1) << n << " at " << v;
        }
    }
    // Brightness beyond ±150 clamps.
    EXPECT_EQ(brightness_contrast_transfer(90, INT_MAX, 0, false), brightness_contrast_transfer(90, 150, 0, false));
    // INT_MIN has no positive counterpart in int, so it has to be limited to −150 before its sign
    // is changed.
    EXPECT_EQ(brightness_contrast_transfer(90, INT_MIN, 0, false), brightness_contrast_transfer(90, -150, 0, false));
}

TEST(BrightnessContrast, ClampFollowsTheMode) {
    // Legacy limits both fields to ±100. Modern allows brightness of ±150 but contrast only from
    // −50 to 100, so the same stored numbers can clamp differently once the flag changes.
    const BrightnessContrastAdjustment legacy = clamp_brightness_contrast({-400, 400, true});
    EXPECT_EQ(legacy.brightness, -100);
    EXPECT_EQ(legacy.contrast, 100);
    EXPECT_TRUE(legacy.use_legacy);
    const BrightnessContrastAdjustment modern = clamp_brightness_contrast({400, -400, false});
    EXPECT_EQ(modern.brightness, 150);
    EXPECT_EQ(modern.contrast, -50);
}

}  // namespace
}  // namespace velmor
