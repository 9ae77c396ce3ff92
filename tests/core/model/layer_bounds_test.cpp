/*
 * Checks how far a layer reaches: the rectangle it is placed in, the part of its pixels with
 * visible alpha, the margin its effects need, and the rectangle it renders into once groups
 * combine their children. Alpha results are cached per pixel revision, and a shared counter
 * records the scans, so the tests read the counter first and compare only the increase. Mutable
 * pixel access starts a new revision, which makes the choice between const and mutable access part
 * of what is tested. Margins are whole pixels derived from float effect sizes.
 */
#include "core/model/layer_bounds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

using test::group_of;
using test::pixel_layer;
using test::stroke_of;

LayerStyle stroked(float size) {
    LayerStyle style;
    style.strokes.push_back(stroke_of(size));
    return style;
}

// Enables the record because a disabled effect adds no padding. Fields not passed in, such as
// spread, keep their defaults until a case changes them.
LayerDropShadow shadow_of(float angle, float distance, float size, float opacity) {
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.angle_degrees = angle;
    shadow.distance = distance;
    shadow.size = size;
    shadow.opacity = opacity;
    return shadow;
}

TEST(LayerBoundsTest, RectangleHelpers) {
    EXPECT_EQ(outset_rect({10, 10, 5, 5}, 3), (Rect{7, 7, 11, 11}));
    // A negative amount shrinks the rectangle, and the size is not held at zero: 5 - 2 * 3 gives
    // -1.
    EXPECT_EQ(outset_rect({10, 10, 5, 5}, -3), (Rect{13, 13, -1, -1}));
    // The result saturates at the int limits instead of wrapping. The left edge INT_MIN + 1 - 5
    // stops at INT_MIN and the width INT_MAX - 1 + 10 stops at INT_MAX, while the other axis grows
    // normally from 4 to 14.
    EXPECT_EQ(outset_rect({INT_MIN + 1, 0, INT_MAX - 1, 4}, 5), (Rect{INT_MIN, -5, INT_MAX, 14}));

    const Rect clip{0, 0, 20, 20};
    EXPECT_EQ(clipped_mask_bounds(clip, {5, 5, 4, 4}, 3), (Rect{2, 2, 10, 10}));
    // A negative amount counts as 0 here, unlike in outset_rect, so a mask is not shrunk by it.
    EXPECT_EQ(clipped_mask_bounds(clip, {5, 5, 4, 4}, -5), clipped_mask_bounds(clip, {5, 5, 4, 4}, 0));
    EXPECT_EQ(clipped_mask_bounds(clip, {5, 5, 4, 4}, 0), (Rect{5, 5, 4, 4}));
    // Growth comes before clipping. The mask grows by 2 to {16, -6, 8, 8}; the clip then keeps x
    // from 16 to 20 and y from 0 to 2.
    EXPECT_EQ(clipped_mask_bounds(clip, {18, -4, 4, 4}, 2), (Rect{16, 0, 4, 2}));

    Layer unplaced(1, "l", PixelBuffer(40, 30, PixelFormat::rgb8()));
    // With empty bounds the layer falls back to the size of its buffer at the origin; bounds that
    // are set are returned as they are.
    unplaced.set_bounds({});
    EXPECT_EQ(layer_pixel_bounds(unplaced), (Rect{0, 0, 40, 30}));
    unplaced.set_bounds({5, 6, 40, 30});
    EXPECT_EQ(layer_pixel_bounds(unplaced), (Rect{5, 6, 40, 30}));
}

TEST(LayerBoundsTest, VisibleAlphaOfBuffers) {
    PixelBuffer rgba(20, 10, PixelFormat::rgba8());
    EXPECT_EQ(visible_alpha_local_bounds(rgba), std::nullopt);
    // Alpha 1 of 255 already counts as visible, so the test is for nonzero and not for a
    // threshold.
    rgba.pixel(7, 3)[3] = 1;
    EXPECT_EQ(visible_alpha_local_bounds(rgba), (Rect{7, 3, 1, 1}));
    // Together with (7, 3) these pixels span x 2 to 12 and y 3 to 8, both ends included, which
    // gives a size of 11 by 6.
    rgba.pixel(2, 8)[3] = 255;
    rgba.pixel(12, 3)[3] = 9;
    rgba.pixel(19, 9)[0] = 255;  // colour without alpha stays invisible
    EXPECT_EQ(visible_alpha_local_bounds(rgba), (Rect{2, 3, 11, 6}));
    // A format without an alpha channel is visible everywhere, even when zero-filled. A buffer
    // without pixels has no bounds at all.
    EXPECT_EQ(visible_alpha_local_bounds(PixelBuffer(4, 5, PixelFormat::rgb8())), (Rect{0, 0, 4, 5}));
    EXPECT_EQ(visible_alpha_local_bounds(PixelBuffer(4, 5, PixelFormat::gray8())), (Rect{0, 0, 4, 5}));
    EXPECT_EQ(visible_alpha_local_bounds(PixelBuffer()), std::nullopt);

    PixelBuffer deep(6, 6, {ColorMode::rgb, BitDepth::u16, 4});
    EXPECT_EQ(visible_alpha_local_bounds(deep), std::nullopt);
    const std::uint16_t one = 1;
    // Alpha is the fourth 16-bit channel, so it starts at byte 6. The value 1 sets just one of its
    // two bytes, so the scan has to look at the whole sample.
    std::memcpy(deep.pixel(4, 5) + 6, &one, 2);
    EXPECT_EQ(visible_alpha_local_bounds(deep), (Rect{4, 5, 1, 1}));

    PixelBuffer floats(3, 2, {ColorMode::rgb, BitDepth::f32, 4});
    const float quarter = 0.25f;
    // With 32-bit channels alpha starts at byte 12. The two pixels sit in opposite corners, so
    // both rows and all three columns are needed to cover them.
    std::memcpy(floats.pixel(0, 1) + 12, &quarter, 4);
    std::memcpy(floats.pixel(2, 0) + 12, &quarter, 4);
    EXPECT_EQ(visible_alpha_local_bounds(floats), (Rect{0, 0, 3, 2}));

    // Only the origin of the placement is used: local {2, 3} moves to {102, 203}, and the
    // placement's size 1 by 1 neither clips nor scales the result.
    EXPECT_EQ(layer_visible_alpha_bounds(rgba, {100, 200, 1, 1}), (Rect{102, 203, 11, 6}));
    EXPECT_EQ(layer_visible_alpha_bounds(PixelBuffer(3, 3, PixelFormat::rgba8()), {100, 200, 1, 1}), std::nullopt);
}

TEST(LayerBoundsTest, LayerFormsOfVisibleAlpha) {
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    pixels.pixel(3, 4)[3] = 255;
    Layer layer(1, "layer", pixels);
    // Other tests scan too, so only the difference from this starting value means anything.
    const std::uint64_t scans = detail::visible_alpha_bounds_scan_count();
    EXPECT_EQ(visible_alpha_local_bounds(layer), (Rect{3, 4, 1, 1}));
    EXPECT_EQ(layer_visible_alpha_bounds(layer, {10, 20, 0, 0}), (Rect{13, 24, 1, 1}));
    const Layer& view = layer;  // the mutable accessor would move the pixel revision
    EXPECT_EQ(layer_visible_alpha_bounds(view, view.pixels(), {-1, -1, 5, 5}), (Rect{2, 3, 1, 1}));
    // A copied layer keeps the pixel revision of its source, so its query is answered from the
    // cached result.
    const Layer copy = layer;
    EXPECT_EQ(visible_alpha_local_bounds(copy), (Rect{3, 4, 1, 1}));
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans + 1) << "one scan per pixel revision";

    // Another buffer of the same pixels is scanned without the cache.
    EXPECT_EQ(layer_visible_alpha_bounds(layer, pixels, {0, 0, 0, 0}), (Rect{3, 4, 1, 1}));
    // The counter follows only scans made for the cache, so this one leaves it unchanged.
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans + 1);

    // The new visible pixel stretches the box from (3, 4) to (9, 9), 7 by 6. The copy keeps its
    // old pixels and its old revision, whose result is still cached, so the two queries below add
    // one scan and not two.
    layer.pixels().pixel(9, 9)[3] = 1;  // a new pixel revision
    EXPECT_EQ(visible_alpha_local_bounds(layer), (Rect{3, 4, 7, 6}));
    EXPECT_EQ(visible_alpha_local_bounds(copy), (Rect{3, 4, 1, 1}));
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans + 2);

    Layer shape(2, "shape", LayerKind::vector);
    VectorShapeContent content;
    content.fill_raster = PixelBuffer(4, 4, PixelFormat::rgba8());  // nothing visible, never scanned
    shape.set_vector_shape(content);
    const Rect placement{7, 8, 9, 10};
    // For the shape's own fill raster the placement comes back untouched, although no pixel in it
    // is visible. The next line passes a separate buffer with the same content, which is scanned
    // and has no visible pixel.
    EXPECT_EQ(layer_visible_alpha_bounds(shape, shape.vector_shape()->fill_raster, placement), placement);
    EXPECT_EQ(layer_visible_alpha_bounds(shape, content.fill_raster, placement), std::nullopt);
}

TEST(LayerBoundsTest, CacheKeepsTheNewest4096Results) {
    Layer first = pixel_layer(1, {0, 0, 1, 1});
    (void)visible_alpha_local_bounds(first);
    const Layer survivor = pixel_layer(2, {0, 0, 1, 1});
    // Each turn brings in a new layer with its own revision. Together with the survivor, 4097
    // results follow the one for the first layer, which pushes it out of a cache of 4096. The
    // survivor is asked for at turn 4000, so only 95 others come after it.
    for (int i = 0; i < 4096; ++i) {
        const Layer other = pixel_layer(3, {0, 0, 1, 1});
        (void)visible_alpha_local_bounds(other);
        if (i == 4000) {
            (void)visible_alpha_local_bounds(survivor);
        }
    }
    const std::uint64_t scans = detail::visible_alpha_bounds_scan_count();
    (void)visible_alpha_local_bounds(survivor);
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans) << "recently used results stay";
    (void)visible_alpha_local_bounds(first);
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans + 1) << "the least recently used result went";
}

TEST(LayerBoundsTest, ThreadsAskingForOneNewRevisionScanItOnce) {
    // Large enough that the first scan is still running when the others ask.
    PixelBuffer pixels(3000, 2000, PixelFormat::rgba8());
    // The only visible pixel is in the last column of the last row, so the expected box is right
    // only if the whole buffer was covered.
    pixels.pixel(2999, 1999)[3] = 7;
    const Layer layer(1, "layer", std::move(pixels));
    const std::uint64_t scans = detail::visible_alpha_bounds_scan_count();
    constexpr int kThreads = 8;
    // The latch releases all threads together once the eighth has arrived, so their queries
    // overlap as far as possible.
    std::latch start(kThreads);
    // Sized up front so that each thread writes only its own element and no lock is needed. The
    // elements are read after the joins, when all writes are complete.
    std::vector<std::optional<Rect>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const Layer copy = layer;  // shares the pixels and their revision
            start.arrive_and_wait();
            results[static_cast<std::size_t>(i)] = visible_alpha_local_bounds(copy);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // One scan for eight queries means that threads arriving during the scan wait for its result
    // instead of starting their own.
    EXPECT_EQ(detail::visible_alpha_bounds_scan_count(), scans + 1);
    for (const auto& result : results) {
        EXPECT_EQ(result, (Rect{2999, 1999, 1, 1}));
    }
}

TEST(LayerBoundsTest, StyleEffectPadding) {
    struct Case {
        const char* name;
        LayerStyle style;
        int padding;
    };
    // Each entry stores a copy of the style, so a block can go on changing its style without
    // affecting the cases already added.
    std::vector<Case> cases;
    {
        LayerStyle s;
        // The distance of 5 at 120 degrees splits into 2.5 across and 4.33 down. They count as 3
        // and 4, so offsets are rounded to the nearest pixel and not up. The size of 5 and a fixed
        // 2 complete the 14.
        s.drop_shadows.push_back(shadow_of(120.0f, 5.0f, 5.0f, 0.75f));
        cases.push_back({"drop shadow: 5 + 3 + 4 + 2", s, 14});
        s.drop_shadows[0].spread = 80.0f;
        s.drop_shadows[0].use_global_light = true;
        s.drop_shadows[0].continuous = true;
        cases.push_back({"spread, global light and continuity change nothing", s, 14});
        s.drop_shadows[0].opacity = 0.0f;
        cases.push_back({"transparent drop shadow", s, 0});
        s.drop_shadows[0] = shadow_of(90.0f, 10.0f, 2.5f, 1.0f);
        cases.push_back({"straight down: 3 + 0 + 10 + 2", s, 15});
        s.drop_shadows[0] = shadow_of(0.0f, -4.0f, -20.0f, 1.0f);
        cases.push_back({"a negative reach counts as 0", s, 0});
    }
    {
        // A stroke needs its size in whole pixels plus 1: 0.5 gives 1 + 1 and 3 gives 3 + 1.
        // Several strokes take the largest need, not the sum, and size 0 adds nothing, not even
        // the extra pixel.
        LayerStyle s = stroked(0.5f);
        cases.push_back({"thin stroke", s, 2});
        s.strokes.push_back(stroke_of(3.0f));
        s.strokes[1].position = LayerStrokePosition::inside;
        cases.push_back({"largest of two strokes, whatever the position", s, 4});
        s.effects_visible = false;
        cases.push_back({"effects hidden", s, 0});
        s = stroked(3.0f);
        s.strokes[0].enabled = false;
        cases.push_back({"only disabled records", s, 0});
        s = stroked(0.0f);
        cases.push_back({"a stroke of size 0", s, 0});
    }
    {
        LayerStyle s;
        LayerBevelEmboss bevel;
        // Bevels that reach outside the layer need size, soften and 2 more: 5 + 2 + 2 = 9. The
        // inner and stroke kinds need none.
        bevel.enabled = true;
        bevel.size = 5.0f;
        bevel.soften = 2.0f;
        s.bevels.push_back(bevel);
        cases.push_back({"inner bevel", s, 0});
        const struct {
            BevelEmbossStyleKind kind;
            int padding;
        } kinds[] = {{BevelEmbossStyleKind::outer_bevel, 9},
                     {BevelEmbossStyleKind::emboss, 9},
                     {BevelEmbossStyleKind::pillow_emboss, 9},
                     {BevelEmbossStyleKind::stroke_emboss, 0}};
        for (const auto& k : kinds) {
            s.bevels[0].style = k.kind;
            cases.push_back({"bevel style", s, k.padding});
        }
        s.bevels[0].style = BevelEmbossStyleKind::outer_bevel;
        // A bevel stops counting only when both its highlight and its shadow are fully
        // transparent; one of them is enough to keep the 9.
        s.bevels[0].highlight_opacity = 0.0f;
        cases.push_back({"outer bevel with its shadow only", s, 9});
        s.bevels[0].shadow_opacity = 0.0f;
        cases.push_back({"outer bevel without opacity", s, 0});
    }
    {
        LayerStyle s;
        LayerOuterGlow glow;
        glow.enabled = true;
        // The 7.5 goes up to 8 and 2 are added, giving 10; the spread has no influence. Different
        // effects are combined by the largest value, so the satin's 2 shows only once the glow is
        // off.
        glow.size = 7.5f;
        glow.spread = 50.0f;
        s.outer_glows.push_back(glow);
        LayerSatin satin;
        satin.enabled = true;
        satin.size = 0.2f;
        s.satins.push_back(satin);
        cases.push_back({"glow beats satin", s, 10});
        s.outer_glows[0].enabled = false;
        cases.push_back({"satin alone", s, 2});
    }
    {
        LayerStyle s;
        LayerInnerGlow inner;
        inner.enabled = true;
        inner.size = 50.0f;
        s.inner_glows.push_back(inner);
        LayerInnerShadow shadow;
        shadow.enabled = true;
        shadow.distance = 40.0f;
        s.inner_shadows.push_back(shadow);
        cases.push_back({"effects inside the layer add nothing", s, 0});
    }
    {
        // The cap keeps a size far beyond the int range from overflowing, and leaves room to add
        // the padding to both sides of a rectangle.
        LayerStyle s = stroked(1e30f);
        cases.push_back({"an absurd size is capped", s, INT_MAX / 4});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(layer_style_effect_padding(c.style), c.padding) << c.name;
    }
}

TEST(LayerBoundsTest, PaddingAndRenderBoundsThroughGroups) {
    Layer shadowed = pixel_layer(1, {10, 10, 10, 10});
    shadowed.layer_style().drop_shadows.push_back(shadow_of(120.0f, 5.0f, 5.0f, 0.75f));  // pads 14
    Layer plain = pixel_layer(2, {100, 0, 5, 5});
    Layer group = group_of(3, {shadowed, plain});
    group.layer_style() = stroked(3.0f);  // pads 4

    EXPECT_EQ(layer_effect_padding(shadowed), 14);
    // A group reports the larger of its own padding and that of its children, here 14 against 4,
    // and not their sum of 18.
    EXPECT_EQ(layer_effect_padding(group), 14);
    EXPECT_EQ(layer_render_bounds(shadowed), (Rect{-4, -4, 38, 38}));
    EXPECT_EQ(layer_render_bounds(plain), (Rect{100, 0, 5, 5}));
    // The children's render bounds span x from -4 to 105 and y from -4 to 34, a union of 109 by
    // 38. The group's stroke then adds 4 on each side.
    EXPECT_EQ(layer_render_bounds(group), (Rect{-8, -8, 117, 46})) << "children's union grown by the own 4";
    EXPECT_EQ(layer_bounds_with_effects(group, {0, 0, 1, 1}), (Rect{-14, -14, 29, 29}));
    // An empty rectangle stays as it is; growing it would turn nothing into a visible area.
    EXPECT_EQ(layer_bounds_with_effects(group, {0, 0, 0, 1}), (Rect{0, 0, 0, 1}));
    EXPECT_EQ(layer_bounds_with_effects(plain, {3, 3, 2, 2}), (Rect{3, 3, 2, 2}));

    Layer board = group;
    LayerArtboard artboard;
    artboard.bounds = {0, 0, 50, 50};
    board.set_artboard(artboard);
    // The artboard's own 50 by 50 is grown by the group's 4 on each side, which gives 58.
    EXPECT_EQ(layer_render_bounds(board), (Rect{-4, -4, 58, 58})) << "an artboard ignores its children";

    Layer empty_group(4, "empty", LayerKind::group);
    empty_group.layer_style() = stroked(3.0f);
    EXPECT_EQ(layer_render_bounds(empty_group), (Rect{0, 0, 0, 0}));

    Document document(10, 10, PixelFormat::rgb8());
    EXPECT_EQ(document_effect_padding(document), 0);
    document.layers().push_back(plain);
    EXPECT_EQ(document_effect_padding(document), 0);
    document.layers().push_back(group);
    EXPECT_EQ(document_effect_padding(document), 14);
}

TEST(LayerBoundsTest, GroupStyleRenders) {
    Layer group = group_of(1, {pixel_layer(2, {0, 0, 1, 1})});
    EXPECT_FALSE(group_style_renders(group)) << "no effect";
    group.layer_style() = stroked(1.0f);
    EXPECT_TRUE(group_style_renders(group));
    // Hiding the effects is enough to turn the style off, even though the stroke itself is still
    // enabled.
    group.layer_style().effects_visible = false;
    EXPECT_FALSE(group_style_renders(group));
    Layer layer = pixel_layer(3, {0, 0, 1, 1});
    layer.layer_style() = stroked(1.0f);
    EXPECT_FALSE(group_style_renders(layer)) << "not a group";
}

TEST(LayerBoundsTest, AncestorGroupStyles) {
    Layer inner = group_of(10, {pixel_layer(11, {0, 0, 1, 1}), group_of(12, {pixel_layer(13, {0, 0, 1, 1})})});
    inner.layer_style() = stroked(5.0f);  // pads 6
    // Paddings add up along the chain of groups, so layers 11 and 13 get 6 + 4 = 10, while layer
    // 21 sits only in the outer group and gets 4. The unstyled group 12 between them adds nothing.
    Layer outer = group_of(20, {inner, pixel_layer(21, {0, 0, 1, 1})});
    outer.layer_style() = stroked(3.0f);  // pads 4
    Layer quiet = group_of(30, {pixel_layer(31, {0, 0, 1, 1})});
    Layer hidden_style = group_of(40, {pixel_layer(41, {0, 0, 1, 1})});
    hidden_style.layer_style() = stroked(3.0f);
    hidden_style.layer_style().effects_visible = false;
    // Pads 2; its child group renders nothing; the repeated id 21 keeps its first entry.
    Layer under_quiet = group_of(50, {group_of(51, {pixel_layer(52, {0, 0, 1, 1})}), pixel_layer(21, {0, 0, 1, 1})});
    under_quiet.layer_style() = stroked(1.0f);
    const std::vector<Layer> layers{pixel_layer(1, {0, 0, 1, 1}), outer, quiet, hidden_style, under_quiet,
                                    group_of(60, {pixel_layer(11, {0, 0, 1, 1})})};

    const auto map = collect_ancestor_group_style_info(layers);
    EXPECT_LE(map.max_load_factor(), 1.0f);
    const struct {
        std::uint64_t id;
        int padding;
    } expected[] = {{11, 10}, {13, 10}, {21, 4}, {52, 2}};
    // The exact size shows what is left out: the groups themselves, and layers such as 1, 31 and
    // 41 that have no ancestor with a rendering style.
    EXPECT_EQ(map.size(), std::size(expected));
    for (const auto& e : expected) {
        const auto found = map.find(e.id);
        // Stops the test here if the id is absent, since the lines below dereference the iterator.
        ASSERT_NE(found, map.end()) << e.id;
        EXPECT_EQ(found->second.ancestor_padding, e.padding) << e.id;
        EXPECT_TRUE(found->second.ancestor_style_renders) << e.id;
    }
    EXPECT_TRUE(collect_ancestor_group_style_info({}).empty());
}

}  // namespace
}  // namespace velmor
