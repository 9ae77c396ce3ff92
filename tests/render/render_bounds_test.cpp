/*
 * Checks the helpers that rendering consults before it paints: which bounds override applies to a
 * layer, how far layers and groups reach, what paper an artboard has, and whether a tree holds
 * blend-if ranges or knockout. The tests build small layer trees by hand and compare exact
 * rectangles, colours or flags. Tree questions descend into child groups, while override questions
 * match on the layer id. One piece of state outlives a call: raster_view_context, a pointer that
 * the paint bounds test sets and has to clear again.
 */
#include "render/render_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "core/vector/vector_content.h"

namespace velmor::render_detail {
namespace {

using test::group_of;
using test::pixel_layer;
using test::stroke_of;

// Appends, so the order of calls is the order of the blocks, which matters to the first-match
// lookup. The payload goes in unchecked, which lets a case store one of the wrong length.
void add_knockout_block(Layer& layer, std::vector<std::uint8_t> payload, std::string key = "knko") {
    UnknownPsdBlock block;
    block.key = std::move(key);
    block.payload = std::move(payload);
    layer.unknown_psd_blocks().push_back(std::move(block));
}

TEST(RenderBoundsTest, OverrideLookupAndBounds) {
    Layer layer = pixel_layer(7, {0, 0, 10, 10});
    // Both entries carry id 7 but differ in bounds and mask, so a lookup that took the last one
    // would fail on either value.
    const LayerBoundsOverrides overrides{{7, {100, 0, 10, 10}, nullptr, std::nullopt, std::nullopt},
                                         {7, {500, 500, 1, 1}, nullptr, Rect{1, 2, 3, 4}, false}};
    const LayerBoundsOverrides none;

    ASSERT_EQ(layer_override_for_render(layer, &overrides), &overrides[0]);
    EXPECT_EQ(layer_override_for_render(layer, nullptr), nullptr);
    EXPECT_EQ(layer_override_for_render(layer, &none), nullptr);
    EXPECT_EQ(layer_bounds_for_render(layer, &overrides), (Rect{100, 0, 10, 10}));
    EXPECT_EQ(layer_bounds_for_render(layer, nullptr), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(layer_mask_bounds_for_render(layer, &overrides), std::nullopt) << "only the first override counts";
    const LayerBoundsOverrides with_mask{{7, {}, nullptr, Rect{1, 2, 3, 4}, std::nullopt}};
    EXPECT_EQ(layer_mask_bounds_for_render(layer, &with_mask), (Rect{1, 2, 3, 4}));

    // The override moves the layer from x 0..10 to x 100..110, and the union of the two is 110
    // wide. Repainting just the new place would leave the old pixels behind.
    EXPECT_EQ(layer_render_bounds_for_render(layer, &overrides), (Rect{0, 0, 110, 10})) << "old and new place";
    EXPECT_EQ(layer_render_bounds_for_render(layer, nullptr), (Rect{0, 0, 10, 10}));
}

TEST(RenderBoundsTest, GroupRenderBoundsWithOverrides) {
    // Targets id 1, which is the child in two of the groups below; the child of the hollow group
    // has id 6 and gets no match.
    const LayerBoundsOverrides overrides{{1, {40, 40, 2, 2}, nullptr, std::nullopt, std::nullopt}};

    Layer empty_child(1, "empty", LayerKind::pixel);
    Layer group = group_of(2, {empty_child});
    group.layer_style().strokes.push_back(stroke_of(20.0f));
    Layer hollow = group_of(5, {Layer(6, "empty", LayerKind::pixel)});
    hollow.layer_style().strokes.push_back(stroke_of(20.0f));
    // Padding applies to painted bounds; growing an empty rectangle by the stroke would invent an
    // area where nothing is drawn.
    EXPECT_TRUE(layer_render_bounds_for_render(hollow, &overrides).empty())
        << "no child paints, whatever the padding";
    // The child has no bounds of its own, so the 2 × 2 override is all there is. The stroke pads
    // it by 21 on each side: 40 − 21 = 19 and 2 + 2 × 21 = 44.
    EXPECT_EQ(layer_render_bounds_for_render(group, &overrides), (Rect{19, 19, 44, 44}));

    Layer board_group = group_of(3, {pixel_layer(1, {0, 0, 4, 4})});
    LayerArtboard board;
    board.bounds = {0, 0, 30, 30};
    board_group.set_artboard(board);
    // The child's old and new places together reach from 0 to 42, but the board cuts them off at
    // 30.
    EXPECT_EQ(layer_render_bounds_for_render(board_group, &overrides), (Rect{0, 0, 30, 30}));
}

TEST(RenderBoundsTest, GroupContentBoundsOfArtboards) {
    struct Case {
        ArtboardBackground background;
        Rect expected;
    };
    // Paper fills the board, so white and other report all of it. Without paper just the children
    // count: the child spans 90..140 and the board ends at 100, which leaves 10 × 10.
    const Case cases[] = {
        {ArtboardBackground::white, {0, 0, 100, 100}},
        {ArtboardBackground::other, {0, 0, 100, 100}},
        {ArtboardBackground::transparent, {90, 90, 10, 10}},
    };
    for (const Case& c : cases) {
        Layer group = group_of(1, {pixel_layer(2, {90, 90, 50, 50})});
        LayerArtboard board;
        board.bounds = {0, 0, 100, 100};
        board.background = c.background;
        group.set_artboard(board);
        EXPECT_EQ(group_content_bounds_for_render(group, nullptr), c.expected) << static_cast<int>(c.background);
    }
    // With no children the paper alone still makes the whole board count as content.
    Layer empty_board(3, "board", LayerKind::group);
    LayerArtboard board;
    board.bounds = {5, 5, 20, 20};
    empty_board.set_artboard(board);
    EXPECT_EQ(group_content_bounds_for_render(empty_board, nullptr), (Rect{5, 5, 20, 20}));
}

TEST(RenderBoundsTest, ArtboardPaperColours) {
    LayerArtboard board;
    // Set before the kinds are tried in turn, so the white and black results also show that they
    // ignore this colour; other is the kind that reads it.
    board.background_color = {10, 20, 30};
    board.background = ArtboardBackground::white;
    EXPECT_EQ(artboard_background_rgba(board), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    board.background = ArtboardBackground::black;
    EXPECT_EQ(artboard_background_rgba(board), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    board.background = ArtboardBackground::other;
    EXPECT_EQ(artboard_background_rgba(board), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    // A board without paper yields no value at all rather than a colour with alpha 0, so a caller
    // has to test the result before using it.
    board.background = ArtboardBackground::transparent;
    EXPECT_EQ(artboard_background_rgba(board), std::nullopt);

    Document document(64, 64, PixelFormat::rgb8());
    EXPECT_FALSE(document_has_artboards(document));
    // The board is still transparent at this point, so the document check depends on a board being
    // there, not on its paper.
    Layer group(1, "board", LayerKind::group);
    group.set_artboard(board);
    document.layers().push_back(group);
    EXPECT_TRUE(document_has_artboards(document));
}

TEST(RenderBoundsTest, PaintBoundsFollowTheRasterViewContext) {
    Layer layer = pixel_layer(9, {0, 0, 20, 10});
    PixelBuffer pixels(20, 10, PixelFormat::rgba8());
    // One opaque pixel at (3, 4). Trimming to it gives the rect's origin plus that position: 50 +
    // 3 = 53 and 50 + 4 = 54.
    pixels.pixel(3, 4)[3] = 255;
    const Rect rect{50, 50, 20, 10};

    EXPECT_EQ(paint_bounds_for_render(layer, pixels, rect, false, 5), rect) << "no margin without a context";
    EXPECT_EQ(paint_bounds_for_render(layer, pixels, rect, true, 5), (Rect{53, 54, 1, 1}));
    // A fully transparent buffer has no pixel to trim to, and the answer is then the whole rect,
    // not an empty one.
    EXPECT_EQ(paint_bounds_for_render(layer, PixelBuffer(20, 10, PixelFormat::rgba8()), rect, true, 5), rect);

    RasterViewContext context;
    // Keyed by layer id. With the flag false the first rectangle is grown by the margin of 2, so
    // {1, 2, 3, 4} becomes {-1, 0, 7, 8}; with it true the second is returned without a margin.
    context[9] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    raster_view_context = &context;
    EXPECT_EQ(paint_bounds_for_render(layer, pixels, rect, false, 2), (Rect{-1, 0, 7, 8}));
    EXPECT_EQ(paint_bounds_for_render(layer, pixels, rect, true, 2), (Rect{5, 6, 7, 8}));
    // Id 10 has no entry in the context, so the rect passed in comes back without a margin, as if
    // no context were set.
    Layer other = pixel_layer(10, {0, 0, 20, 10});
    EXPECT_EQ(paint_bounds_for_render(other, pixels, rect, false, 2), rect);
    // The pointer refers to a local, so it must be cleared before the function returns. The checks
    // above are EXPECTs because a failing ASSERT would leave early and skip this line.
    raster_view_context = nullptr;
}

TEST(RenderBoundsTest, BlendIfPredicates) {
    Layer plain = pixel_layer(1, {0, 0, 1, 1});
    Layer own = pixel_layer(2, {0, 0, 1, 1});
    LayerBlendIf own_range;
    own_range.channels[0].this_layer.black_low = 20;
    own_range.channels[0].this_layer.black_high = 40;
    ASSERT_TRUE(own.set_blend_if(own_range, false));
    Layer below = pixel_layer(3, {0, 0, 1, 1});
    LayerBlendIf under_range;
    // The range sits on channel 3, so the search cannot stop at the first channel.
    under_range.channels[3].underlying_layer.white_high = 200;
    under_range.channels[3].underlying_layer.white_low = 100;
    ASSERT_TRUE(below.set_blend_if(under_range, false));

    EXPECT_FALSE(blend_if_has_underlying_ranges(LayerBlendIf{}));
    EXPECT_FALSE(blend_if_has_underlying_ranges(own_range));
    EXPECT_TRUE(blend_if_has_underlying_ranges(under_range));
    EXPECT_FALSE(layer_has_rendered_blend_if(plain));
    EXPECT_TRUE(layer_has_rendered_blend_if(own));
    EXPECT_FALSE(layer_has_rendered_underlying_blend_if(own));
    EXPECT_TRUE(layer_has_rendered_underlying_blend_if(below));

    Layer unsupported = pixel_layer(4, {0, 0, 1, 1});
    // A stored payload is not enough: a layer whose blend-if came in this way, flagged true,
    // counts as having none to render.
    unsupported.set_blend_if_payload(std::vector<std::uint8_t>(7, 9), true);
    EXPECT_FALSE(layer_has_rendered_blend_if(unsupported));

    EXPECT_FALSE(layers_have_rendered_blend_if({}));
    EXPECT_FALSE(layers_have_rendered_blend_if({plain, unsupported}));
    // The range lies two groups deep under a hidden parent and is still found, so the search
    // recurses and does not look at visibility.
    Layer hidden_group = group_of(5, {plain, group_of(6, {below})});
    hidden_group.set_visible(false);
    EXPECT_TRUE(layers_have_rendered_blend_if({plain, hidden_group}));
    EXPECT_TRUE(layers_have_rendered_underlying_blend_if({plain, hidden_group}));
    EXPECT_FALSE(layers_have_rendered_underlying_blend_if({own, plain}));
}

TEST(RenderBoundsTest, KnockoutModes) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> blocks;
        int mode;
    };
    // The first four-byte block decides, and in these payloads its leading byte gives the mode. A
    // block of another length is skipped and the search goes on, but a valid 0 ends it, so the
    // later 2 in the last case is not reached. A value of 3 counts as 0.
    const Case cases[] = {
        {"none", {}, 0},
        {"shallow", {{1, 0, 0, 0}}, 1},
        {"deep", {{2, 0, 0, 0}}, 2},
        {"out of range", {{3, 0, 0, 0}}, 0},
        {"wrong size passed over", {{2, 0, 0, 0, 0}, {1, 0, 0, 0}}, 1},
        {"first of two", {{0, 0, 0, 0}, {2, 0, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1, {0, 0, 1, 1});
        // Four bytes long like a valid block and placed first, so its key is the one thing that
        // can rule it out.
        add_knockout_block(layer, {9, 9, 9, 9}, "lyid");
        for (const auto& payload : c.blocks) {
            add_knockout_block(layer, payload);
        }
        EXPECT_EQ(layer_knockout_mode(layer), c.mode) << c.name;
        EXPECT_EQ(layer_tree_has_knockout(layer), c.mode != 0) << c.name;
    }

    Layer deep_child = pixel_layer(2, {0, 0, 1, 1});
    add_knockout_block(deep_child, {2, 0, 0, 0});
    Layer group = group_of(3, {pixel_layer(4, {0, 0, 1, 1}), group_of(5, {deep_child})});
    // The group's own mode is 0, so a true result for the tree has to come from the child two
    // levels down.
    add_knockout_block(group, {0, 0, 0, 0});
    EXPECT_EQ(layer_knockout_mode(group), 0);
    EXPECT_TRUE(layer_tree_has_knockout(group));
}

TEST(RenderBoundsTest, ClippingAndGroupFill) {
    Layer clipped_group(1, "g", LayerKind::group);
    // The flag is stored on the group but has no effect in rendering, whereas the same flag on a
    // pixel layer does.
    clipped_group.set_clipped(true);
    EXPECT_FALSE(layer_clipped_for_render(clipped_group));
    Layer clipped = pixel_layer(2, {0, 0, 1, 1});
    clipped.set_clipped(true);
    EXPECT_TRUE(layer_clipped_for_render(clipped));

    Layer group(3, "g", LayerKind::group);
    group.set_fill_opacity(0.25f);
    EXPECT_FLOAT_EQ(group_fill_factor_for_render(group), 0.25f);
    // The factor is for groups; a pixel layer gives 1 whatever its own fill, so multiplying by it
    // changes nothing.
    clipped.set_fill_opacity(0.2f);
    EXPECT_FLOAT_EQ(group_fill_factor_for_render(clipped), 1.0f);
}

}  // namespace
}  // namespace velmor::render_detail
