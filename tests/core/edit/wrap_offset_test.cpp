/*
 * Checks the wrapping offset, where content pushed over one canvas edge comes back in at the
 * opposite one. A bare pixel roll is tested first, then whole documents with layers smaller than,
 * equal to and larger than the canvas, a mask, a text layer and a channel. Noise pixels make a
 * misplaced row or column show up in the byte comparisons. Negative offsets wrap too, so on a
 * canvas 8 high a shift by -3 lands where a shift by 5 would.
 */
#include "core/edit/wrap_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

// The noise is made as RGBA. For a three-channel format the first three samples of each pixel are
// copied over and alpha is dropped.
Layer pixel_layer(std::uint64_t id, Rect bounds, std::uint32_t seed, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer pixels = test::noise_rgba8(bounds.width, bounds.height, seed);
    if (format.channel_count == 3) {
        PixelBuffer rgb(bounds.width, bounds.height, format);
        for (int y = 0; y < bounds.height; ++y) {
            for (int x = 0; x < bounds.width; ++x) {
                std::copy_n(pixels.pixel(x, y), 3, rgb.pixel(x, y));
            }
        }
        pixels = std::move(rgb);
    }
    Layer layer(id, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

// The height needs no check of its own: with equal format and width, a different height gives a
// different number of bytes, and the range comparison fails on that.
bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
    return a.format() == b.format() && a.width() == b.width() && std::ranges::equal(a.data(), b.data());
}

TEST(WrapRolledPixels, EveryPixelMovesByTheOffsetAroundTheEdges) {
    const PixelBuffer source = test::noise_rgba8(5, 3, 9);
    const PixelBuffer rolled = wrap_rolled_pixels(source, 4, 1);  // 4 is one column left
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // For example, pixel (1, 2) moves to column 5 % 5 = 0 and row 3 % 3 = 0.
            EXPECT_TRUE(std::equal(source.pixel(x, y), source.pixel(x, y) + 4, rolled.pixel((x + 4) % 5, (y + 1) % 3)));
        }
    }
}

TEST(WrapOffset, AZeroOffsetChangesNothingAndTwoShiftsRestoreEveryLayer) {
    Document document(10, 8, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, {0, 0, 10, 8}, 1, PixelFormat::rgb8()));
    document.add_layer(pixel_layer(2, {-3, -2, 17, 12}, 2));
    document.add_layer(pixel_layer(3, {6, 5, 3, 2}, 3));
    LayerMask mask;
    mask.bounds = {2, 2, 3, 3};
    mask.pixels = PixelBuffer(3, 3, PixelFormat::gray8());
    mask.default_color = 255;
    document.find_layer(2)->set_mask(mask);
    const Document before = document;
    wrap_offset_document(document, 0, 0);
    EXPECT_TRUE(same_bytes(document.find_layer(2)->pixels(), before.find_layer(2)->pixels()));

    wrap_offset_document(document, 5, -3);
    // The smaller layer covers the canvas now, transparent outside its old pixels.
    EXPECT_EQ(document.find_layer(3)->bounds(), (Rect{0, 0, 10, 8}));
    EXPECT_EQ(document.find_layer(3)->pixels().pixel(0, 0)[3], 0);
    // The old top-left pixel was at (6, 5) on the canvas and now sits at (1, 2). The row is
    // written with + 5 because that equals -3 modulo 8 and avoids a negative remainder.
    EXPECT_TRUE(std::equal(before.find_layer(3)->pixels().pixel(0, 0), before.find_layer(3)->pixels().pixel(0, 0) + 4,
                           document.find_layer(3)->pixels().pixel((6 + 5) % 10, (5 + 5) % 8)));
    // The mask covers the canvas, its default outside the old rectangle, and wraps.
    const LayerMask& shifted_mask = *document.find_layer(2)->mask();
    // Subtracting the bounds turns canvas coordinates into mask coordinates. The mask corner at
    // (2, 2), value 0, has moved to (7, 7), and its old place now shows the default 255.
    EXPECT_EQ(*shifted_mask.pixels.pixel(-shifted_mask.bounds.x + 7, -shifted_mask.bounds.y + 7), 0);
    EXPECT_EQ(*shifted_mask.pixels.pixel(-shifted_mask.bounds.x + 2, -shifted_mask.bounds.y + 2), 255);
    // Pixels outside the canvas stay where they were.
    const Layer& large = *document.find_layer(2);
    EXPECT_EQ(large.bounds(), (Rect{-3, -2, 17, 12}));
    // The buffer's (0, 0) lies at (-3, -2) on the canvas, so the wrap must leave it alone.
    EXPECT_TRUE(std::equal(large.pixels().pixel(0, 0), large.pixels().pixel(0, 0) + 4,
                           before.find_layer(2)->pixels().pixel(0, 0)));

    wrap_offset_document(document, -5, 3);
    // Layer 3 is left out because it had already grown from 3 x 2 to the canvas size.
    for (const std::uint64_t id : {1u, 2u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(document.find_layer(id)->bounds(), before.find_layer(id)->bounds());
        EXPECT_TRUE(same_bytes(document.find_layer(id)->pixels(), before.find_layer(id)->pixels()));
    }
}

TEST(WrapOffset, RowBandsRollAsOneThreadDoes) {
    Document shifted[2] = {Document(200, 150, PixelFormat::rgba8()), Document(200, 150, PixelFormat::rgba8())};
    for (const int scalar : {0, 1}) {
        // Filled in the second run alone and destroyed with its iteration. The first run therefore
        // uses the default threading and the second a single thread, on identical input.
        std::optional<test::ScopedEnv> one_thread;
        if (scalar == 1) {
            one_thread.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        Document& document = shifted[scalar];
        document.add_layer(pixel_layer(1, {0, 0, 200, 150}, 4));
        document.add_layer(pixel_layer(2, {-7, -5, 230, 170}, 5));
        wrap_offset_document(document, 77, -31);
    }
    for (const std::uint64_t id : {1u, 2u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shifted[0].find_layer(id)->bounds(), shifted[1].find_layer(id)->bounds());
        EXPECT_TRUE(same_bytes(shifted[0].find_layer(id)->pixels(), shifted[1].find_layer(id)->pixels()));
    }
    const PixelBuffer source = test::noise_rgba8(200, 150, 4);
    // Agreement between the runs isn't enough, since both could be wrong in the same way. Pixel
    // (0, 0) has to arrive at column 77 and row 150 - 31 = 119.
    EXPECT_TRUE(
        std::equal(source.pixel(0, 0), source.pixel(0, 0) + 4, shifted[0].find_layer(1)->pixels().pixel(77, 119)));
}

TEST(WrapOffset, TextLayersMoveAndChannelsWrap) {
    Document document(6, 4, PixelFormat::rgba8());
    Layer text(1, "text", LayerKind::text);
    text.set_bounds({1, 1, 2, 2});
    document.add_layer(std::move(text));
    PixelBuffer channel(6, 4, PixelFormat::gray8());
    *channel.pixel(0, 0) = 200;
    document.channels().push_back(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha, channel));
    wrap_offset_document(document, -1, 6);
    // The text layer is moved as a whole and doesn't wrap: y goes from 1 to 7, below a canvas that
    // is 4 high. The channel does wrap, so its pixel goes to column -1 + 6 = 5 and row 6 % 4 = 2.
    EXPECT_EQ(document.find_layer(1)->bounds(), (Rect{0, 7, 2, 2}));
    EXPECT_EQ(*document.channels()[0].pixels().pixel(5, 2), 200);
}

}  // namespace
}  // namespace velmor
