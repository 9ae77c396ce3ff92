/*
 * Checks the pyramid of presence bits that build_pixel_presence makes from a layer's alpha, where
 * level 0 holds one bit per pixel and later levels shrink to a single bit. Each test fills a small
 * layer, builds a pyramid over a window and reads the bits back. Two of them pass the result to a
 * shared checker that recomputes the bits by brute force. The rest pin down edge cases: no alpha,
 * clipping, masks and float samples.
 */
#include "render/pixel_presence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor {
namespace {

Layer rgba_layer(int width, int height, PixelFormat format = PixelFormat::rgba8()) {
    Layer layer(7, "paint", PixelBuffer(width, height, format));
    return layer;
}

// Byte offset assumes tightly packed rows of four one-byte channels with alpha last, so this fits
// rgba8 layers only; the float test writes its samples directly.
void set_alpha(Layer& layer, int x, int y, std::uint8_t alpha) {
    PixelBuffer& pixels = layer.pixels();
    pixels.mutable_bytes()[(static_cast<std::size_t>(y) * pixels.width() + x) * 4 + 3] = alpha;
}

// Level 0 against the pixels, and every coarser bit against the 2 × 2 block below it.
void expect_consistent(const PixelPresence& pyramid, const Layer& layer, Rect window) {
    // A fatal assertion returns from this helper only, so the calling test carries on after it.
    ASSERT_FALSE(pyramid.empty());
    const PixelPresenceLevel& base = pyramid.front();
    for (int y = 0; y < base.height; ++y) {
        for (int x = 0; x < base.width; ++x) {
            // Base coordinates are relative to the window, so its origin is added back. The window
            // must therefore start inside the buffer, since clipping would shift that origin.
            const std::uint8_t alpha =
                layer.pixels().const_bytes()[(static_cast<std::size_t>(y + window.y) * layer.pixels().width() +
                                              x + window.x) * 4 + 3];
            ASSERT_EQ(base.test(x, y), alpha != 0) << x << "," << y;
        }
    }
    for (std::size_t i = 1; i < pyramid.size(); ++i) {
        const PixelPresenceLevel& below = pyramid[i - 1];
        const PixelPresenceLevel& level = pyramid[i];
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                bool any = false;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const int bx = 2 * x + dx;
                        const int by = 2 * y + dy;
                        // An odd size leaves the last block partly outside: with 5 columns below,
                        // x = 2 covers columns 4 and 5, and the bounds check must come first so
                        // that test is not called for 5.
                        any = any || (bx < below.width && by < below.height && below.test(bx, by));
                    }
                }
                ASSERT_EQ(level.test(x, y), any) << "level " << i << " " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(pyramid.back().width, 1);
    EXPECT_EQ(pyramid.back().height, 1);
}

TEST(PixelPresence, LayersWithoutAlphaHaveNone) {
    Layer rgb(1, "rgb", PixelBuffer(4, 4, PixelFormat::rgb8()));
    Layer group(2, "group", LayerKind::group);
    Layer empty(3, "empty", LayerKind::pixel);
    for (const Layer* layer : {&rgb, &group, &empty}) {
        EXPECT_FALSE(layer_has_pixel_presence(*layer)) << layer->name();
        EXPECT_TRUE(build_pixel_presence(*layer, {0, 0, 4, 4}).empty()) << layer->name();
    }
    // An alpha channel is enough for the first check, yet a fully transparent layer still gives an
    // empty pyramid.
    Layer transparent = rgba_layer(4, 4);
    EXPECT_TRUE(layer_has_pixel_presence(transparent));
    EXPECT_TRUE(build_pixel_presence(transparent, {0, 0, 4, 4}).empty());
}

TEST(PixelPresence, LevelsHalveRoundingUpToOnePixel) {
    Layer layer = rgba_layer(65, 1);
    // The last column has no right neighbour at level 0, and its bit sits in the second 64-bit
    // word. Its index goes 64, 32, 16, 8, 4, 2, 1, 0, the last column each time, so rounding a
    // width down would lose it.
    set_alpha(layer, 64, 0, 1);
    const PixelPresence pyramid = build_pixel_presence(layer, {0, 0, 65, 1});
    std::vector<int> widths;
    for (const PixelPresenceLevel& level : pyramid) {
        widths.push_back(level.width);
        EXPECT_EQ(level.height, 1);
        EXPECT_EQ(level.words_per_row, (static_cast<std::uint64_t>(level.width) + 63) / 64);
    }
    EXPECT_EQ(widths, (std::vector<int>{65, 33, 17, 9, 5, 3, 2, 1}));
    expect_consistent(pyramid, layer, {0, 0, 65, 1});
}

TEST(PixelPresence, WindowIsClippedToTheBuffer) {
    Layer layer = rgba_layer(10, 6);
    set_alpha(layer, 9, 5, 255);
    // Clipping to 10 x 6 leaves columns 4 to 9 and rows 2 to 5, a 6 x 4 base, and pixel (9, 5)
    // becomes bit (5, 3).
    const PixelPresence pyramid = build_pixel_presence(layer, {4, 2, 100, 100});
    ASSERT_FALSE(pyramid.empty());
    EXPECT_EQ(pyramid.front().width, 6);
    EXPECT_EQ(pyramid.front().height, 4);
    EXPECT_TRUE(pyramid.front().test(5, 3));
    EXPECT_TRUE(build_pixel_presence(layer, {20, 0, 5, 5}).empty());
}

TEST(PixelPresence, MasksHideWhatTheyCover) {
    Layer layer = rgba_layer(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            set_alpha(layer, x, y, 255);
        }
    }
    LayerMask mask;
    mask.bounds = {0, 0, 4, 8};
    mask.pixels = PixelBuffer(4, 8, PixelFormat::gray8());  // black: hides its columns
    // Applies outside the mask bounds, so columns 4 to 7 stay visible.
    mask.default_color = 255;
    layer.set_mask(mask);
    const PixelPresence pyramid = build_pixel_presence(layer, {0, 0, 8, 8});
    ASSERT_FALSE(pyramid.empty());
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pyramid.front().test(x, 3), x >= 4) << x;
    }
    mask.disabled = true;
    layer.set_mask(mask);
    EXPECT_TRUE(build_pixel_presence(layer, {0, 0, 8, 8}).front().test(0, 0));
}

TEST(PixelPresence, DeepAlphaCounts) {
    Layer deep = rgba_layer(3, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    auto* samples = reinterpret_cast<float*>(deep.pixels().mutable_bytes().data());
    // Tiny but above zero, so it must count; scaled to 8 bits it would be about 0.26 and round to
    // 0. The negative alpha below must not count.
    samples[1 * 4 + 3] = 0.001f;
    samples[2 * 4 + 3] = -1.0f;
    const PixelPresence pyramid = build_pixel_presence(deep, {0, 0, 3, 1});
    ASSERT_FALSE(pyramid.empty());
    EXPECT_FALSE(pyramid.front().test(0, 0));
    EXPECT_TRUE(pyramid.front().test(1, 0));
    EXPECT_FALSE(pyramid.front().test(2, 0));
}

TEST(PixelPresence, BandedBuildsMatchThePixels) {
    // Large enough to be filled in row bands, with odd sizes at every level.
    Layer layer = rgba_layer(1031, 777);
    // A fixed seed keeps failures repeatable. Positions drawn twice do no harm, because the same
    // alpha is written again.
    std::mt19937 random(5);
    for (int i = 0; i < 4000; ++i) {
        set_alpha(layer, static_cast<int>(random() % 1031), static_cast<int>(random() % 777), 3);
    }
    // Ends exactly at the buffer edges, 1 + 1030 = 1031 and 2 + 775 = 777, so nothing is clipped,
    // while the nonzero origin exercises the offset.
    const Rect window{1, 2, 1030, 775};
    expect_consistent(build_pixel_presence(layer, window), layer, window);
}

}  // namespace
}  // namespace velmor
