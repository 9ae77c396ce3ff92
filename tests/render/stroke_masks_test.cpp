/*
 * Checks stroke masks on a small square whose pixel distances can be counted by hand. square_layer
 * draws the shape, band runs stroke_alpha_mask over the fixed window, and at reads one pixel of
 * the returned row-major plane. The tests go from coverage by position and size to partly covered
 * edge pixels, the plane of band positions and distance fields measured on sub-pixels.
 */
#include "render/stroke_masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/model/layer.h"

namespace velmor::render_detail {
namespace {

// A 4 × 4 opaque square (alpha `edge` on its left column) at (6, 6) of a
// 16 × 16 window at the origin.
Layer square_layer(float edge = 1.0f) {
    PixelBuffer p(4, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* q = p.pixel(x, y);
            q[0] = q[1] = q[2] = 255;
            // Rounding keeps fractions of 255 exact: an edge of 128 / 255 is stored as 128 and
            // cannot slip to 127.
            q[3] = x == 0 ? static_cast<std::uint8_t>(std::lround(edge * 255.0f)) : 255;
        }
    }
    Layer layer(9, "square", std::move(p));
    layer.set_bounds({6, 6, 4, 4});
    return layer;
}

constexpr Rect kWindow{0, 0, 16, 16};

// The stride of 16 is the width of kWindow, so the plane must have been made for a window that
// wide.
float at(const std::vector<float>& plane, int x, int y) { return plane[static_cast<std::size_t>(y) * 16 + x]; }

std::vector<float> band(const Layer& l, float size, LayerStrokePosition position,
                        std::vector<float>* positions = nullptr, StrokeMaskPlanes* planes = nullptr) {
    return stroke_alpha_mask(l.pixels(), l, l.bounds(), kWindow, size, position, std::nullopt, true, positions,
                             planes);
}

TEST(StrokeMasks, BandsOutsideInsideAndCentred) {
    const Layer l = square_layer();
    struct Case {
        LayerStrokePosition position;
        float size;
        int x, y;
        float want;
    };
    const float corner = 1.0f + 3.0f - std::sqrt(10.0f);  // (3, 1) off the corner pixel
    // The outside values follow size + 1 − distance, clamped to 0 and 1, with distances between
    // pixel centres. Size 3 gives 1 at (8, 3), three rows above the square, and 0 at (8, 2), four
    // above; size 3.5 gives 0.5 there. A centred stroke of 4 reaches 2 to either side, so (4, 8)
    // is full and (3, 8) is empty.
    const std::vector<Case> cases = {
        {LayerStrokePosition::outside, 3.0f, 8, 5, 1.0f},  {LayerStrokePosition::outside, 3.0f, 8, 3, 1.0f},
        {LayerStrokePosition::outside, 3.0f, 8, 2, 0.0f},  {LayerStrokePosition::outside, 3.0f, 8, 7, 0.0f},
        {LayerStrokePosition::outside, 3.0f, 3, 5, corner}, {LayerStrokePosition::outside, 3.5f, 8, 2, 0.5f},
        {LayerStrokePosition::inside, 3.0f, 6, 8, 1.0f},   {LayerStrokePosition::inside, 3.0f, 8, 8, 1.0f},
        {LayerStrokePosition::inside, 3.0f, 5, 8, 0.0f},   {LayerStrokePosition::center, 4.0f, 4, 8, 1.0f},
        {LayerStrokePosition::center, 4.0f, 3, 8, 0.0f},   {LayerStrokePosition::center, 4.0f, 7, 8, 1.0f},
        {LayerStrokePosition::outside, 0.0f, 5, 8, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(at(band(l, c.size, c.position), c.x, c.y), c.want, 1e-5f)
            << static_cast<int>(c.position) << " size " << c.size << " at " << c.x << "," << c.y;
    }
    EXPECT_FLOAT_EQ(stroke_band_coverage(2.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(stroke_band_coverage(1.0f, 0.0f), 0.0f);
}

TEST(StrokeMasks, HalfCoveredEdgeSeedsItsOwnOutsideFieldAndSplits) {
    const Layer l = square_layer(128.0f / 255.0f);
    const float a = 128.0f / 255.0f;
    EXPECT_NEAR(at(band(l, 2.0f, LayerStrokePosition::outside), 6, 7), 1.0f - a, 1e-5f);  // (1 − a) × outer 1
    std::vector<float> outer, inner, knock;
    StrokeMaskPlanes planes{&outer, &inner, &knock, false, false};
    // With planes given, the split pixel leaves the returned mask, which reads 0 there, and its 1
    // − a goes to outer instead.
    const std::vector<float> split = band(l, 2.0f, LayerStrokePosition::outside, nullptr, &planes);
    EXPECT_TRUE(planes.has_split_pixels);
    EXPECT_FLOAT_EQ(at(split, 6, 7), 0.0f);
    EXPECT_NEAR(at(outer, 6, 7), 1.0f - a, 1e-5f);
    EXPECT_FLOAT_EQ(at(inner, 6, 7), 0.0f);
    // Only 0 and 1: nothing split, the planes come back empty.
    const Layer opaque = square_layer();
    // outer and inner still hold the first call's values, so the empty checks below show that they
    // get cleared, not merely left unfilled.
    StrokeMaskPlanes none{&outer, &inner, &knock, false, false};
    (void)band(opaque, 2.0f, LayerStrokePosition::outside, nullptr, &none);
    EXPECT_FALSE(none.has_split_pixels);
    EXPECT_TRUE(outer.empty() && inner.empty() && knock.empty());
}

TEST(StrokeMasks, BandPositionsRunFromTheOuterLimitInwards) {
    const Layer l = square_layer();
    std::vector<float> positions;
    (void)band(l, 2.0f, LayerStrokePosition::outside, &positions);
    // The values fit 1 − distance / 3 for size 2: one row away gives 2 / 3, three rows away gives
    // 0, and a pixel of the square itself gives 1.
    EXPECT_NEAR(at(positions, 8, 5), 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(at(positions, 8, 3), 0.0f, 1e-5f);
    EXPECT_NEAR(at(positions, 8, 8), 1.0f, 1e-5f);
}

TEST(StrokeMasks, SubpixelFieldsScaleBackToPixels) {
    std::vector<float> mask(16, 0.0f);
    mask[5] = mask[6] = mask[9] = mask[10] = 1.0f;  // the 2 × 2 centre of 4 × 4
    std::vector<float> out, in;
    stroke_subpixel_distance_fields(mask, 4, 4, true, true, out, in);
    EXPECT_FLOAT_EQ(out[5], 0.0f);
    // The left neighbour's centre sub-pixel lies two sub-pixels from the
    // shape; the corner pixel's centre a diagonal one from the outside.
    EXPECT_NEAR(out[4], 2.0f / 3.0f + 0.3333333f, 1e-5f);
    EXPECT_FLOAT_EQ(in[4], 0.0f);
    // Distances in thirds of a pixel get another third added: the neighbour above has 2 / 3 + 1 /
    // 3 = 1, the plain pixel distance, while the corner has about 0.471 + 0.333 = 0.805.
    EXPECT_NEAR(in[5], std::sqrt(2.0f) / 3.0f + 0.3333333f, 1e-5f);
}

}  // namespace
}  // namespace velmor::render_detail
