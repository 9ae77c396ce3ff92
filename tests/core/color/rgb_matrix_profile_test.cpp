// Matrix RGB profiles made from primaries, and the colour manager's front.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/rgb_profile.h"

namespace velmor {
namespace {

// A gamma of 0.0 selects the sRGB curve instead of a power curve: the cases below expect it to be
// recognised as sRGB, and 2.2 with the same primaries not to be.
RgbMatrixProfileSpec srgb_primaries(std::string description, double gamma) {
    return {std::move(description), {0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, gamma};
}

std::string copyright_of(const std::vector<std::uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoCopyright, "en", "US", text, sizeof(text) - 1);
    cmsCloseProfile(profile);
    return text;
}

double version_of(const std::vector<std::uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    const double version = cmsGetProfileVersion(profile);
    cmsCloseProfile(profile);
    return version;
}

TEST(RgbMatrixProfile, CreatedProfilesAreStableVersionTwoProfiles) {
    struct Case {
        RgbMatrixProfileSpec wanted;
        bool srgb;
    } cases[] = {
        // The sRGB curve and primaries are recognised by colorants and curves.
        {srgb_primaries("Made by a test", 0.0), true},
        {srgb_primaries("Made by a test", 2.2), false},
        {{"Wide", {0.3127, 0.3290}, {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, 1.8}, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = create_rgb_matrix_profile(c.wanted);
        ASSERT_TRUE(is_usable_rgb_profile(bytes)) << c.wanted.description;
        // Equal input must give equal bytes, so nothing in the profile may depend on the time or
        // on chance.
        EXPECT_EQ(create_rgb_matrix_profile(c.wanted), bytes) << "same values, same bytes";
        EXPECT_EQ(is_srgb_profile(bytes), c.srgb) << c.wanted.description << " " << c.wanted.gamma;
        EXPECT_EQ(rgb_profile_description(bytes), c.wanted.description);
        EXPECT_EQ(copyright_of(bytes), "No copyright, use freely");
        EXPECT_NEAR(version_of(bytes), 2.1, 1e-9);
        // Bytes 24 to 35 of an ICC header hold the creation date and time as six big-endian 16-bit
        // numbers. They must be a constant, since the current time would break the comparison of
        // bytes above.
        const std::vector<std::uint8_t> date(bytes.begin() + 24, bytes.begin() + 36);
        EXPECT_EQ(date, (std::vector<std::uint8_t>{0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(RgbMatrixProfile, ConvertsLikeTheEngineSrgbWhenGivenItsPrimaries) {
    const std::vector<std::uint8_t> made = create_rgb_matrix_profile(srgb_primaries("Plain", 0.0));
    // The empty second profile stands for the engine's own sRGB. Both sides describe the same
    // space, so colours should return unchanged, give or take one step for rounding to 8 bits.
    const std::optional<RgbProfileTransform> transform =
        RgbProfileTransform::create(made, {}, RenderingIntent::relative_colorimetric, false);
    ASSERT_TRUE(transform);
    for (const RgbColor c : {RgbColor{0, 0, 0}, RgbColor{255, 255, 255}, RgbColor{200, 30, 90}, RgbColor{12, 240, 7}}) {
        const RgbColor out = transform->convert_color(c);
        EXPECT_NEAR(out.r, c.r, 1);
        EXPECT_NEAR(out.g, c.g, 1);
        EXPECT_NEAR(out.b, c.b, 1);
    }
}

TEST(ColorManager, AssignsProfilesAsGivenAndPreviewsOnlyRgb8) {
    Document document(4, 3, PixelFormat::rgb8());
    const ColorManager manager;
    // Three bytes cannot be a profile, yet they are stored as they are: assigning does not
    // validate. Assigning an empty vector removes the profile again.
    const std::vector<std::uint8_t> anything = {1, 2, 3};
    manager.assign_icc_profile(document, anything);
    EXPECT_EQ(document.color_state().icc_profile, anything);
    manager.assign_icc_profile(document, {});
    EXPECT_TRUE(document.color_state().icc_profile.empty());

    PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    rgb.data()[0] = 9;
    const PixelBuffer shown = manager.preview_rgb8(document, rgb, {});
    // Copies of a pixel buffer share storage until one is written to. as_const asks for read
    // access, because writable access could give rgb storage of its own and make the addresses
    // differ.
    EXPECT_EQ(shown.data().data(), std::as_const(rgb).data().data()) << "the same storage";
    // One format has a channel too many, the other has the right channels at the wrong depth, so
    // both properties have to be checked.
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat{ColorMode::rgb, BitDepth::u16, 3}}) {
        // Caught by hand so that the message can be compared too. ADD_FAILURE is reached only when
        // nothing was thrown, and an exception of another type leaves the loop and fails the test.
        try {
            (void)manager.preview_rgb8(document, PixelBuffer(2, 2, format), {});
            ADD_FAILURE() << "accepted a buffer that is not RGB8";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Color preview placeholder currently accepts RGB8 buffers only");
        }
    }
}

}  // namespace
}  // namespace velmor
