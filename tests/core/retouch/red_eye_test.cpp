/*
 * Checks red-eye removal in its two steps: find_red_eye grows a soft mask from a click on a red
 * area, and apply_red_eye recolours the buffer in place through that mask. The images are
 * synthetic, a grey field with a red disc whose exact pixel count is known, so both the mask and
 * the recoloured pixels can be predicted. The mask has to be found before the image is recoloured,
 * since the correction removes the red that the search looks for. Separate cases cover the helpers
 * that size the search box and score redness.
 */
#include "core/retouch/red_eye.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"

namespace velmor {
namespace {

// Channel values are on the 0..255 scale whatever the depth of the buffer they end up in; the
// fourth is alpha.
constexpr std::array<float, 4> kGrey{128.0f, 128.0f, 128.0f, 255.0f};
constexpr std::array<float, 4> kRed{220.0f, 30.0f, 30.0f, 255.0f};

[[nodiscard]] bool in_disc(int x, int y, int cx, int cy, int diameter) {
    // Pixel centres within the disc of that diameter centred between pixels cx - 1 and cx.
    const double dx = x + 0.5 - cx;
    const double dy = y + 0.5 - cy;
    // With centre 20 and diameter 12, the pixel at 14, 19 has offsets -5.5 and -0.5, and 30.25 +
    // 0.25 is within 36. The pixel at 13 gives 42.5 and falls outside, so row 19 of the disc runs
    // from 14 to 25.
    return dx * dx + dy * dy <= diameter * diameter / 4.0;
}

// A grey image with a red disc (values on the 0..255 scale, stored at the depth).
PixelBuffer disc_image(PixelFormat format, int size, int cx, int cy, int diameter, std::array<float, 4> red = kRed) {
    PixelBuffer buffer(size, size, format);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<float, 4> v = in_disc(x, y, cx, cy, diameter) ? red : kGrey;
            // Float buffers hold linear light, so the encoded colour is decoded first. It is
            // scaled back to 0..255 because store_pixel gets that range for every depth. Alpha is
            // not a colour and is left out of the loop.
            if (format.depth == BitDepth::f32) {
                for (int c = 0; c < 3; ++c) {
                    v[c] = static_cast<float>(srgb_decode(v[c] / 255.0) * 255.0);
                }
            }
            store_pixel(format, buffer.pixel(x, y), v);
        }
    }
    return buffer;
}

// Counts with the same test that draws the disc, so the expected area follows the drawing pixel
// for pixel. Size 40, centre 20, 20 and diameter 12 give 112.
int disc_pixels(int size, int cx, int cy, int diameter) {
    int n = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            n += in_disc(x, y, cx, cy, diameter) ? 1 : 0;
        }
    }
    return n;
}

TEST(RedEyeTest, ClickBoxSizeIsAThirdOfTheLargerSideWithinLimits) {
    struct Case {
        int w, h, side;
    };
    // The sizes sit on both sides of the lower limit: 191 / 3 is below 64 and is raised to it, 192
    // / 3 is exactly 64. At the top, 4000 / 3 is about 1333 and is cut to 1000.
    for (const Case& c : {Case{100, 80, 64}, Case{191, 10, 64}, Case{192, 10, 64}, Case{300, 200, 100},
                          Case{4000, 3000, 1000}, Case{150, 100, 64}, Case{6000, 4000, 1000}}) {
        EXPECT_EQ(red_eye_click_box_size(c.w, c.h), c.side) << c.w << " x " << c.h;
    }
}

TEST(RedEyeTest, RednessScoresPupilRedOnly) {
    // The scale ends at 256, not 255.
    EXPECT_EQ(red_eye_redness(200, 40, 40, 50), 256);
    EXPECT_EQ(red_eye_redness(40, 200, 40, 50), 0);
    // A pure red hue that is almost black scores nothing, so hue alone is not enough.
    EXPECT_EQ(red_eye_redness(10, 0, 0, 50), 0);
    EXPECT_TRUE(red_eye_is_red(200, 40, 40, 50));
    EXPECT_FALSE(red_eye_is_red(128, 128, 128, 50));
    // A pale pink passes only with a large pupil size.
    EXPECT_LT(red_eye_redness(200, 120, 120, 1), red_eye_redness(200, 120, 120, 100));
}

TEST(RedEyeTest, ADiscClickedAtItsCentreIsFoundWithItsRings) {
    const PixelBuffer image = disc_image(PixelFormat::rgb8(), 40, 20, 20, 12);
    const RedEyeMask mask = find_red_eye(image, Rect{4, 4, 32, 32}, 20, 20, 10, RedEyeOptions{}, true);
    EXPECT_EQ(mask.pupil_pixels, static_cast<std::uint64_t>(disc_pixels(40, 20, 20, 12)));
    // The disc spans 14 to 25 on both axes, and the bounds reach 4 pixels further on each side: 10
    // up to but not including 30. The outermost of those pixels still reads 0.
    EXPECT_EQ(mask.bounds, (Rect{10, 10, 20, 20}));
    EXPECT_EQ(mask.at(20, 20), 255);
    EXPECT_EQ(mask.at(14, 19), 255);  // the disc's left edge
    // Outside the solid pupil the mask fades over three pixels, so that the correction blends into
    // the surroundings.
    EXPECT_EQ(mask.at(13, 19), 192);
    EXPECT_EQ(mask.at(12, 19), 112);
    EXPECT_EQ(mask.at(11, 19), 40);
    EXPECT_EQ(mask.at(10, 19), 0);
    EXPECT_EQ(mask.at(5, 5), 0);
}

TEST(RedEyeTest, ACatchLightInsideIsCoveredButNotCounted) {
    PixelBuffer image = disc_image(PixelFormat::rgba8(), 40, 20, 20, 12);
    // A white 2 x 2 highlight replaces the middle of the disc. The click goes to 18, 18, which is
    // still red.
    for (int y = 19; y <= 20; ++y) {
        for (int x = 19; x <= 20; ++x) {
            std::memcpy(image.pixel(x, y), std::array<std::uint8_t, 4>{255, 255, 255, 255}.data(), 4);
        }
    }
    const RedEyeMask mask = find_red_eye(image, Rect{4, 4, 32, 32}, 18, 18, 10, RedEyeOptions{}, true);
    // The four white pixels are not red and drop out of the count, 112 - 4 = 108. The mask still
    // covers them, so the highlight is recoloured together with the pupil around it.
    EXPECT_EQ(mask.pupil_pixels, static_cast<std::uint64_t>(disc_pixels(40, 20, 20, 12) - 4));
    EXPECT_EQ(mask.at(19, 19), 255);
}

TEST(RedEyeTest, NoSeedNearTheClickGivesTheEmptyMask) {
    const PixelBuffer image = disc_image(PixelFormat::rgb8(), 60, 50, 50, 6);
    struct Case {
        Rect box;
        int x, y, reach;
    };
    // The disc covers 47 to 52 on both axes. The first click is too far away for a reach of 10,
    // the second has the reach but its box ends at 30, and the third is on the disc but has a box
    // of zero width.
    for (const Case& c :
         {Case{{0, 0, 60, 60}, 5, 5, 10}, Case{{0, 0, 30, 30}, 10, 10, 100}, Case{{0, 0, 0, 30}, 50, 50, 100}}) {
        const RedEyeMask mask = find_red_eye(image, c.box, c.x, c.y, c.reach, RedEyeOptions{}, false);
        EXPECT_EQ(mask.pupil_pixels, 0u);
        EXPECT_TRUE(mask.values.empty());
        EXPECT_EQ(mask.bounds, Rect{});
    }
}

TEST(RedEyeTest, AThinStreakIsRegrownWithStricterThresholds) {
    // A bright streak fading into a weaker red: the loose growth takes the long streak, too thin to pass.
    PixelBuffer image(60, 20, PixelFormat::rgb8());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The core is 6 x 6 pixels, the streak 56 x 2. Together they fill 136 pixels, so a
            // count of 36 shows that the streak was given up and the core kept.
            const bool core = x >= 27 && x <= 32 && y >= 7 && y <= 12;
            const bool streak = y >= 9 && y <= 10 && x >= 2 && x <= 57;
            std::array<std::uint8_t, 3> v{128, 128, 128};
            if (core) {
                v = {230, 20, 20};
            } else if (streak) {
                v = {200, 122, 122};
            }
            std::memcpy(image.pixel(x, y), v.data(), 3);
        }
    }
    const RedEyeMask mask = find_red_eye(image, Rect{0, 0, 60, 20}, 30, 10, 30, RedEyeOptions{}, false);
    EXPECT_EQ(mask.pupil_pixels, 36u);
    EXPECT_EQ(mask.at(10, 9), 0);
}

TEST(RedEyeTest, APureRedCoreTurnsBlackAtFullDarkening) {
    PixelBuffer image = disc_image(PixelFormat::rgb8(), 40, 20, 20, 12, {255.0f, 0.0f, 0.0f, 255.0f});
    const RedEyeMask mask = find_red_eye(image, Rect{4, 4, 32, 32}, 20, 20, 10, RedEyeOptions{}, true);
    // The second option is the darkening; at 100 nothing of the red may remain, which is why the
    // three channels must add up to exactly 0.
    const Rect changed = apply_red_eye(image, mask, RedEyeOptions{50, 100}, {}, nullptr);
    EXPECT_FALSE(changed.empty());
    const std::uint8_t* p = image.pixel(20, 20);
    EXPECT_EQ(p[0] + p[1] + p[2], 0);
    // The grey around the rings is not touched.
    EXPECT_EQ(image.pixel(5, 5)[0], 128);
}

// Every depth turns the pupil from red to a dark neutral and leaves the grey alone.
TEST(RedEyeTest, RecolouringWorksAtEveryDepth) {
    const std::array<PixelFormat, 4> formats = {PixelFormat::rgb8(), PixelFormat::rgba8(), PixelFormat::rgb16(),
                                                PixelFormat::rgbf32()};
    for (const PixelFormat format : formats) {
        PixelBuffer image = disc_image(format, 40, 20, 20, 12);
        const RedEyeMask mask = find_red_eye(image, Rect{4, 4, 32, 32}, 20, 20, 10, RedEyeOptions{}, true);
        ASSERT_GT(mask.pupil_pixels, 0u) << static_cast<int>(format.depth);
        const Rect changed = apply_red_eye(image, mask, RedEyeOptions{}, {}, nullptr);
        EXPECT_TRUE(changed.contains(20, 20));
        // The intersection equals the changed area only if that area lies wholly within the mask
        // bounds, so nothing outside the mask was reported as touched.
        EXPECT_TRUE(intersect_rect(changed, mask.bounds) == changed);
        std::array<float, 4> v = load_pixel(format, image.pixel(20, 20));
        // Float samples come back linear and are encoded here, so that one set of limits serves
        // all the depths.
        if (format.depth == BitDepth::f32) {
            for (int c = 0; c < 3; ++c) {
                v[c] = static_cast<float>(srgb_encode(v[c] / 255.0) * 255.0);
            }
        }
        EXPECT_NEAR(v[0], v[1], 2.0f) << static_cast<int>(format.depth);
        EXPECT_LT(v[0], 30.0f) << static_cast<int>(format.depth);
        EXPECT_EQ(v[3], 255.0f);
        const std::array<float, 4> grey = load_pixel(format, image.pixel(3, 3));
        // Compared with a freshly drawn image and not with 128, because storing and loading at a
        // given depth may round the value.
        EXPECT_EQ(grey, load_pixel(format, disc_image(format, 40, 20, 20, 12).pixel(3, 3)));
    }
}

TEST(RedEyeTest, WeightAndPaletteShapeTheCorrection) {
    const PixelBuffer original = disc_image(PixelFormat::rgb8(), 40, 20, 20, 12);
    const RedEyeMask mask = find_red_eye(original, Rect{4, 4, 32, 32}, 20, 20, 10, RedEyeOptions{}, true);
    PixelBuffer full = original;
    (void)apply_red_eye(full, mask, RedEyeOptions{}, {}, nullptr);
    // The callback scales the correction per pixel. The empty function used for the full copy
    // stands for full strength, so the half copy must end up between the original and the full
    // one.
    PixelBuffer half = original;
    (void)apply_red_eye(
        half, mask, RedEyeOptions{}, [](int, int) { return 0.5f; }, nullptr);
    PixelBuffer none = original;
    // A weight of 0 everywhere has to report an empty area and leave the bytes as they were.
    EXPECT_TRUE(apply_red_eye(
                    none, mask, RedEyeOptions{}, [](int, int) { return 0.0f; }, nullptr)
                    .empty());
    EXPECT_EQ(std::memcmp(none.data().data(), original.data().data(), original.data().size()), 0);
    EXPECT_GT(half.pixel(20, 20)[0], full.pixel(20, 20)[0]);
    EXPECT_LT(half.pixel(20, 20)[0], original.pixel(20, 20)[0]);

    // With a palette, the faint rings are skipped and the rest snaps.
    PaletteLut lut;
    // The palette contains the grey and the red of the drawing, so pixels the correction skips are
    // palette colours too and the check below can cover the whole row.
    const std::vector<RgbColor> colours{{0, 0, 0}, {128, 128, 128}, {220, 30, 30}};
    lut.build(colours);
    // The context holds a pointer to the lookup, which therefore has to outlive it.
    const PaletteSnapContext context{&lut, 128, 0.5f};
    PixelBuffer snapped = original;
    (void)apply_red_eye(snapped, mask, RedEyeOptions{}, {}, &context);
    for (int x = 10; x < 30; ++x) {
        const std::uint8_t v = mask.at(x, 19);
        const std::uint8_t* p = snapped.pixel(x, 19);
        // 40 and 112 are the two faint rings. There a palette image keeps its original pixel,
        // since a partial blend would produce a colour outside the palette.
        if (v == 40 || v == 112) {
            EXPECT_EQ(std::memcmp(p, original.pixel(x, 19), 3), 0) << x;
        }
        const RgbColor c{p[0], p[1], p[2]};
        EXPECT_TRUE((c == RgbColor{0, 0, 0} || c == RgbColor{128, 128, 128} || c == RgbColor{220, 30, 30})) << x;
    }
}

TEST(RedEyeTest, TransparentPixelsAreNeverChanged) {
    PixelBuffer image = disc_image(PixelFormat::rgba8(), 40, 20, 20, 12);
    // The pixel lies inside the disc and keeps its red under alpha 0, so a correction that ignored
    // alpha would change its colour bytes.
    image.pixel(15, 20)[3] = 0;
    const std::array<std::uint8_t, 4> before{image.pixel(15, 20)[0], image.pixel(15, 20)[1], image.pixel(15, 20)[2], 0};
    const RedEyeMask mask = find_red_eye(image, Rect{4, 4, 32, 32}, 20, 20, 10, RedEyeOptions{}, true);
    (void)apply_red_eye(image, mask, RedEyeOptions{}, {}, nullptr);
    EXPECT_EQ(std::memcmp(image.pixel(15, 20), before.data(), 4), 0);
}

}  // namespace
}  // namespace velmor
