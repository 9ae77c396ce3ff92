/*
 * Checks the plane behind the satin effect: the layer's alpha is displaced both ways along an
 * offset, and the difference of the two copies is shaped by a contour and possibly inverted.
 * prepare_satin derives the offset from angle and distance, while satin_alpha_mask takes it in
 * whole pixels, so one test compares their results. Planes are row-major floats from 0 to 1.
 */
#include "render/satin_masks.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::render_detail {
namespace {

// A transparent layer over `bounds` with opaque pixels at the given points.
Layer dots_layer(Rect bounds, const std::vector<std::pair<int, int>>& opaque) {
    // The points are relative to the buffer, not to the document. The tests place their bounds at
    // 0, 0, where the two agree.
    PixelBuffer p(bounds.width, bounds.height, PixelFormat::rgba8());
    for (const auto& [x, y] : opaque) {
        p.pixel(x, y)[3] = 255;
    }
    Layer layer(21, "satin", std::move(p));
    layer.set_bounds(bounds);
    return layer;
}

StyleContour step_contour() {
    // Everything above zero maps to full strength.
    return StyleContour{"Step", {{0.0f, 255.0f, true}, {255.0f, 255.0f, true}}};
}

TEST(EffectContour, LinearLeavesThePlaneAloneAndTheLowAlphaLimitHolds) {
    const std::vector<float> original{0.06f, 0.5f, 1.0f, 0.0f};
    std::vector<float> plane = original;
    // A linear contour returns early in effect: even 0.06, which the limit alters in the next
    // check, stays as it was.
    apply_effect_contour(plane, 2, StyleContour{"Linear", {}}, true, 1.0f, true);
    EXPECT_EQ(plane, original);
    std::vector<float> limited{0.06f, 0.5f};
    apply_effect_contour(limited, 2, step_contour(), false, 1.0f, true);
    // The step contour alone would lift 0.06 to 1. The limit holds it at 0.5, while an input of
    // 0.5 is high enough to reach 1.
    EXPECT_NEAR(limited[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(limited[1], 1.0f);
    // Anti-aliased on a flat plane: the interpolated sample everywhere.
    const StyleContour ramp{"Half", {{0.0f, 0.0f, false}, {255.0f, 127.5f, false}}};
    std::vector<float> flat(12, 0.5f);
    apply_effect_contour(flat, 4, ramp, true, 1.0f, false);
    // The ramp halves its input, so this is about 0.25. Reading it from the same table keeps the
    // table's own rounding out of the comparison.
    const float expected = sample_style_contour_lut(build_style_contour_lut(ramp), 0.5f, true);
    for (const float v : flat) {
        EXPECT_FLOAT_EQ(v, expected);
    }
}

TEST(SatinMask, DisplacedCopiesDifferAtTheOffset) {
    const Rect bounds{0, 0, 5, 5};
    const Layer layer = dots_layer(bounds, {{2, 2}});
    LayerSatin satin;
    // Size 0 means no blur, so lit pixels are exactly 1 and the rest exactly 0.
    satin.size = 0.0f;
    satin.invert = false;
    satin.angle_degrees = 90.0f;
    satin.distance = 0.0f;  // acts as 1: offset (0, 1)
    const PreparedSatin prepared =
        prepare_satin(layer, layer.pixels(), bounds, bounds, satin, std::nullopt, nullptr, 0);
    ASSERT_TRUE(prepared.mask);
    ASSERT_EQ(prepared.mask_rect, bounds);
    const std::vector<float>& m = prepared.mask->plane;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The dot at (2, 2) moves up and down by one. Its original place is dark, as neither
            // copy covers it.
            const bool lit = x == 2 && (y == 1 || y == 3);
            EXPECT_FLOAT_EQ(m[static_cast<std::size_t>(y) * 5 + x], lit ? 1.0f : 0.0f) << x << ',' << y;
        }
    }
    // Angle 0 displaces along x.
    satin.angle_degrees = 0.0f;
    satin.distance = 1.0f;
    // The offset is (-1, 0). Since the copies move in opposite directions, the dot shows at x 1
    // and x 3 whichever sign is passed.
    const std::vector<float> across = satin_alpha_mask(layer.pixels(), layer, bounds, bounds, -1, 0, satin, std::nullopt);
    EXPECT_EQ(prepare_satin(layer, layer.pixels(), bounds, bounds, satin, std::nullopt, nullptr, 0).mask->plane, across);
    EXPECT_FLOAT_EQ(across[2 * 5 + 1], 1.0f);
    EXPECT_FLOAT_EQ(across[2 * 5 + 3], 1.0f);
}

TEST(SatinMask, OpaqueInteriorCancelsAndInverts) {
    const Rect bounds{0, 0, 12, 12};
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            all.emplace_back(x, y);
        }
    }
    const Layer layer = dots_layer(bounds, all);
    LayerSatin satin;
    satin.size = 2.0f;
    satin.distance = 2.0f;
    satin.invert = false;
    for (const bool non_linear : {false, true}) {
        satin.contour = non_linear ? StyleContour{"Dip", {{0.0f, 0.0f, false}, {128.0f, 200.0f, false},
                                                            {255.0f, 255.0f, false}}}
                                   : StyleContour{"Linear", {}};
        const std::vector<float> m = satin_alpha_mask(layer.pixels(), layer, bounds, bounds, 2, 0, satin, std::nullopt);
        // At the centre both copies read full alpha, because an offset of 2 and a blur of 2 do not
        // reach the edge 6 pixels away. The difference is 0, and both contours map 0 to 0.
        EXPECT_NEAR(m[6 * 12 + 6], 0.0f, 1e-6f) << non_linear;
        satin.invert = true;
        const std::vector<float> inv =
            satin_alpha_mask(layer.pixels(), layer, bounds, bounds, 2, 0, satin, std::nullopt);
        EXPECT_NEAR(inv[6 * 12 + 6], 1.0f, 1e-6f) << non_linear;
        // The settings are shared by both rounds of the loop, so the flag must be reset before the
        // next contour.
        satin.invert = false;
    }
}

}  // namespace
}  // namespace velmor::render_detail
