#include "render/interior_masks.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/soft_masks.h"

namespace velmor::render_detail {
namespace {

// An opaque square of side `side` at (margin, margin) in a transparent plane.
std::vector<float> square(int width, int margin, int side) {
    std::vector<float> plane(static_cast<std::size_t>(width) * width, 0.0f);
    for (int y = margin; y < margin + side; ++y) {
        for (int x = margin; x < margin + side; ++x) {
            plane[static_cast<std::size_t>(y) * width + x] = 1.0f;
        }
    }
    return plane;
}

TEST(InteriorSoftMask, ChokeZeroIsTheTentBlurredInverse) {
    std::vector<float> mask = square(20, 4, 12);
    std::vector<float> expected = mask;
    for (float& v : expected) {
        v = 1.0f - v;
    }
    blur_satin_tent_mask_in_place(expected, 20, 20, 3.0f);
    prepare_photoshop_interior_soft_mask(mask, 20, 20, 3.0f, 0.0f);
    EXPECT_EQ(mask, expected);
}

TEST(InteriorSoftMask, ChokeGrowsTheOutsideInwardWithAOnePixelRamp) {
    // Size 2, choke 100 %: N = 2, no blur (T = 0).
    std::vector<float> mask = square(16, 2, 12);
    mask[7 * 16 + 2] = 0.4f;  // a partly covered edge pixel
    prepare_photoshop_interior_soft_mask(mask, 16, 16, 2.0f, 100.0f);
    const auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * 16 + x]; };
    EXPECT_FLOAT_EQ(at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(at(7, 2), 1.0f);  // edge distance 1
    EXPECT_FLOAT_EQ(at(7, 3), 1.0f);  // 2
    EXPECT_FLOAT_EQ(at(7, 4), 0.0f);  // 3
    EXPECT_FLOAT_EQ(at(7, 7), 0.0f);
    // Beside the partly covered pixel: 1 + 0.4 from the edge, inside N.
    EXPECT_FLOAT_EQ(at(3, 7), 1.0f);
    // Two further in: 2 + 0.4 → 3 − 2.4.
    EXPECT_NEAR(at(4, 7), 0.6f, 1e-6f);
    // Fully opaque plane: no outside, so nothing before the blur.
    std::vector<float> opaque(36, 1.0f);
    prepare_photoshop_interior_soft_mask(opaque, 6, 6, 4.0f, 50.0f);
    for (const float v : opaque) {
        EXPECT_FLOAT_EQ(v, 0.0f);
    }
}

TEST(InnerGlowSofter, RangeGainAndCentreSource) {
    std::vector<float> edge{1.0f, 0.8f, 0.0f, 1.0f};
    prepare_inner_glow_softer_mask(edge, 4, 1, 0.0f, 0.0f, 50.0f, false);
    // Size 0: the inverse, doubled and clamped.
    const float doubled[4] = {0.0f, 0.4f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(edge[static_cast<std::size_t>(i)], doubled[i], 1e-6f) << i;
    }
    std::vector<float> centre{1.0f, 0.8f, 0.0f, 1.0f};
    prepare_inner_glow_softer_mask(centre, 4, 1, 0.0f, 0.0f, 50.0f, true);
    EXPECT_NEAR(centre[1], 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(centre[2], 0.0f);
    EXPECT_FLOAT_EQ(centre[0], 1.0f);
}

TEST(InnerGlowPrecise, LinearFallFromTheEdge) {
    // Size 9, choke 0, range 50: (10 − d) / 10 at soft edge distance d.
    const int w = 40;
    std::vector<float> mask = square(w, 5, 30);
    prepare_inner_glow_precise_mask(mask, w, w, 9.0f, 0.0f, 50.0f, false);
    const auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * w + x]; };
    EXPECT_FLOAT_EQ(at(20, 9), 0.5f);   // five pixels in from the top edge
    EXPECT_FLOAT_EQ(at(20, 5), 0.9f);   // the edge row itself: distance 1
    EXPECT_FLOAT_EQ(at(20, 20), 0.0f);  // deep inside
    EXPECT_FLOAT_EQ(at(0, 0), 1.0f);    // outside: distance 0
    // Size 0 with a centre source leaves the mask alone.
    std::vector<float> same{0.3f, 1.0f};
    prepare_inner_glow_precise_mask(same, 2, 1, 0.0f, 0.0f, 50.0f, true);
    EXPECT_EQ(same, (std::vector<float>{0.3f, 1.0f}));
}

TEST(InnerGlowPrecise, ChokeHoldsAndFullChokeIgnoresTheRange) {
    const int w = 40;
    const auto run = [&](float choke, float range) {
        std::vector<float> mask = square(w, 5, 30);
        prepare_inner_glow_precise_mask(mask, w, w, 8.0f, choke, range, false);
        return mask;
    };
    // Choke 50 % of 8: held at 1 over the first four pixels.
    const std::vector<float> choked = run(50.0f, 50.0f);
    EXPECT_FLOAT_EQ(choked[static_cast<std::size_t>(8) * w + 20], 1.0f);  // distance 4
    EXPECT_LT(choked[static_cast<std::size_t>(10) * w + 20], 1.0f);
    // N = S: the range has no say.
    EXPECT_EQ(run(100.0f, 10.0f), run(100.0f, 90.0f));
    // A range of 90 remeasures the band from the inside: D1 = 9, span 5,
    // v = (9 − d) × 50 / (5 × 90); the band pixel at 4 keeps (4 + 1) − 1.
    const std::vector<float> wide = run(50.0f, 90.0f);
    EXPECT_NEAR(wide[static_cast<std::size_t>(11) * w + 20], 2.0f * 50.0f / 450.0f, 1e-6f);
    EXPECT_NEAR(wide[static_cast<std::size_t>(8) * w + 20], 5.0f * 50.0f / 450.0f, 1e-6f);
}

}  // namespace
}  // namespace velmor::render_detail
