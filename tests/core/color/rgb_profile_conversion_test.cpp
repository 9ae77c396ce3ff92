// A document conversion between RGB profiles runs in row bands over layer
// pixels that copies of the document share. Every band must write the one
// private copy: the result is what a single Little CMS call over the whole
// picture gives, byte for byte, and the copies keep their colours.

#include "core/color/rgb_profile.h"

#include "core/color/icc_test_profiles.h"
#include "core/model/document.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmor {
namespace {

constexpr int kWidth = 1021;
constexpr int kHeight = 2048;

// Every row differs, so a band left out or converted twice shows.
PixelBuffer pattern() {
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    for (int y = 0; y < kHeight; ++y) {
        const std::span<std::uint8_t> row = pixels.row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[static_cast<std::size_t>(x) * 4] = static_cast<std::uint8_t>(x * 5 + y * 3);
            row[static_cast<std::size_t>(x) * 4 + 1] = static_cast<std::uint8_t>(x ^ y);
            row[static_cast<std::size_t>(x) * 4 + 2] = static_cast<std::uint8_t>((x * y) >> 4);
            row[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(255 - (y & 0x3F));
        }
    }
    return pixels;
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& pixels) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// The whole picture through one transform on this thread.
std::vector<std::uint8_t> converted_at_once(const std::vector<std::uint8_t>& source,
                                            const std::vector<std::uint8_t>& target) {
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(target.data(), static_cast<cmsUInt32Number>(target.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    std::vector<std::uint8_t> out(source.size());
    if (transform != nullptr) {
        cmsDoTransform(transform, source.data(), out.data(), static_cast<cmsUInt32Number>(kWidth) * kHeight);
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(to);
    cmsCloseProfile(from);
    return out;
}

TEST(RgbProfileConversion, BandsConvertSharedPixelsAsOneTransformDoesAndCopiesKeepTheirs) {
    const std::vector<std::uint8_t> target = test::make_test_wide_rgb_profile();
    const PixelBuffer original = pattern();
    const std::vector<std::uint8_t> before = bytes_of(original);
    const std::vector<std::uint8_t> expected = converted_at_once(before, target);
    ASSERT_NE(expected, before);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Document document(kWidth, kHeight, PixelFormat::rgba8());
        document.add_pixel_layer("Pixels", original);
        const Document copy = document;
        const std::optional<RgbProfileConversion> result = convert_document_rgb_profile(
            document, target, RenderingIntent::relative_colorimetric, false, TextRasters::keep_text_pixels);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->target_name, "Wide test RGB");
        // Whether, not where: a full difference would flood the log.
        EXPECT_TRUE(bytes_of(document.layers().front().pixels()) == expected);
        EXPECT_TRUE(bytes_of(copy.layers().front().pixels()) == before);
        EXPECT_TRUE(copy.color_state().icc_profile.empty());
    }
    EXPECT_TRUE(bytes_of(original) == before);
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

TEST(RgbProfileTransform, ConvertsColoursAndPixelsBetweenTwoProfiles) {
    // sRGB to sRGB changes nothing.
    const auto same = RgbProfileTransform::create({}, {}, RenderingIntent::relative_colorimetric, true);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->convert_color(RgbColor{128, 64, 32}), (RgbColor{128, 64, 32}));
    EXPECT_TRUE(same->converts_linear());

    // Middle gray of a gamma-1.0 profile is a bright sRGB gray; of a wide gamma-2.2 one it stays near.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    const std::vector<std::uint8_t> linear_bytes = test::save_profile(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(linear);
    const auto from_linear =
        RgbProfileTransform::create(linear_bytes, {}, RenderingIntent::relative_colorimetric, true);
    ASSERT_TRUE(from_linear);
    EXPECT_GE(from_linear->convert_color(RgbColor{128, 128, 128}).r, 180);
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    std::uint8_t* p = pixels.data().data();
    p[0] = p[1] = p[2] = 128;
    p[3] = 77;
    ASSERT_TRUE(from_linear->convert(pixels));
    EXPECT_GE(pixels.pixel(0, 0)[0], 180);
    EXPECT_EQ(pixels.pixel(0, 0)[3], 77) << "alpha is copied";

    EXPECT_FALSE(RgbProfileTransform::create(test::make_test_gray_profile(), {}, RenderingIntent::perceptual, false));
    EXPECT_FALSE(
        RgbProfileTransform::create(std::vector<std::uint8_t>(200, 7), {}, RenderingIntent::perceptual, false));
}

}  // namespace
}  // namespace velmor
