/*
 * Pins down how photo develop settings turn into pixel changes, from the limits put on the
 * settings to the samples written back. The pixel tests build a PhotoDeveloper from a parameter
 * set, fill a small buffer, run apply or apply_row on it in place and read it back. Float samples
 * hold linear light and may leave 0..1, while integer samples are sRGB encoded, so one exposure
 * has different expected numbers at different depths. White balance gains, the mean colour and the
 * tone lookup are also called directly.
 */
#include "core/retouch/photo_develop.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velmor {
namespace {

// Takes three floats per pixel in a single row. The length must be a multiple of three, because
// the width is rounded down while the copy takes every value.
PixelBuffer float_pixels(const std::vector<float>& values) {
    PixelBuffer buffer(static_cast<int>(values.size() / 3), 1, PixelFormat::rgbf32());
    std::memcpy(buffer.pixel(0, 0), values.data(), values.size() * sizeof(float));
    return buffer;
}

// Copying the raw storage keeps the exact bit patterns, NaN included, which the bit comparison
// below relies on.
std::vector<float> floats_of(const PixelBuffer& buffer) {
    std::vector<float> values(buffer.data().size() / sizeof(float));
    std::memcpy(values.data(), buffer.data().data(), buffer.data().size());
    return values;
}

TEST(PhotoDevelopTest, NormalizingClampsAndZeroesNonFiniteValues) {
    PhotoDevelopParams params;
    params.exposure = 7.0;
    params.contrast = -250.0;
    params.tint = std::numeric_limits<double>::quiet_NaN();
    // Infinity counts as unset and becomes 0; it is not clamped to the upper limit as the finite
    // 7.0 is.
    params.vibrance = std::numeric_limits<double>::infinity();
    const PhotoDevelopParams out = normalize_photo_develop_params(params);
    EXPECT_EQ(out.exposure, 5.0);
    EXPECT_EQ(out.contrast, -100.0);
    EXPECT_EQ(out.tint, 0.0);
    EXPECT_EQ(out.vibrance, 0.0);
}

TEST(PhotoDevelopTest, WhiteBalanceGainsAndTheirInverse) {
    struct Case {
        double temperature, tint, r, g, b;
    };
    const Case cases[] = {{0, 0, 1, 1, 1}, {100, 0, 1.3969, 0.9216, 0.6080}, {0, 100, 1.2095, 0.9166, 1.2095}};
    for (const Case& c : cases) {
        const std::array<double, 3> gains = photo_white_balance_gains(c.temperature, c.tint);
        EXPECT_NEAR(gains[0], c.r, 1e-4);
        EXPECT_NEAR(gains[1], c.g, 1e-4);
        EXPECT_NEAR(gains[2], c.b, 1e-4);
        // These are the Rec. 709 luminance weights. A weighted sum of 1 means the gains shift the
        // hue of a grey but keep its luminance.
        EXPECT_NEAR(0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2], 1.0, 1e-12);
    }
    EXPECT_EQ(photo_auto_white_balance({0.2, 0.2, 0.2}), std::make_pair(0.0, 0.0));
    // With green at 0 no finite gain could bring it level with the others, so the answer falls
    // back to neutral settings.
    EXPECT_EQ(photo_auto_white_balance({0.2, 0.0, 0.2}), std::make_pair(0.0, 0.0));
    // The automatic answer makes a cast grey neutral again.
    const std::array<double, 3> cast{0.3, 0.2, 0.15};
    const auto [temperature, tint] = photo_auto_white_balance(cast);
    const std::array<double, 3> gains = photo_white_balance_gains(temperature, tint);
    // Equal products mean a neutral result: for 0.3, 0.2, 0.15 the gains must stand in the ratio 2
    // : 3 : 4, since 0.3 · 2 = 0.2 · 3 = 0.15 · 4.
    EXPECT_NEAR(cast[0] * gains[0], cast[1] * gains[1], 1e-9);
    EXPECT_NEAR(cast[0] * gains[0], cast[2] * gains[2], 1e-9);
}

TEST(PhotoDevelopTest, MeanLinearColourIsAlphaWeighted) {
    PixelBuffer buffer(2, 1, PixelFormat::rgba8());
    // One opaque red pixel and one blue pixel with alpha 0. An unweighted mean would give 0.5 for
    // both red and blue.
    const std::uint8_t bytes[] = {255, 0, 0, 255, 0, 0, 255, 0};
    std::memcpy(buffer.pixel(0, 0), bytes, sizeof bytes);
    const std::array<double, 3> mean = photo_mean_linear_rgb(buffer);
    EXPECT_NEAR(mean[0], 1.0, 1e-6);
    EXPECT_NEAR(mean[2], 0.0, 1e-6);
    EXPECT_EQ(photo_mean_linear_rgb(PixelBuffer(2, 2, PixelFormat::gray8()))[0], 0.0);
    PixelBuffer clear(2, 2, PixelFormat::rgba8());
    EXPECT_EQ(photo_mean_linear_rgb(clear)[1], 0.0);
}

TEST(PhotoDevelopTest, NeutralParametersLeaveEveryPixelBitIdentical) {
    const PhotoDeveloper developer(PhotoDevelopParams{});
    EXPECT_TRUE(developer.is_identity());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities would not survive every kind of arithmetic, so they show whether
    // neutral settings really leave the samples alone.
    PixelBuffer floats = float_pixels({nan, inf, -inf, 0.5f, 2.0f, -0.25f});
    const std::vector<float> before = floats_of(floats);
    developer.apply(floats);
    const std::vector<float> after = floats_of(floats);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The bits are compared because a NaN is unequal to itself, and a float comparison would
        // fail even on an untouched sample.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(before[i]), std::bit_cast<std::uint32_t>(after[i])) << i;
    }
    PixelBuffer bytes(3, 2, PixelFormat::rgba8());
    bytes.clear(77);
    developer.apply(bytes);
    for (const std::uint8_t b : bytes.data()) {
        ASSERT_EQ(b, 77);
    }
}

TEST(PhotoDevelopTest, ExposureOneStopAtEachDepth) {
    PhotoDevelopParams params;
    params.exposure = 1.0;
    const PhotoDeveloper developer(params);
    PixelBuffer bytes(1, 1, PixelFormat::rgba8());
    const std::uint8_t grey[] = {128, 128, 128, 0};
    std::memcpy(bytes.pixel(0, 0), grey, sizeof grey);
    // 128 decodes to about 0.216 linear; doubled to 0.432 it encodes to about 175.6, which is
    // stored as 176.
    developer.apply(bytes);
    // Colour is developed even under alpha 0; alpha stays.
    EXPECT_EQ(bytes.pixel(0, 0)[0], 176);
    EXPECT_EQ(bytes.pixel(0, 0)[1], 176);
    EXPECT_EQ(bytes.pixel(0, 0)[2], 176);
    EXPECT_EQ(bytes.pixel(0, 0)[3], 0);

    PixelBuffer floats = float_pixels({0.25f, 0.75f, 3.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f});
    developer.apply(floats);
    const std::vector<float> out = floats_of(floats);
    // Linear floats are simply doubled, and 3.0 becomes 6.0 because nothing is clamped at white.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(out[2], 6.0f);
    // A triple with a NaN stays whole.
    EXPECT_TRUE(std::isnan(out[3]));
    EXPECT_EQ(out[4], 0.5f);

    PixelBuffer deep(1, 1, PixelFormat::rgb16());
    // 32896 is 128 · 257, the same grey as in the byte case, so dividing the result by 257 brings
    // it back to the 0..255 scale.
    const std::uint16_t mid[] = {32896, 32896, 32896};
    std::memcpy(deep.pixel(0, 0), mid, sizeof mid);
    developer.apply(deep);
    std::uint16_t got[3];
    std::memcpy(got, deep.pixel(0, 0), sizeof got);
    EXPECT_NEAR(got[0] / 257.0, 175.6, 0.5);
}

TEST(PhotoDevelopTest, ColourAndToneOnBytes) {
    struct Case {
        const char* what;
        PhotoDevelopParams params;
        std::uint8_t in[3];
        std::uint8_t out[3];
    };
    // Saturation −100 leaves the luminance grey; vibrance leaves a fully
    // saturated colour alone; contrast 100 maps 0.25 to 0.15625.
    const Case cases[] = {
        {"desaturate", {0, 0, 0, 0, 0, 0, -100, 0}, {200, 100, 50}, {118, 118, 118}},
        {"vibrance on a pure colour", {0, 0, 0, 0, 0, 0, 0, 100}, {255, 0, 0}, {255, 0, 0}},
        {"contrast", {0, 0, 0, 100, 0, 0, 0, 0}, {0, 255, 64}, {0, 255, 40}},
    };
    // Saturation and contrast work on the encoded values. For 200, 100, 50 the luma is 0.2126 ·
    // 200 + 0.7152 · 100 + 0.0722 · 50 = 117.65, hence 118; mixing in linear light would give a
    // lighter grey. For contrast, 64 / 255 is about 0.251, which the curve takes to about 0.157,
    // hence 40.
    for (const Case& c : cases) {
        const PhotoDeveloper developer(c.params);
        PixelBuffer bytes(1, 1, PixelFormat::rgb8());
        std::memcpy(bytes.pixel(0, 0), c.in, 3);
        developer.apply(bytes);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(bytes.pixel(0, 0)[k], c.out[k], 1) << c.what << " " << k;
        }
    }
}

TEST(PhotoDevelopTest, RowColumnsAreClippedToTheBuffer) {
    PhotoDevelopParams params;
    params.exposure = -1.0;
    const PhotoDeveloper developer(params);
    PixelBuffer bytes(4, 2, PixelFormat::rgb8());
    bytes.clear(200);
    // The column range reaches past both sides and must shrink to 0..4.
    developer.apply_row(bytes, 0, -5, 99);
    // Row 2 is one past the last row and row -1 lies before the first; both calls must do nothing.
    developer.apply_row(bytes, 2, 0, 4);
    developer.apply_row(bytes, -1, 0, 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_LT(bytes.pixel(x, 0)[0], 200);
        EXPECT_EQ(bytes.pixel(x, 1)[0], 200);
    }
    // A grey buffer has no colour triple to develop, so it passes through unchanged.
    PixelBuffer gray(2, 1, PixelFormat::gray8());
    gray.clear(200);
    developer.apply(gray);
    EXPECT_EQ(gray.pixel(0, 0)[0], 200);
}

TEST(PhotoDevelopTest, ToneLookupKeepsDistanceAboveWhite) {
    PhotoDevelopParams params;
    params.highlights = -50.0;
    const PhotoDeveloper developer(params);
    const double top = tone_curve_value(1.0, {0, -50, 0});
    // Above white the curve is not sampled further: the excess of 0.5 is added to the curve's
    // value at 1, so highlights beyond white keep their spacing.
    EXPECT_NEAR(developer.tone_at(1.5), 0.5 + top, 1e-5);
    EXPECT_EQ(developer.tone_at(-0.2), -0.2);
    // The tolerance is wider than a direct evaluation would need, as tone_at answers from a
    // lookup.
    EXPECT_NEAR(developer.tone_at(0.5), tone_curve_value(0.5, {0, -50, 0}), 1e-4);
}

}  // namespace
}  // namespace velmor
