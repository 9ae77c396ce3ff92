/*
 * Checks the float mask operations behind soft layer effects: box and tent blurs, spread growth,
 * distance falloff, sweeps along an offset and supersampling. Masks are row-major planes of width
 * × height samples, and many operations rewrite the plane they are given. Several tests start from
 * a single lit sample, so that the result shows the shape of the kernel itself. Others rebuild the
 * expected plane from simpler steps and compare sample by sample.
 */
#include "render/soft_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/mask_morphology.h"

namespace velmor::render_detail {
namespace {

// The position must lie inside the plane, as it is used as an index directly.
std::vector<float> dot(int width, int height, int x, int y) {
    std::vector<float> plane(static_cast<std::size_t>(width) * height, 0.0f);
    plane[static_cast<std::size_t>(y) * width + x] = 1.0f;
    return plane;
}

TEST(BoxBlur, EdgesAverageOnlyTheSamplesThatExist) {
    const std::vector<float> line{1.0f, 0.0f, 0.0f};
    std::vector<float> tmp(3);
    std::vector<float> out(3);
    box_blur_mask_into(line, tmp, out, 3, 1, 1);
    // Radius 1 looks at three samples, but the ends have just two. The first is therefore (1 + 0)
    // / 2, not 1/3, which keeps masks from fading at the border.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}

TEST(ThreePassBlur, RadiiSumToTheFalloffRadius) {
    // A constant plane stays constant under edge-renormalised passes.
    std::vector<float> flat(20 * 3, 0.5f);
    // The radius 6.2 is rounded up to 7, and the return value is that total reach of the three
    // passes.
    EXPECT_EQ(blur_layer_style_mask_in_place(flat, 20, 3, 6.2f), 7);
    for (const float v : flat) {
        EXPECT_NEAR(v, 0.5f, 1e-6f);
    }
    // Radii 3, 2, 2 on a line equal three explicit passes.
    std::vector<float> line = dot(40, 1, 20, 0);
    std::vector<float> expected = line;
    std::vector<float> tmp(40);
    std::vector<float> out(40);
    for (const int r : {3, 2, 2}) {
        box_blur_mask_into(expected, tmp, out, 40, 1, r);
        // Each pass reads the result of the one before, so the output is copied back as the next
        // input.
        expected = out;
    }
    EXPECT_EQ(blur_layer_style_mask_in_place(line, 40, 1, 7.0f), 7);
    // Exact equality: the radii must be applied in the order 3, 2, 2 and with the same arithmetic
    // as the single passes.
    EXPECT_EQ(line, expected);
    std::vector<float> untouched = dot(4, 1, 1, 0);
    EXPECT_EQ(blur_layer_style_mask_in_place(untouched, 4, 1, 0.0f), 0);
    EXPECT_EQ(untouched, dot(4, 1, 1, 0));
}

TEST(TentBlur, PeaksAndHalfWidths) {
    struct Case {
        float radius;
        int peak;
    };
    // Zero and negative radii give 0, which means no blur. Small positive ones are raised to 2,
    // and the rest round to the nearest whole number, so 2.4 gives 2 and 3.6 gives 4.
    for (const Case c : {Case{0.0f, 0}, Case{-1.0f, 0}, Case{0.3f, 2}, Case{1.0f, 2}, Case{2.4f, 2}, Case{3.6f, 4}}) {
        EXPECT_EQ(satin_tent_peak(c.radius), c.peak) << c.radius;
    }
    // Half-width 2 of one pixel in a 9 × 3 plane: 1/4, 1/2, 1/4 across,
    // then the same again down.
    std::vector<float> plane = dot(9, 3, 4, 1);
    blur_satin_tent_mask_in_place(plane, 9, 3, 2.0f);
    // The weights multiply: beside the dot 1/4 × 1/2 = 0.125, at its centre 1/2 × 1/2 = 0.25 and
    // on the diagonal 1/4 × 1/4 = 0.0625. Two samples away the tent has reached 0.
    EXPECT_FLOAT_EQ(plane[1 * 9 + 3], 0.125f);
    EXPECT_FLOAT_EQ(plane[1 * 9 + 4], 0.25f);
    EXPECT_FLOAT_EQ(plane[0 * 9 + 4], 0.125f);
    EXPECT_FLOAT_EQ(plane[0 * 9 + 3], 0.0625f);
    EXPECT_FLOAT_EQ(plane[1 * 9 + 2], 0.0f);
}

TEST(SoftMask, SpreadGrowsAndSizeSoftens) {
    const int w = 41;
    const auto at = [w](const std::vector<float>& p, int x, int y) { return p[static_cast<std::size_t>(y) * w + x]; };
    // Size 0: unchanged.
    std::vector<float> same = dot(w, w, 20, 20);
    prepare_layer_style_soft_mask(same, w, w, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(same, dot(w, w, 20, 20));
    // Size 10 at 100 %: chamfer growth by 10 with its ramp, no blur.
    std::vector<float> grown = dot(w, w, 20, 20);
    prepare_layer_style_soft_mask(grown, w, w, 10.0f, 100.0f, nullptr);
    EXPECT_FLOAT_EQ(at(grown, 30, 20), 1.0f);
    EXPECT_FLOAT_EQ(at(grown, 31, 20), 0.0f);
    // Size 10 at 50 %: disc growth by 5 (weight 6 − distance), then a tent of half-width 5.
    std::vector<float> half = dot(w, w, 20, 20);
    prepare_layer_style_soft_mask(half, w, w, 10.0f, 50.0f, nullptr);
    std::vector<float> expected = dot(w, w, 20, 20);
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::sqrt(static_cast<float>((x - 20) * (x - 20) + (y - 20) * (y - 20)));
            // Samples up to distance 5 are full, 5.5 gives 0.5 and 6 gives 0. The plane can be
            // updated in place because each sample depends on its own old value and no neighbour.
            expected[static_cast<std::size_t>(y) * w + x] = std::max(at(expected, x, y), std::clamp(6.0f - d, 0.0f, 1.0f));
        }
    }
    blur_satin_tent_mask_in_place(expected, w, w, 5.0f);
    for (std::size_t i = 0; i < half.size(); ++i) {
        // ASSERT stops at the first mismatch; the plane has 41 × 41 samples, and a wrong kernel
        // would otherwise report a flood of them.
        ASSERT_NEAR(half[i], expected[i], 1e-5f) << i;
    }
    // At 50 % these sizes grow by 8 and 9, and the answer changes between the two.
    EXPECT_FALSE(soft_effect_mask_reads_source_strengths(16.0f, 50.0f));
    EXPECT_TRUE(soft_effect_mask_reads_source_strengths(18.0f, 50.0f));
}

TEST(SoftMask, SofterGlowGainFollowsTheRange) {
    std::vector<float> mask{0.1f, 0.2f, 0.3f, 0.0f};
    // A range of 25 gives a gain of 100 / 25 = 4, so 0.1 becomes 0.4 and 0.3 would be 1.2 but is
    // capped at 1. A range of 100 leaves values as they are.
    prepare_outer_glow_softer_mask(mask, 4, 1, 0.0f, 0.0f, 25.0f, nullptr);
    EXPECT_FLOAT_EQ(mask[0], 0.4f);
    EXPECT_FLOAT_EQ(mask[2], 1.0f);
    std::vector<float> full{0.1f, 0.2f};
    prepare_outer_glow_softer_mask(full, 2, 1, 0.0f, 0.0f, 100.0f, nullptr);
    EXPECT_FLOAT_EQ(full[0], 0.1f);
}

TEST(Falloff, SpreadAndSmoothstep) {
    // Steps of 0.5 are exact in binary, so the loop does reach 10, the last distance that is still
    // full at 100 % spread.
    for (float d = 0.0f; d <= 10.0f; d += 0.5f) {
        EXPECT_FLOAT_EQ(layer_style_falloff_alpha(d, 10.0f, 100.0f), 1.0f) << d;
    }
    EXPECT_FLOAT_EQ(layer_style_falloff_alpha(10.5f, 10.0f, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(layer_style_falloff_alpha(5.0f, 10.0f, 0.0f), 0.5f);
    // With size 0 there is no range to divide by: distance 0 is full and anything beyond it is
    // empty.
    EXPECT_FLOAT_EQ(layer_style_falloff_alpha(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(layer_style_falloff_alpha(1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstep_unit(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstep_unit(2.0f), 1.0f);
    // The lit sample is at x 0, so the index of a sample is also its distance.
    const std::vector<float> f = distance_falloff_mask(dot(21, 1, 0, 0), 21, 1, 10.0f, 0.0f, nullptr);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[5], 0.5f);
    EXPECT_FLOAT_EQ(f[11], 0.0f);
}

TEST(Sweep, SmearsAlongTheOffsetWithItsFade) {
    std::vector<float> row = dot(20, 1, 10, 0);
    sweep_layer_style_mask_in_place(row, 20, 1, 5, 0, 0.0f);
    // Both ends count, so an offset of 5 lights six samples, 10 to 15.
    for (int x = 0; x < 20; ++x) {
        EXPECT_FLOAT_EQ(row[static_cast<std::size_t>(x)], x >= 10 && x <= 15 ? 1.0f : 0.0f) << x;
    }
    std::vector<float> faded = dot(20, 1, 10, 0);
    sweep_layer_style_mask_in_place(faded, 20, 1, 5, 0, 100.0f);
    // At full fade the weight drops by 1/5 per step and reaches 0 exactly at the end of the
    // offset.
    const float expected[6] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(faded[static_cast<std::size_t>(10 + i)], expected[i], 1e-6f) << i;
    }
    // Negative and diagonal offsets run backwards along their line.
    std::vector<float> back = dot(20, 1, 10, 0);
    sweep_layer_style_mask_in_place(back, 20, 1, -3, 0, 0.0f);
    // The smear ends at 10 − 3 = 7. Index 11 checks that nothing leaks to the other side.
    EXPECT_FLOAT_EQ(back[7], 1.0f);
    EXPECT_FLOAT_EQ(back[6], 0.0f);
    EXPECT_FLOAT_EQ(back[11], 0.0f);
    std::vector<float> diagonal = dot(8, 8, 1, 1);
    sweep_layer_style_mask_in_place(diagonal, 8, 8, 3, 3, 0.0f);
    EXPECT_FLOAT_EQ(diagonal[4 * 8 + 4], 1.0f);
    EXPECT_FLOAT_EQ(diagonal[5 * 8 + 5], 0.0f);
    std::vector<float> still = dot(4, 4, 1, 1);
    // With no offset there is no line to follow, so the fade of 50 must not dim the sample.
    sweep_layer_style_mask_in_place(still, 4, 4, 0, 0, 50.0f);
    EXPECT_EQ(still, dot(4, 4, 1, 1));
}

TEST(Supersampling, ScaleRoundTripAndSamples) {
    // A small plane is doubled; one of about two million samples stays at 1, as does a size of 0,
    // which has nothing to smooth.
    EXPECT_EQ(layer_style_mask_supersample_scale(100, 100, 5.0f), 2);
    EXPECT_EQ(layer_style_mask_supersample_scale(2000, 1001, 5.0f), 1);
    EXPECT_EQ(layer_style_mask_supersample_scale(100, 100, 0.0f), 1);
    const std::vector<float> flat(16, 0.75f);
    const std::vector<float> up = supersampled_layer_style_mask(flat, 4, 4, 2);
    // Doubling both sides makes 8 × 8 samples. This is an ASSERT because the next line indexes
    // with a row length of 8.
    ASSERT_EQ(up.size(), 64u);
    EXPECT_FLOAT_EQ(up[2 * 8 + 2], 0.75f);
    std::vector<float> down(16);
    downsample_layer_style_mask(up, down, 4, 4, 2);
    EXPECT_FLOAT_EQ(down[5], 0.75f);
    // A quarter of the way from 1 to 0 gives 0.75 × 1 + 0.25 × 0.
    EXPECT_FLOAT_EQ(bilinear_mask_sample({1.0f, 0.0f}, 2, 1, 0.25f, 0.0f), 0.75f);
    // Outside the plane the value is 0; the edge sample is not repeated.
    EXPECT_FLOAT_EQ(mask_sample_or_zero({1.0f}, 1, 1, -1, 0), 0.0f);
}

}  // namespace
}  // namespace velmor::render_detail
