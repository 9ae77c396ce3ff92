#include "core/retouch/photo_develop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/model/sample_access.h"

namespace velmor {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

PixelBuffer u8_row(const std::vector<std::uint8_t>& rgba) {
    PixelBuffer buffer(static_cast<int>(rgba.size() / 4), 1, PixelFormat{ColorMode::rgb, BitDepth::u8, 4});
    std::memcpy(buffer.data().data(), rgba.data(), rgba.size());
    return buffer;
}

PixelBuffer f32_row(const std::vector<float>& rgb) {
    PixelBuffer buffer(static_cast<int>(rgb.size() / 3), 1, PixelFormat::rgbf32());
    std::memcpy(buffer.data().data(), rgb.data(), rgb.size() * sizeof(float));
    return buffer;
}

template <typename T>
std::vector<T> samples(const PixelBuffer& buffer) {
    std::vector<T> out(buffer.data().size() / sizeof(T));
    std::memcpy(out.data(), buffer.data().data(), buffer.data().size());
    return out;
}

PhotoDevelopParams exposure(double stops) {
    PhotoDevelopParams params;
    params.exposure = stops;
    return params;
}

TEST(PhotoDevelop, NeutralSettingsLeaveEveryPixelBitIdentical) {
    const PhotoDeveloper developer(PhotoDevelopParams{});
    EXPECT_FALSE(developer.changes_pixels());
    PixelBuffer floats = f32_row({kNan, -kInf, kInf, 0.25f, 3.5f, -1.0f});
    const std::vector<std::uint8_t> before = samples<std::uint8_t>(floats);
    developer.apply(floats);
    EXPECT_EQ(samples<std::uint8_t>(floats), before);
    PixelBuffer bytes = u8_row({1, 2, 3, 4, 250, 128, 0, 255});
    developer.apply(bytes);
    EXPECT_EQ(samples<std::uint8_t>(bytes), (std::vector<std::uint8_t>{1, 2, 3, 4, 250, 128, 0, 255}));
}

TEST(PhotoDevelop, NormalizingClampsAndZeroesNonFiniteFields) {
    PhotoDevelopParams params;
    params.exposure = 7;
    params.contrast = -250;
    params.tint = std::nan("");
    params.vibrance = kInf;
    params.shadows = 42;
    const PhotoDevelopParams normalized = normalize_photo_develop_params(params);
    EXPECT_EQ(normalized.exposure, 5.0);
    EXPECT_EQ(normalized.contrast, -100.0);
    EXPECT_EQ(normalized.tint, 0.0);
    EXPECT_EQ(normalized.vibrance, 0.0);
    EXPECT_EQ(normalized.shadows, 42.0);
}

TEST(PhotoDevelop, ExposureBrightensEachDepthInItsOwnDomain) {
    const PhotoDeveloper developer(exposure(1));
    // Mid grey 128 at 8 bits, its alpha 0 kept while the colour still develops.
    PixelBuffer bytes = u8_row({128, 128, 128, 0, 0, 0, 0, 255});
    developer.apply(bytes);
    EXPECT_EQ(samples<std::uint8_t>(bytes), (std::vector<std::uint8_t>{176, 176, 176, 0, 0, 0, 0, 255}));
    // Linear light doubles exactly, without clipping at white.
    PixelBuffer floats = f32_row({0.25f, 0.5f, 2.0f, 0.1f, kNan, 0.3f});
    developer.apply(floats);
    const std::vector<float> developed = samples<float>(floats);
    EXPECT_EQ(developed[0], 0.5f);
    EXPECT_EQ(developed[1], 1.0f);
    EXPECT_EQ(developed[2], 4.0f);
    // A triple with a NaN stays as it was.
    EXPECT_EQ(developed[3], 0.1f);
    EXPECT_TRUE(std::isnan(developed[4]));
    EXPECT_EQ(developed[5], 0.3f);
    // 16 bits: display-encoded values through the same table, no narrowing.
    PixelBuffer wide(1, 1, PixelFormat::rgb16());
    const std::uint16_t grey[3] = {32896, 32896, 0};
    std::memcpy(wide.data().data(), grey, sizeof grey);
    developer.apply(wide);
    const auto expected = static_cast<std::uint16_t>(std::round(srgb_encode(srgb_decode(32896 / 65535.0) * 2) * 65535));
    EXPECT_EQ(samples<std::uint16_t>(wide), (std::vector<std::uint16_t>{expected, expected, 0}));
}

TEST(PhotoDevelop, WhiteBalanceGainsKeepGreyLuminance) {
    struct Case {
        double temperature;
        double tint;
        std::array<double, 3> gains;
    };
    const Case cases[] = {
        {0, 0, {1, 1, 1}},
        {100, 0, {1.3969, 0.9216, 0.6080}},
        {0, 100, {1.2095, 0.9166, 1.2095}},
        {250, std::nan(""), {1.3969, 0.9216, 0.6080}},
    };
    for (const Case& c : cases) {
        const std::array<double, 3> gains = photo_white_balance_gains(c.temperature, c.tint);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(gains[k], c.gains[k], 1e-4) << c.temperature << " " << c.tint << " " << k;
        }
        EXPECT_NEAR(0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2], 1.0, 1e-12);
    }
}

TEST(PhotoDevelop, AutoWhiteBalanceEqualisesTheMeans) {
    EXPECT_EQ(photo_auto_white_balance({0.2, 0.2, 0.2}), (std::array<double, 2>{0, 0}));
    EXPECT_EQ(photo_auto_white_balance({0.2, 0.0, 0.2}), (std::array<double, 2>{0, 0}));
    EXPECT_EQ(photo_auto_white_balance({0.2, std::nan(""), 0.2}), (std::array<double, 2>{0, 0}));
    const std::array<double, 3> mean{0.3, 0.2, 0.15};
    const std::array<double, 2> balance = photo_auto_white_balance(mean);
    const std::array<double, 3> gains = photo_white_balance_gains(balance[0], balance[1]);
    EXPECT_NEAR(mean[0] * gains[0], mean[1] * gains[1], 1e-12);
    EXPECT_NEAR(mean[1] * gains[1], mean[2] * gains[2], 1e-12);
}

TEST(PhotoDevelop, MeanLinearColourWeighsByAlpha) {
    // A transparent blue pixel takes no part.
    EXPECT_EQ(photo_mean_linear_rgb(u8_row({255, 0, 0, 255, 0, 0, 255, 0})), (std::array<double, 3>{1, 0, 0}));
    const std::array<double, 3> half = photo_mean_linear_rgb(u8_row({255, 255, 255, 255, 0, 0, 0, 255}));
    EXPECT_NEAR(half[0], 0.5, 1e-6);
    EXPECT_EQ(photo_mean_linear_rgb(PixelBuffer(2, 2, PixelFormat::gray8())), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(photo_mean_linear_rgb(u8_row({9, 9, 9, 0})), (std::array<double, 3>{0, 0, 0}));
}

TEST(PhotoDevelop, ColourAndToneStepsOnRows) {
    PhotoDevelopParams grey;
    grey.saturation = -100;
    const PhotoDeveloper desaturate(grey);
    EXPECT_FALSE(desaturate.has_channel_tables());
    EXPECT_TRUE(desaturate.has_color());
    PixelBuffer bytes = u8_row({200, 100, 50, 255, 10, 20, 30, 255, 0, 0, 0, 9});
    // A column range beyond both ends develops the whole row.
    desaturate.apply_row(bytes, 0, -5, 99);
    const std::vector<std::uint8_t> out = samples<std::uint8_t>(bytes);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(out[p * 4], out[p * 4 + 1]);
        EXPECT_EQ(out[p * 4 + 1], out[p * 4 + 2]);
    }
    EXPECT_EQ(out[11], 9);
    // Rows outside the buffer and gray buffers are left alone.
    desaturate.apply_row(bytes, 1, 0, 3);
    PixelBuffer gray(2, 1, PixelFormat::gray8());
    gray.clear(77);
    desaturate.apply(gray);
    EXPECT_EQ(samples<std::uint8_t>(gray), (std::vector<std::uint8_t>{77, 77}));

    PhotoDevelopParams contrast;
    contrast.contrast = 100;
    const PhotoDeveloper tone(contrast);
    EXPECT_TRUE(tone.has_tone());
    EXPECT_FALSE(tone.has_white_balance());
    EXPECT_NEAR(tone.tone_at(0.25), 0.15625, 1e-4);
    // Above white the curve's end is continued.
    EXPECT_NEAR(tone.tone_at(1.5), 1.5, 1e-12);
    float floats[3] = {0.5f, 0.5f, 0.5f};
    tone.apply_linear(floats);
    EXPECT_NEAR(floats[0], srgb_decode(tone.tone_at(srgb_encode(0.5))), 1e-6);
}

}  // namespace
}  // namespace velmor
