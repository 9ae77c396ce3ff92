/*
 * Checks the two ways of resizing a document: changing the canvas around the content, and scaling
 * the content with the canvas. Canvas tests go from an anchor to a frame, the new canvas expressed
 * in old canvas coordinates, and then look at how layers, masks, groups and channels shift by the
 * negated frame origin. Several of them turn on whether the bottom layer still counts as the
 * background afterwards. Image tests check that bounds, masks, paths and text follow one scale,
 * and the last test covers removing layers that lie off the canvas.
 */
#include "core/edit/document_resize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/edit/document_transform_fixtures.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"

namespace velmor {
namespace {

using test::background_of;
using test::coded_layer;
using test::gray_mask;
using test::group_of;

constexpr EditColor kRed{255, 0, 0, 255};
constexpr EditColor kClear{0, 0, 0, 0};

std::array<int, 3> rgb_at(const Layer& layer, int doc_x, int doc_y) {
    // Takes document coordinates and subtracts the layer's origin, so the position must lie inside
    // the layer's bounds. Alpha is left out, which lets it read RGB and RGBA layers alike.
    const std::uint8_t* p = layer.pixels().pixel(doc_x - layer.bounds().x, doc_y - layer.bounds().y);
    return {p[0], p[1], p[2]};
}

TEST(CanvasResizeFrame, AnchorsPlaceTheOldCanvas) {
    struct Case {
        CanvasAnchor anchor;
        int width, height;
        Rect frame;
    };
    const Rect old{0, 0, 100, 100};
    // The frame origin is minus the share of the growth placed left of or above the old canvas.
    // For a centred 151 the growth is 51 and 51 / 2 = 25, giving x = −25. For `right` at 120 × 80,
    // all 20 new columns go left (x = −20), while the height loses 20 rows, 10 of them at the top
    // (y = 10).
    const Case cases[] = {
        {CanvasAnchor::center, 151, 99, {-25, 0, 151, 99}},  // −1 / 2 truncates to 0
        {CanvasAnchor::center, 201, 100, {-50, 0, 201, 100}},
        {CanvasAnchor::top_left, 120, 80, {0, 0, 120, 80}},
        {CanvasAnchor::right, 120, 80, {-20, 10, 120, 80}},
        {CanvasAnchor::bottom_right, 90, 130, {10, -30, 90, 130}},
        {CanvasAnchor::bottom, 101, 103, {0, -3, 101, 103}},
        {static_cast<CanvasAnchor>(9), 150, 150, {-25, -25, 150, 150}},  // as the centre
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas_resize_frame(old, c.anchor, c.width, c.height), c.frame) << int(c.anchor);
    }
    // The order matters: the index is cast to the enum, so the tokens have to follow the
    // enumerator values row by row.
    const char* tokens[] = {"topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom",
                            "bottomRight"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(canvas_anchor_token(static_cast<CanvasAnchor>(i)), tokens[i]);
        EXPECT_EQ(canvas_anchor_from_token(tokens[i]), static_cast<CanvasAnchor>(i));
    }
    // Tokens are matched with their exact case.
    EXPECT_FALSE(canvas_anchor_from_token("Center").has_value());
}

Document two_layer_document() {
    // The background carries 99 in its third byte and the upper layer 7, so a sampled pixel also
    // tells which layer it came from.
    Document document(4, 3, PixelFormat::rgb8());
    document.add_layer(background_of(1, 4, 3));
    document.add_layer(coded_layer(2, "Top", Rect{1, 1, 2, 2}));
    return document;
}

TEST(CanvasResize, GrowingFillsTheBackgroundAndKeepsItABackground) {
    Document document = two_layer_document();
    // Anchoring 4 × 3 at the bottom right of 6 × 5 gives the frame {−2, −2, 6, 5}, so the content
    // moves by (2, 2).
    resize_canvas_and_layers(document, 6, 5, CanvasAnchor::bottom_right, kRed, false);
    ASSERT_EQ(document.width(), 6);
    const Layer& background = document.layers()[0];
    EXPECT_EQ(background.bounds(), (Rect{0, 0, 6, 5}));
    EXPECT_EQ(background.pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(rgb_at(background, 0, 0), (std::array<int, 3>{255, 0, 0}));
    // Column 1 lies left of the old canvas, which now covers x 2..5 and y 2..4.
    EXPECT_EQ(rgb_at(background, 1, 4), (std::array<int, 3>{255, 0, 0}));
    // Old pixel (0, 0) now stands at (2, 2).
    EXPECT_EQ(rgb_at(background, 2, 2), (std::array<int, 3>{1, 1, 99}));
    EXPECT_EQ(document.layers()[1].bounds(), (Rect{3, 3, 2, 2}));
    // The filled layer still has to pass as the background at the new size, or later operations
    // would treat it as an ordinary layer.
    EXPECT_NE(background_layer(document.layers(), 6, 5), nullptr);
}

TEST(CanvasResize, TheBackgroundIsReleasedWhenItNoLongerQualifies) {
    // A transparent fill gives it an alpha-less gap: it stops being one.
    Document transparent = two_layer_document();
    ASSERT_TRUE(resize_canvas_to_frame(transparent, Rect{0, 0, 6, 3}, kClear, false, "Layer 0"));
    EXPECT_EQ(background_layer(transparent.layers(), 6, 3), nullptr);
    // The last argument supplies the name a released background takes.
    EXPECT_EQ(transparent.layers()[0].name(), "Layer 0");
    EXPECT_EQ(transparent.layers()[0].bounds(), (Rect{0, 0, 4, 3}));
    // Cutting into the canvas without clipping releases it first and keeps
    // its pixels beyond the new edges.
    Document cut = two_layer_document();
    ASSERT_TRUE(resize_canvas_to_frame(cut, Rect{1, 0, 2, 3}, kRed, false, "Layer 0"));
    EXPECT_EQ(cut.layers()[0].name(), "Layer 0");
    // The frame starts at x = 1, so the layer shifts to −1 and keeps its full width of 4.
    EXPECT_EQ(cut.layers()[0].bounds(), (Rect{-1, 0, 4, 3}));
    // Releasing also drops the position lock.
    EXPECT_EQ(layer_lock_flags(cut.layers()[0]) & kLayerLockPosition, 0u);
    // With clipping every pixel layer becomes exactly canvas-sized.
    Document clipped = two_layer_document();
    ASSERT_TRUE(resize_canvas_to_frame(clipped, Rect{1, 0, 2, 3}, kRed, true, "Layer 0"));
    EXPECT_EQ(clipped.layers()[0].bounds(), (Rect{0, 0, 2, 3}));
    // This layer covered only rows 1 and 2 after the shift, so clipping extends it to the canvas
    // as well as cutting it.
    EXPECT_EQ(clipped.layers()[1].bounds(), (Rect{0, 0, 2, 3}));
    // New (0, 0) is old (1, 0), stored as 1 + 1 and 0 + 1.
    EXPECT_EQ(rgb_at(clipped.layers()[0], 0, 0), (std::array<int, 3>{2, 1, 99}));
    EXPECT_NE(background_layer(clipped.layers(), 2, 3), nullptr);
    // A frame without width is refused.
    EXPECT_FALSE(resize_canvas_to_frame(clipped, Rect{0, 0, 0, 5}, kRed, true, ""));
}

TEST(CanvasResize, OnlyTheDocumentBackgroundIsFilledNotALayerOfThatName) {
    Document document(4, 3, PixelFormat::rgb8());
    // Named like a background, but with alpha and unlocked: an ordinary layer.
    document.add_layer(coded_layer(1, "Background", Rect{0, 0, 4, 3}, 4));
    resize_canvas_and_layers(document, 6, 3, CanvasAnchor::top_left, kRed, false);
    EXPECT_EQ(document.layers()[0].bounds(), (Rect{0, 0, 4, 3}));
}

TEST(CanvasResize, ChannelsMasksAndGroupsMoveWithTheFrame) {
    Document document(4, 3, PixelFormat::rgb8());
    PixelBuffer spot(4, 3, PixelFormat::gray8());
    spot.clear(9);
    document.add_channel(DocumentChannel(1, "Spot", DocumentChannelKind::spot, spot));
    document.add_channel(DocumentChannel(2, "Alpha", DocumentChannelKind::alpha, spot));
    std::vector<Layer> children;
    children.push_back(coded_layer(11, "child", Rect{0, 0, 2, 2}));
    Layer group = group_of(10, "group", std::move(children));
    group.set_mask(gray_mask(Rect{1, 1, 2, 2}, 0));
    group.set_bounds(Rect{0, 0, 2, 2});
    document.add_layer(std::move(group));
    // The centred growth of 2 in both directions puts 1 pixel on each side, so positions shift by
    // (1, 1).
    resize_canvas_and_layers(document, 6, 5, CanvasAnchor::center, kRed, false);
    const Layer& moved = document.layers()[0];
    // The group's mask and its explicit bounds are stored apart from the children, so both need
    // their own shift.
    EXPECT_EQ(moved.mask()->bounds, (Rect{2, 2, 2, 2}));
    EXPECT_EQ(moved.bounds(), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(moved.children()[0].bounds(), (Rect{1, 1, 2, 2}));
    // New area in a spot channel is filled with 255, but in an alpha channel with 0.
    EXPECT_EQ(document.channels()[0].pixels().pixel(0, 0)[0], 255);
    EXPECT_EQ(document.channels()[0].pixels().pixel(1, 1)[0], 9);
    EXPECT_EQ(document.channels()[1].pixels().pixel(0, 0)[0], 0);
    // Old (3, 2), the last pixel of the channel, arrives at (4, 3).
    EXPECT_EQ(document.channels()[1].pixels().pixel(4, 3)[0], 9);
}

TEST(ImageResize, BoundsMasksAndChannelsScaleAndStayAtLeastOnePixel) {
    Document document(100, 80, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "small", Rect{10, 20, 3, 2}));
    Layer masked = coded_layer(2, "masked", Rect{0, 0, 100, 80});
    LayerMask mask = gray_mask(Rect{50, 40, 20, 10}, 255);
    mask.feather = 4.0;
    masked.set_mask(std::move(mask));
    document.add_layer(std::move(masked));
    PixelBuffer alpha(100, 80, PixelFormat::gray8());
    alpha.clear(200);
    document.add_channel(DocumentChannel(1, "Alpha", DocumentChannelKind::alpha, alpha));
    ASSERT_TRUE(resize_image_and_layers(document, 50, 40, ResampleMethod::bilinear));
    EXPECT_EQ(document.width(), 50);
    // At a scale of 0.5 the width 3 gives 1.5 and ends as 2, while the height 2 gives exactly 1.
    EXPECT_EQ(document.layers()[0].bounds(), (Rect{5, 10, 2, 1}));
    EXPECT_EQ(document.layers()[0].pixels().width(), 2);
    EXPECT_EQ(document.layers()[1].mask()->bounds, (Rect{25, 20, 10, 5}));
    // The feather is a length in pixels, so it has to shrink with the image to look the same.
    EXPECT_DOUBLE_EQ(document.layers()[1].mask()->feather, 2.0);
    EXPECT_EQ(document.layers()[1].mask()->pixels.width(), 10);
    EXPECT_EQ(document.channels()[0].pixels().width(), 50);
    // The channel is constant, so resampling must return 200 whatever the filter weights are.
    EXPECT_EQ(document.channels()[0].pixels().pixel(20, 20)[0], 200);

    // The document is already 50 × 40 here. A layer 2 pixels wide would scale to 0.04, and the
    // lower limit of 1 keeps it from vanishing.
    ASSERT_TRUE(resize_image_and_layers(document, 1, 1, ResampleMethod::automatic));
    for (const Layer& layer : document.layers()) {
        EXPECT_EQ(layer.bounds().width, 1);
        EXPECT_EQ(layer.bounds().height, 1);
    }
}

TEST(ImageResize, AnEmptyCanvasBecomesACanvasResize) {
    Document document;
    // With an old size of zero there is no ratio to scale by, so the call only sets the new canvas
    // size.
    ASSERT_TRUE(resize_image_and_layers(document, 30, 20, ResampleMethod::bicubic));
    EXPECT_EQ(document.width(), 30);
    EXPECT_EQ(document.height(), 20);
    EXPECT_FALSE(resize_image_and_layers(document, 0, 20, ResampleMethod::bicubic));
}

TEST(ImageResize, VectorContentPathsAndTextFollowTheScale) {
    const Rect canvas{0, 0, 40, 30};
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(test::shape_layer(1, 4, 6, 14, 16, canvas));
    Layer text = coded_layer(2, "text", Rect{8, 9, 4, 4});
    text.metadata()["velmor.text"] = "Hi";
    document.add_layer(std::move(text));
    DocumentPath path(1, "Path 1", DocumentPathKind::saved, test::rect_path(2, 2, 10, 10));
    path.set_live_shapes({test::live_rect(2, 2, 10, 10)});
    document.add_path(std::move(path));
    ASSERT_TRUE(resize_image_and_layers(document, 80, 60, ResampleMethod::bicubic));
    const Layer& shape = document.layers()[0];
    EXPECT_EQ(test::path_box(shape.vector_shape()->path), (std::array<double, 4>{8, 12, 28, 32}));
    // Scaling keeps the live rectangle beside the path, and its edges must move with it: 14 * 2 =
    // 28.
    ASSERT_EQ(shape.vector_shape()->live_shapes.size(), 1u);
    EXPECT_DOUBLE_EQ(shape.vector_shape()->live_shapes[0].right, 28.0);
    EXPECT_EQ(shape.bounds(), (Rect{8, 12, 20, 20}));
    EXPECT_EQ(test::path_box(document.paths()[0].path()), (std::array<double, 4>{4, 4, 20, 20}));
    EXPECT_EQ(document.paths()[0].live_shapes().size(), 1u);
    // The offset is the layer's origin (8, 9) doubled, with the scale of 2 on the diagonal.
    EXPECT_EQ(parse_layer_affine_transform(document.layers()[1].metadata().at("velmor.text.transform")),
              (LayerAffineTransform{2, 0, 0, 2, 16, 18}));
}

TEST(RemoveLayersOutsideCanvas, GroupsGoWholeAndEmptyOnesStay) {
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "inside", Rect{2, 2, 3, 3}));
    document.add_layer(coded_layer(2, "outside", Rect{20, 2, 3, 3}));
    std::vector<Layer> away;
    // Ends at x = −6, left of the canvas; its sibling starts below it. The group goes because
    // neither child touches the canvas.
    away.push_back(coded_layer(11, "a", Rect{-9, 0, 3, 3}));
    away.push_back(coded_layer(12, "b", Rect{0, 30, 3, 3}));
    document.add_layer(group_of(10, "away", std::move(away)));
    document.add_layer(group_of(20, "empty", {}));
    document.add_layer(Layer(30, "no pixels", LayerKind::pixel));
    // The removed group counts once, not once for each child: one layer plus one group.
    EXPECT_EQ(remove_layers_outside_canvas(document), 2);
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"inside", "empty", "no pixels"}));
}

}  // namespace
}  // namespace velmor
