/*
 * Checks the reduced copy of a document that is built for previews, in which each level halves the
 * sides, rounding up, and rasters, masks and effect lengths shrink together. The tests go from
 * integer helpers to the box filter on single buffers, and then to whole documents built from the
 * shared fixture masked_document. Whether a raster was reused or reduced again is read from the
 * address of its bytes, which works because copies of a PixelBuffer share storage until one of
 * them is written.
 */
#include "core/model/preview_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_fixtures.h"
#include "core/model/layer_style.h"

namespace velmor {
namespace {

using test::pixel_layer;

// Halving rounds up at each step, so 1001 at level 3 goes 501, 251, 126. A positive size therefore
// stops at 1, zero stays zero, and a level of zero or below returns the size unchanged.
TEST(PreviewScaledDimension, HalvesRoundingUpPerLevel) {
    struct Case {
        int size, level, expected;
    };
    for (const Case c : {Case{5, 1, 3}, Case{5, 2, 2}, Case{2, 3, 1}, Case{1, 4, 1}, Case{0, 2, 0}, Case{7, 0, 7},
                         Case{7, -1, 7}, Case{1000, 3, 125}, Case{1001, 3, 126}}) {
        EXPECT_EQ(preview_scaled_dimension(c.size, c.level), c.expected) << c.size << " at " << c.level;
    }
}

// The start rounds down and the end rounds up, so the result covers the whole source: at level 1,
// x -3 with width 10 spans -3 to 7, which becomes -2 to 4, a width of 6. Plain integer division
// would turn -3 into -1 and lose a column. An empty rectangle comes back as it is, its height of 4
// included.
TEST(PreviewScaledBounds, CoversTheRectangleOnTheReducedGrid) {
    struct Case {
        Rect in;
        int level;
        Rect expected;
    };
    for (const Case& c : {Case{{-3, 5, 10, 1}, 1, {-2, 2, 6, 1}}, Case{{0, 0, 0, 4}, 2, {0, 0, 0, 4}},
                          Case{{4, 4, 4, 4}, 2, {1, 1, 1, 1}}, Case{{-1, -1, 1, 1}, 3, {-1, -1, 1, 1}},
                          Case{{3, 3, 2, 2}, 0, {3, 3, 2, 2}}}) {
        EXPECT_EQ(preview_scaled_bounds_endpoints(c.in, c.level), c.expected);
    }
}

PixelBuffer rgba_row(const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    PixelBuffer buffer(static_cast<int>(pixels.size()), 1, PixelFormat::rgba8());
    auto& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            bytes[i * 4 + c] = pixels[i][c];
        }
    }
    return buffer;
}

TEST(BoxHalve, WeightsColoursByAlpha) {
    // The first pair averages to alpha 127.5, stored as 128, but its colour stays full red because
    // a transparent pixel carries no weight; a plain mean would halve the red. The third pixel has
    // no partner in the odd width and passes through alone.
    const PixelBuffer out = box_halve_pixel_buffer(rgba_row({{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}}));
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 1);
    const std::vector<std::uint8_t> expected{255, 0, 0, 128, 0, 0, 255, 255};
    EXPECT_EQ(out.const_bytes(), expected);
}

TEST(BoxHalve, OnePixelStaysItself) {
    const PixelBuffer in = rgba_row({{10, 20, 30, 40}});
    const PixelBuffer out = box_halve_pixel_buffer(in);
    EXPECT_EQ(out.width(), 1);
    EXPECT_EQ(out.const_bytes(), in.const_bytes());
}

TEST(BoxHalve, DeepBuffersAverageInFloat) {
    PixelBuffer in(2, 2, PixelFormat::rgb16());
    auto* samples = reinterpret_cast<std::uint16_t*>(in.mutable_bytes().data());
    for (int i = 0; i < 4; ++i) {
        // The step of 3 sets the red samples alone, to 0, 1000, 2000 and 3000, whose mean is 1500.
        samples[i * 3] = static_cast<std::uint16_t>(i * 1000);
    }
    const PixelBuffer out = box_halve_pixel_buffer(in);
    ASSERT_EQ(out.width(), 1);
    const auto* result = reinterpret_cast<const std::uint16_t*>(out.const_bytes().data());
    EXPECT_EQ(result[0], 1500);
}

TEST(DownscaleByLevel, LevelZeroSharesTheBuffer) {
    const PixelBuffer in(8, 8, PixelFormat::rgba8());
    // Equal addresses show that level 0 hands back the same storage, not an equal copy.
    EXPECT_EQ(downscale_pixel_buffer_by_level(in, 0).const_bytes().data(), in.const_bytes().data());
    const PixelBuffer two = downscale_pixel_buffer_by_level(in, 2);
    EXPECT_EQ(two.width(), 2);
    EXPECT_EQ(two.height(), 2);
}

// Even positions and sizes keep level 1 free of rounding. The shadow mixes lengths, which must
// shrink with the raster, with a spread that must not, and leaves the angle at its default.
Document masked_document() {
    Document document(100, 80, PixelFormat::rgba8());
    Layer layer = pixel_layer(document.allocate_layer_id(), {10, 6, 40, 30});
    LayerMask mask;
    mask.bounds = {0, 0, 100, 80};
    mask.pixels = PixelBuffer(100, 80, PixelFormat::gray8());
    mask.feather = 4.0;
    mask.feather_canvas = {0, 0, 100, 80};
    layer.set_mask(mask);
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 10.0f;
    shadow.size = 6.0f;
    shadow.spread = 20.0f;
    layer.layer_style().drop_shadows.push_back(shadow);
    document.add_layer(layer);
    return document;
}

TEST(BuildPreviewScaledDocument, ReducesCanvasLayersMasksAndEffects) {
    const Document document = masked_document();
    const Document scaled = build_preview_scaled_document(document, 1, nullptr);
    EXPECT_EQ(scaled.width(), 50);
    EXPECT_EQ(scaled.height(), 40);
    const Layer& layer = scaled.layers().front();
    EXPECT_EQ(layer.bounds(), (Rect{5, 3, 20, 15}));
    ASSERT_TRUE(layer.mask().has_value());
    EXPECT_DOUBLE_EQ(layer.mask()->feather, 2.0);
    EXPECT_EQ(layer.mask()->feather_canvas, (Rect{0, 0, 50, 40}));
    EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 50, 40}));
    const LayerDropShadow& shadow = layer.layer_style().drop_shadows.front();
    EXPECT_FLOAT_EQ(shadow.distance, 5.0f);
    EXPECT_FLOAT_EQ(shadow.size, 3.0f);
    EXPECT_FLOAT_EQ(shadow.spread, 20.0f);
    // The fixture sets no angle, so 120 is the default value, carried over unscaled.
    EXPECT_FLOAT_EQ(shadow.angle_degrees, 120.0f);
    // The source is untouched.
    EXPECT_EQ(document.layers().front().bounds(), (Rect{10, 6, 40, 30}));
}

TEST(BuildPreviewScaledDocument, LevelZeroIsAPlainCopy) {
    const Document document = masked_document();
    const Document copy = build_preview_scaled_document(document, 0, nullptr);
    EXPECT_EQ(copy.width(), 100);
    EXPECT_EQ(copy.layers().front().bounds(), document.layers().front().bounds());
}

// Walks one cache through repeated builds. The order matters, because each build leaves the
// entries that the next one may reuse or drop.
TEST(BuildPreviewScaledDocument, CacheReusesUnchangedRastersAndDropsOnLevelChange) {
    Document document = masked_document();
    PreviewScaleCache cache;
    const Document first = build_preview_scaled_document(document, 1, &cache);
    const Document second = build_preview_scaled_document(document, 1, &cache);
    EXPECT_EQ(first.layers().front().pixels().const_bytes().data(),
              second.layers().front().pixels().const_bytes().data());
    EXPECT_EQ(first.layers().front().mask()->pixels.const_bytes().data(),
              second.layers().front().mask()->pixels.const_bytes().data());

    // Pixels replaced by the same shared storage keep their reduced raster.
    Layer& layer = document.layers().front();
    const PixelBuffer same = std::as_const(layer).pixels();
    layer.pixels() = same;
    const Document third = build_preview_scaled_document(document, 1, &cache);
    EXPECT_EQ(third.layers().front().pixels().const_bytes().data(),
              first.layers().front().pixels().const_bytes().data());

    // An edit in place copies the storage, so it is reduced again.
    Document edited(document);
    // The copied document shares its bytes with the original, so this write gives it storage of
    // its own. Byte 3 is the alpha of the first pixel.
    edited.layers().front().pixels().mutable_bytes()[3] = 255;
    const Document fourth = build_preview_scaled_document(edited, 1, &cache);
    EXPECT_NE(fourth.layers().front().pixels().const_bytes().data(),
              first.layers().front().pixels().const_bytes().data());
    // One alpha of 255 in a 2 by 2 block of otherwise transparent pixels averages to 63.75, stored
    // as 64.
    EXPECT_EQ(fourth.layers().front().pixels().const_bytes()[3], 64);

    const Document other_level = build_preview_scaled_document(edited, 2, &cache);
    EXPECT_EQ(cache.level, 2);
    EXPECT_EQ(other_level.layers().front().pixels().width(), 10);

    // Entries of deleted layers leave at the next build.
    Document empty(100, 80, PixelFormat::rgba8());
    (void)build_preview_scaled_document(empty, 2, &cache);
    // The last two builds use the same level, so the entries left because their layer is gone and
    // not because the level changed.
    EXPECT_TRUE(cache.surfaces.empty());
}

TEST(RetargetPreviewScaledLayerBounds, MovesWithoutReducingAgain) {
    const Document document = masked_document();
    Document scaled = build_preview_scaled_document(document, 1, nullptr);
    Layer moved = document.layers().front();
    moved.set_bounds({31, 7, 40, 30});
    LayerMask mask = *moved.mask();
    mask.bounds = {-4, 2, 100, 80};
    moved.set_mask(mask);
    Layer& preview = scaled.layers().front();
    const auto* pixels_before = preview.pixels().const_bytes().data();
    retarget_preview_scaled_layer_bounds(preview, moved, 1);
    // The position is floored, 31 to 15 and 7 to 3, while the size stays that of the existing
    // raster. Rounding both ends outwards would give 21 by 16, which no longer matches the 20 by
    // 15 pixels.
    EXPECT_EQ(preview.bounds(), (Rect{15, 3, 20, 15}));
    EXPECT_EQ(preview.mask()->bounds, (Rect{-2, 1, 50, 40}));
    EXPECT_EQ(preview.pixels().const_bytes().data(), pixels_before);
}

TEST(LayerStylePreviewIsExpensive, FollowsPaddingAndCoverage) {
    Layer plain = pixel_layer(1, {0, 0, 10, 10});
    EXPECT_FALSE(layer_style_preview_is_expensive(plain, {0, 0, 100, 100}));
    Layer big = plain;
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = 200.0f;
    big.layer_style().outer_glows.push_back(glow);
    ASSERT_GT(layer_effect_padding(big), 95);
    // The rectangle lies far from the layer, so the large padding decides the answer by itself. An
    // empty rectangle still yields false.
    EXPECT_TRUE(layer_style_preview_is_expensive(big, {5000, 5000, 1, 1}));
    EXPECT_FALSE(layer_style_preview_is_expensive(big, {0, 0, 0, 0}));
    Layer small = plain;
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.size = 2.0f;
    small.layer_style().strokes.push_back(stroke);
    // With small padding the share of the rectangle decides: the 10 by 10 layer fills the first
    // one but takes up about a hundredth of the second.
    EXPECT_TRUE(layer_style_preview_is_expensive(small, {0, 0, 10, 10}));
    EXPECT_FALSE(layer_style_preview_is_expensive(small, {0, 0, 100, 100}));
}

}  // namespace
}  // namespace velmor
