/*
 * Checks that cropping and turning a document carry its layers, masks, groups and channels along
 * together. Most layers come from fixtures whose first byte encodes the document column plus one,
 * so a single read tells which source pixel ended up where. Straight crops are tested for exact
 * copies and for what fills new canvas. Turned ones are held against the lossless quarter turn,
 * and then tried at angles near zero, at 30 degrees and with an invalid angle. The calls change
 * the document in place, so copies are taken first wherever the old state is needed.
 */
#include "core/edit/document_crop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/document_flip.h"
#include "core/edit/document_transform_fixtures.h"
#include "core/model/layer_locks.h"

namespace velmor {
namespace {

using test::background_of;
using test::coded_layer;
using test::gray_mask;
using test::group_of;

// Fill for uncovered background. Its green of 0 tells it apart from white, which has the same 255
// in the first byte.
constexpr EditColor kRed{255, 0, 0, 255};

TEST(StraightCrop, InsideCopiesAndALayerWhollyInsideOnlyMoves) {
    Document document(20, 10, PixelFormat::rgb8());
    document.add_layer(background_of(1, 20, 10));
    document.add_layer(coded_layer(2, "inside", Rect{5, 3, 4, 2}));
    document.add_layer(coded_layer(3, "half", Rect{12, 0, 10, 4}));
    // Taken before the crop, so that the same address afterwards proves the pixels were not
    // copied: a layer wholly inside the crop only has its bounds moved.
    const void* storage = document.layers()[1].pixels().const_bytes().data();
    ASSERT_TRUE(crop_document(document, Rect{4, 2, 10, 6}));
    EXPECT_EQ(document.width(), 10);
    EXPECT_EQ(document.layers()[1].bounds(), (Rect{1, 1, 4, 2}));
    EXPECT_EQ(document.layers()[1].pixels().const_bytes().data(), storage);
    // The layer spans columns 12 to 21 and rows 0 to 3, and the crop keeps columns 4 to 13 and
    // rows 2 to 7. They share 2 x 2 pixels starting at (12, 2), which is (8, 0) on the new canvas,
    // and the first byte is 12 + 1 = 13.
    EXPECT_EQ(document.layers()[2].bounds(), (Rect{8, 0, 2, 2}));
    EXPECT_EQ(document.layers()[2].pixels().pixel(0, 0)[0], 13);
    EXPECT_EQ(document.layers()[0].pixels().pixel(0, 0)[0], 5);
    EXPECT_NE(background_layer(document.layers(), 10, 6), nullptr);
    // A rectangle that misses the canvas altogether is refused, and the document keeps its size.
    EXPECT_FALSE(crop_document(document, Rect{50, 50, 5, 5}));
    EXPECT_EQ(document.width(), 10);
}

TEST(StraightCrop, BeyondTheCanvasExtendsOnlyTheBackground) {
    Document document(20, 10, PixelFormat::rgb8());
    document.add_layer(background_of(1, 20, 10));
    document.add_layer(coded_layer(2, "Background", Rect{0, 0, 20, 10}));  // a name, not the background
    PixelBuffer spot(20, 10, PixelFormat::gray8());
    document.add_channel(DocumentChannel(1, "Spot", DocumentChannelKind::spot, spot));
    // The crop runs from column 5 to 29 on a canvas of 20, so 15 old columns remain and 10 new
    // ones appear on the right, from x = 15.
    ASSERT_TRUE(crop_document(document, Rect{5, 0, 25, 10}, kRed));
    EXPECT_EQ(document.width(), 25);
    const Layer& background = document.layers()[0];
    EXPECT_EQ(background.bounds(), (Rect{0, 0, 25, 10}));
    EXPECT_EQ(background.pixels().pixel(14, 3)[0], 20);  // the old right edge
    for (int x = 15; x < 25; ++x) {
        EXPECT_EQ(background.pixels().pixel(x, 9)[0], 255) << x;
    }
    EXPECT_EQ(background.pixels().pixel(24, 0)[1], 0);
    // An ordinary layer is trimmed to its 15 remaining columns and not extended, even though it
    // carries the background's name.
    EXPECT_EQ(document.layers()[1].bounds(), (Rect{0, 0, 15, 10}));
    // New area in a spot channel is filled with 255 rather than the fill colour, while the old
    // samples keep their 0.
    EXPECT_EQ(document.channels()[0].pixels().pixel(20, 0)[0], 255);
    EXPECT_EQ(document.channels()[0].pixels().pixel(10, 0)[0], 0);
}

TEST(StraightCrop, GroupsCropTheirOwnMaskAndBounds) {
    Document document(20, 10, PixelFormat::rgba8());
    std::vector<Layer> children;
    children.push_back(coded_layer(11, "child", Rect{2, 2, 8, 6}));
    Layer group = group_of(10, "group", std::move(children));
    group.set_mask(gray_mask(Rect{0, 0, 6, 6}, 0));
    group.set_bounds(Rect{2, 2, 8, 6});
    document.add_layer(std::move(group));
    ASSERT_TRUE(crop_document(document, Rect{4, 3, 10, 5}));
    const Layer& cropped = document.layers()[0];
    EXPECT_EQ(cropped.mask()->bounds, (Rect{0, 0, 2, 3}));
    // The mask's new first pixel is the one that was at (4, 3), so the mask's samples were cut
    // along with its bounds.
    EXPECT_EQ(cropped.mask()->pixels.pixel(0, 0)[0], 43);
    EXPECT_EQ(cropped.bounds(), (Rect{0, 0, 6, 5}));
    EXPECT_EQ(cropped.children()[0].bounds(), (Rect{0, 0, 6, 5}));
}

TEST(TurnedCrop, AQuarterTurnMatchesTheLosslessTurn) {
    Document turned(9, 6, PixelFormat::rgb8());
    turned.add_layer(background_of(1, 9, 6));
    turned.add_layer(coded_layer(2, "rgb", Rect{1, 1, 5, 3}, 3));
    // Copied before the turn, so both paths start from the same pixels.
    Document exact = turned;
    ASSERT_TRUE(rotate_document_arbitrary(turned, 90.0, kRed));
    rotate_document_clockwise(exact);
    ASSERT_EQ(turned.width(), 6);
    ASSERT_EQ(turned.height(), 9);
    EXPECT_EQ(turned.layers()[0].pixels().const_bytes(), exact.layers()[0].pixels().const_bytes());
    EXPECT_NE(background_layer(turned.layers(), 6, 9), nullptr);
    // An ordinary RGB layer gains alpha; its turned pixels are exact too,
    // and whatever its rounded-out bounds add around them is clear.
    const Layer& layer = turned.layers()[1];
    const Layer& lossless = exact.layers()[1];
    EXPECT_EQ(layer.pixels().format().channel_count, 4);
    // The union equals the turned bounds only if the lossless bounds lie entirely within them.
    EXPECT_EQ(unite_rect(layer.bounds(), lossless.bounds()), layer.bounds());
    for (int y = 0; y < layer.bounds().height; ++y) {
        for (int x = 0; x < layer.bounds().width; ++x) {
            const std::uint8_t* a = layer.pixels().pixel(x, y);
            // Goes through document coordinates to find the matching pixel, because the two layers
            // may start at different places. The result is used only after the bounds check below.
            const int ex = layer.bounds().x + x - lossless.bounds().x;
            const int ey = layer.bounds().y + y - lossless.bounds().y;
            if (!lossless.bounds().contains(layer.bounds().x + x, layer.bounds().y + y)) {
                ASSERT_EQ(a[3], 0);
                continue;
            }
            const std::uint8_t* b = lossless.pixels().pixel(ex, ey);
            ASSERT_EQ(a[0], b[0]);
            ASSERT_EQ(a[1], b[1]);
            ASSERT_EQ(a[3], 255);
        }
    }
}

TEST(TurnedCrop, AnglesNearZeroAndOddAnglesAndWhatIsLeftOutside) {
    Document document(100, 50, PixelFormat::rgb8());
    document.add_layer(background_of(1, 100, 50));
    Document straight = document;
    // An angle this close to zero is treated as none: the first pixel is exactly column 10 of the
    // source, coded 11, with no resampling.
    ASSERT_TRUE(crop_document(straight, Rect{10, 10, 20, 20}, 0.009, kRed));
    EXPECT_EQ(straight.layers()[0].pixels().pixel(0, 0)[0], 11);
    for (const double angle : {360.0, -0.005}) {
        Document same = document;
        ASSERT_TRUE(rotate_document_arbitrary(same, angle, kRed));
        EXPECT_EQ(same.width(), 100);
        EXPECT_EQ(same.layers()[0].pixels().const_bytes(), document.layers()[0].pixels().const_bytes());
    }
    Document tilted = document;
    Layer masked = coded_layer(2, "masked", Rect{0, 0, 100, 50}, 3);
    masked.set_mask(gray_mask(Rect{0, 0, 100, 50}, 255));
    tilted.add_layer(std::move(masked));
    PixelBuffer spot(100, 50, PixelFormat::gray8());
    tilted.add_channel(DocumentChannel(1, "Spot", DocumentChannelKind::spot, spot));
    ASSERT_TRUE(rotate_document_arbitrary(tilted, 30.0, kRed));
    const int width = tilted.width();
    // 86.6 + 25 = 111.6, which rounds to 112.
    EXPECT_EQ(width, 112);  // lround(100·cos 30° + 50·sin 30°)
    // The corners the turned image leaves: fill on the background, clear on
    // the layer, 255 in the spot channel and the default byte in the mask.
    EXPECT_EQ(tilted.layers()[0].pixels().pixel(0, 0)[0], 255);
    EXPECT_EQ(tilted.layers()[0].pixels().pixel(0, 0)[1], 0);
    const Layer& layer = tilted.layers()[1];
    EXPECT_EQ(layer.pixels().format().channel_count, 4);
    EXPECT_EQ(layer.pixels().pixel(0, 0)[3], 0);
    EXPECT_EQ(tilted.channels()[0].pixels().pixel(0, 0)[0], 255);
    EXPECT_EQ(layer.mask()->pixels.pixel(0, 0)[0], 255);
    // An angle that is not a number is refused by the return value.
    EXPECT_FALSE(rotate_document_arbitrary(tilted, std::nan(""), kRed));
}

}  // namespace
}  // namespace velmor
