/*
 * Checks that turning or flipping a document, a single layer or a raw pixel buffer moves pixels,
 * masks, bounds, channels, text and vector paths together. The document tests start from
 * sample_document(), change a copy in place, then either compare it with the original through
 * same_pixels() or check rectangles worked out by hand. The fixture layers store their document
 * position in their colour bytes, so a pixel that lands in the wrong place shows up as a wrong
 * number.
 */
#include "core/edit/document_flip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/edit/document_transform_fixtures.h"
#include "core/model/layer_metadata_transforms.h"

namespace velmor {
namespace {

using test::coded_layer;
using test::gray_mask;
using test::group_of;

// 7 × 5 with a masked layer, a group with its own mask and bounds, a spot
// channel, a text layer and a shape layer.
Document sample_document() {
    const Rect canvas{0, 0, 7, 5};
    Document document(7, 5, PixelFormat::rgba8());
    Layer masked = coded_layer(1, "masked", Rect{1, 0, 4, 3});
    // The mask starts one column left of the layer and one row lower, so code that gave a mask its
    // layer's rectangle would be caught.
    masked.set_mask(gray_mask(Rect{0, 1, 3, 2}, 0));
    document.add_layer(std::move(masked));
    std::vector<Layer> children;
    children.push_back(coded_layer(11, "child", Rect{2, 2, 3, 2}));
    Layer group = group_of(10, "group", std::move(children));
    group.set_mask(gray_mask(Rect{5, 3, 2, 2}, 255));
    group.set_bounds(Rect{2, 2, 3, 2});
    document.add_layer(std::move(group));
    PixelBuffer spot(7, 5, PixelFormat::gray8());
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Tens give the column and units the row. The largest value is 6 * 10 + 4 = 64, so
            // nothing wraps in a byte.
            spot.pixel(x, y)[0] = static_cast<std::uint8_t>(x * 10 + y);
        }
    }
    document.add_channel(DocumentChannel(1, "Spot", DocumentChannelKind::spot, spot));
    Layer text = coded_layer(20, "text", Rect{0, 0, 2, 2});
    text.metadata()["velmor.text"] = "A";
    document.add_layer(std::move(text));
    document.add_layer(test::shape_layer(30, 1, 1, 4, 3, canvas));
    return document;
}

// Compares sizes, bounds, pixel bytes, masks and the first channel. Names, metadata and vector
// shapes are not compared, so a match does not mean the documents are equal in those. Both
// documents need at least one channel, because channel 0 is read without a check.
bool same_pixels(const Document& a, const Document& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.layers().size() != b.layers().size()) {
        return false;
    }
    // A lambda cannot name itself, so it receives itself as `self` to descend into group children.
    const auto same_layer = [&](const Layer& x, const Layer& y, const auto& self) -> bool {
        if (x.bounds() != y.bounds() || x.pixels().const_bytes() != y.pixels().const_bytes() ||
            x.mask().has_value() != y.mask().has_value() || x.children().size() != y.children().size()) {
            return false;
        }
        // Testing x alone is enough here: the check above has already returned if only one side
        // has a mask.
        if (x.mask() && (x.mask()->bounds != y.mask()->bounds ||
                         x.mask()->pixels.const_bytes() != y.mask()->pixels.const_bytes())) {
            return false;
        }
        for (std::size_t i = 0; i < x.children().size(); ++i) {
            if (!self(x.children()[i], y.children()[i], self)) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t i = 0; i < a.layers().size(); ++i) {
        if (!same_layer(a.layers()[i], b.layers()[i], same_layer)) {
            return false;
        }
    }
    return a.channels()[0].pixels().const_bytes() == b.channels()[0].pixels().const_bytes();
}

TEST(DocumentTurns, OppositeTurnsAndFullCirclesRestoreEverything) {
    const Document original = sample_document();
    Document back = original;
    rotate_document_clockwise(back);
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.height(), 7);
    EXPECT_FALSE(same_pixels(back, original));
    rotate_document_counterclockwise(back);
    EXPECT_TRUE(same_pixels(back, original));
    Document circle = original;
    for (int i = 0; i < 4; ++i) {
        rotate_document_clockwise(circle);
    }
    EXPECT_TRUE(same_pixels(circle, original));
    // A half turn equals a horizontal flip followed by a vertical one, so adding both flips must
    // cancel it.
    Document half = original;
    rotate_document_180(half);
    flip_document_horizontal(half);
    flip_document_vertical(half);
    EXPECT_TRUE(same_pixels(half, original));
}

TEST(DocumentTurns, GroupsTurnTheirOwnMaskAndBoundsWithTheirChildren) {
    Document document = sample_document();
    rotate_document_clockwise(document);
    const Layer& group = document.layers()[1];
    // (x, y, w, h) becomes (H − y − h, x, h, w) with H = 5.
    EXPECT_EQ(group.children()[0].bounds(), (Rect{1, 2, 2, 3}));
    EXPECT_EQ(group.bounds(), (Rect{1, 2, 2, 3}));
    // From {5, 3, 2, 2}: x = 5 − 3 − 2 = 0 and y = 5, the old x.
    EXPECT_EQ(group.mask()->bounds, (Rect{0, 5, 2, 2}));
    Document flipped = sample_document();
    flip_document_horizontal(flipped);
    // A horizontal flip maps x to W − x − w with W = 7, so the mask goes to 7 − 5 − 2 = 0. The
    // group bounds below stay put because 7 − 2 − 3 is 2 again.
    EXPECT_EQ(flipped.layers()[1].mask()->bounds, (Rect{0, 3, 2, 2}));
    EXPECT_EQ(flipped.layers()[1].bounds(), (Rect{2, 2, 3, 2}));
    EXPECT_EQ(flipped.layers()[0].mask()->bounds, (Rect{4, 1, 3, 2}));
}

TEST(DocumentTurns, FlipsMirrorChannelsTextPlacementsAndDropLiveShapes) {
    Document document = sample_document();
    flip_document_horizontal(document);
    // Column 0 now holds old column 6, and 6 * 10 + 2 = 62.
    EXPECT_EQ(document.channels()[0].pixels().pixel(0, 2)[0], 62);
    // The text is not redrawn by hand here; its mirroring is recorded as x' = 7 − x in the
    // metadata.
    EXPECT_EQ(parse_layer_affine_transform(document.layers()[2].metadata().at("velmor.text.transform")),
              (LayerAffineTransform{-1, 0, 0, 1, 7, 0}));
    const Layer& shape = document.layers()[3];
    // The path itself survives the flip: its x range 1..4 becomes 7 − 4 = 3 to 7 − 1 = 6.
    EXPECT_TRUE(shape.vector_shape()->live_shapes.empty());
    EXPECT_EQ(test::path_box(shape.vector_shape()->path), (std::array<double, 4>{3, 1, 6, 3}));
    // The mirrored pixel (0, 0) of the masked layer is its old right column.
    EXPECT_EQ(document.layers()[0].bounds(), (Rect{2, 0, 4, 3}));
    // The old right column stood at document x = 4, and coded_layer stores x + 1.
    EXPECT_EQ(document.layers()[0].pixels().pixel(0, 0)[0], 5);
}

TEST(QuarterTurns, BuffersTurnPixelByPixelAcrossTiles) {
    const PixelFormat formats[] = {PixelFormat::gray8(), PixelFormat::rgb8(), PixelFormat::rgba8(),
                                   PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                                   PixelFormat{ColorMode::rgb, BitDepth::f32, 4}};
    const int sizes[][2] = {{1, 1}, {7, 3}, {65, 130}};
    for (const PixelFormat& format : formats) {
        for (const auto& size : sizes) {
            PixelBuffer source(size[0], size[1], format);
            std::vector<std::uint8_t>& bytes = source.mutable_bytes();
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // The factor is odd, so the byte pattern repeats only after 256 bytes and
                // neighbouring pixels differ.
                bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
            }
            const std::size_t pixel = bytes_per_pixel(format);
            for (const bool clockwise : {true, false}) {
                const PixelBuffer turned = rotated_buffer_quarter_turn(source, clockwise);
                ASSERT_EQ(turned.width(), size[1]);
                for (int y = 0; y < size[1]; ++y) {
                    for (int x = 0; x < size[0]; ++x) {
                        // In the 7 × 3 buffer, source (0, 0) goes to (2, 0) clockwise and to (0,
                        // 6) counterclockwise.
                        const int tx = clockwise ? size[1] - 1 - y : y;
                        const int ty = clockwise ? x : size[0] - 1 - x;
                        // Comparing raw bytes covers the 16-bit and float formats too, without
                        // reading the pattern as numbers.
                        ASSERT_EQ(std::memcmp(turned.pixel(tx, ty), source.pixel(x, y), pixel), 0);
                    }
                }
            }
        }
    }
    // Mirroring a buffer one pixel wide must leave it as it was.
    PixelBuffer column(1, 3, PixelFormat::rgb8());
    column.pixel(0, 1)[0] = 5;
    PixelBuffer flipped = column;
    flip_pixels_horizontal(flipped);
    EXPECT_EQ(flipped.const_bytes(), column.const_bytes());
}

TEST(LayerTurns, ALayerTurnsAboutItsCentreAndOthersAreLeft) {
    Document document(10, 10, PixelFormat::rgba8());
    document.add_layer(coded_layer(1, "small", Rect{0, 0, 3, 2}));
    document.add_layer(group_of(2, "group", {}));
    PixelBuffer gray(2, 2, PixelFormat::gray8());
    document.add_layer(Layer(3, "gray", gray));
    // The centre is (1.5, 1), so the turned 2 × 3 layer would start at (0.5, −0.5), which goes
    // down to (0, −1). The returned rectangle joins the old and new bounds, covering x 0..3 and y
    // −1..2.
    EXPECT_EQ(rotate_layer_clockwise(document, 1), (Rect{0, -1, 3, 3}));
    EXPECT_EQ(document.layers()[0].bounds(), (Rect{0, -1, 2, 3}));
    // The old bottom-left pixel is now the top-left one.
    EXPECT_EQ(document.layers()[0].pixels().pixel(0, 0)[1], 2);
    // A group, a gray layer and an unknown id are refused, which the empty rectangle reports.
    for (const std::uint64_t id : {std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{99}}) {
        EXPECT_TRUE(flip_layer_horizontal(document, id).empty());
        EXPECT_TRUE(rotate_layer_180(document, id).empty());
    }
    Layer masked = coded_layer(4, "masked", Rect{2, 2, 4, 2});
    masked.set_mask(gray_mask(Rect{2, 2, 1, 2}, 0));
    document.add_layer(std::move(masked));
    EXPECT_EQ(flip_layer_horizontal(document, 4), (Rect{2, 2, 4, 2}));
    // The mask mirrors within the layer's span 2..6, not the canvas: 2 + 6 − 2 − 1 = 5.
    EXPECT_EQ(document.find_layer(4)->mask()->bounds, (Rect{5, 2, 1, 2}));
    EXPECT_EQ(document.find_layer(4)->pixels().pixel(0, 0)[0], 6);
}

}  // namespace
}  // namespace velmor
