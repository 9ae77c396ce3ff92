/*
 * Checks the resampling beneath layer transforms on small buffers whose results can be worked out
 * by hand. resample_pixels takes pixels, the rectangle they occupy and a projective map, and gives
 * back new pixels with new bounds, or nothing when it refuses. transform_layer_pixels applies the
 * same kind of map to a whole layer, taking a linked mask along.
 */
#include "scripting/script_host_layers_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/model/layer_locks.h"

namespace velmor::ui::layer_geometry {
namespace {

// Colours wrap past 255 (red at x = 37 is 259, stored as 3), and alpha cycles through 255, 215,
// 175, 135 and 95, so both colour and partial cover vary between neighbours.
PixelBuffer gradient(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 13);
            p[2] = static_cast<std::uint8_t>((x + y) * 3);
            p[3] = static_cast<std::uint8_t>(255 - (x % 5) * 40);
        }
    }
    return pixels;
}

TEST(LayerGeometry, HalfPixelShiftAveragesNeighbours) {
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    const std::uint8_t values[] = {0, 100, 200, 255, 200, 100, 0, 255};
    std::copy(std::begin(values), std::end(values), pixels.pixel(0, 0));
    // The two pixels now span 0.5 to 2.5, which touches three columns. The middle one takes half
    // of each: red (0 + 200) / 2 = 100, blue (200 + 0) / 2 = 100. The ends have alpha 255 / 2,
    // rounded to 128.
    const auto moved = resample_pixels(pixels, Rect{0, 0, 2, 1}, Projective::affine({1, 0, 0, 1, 0.5, 0}),
                                       Resampling::bilinear, std::nullopt, nullptr);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->bounds, (Rect{0, 0, 3, 1}));
    const std::uint8_t* middle = moved->pixels.pixel(1, 0);
    EXPECT_EQ(middle[0], 100);
    EXPECT_EQ(middle[1], 100);
    EXPECT_EQ(middle[2], 100);
    EXPECT_EQ(middle[3], 255);
    // Half covered at each end; the colour stays that of the one pixel there.
    EXPECT_EQ(moved->pixels.pixel(0, 0)[3], 128);
    // Blending in the empty outside as black would have halved this blue value.
    EXPECT_EQ(moved->pixels.pixel(0, 0)[2], 200);
}

TEST(LayerGeometry, BandsMatchOneBand) {
    // Sizes that straddle band and vector widths.
    for (const int size : {1, 7, 17, 301}) {
        SCOPED_TRACE(size);
        const PixelBuffer source = gradient(size, size / 2 + 1);
        // The origin away from zero makes a mix-up of document and buffer coordinates show.
        const Rect rect{3, -2, source.width(), source.height()};
        // A convex perspective quad at every size.
        const double s = size + 2.0;
        // The added constants keep the quad usable at the smallest size: for size 1, s is 3 and
        // the corners are (0, 0), (3.9, 0.3), (3.6, 3.7) and (-0.3, 2.8).
        const auto forward = Projective::box_to_quad(
            rect, {{{0.0, 0.0}, {1.3 * s, 0.1 * s}, {1.2 * s, 0.9 * s + 1.0}, {-0.1 * s, 0.6 * s + 1.0}}});
        ASSERT_TRUE(forward);
        for (const Resampling method : {Resampling::nearest, Resampling::bilinear, Resampling::bicubic}) {
            const auto banded = resample_pixels(source, rect, *forward, method, std::nullopt, nullptr);
            // Set around the second call alone and removed at once, so that the next pass and
            // later tests in this process do not inherit it. The two results must agree byte for
            // byte, with no tolerance.
            setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
            const auto single = resample_pixels(source, rect, *forward, method, std::nullopt, nullptr);
            unsetenv("VELMOR_RENDER_SINGLE_THREADED");
            ASSERT_TRUE(banded && single);
            EXPECT_EQ(banded->bounds, single->bounds);
            EXPECT_EQ(banded->pixels.const_bytes(), single->pixels.const_bytes());
        }
    }
}

TEST(LayerGeometry, RefusesWhatCannotBeDrawn) {
    const PixelBuffer source = gradient(4, 4);
    const Rect rect{0, 0, 4, 4};
    // A corner behind the horizon, a collapsed quad, an oversized result.
    const auto behind = Projective{{1, 0, 0, 0, 1, 0, -1, 0, 1}};
    EXPECT_FALSE(resample_pixels(source, rect, behind, Resampling::nearest, std::nullopt, nullptr));
    // Either step may refuse the collinear corners. The && keeps the empty optional from being
    // dereferenced.
    EXPECT_FALSE(Projective::box_to_quad(rect, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}).has_value() &&
                 resample_pixels(source, rect, *Projective::box_to_quad(rect, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}),
                                 Resampling::nearest, std::nullopt, nullptr));
    EXPECT_FALSE(resample_pixels(source, rect, Projective::affine({1e6, 0, 0, 1e6, 0, 0}), Resampling::nearest,
                                 std::nullopt, nullptr));
    // The flag is up before the call and the map itself is drawable, so the refusal can come only
    // from the cancellation.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(resample_pixels(source, rect, Projective::affine({2, 0, 0, 2, 0, 0}), Resampling::bilinear,
                                 std::nullopt, &cancel));
}

TEST(LayerGeometry, LinkedMaskMovesWithTheLayerAndKeepsItsOutside) {
    Layer layer(1, "masked", gradient(2, 2));
    LayerMask mask;
    mask.bounds = Rect{0, 0, 2, 2};
    mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    mask.pixels.clear(40);
    mask.default_color = 255;
    layer.set_mask(mask);
    set_layer_mask_linked(layer, true);
    // A quarter turn, (x, y) to (-y, x), takes the square from 0..2 to -2..0 across; layer and
    // mask must land on the same bounds.
    ASSERT_TRUE(transform_layer_pixels(layer, Projective::affine({0, 1, -1, 0, 0, 0}), Resampling::bilinear, nullptr));
    EXPECT_EQ(layer.bounds(), (Rect{-2, 0, 2, 2}));
    ASSERT_TRUE(layer.mask());
    EXPECT_EQ(layer.mask()->bounds, (Rect{-2, 0, 2, 2}));
    EXPECT_EQ(layer.mask()->pixels.format().channel_count, 1);
    EXPECT_EQ(layer.mask()->pixels.pixel(1, 1)[0], 40);

    // Half a pixel off: the mask's edge mixes with its outside value.
    ASSERT_TRUE(transform_layer_pixels(layer, Projective::affine({1, 0, 0, 1, 0.5, 0}), Resampling::bilinear, nullptr));
    // Half inside at 40 and half outside at 255: 147.5, rounded to 148.
    EXPECT_EQ(layer.mask()->pixels.pixel(0, 0)[0], 148);
}

}  // namespace
}  // namespace velmor::ui::layer_geometry
