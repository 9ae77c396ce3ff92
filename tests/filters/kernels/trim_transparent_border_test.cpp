/*
 * Checks the cut of a buffer down to the box of its visible pixels, where visible means alpha
 * above zero at 8, 16 and 32 bits. The function changes the buffer passed in and returns its new
 * bounds in the outer coordinate system, so the tests compare both. When nothing is visible a
 * fallback rectangle in those same outer coordinates is used, provided it is usable. Where there
 * is nothing to cut, the storage address must stay the same, not merely the bytes.
 */
#include "filters/kernels/trim_transparent_border.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace velmor {
namespace {

constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// Colour channels carry (x, y, x + y) so that a crop shows where it came from.
PixelBuffer marked(int width, int height, PixelFormat format, const std::vector<std::pair<int, int>>& visible,
                   float alpha = 255.0f) {
    // Pixels not listed keep alpha 0 and so count as invisible. The default alpha 255 is full
    // opacity on the scale store_pixel takes.
    PixelBuffer buffer(width, height, format);
    for (const auto& [x, y] : visible) {
        store_pixel(format, buffer.pixel(x, y),
                    {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + y), alpha});
    }
    return buffer;
}

TEST(TrimTransparentBorder, CutsToTheVisibleBoxAtEveryDepth) {
    for (const PixelFormat format : {PixelFormat::rgba8(), kRgba16, kRgba32}) {
        PixelBuffer pixels = marked(10, 10, format, {{3, 7}});
        // The box starts at buffer pixel (3, 7), so the bounds move to (100 + 3, 200 + 7) and
        // shrink to 1 x 1.
        EXPECT_EQ(trim_transparent_border(pixels, {100, 200, 10, 10}, {}), (Rect{103, 207, 1, 1}));
        ASSERT_EQ(pixels.width(), 1);
        ASSERT_EQ(pixels.height(), 1);
        EXPECT_EQ(pixels.format(), format);
        const std::array<float, 4> v = load_pixel(format, pixels.pixel(0, 0));
        EXPECT_EQ(v[0], 3.0f);
        EXPECT_EQ(v[1], 7.0f);

        pixels = marked(10, 10, format, {{2, 1}, {8, 3}, {5, 6}});
        // Visible columns run from 2 to 8 and rows from 1 to 6, giving 7 x 6. The origin moves
        // from (-4, -4) to (-4 + 2, -4 + 1).
        EXPECT_EQ(trim_transparent_border(pixels, {-4, -4, 10, 10}, {}), (Rect{-2, -3, 7, 6}));
        EXPECT_EQ(load_pixel(format, pixels.pixel(6, 2))[2], 11.0f);  // source pixel (8, 3)
    }
}

TEST(TrimTransparentBorder, DeepAlphaAboveZeroIsVisible) {
    // The smallest positive 32-bit alpha counts; 0, −1 and NaN do not.
    PixelBuffer pixels(6, 6, kRgba32);
    const float samples[] = {1e-30f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::pair<int, int> at[] = {{4, 4}, {0, 0}, {5, 5}, {0, 5}};
    for (int i = 0; i < 4; ++i) {
        // Alpha is the fourth float, at byte 12. The bits are written directly, without a
        // conversion that might alter the tiny or NaN value. Three of the samples lie in corners,
        // so counting any of them would visibly widen the box.
        std::memcpy(pixels.pixel(at[i].first, at[i].second) + 12, &samples[i], 4);
    }
    EXPECT_EQ(trim_transparent_border(pixels, {0, 0, 6, 6}, {}), (Rect{4, 4, 1, 1}));

    PixelBuffer sixteen(6, 6, kRgba16);
    // One step out of 65535 would vanish if alpha were reduced to 8 bits before the test. It sits
    // at byte 6, after three 2-byte colours.
    const std::uint16_t one = 1;
    std::memcpy(sixteen.pixel(2, 3) + 6, &one, 2);
    EXPECT_EQ(trim_transparent_border(sixteen, {0, 0, 6, 6}, {}), (Rect{2, 3, 1, 1}));
}

TEST(TrimTransparentBorder, FallsBackWhenNothingIsVisible) {
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    pixels.pixel(5, 5)[0] = 77;  // colour without alpha stays invisible
    PixelBuffer kept = pixels;
    // The buffer covers -5 to 5 on both axes, so the fallback's (0, 0) is buffer pixel (5, 5), the
    // one marked above.
    EXPECT_EQ(trim_transparent_border(pixels, {-5, -5, 10, 10}, {0, 0, 4, 4}), (Rect{0, 0, 4, 4}));
    ASSERT_EQ(pixels.width(), 4);
    EXPECT_EQ(pixels.pixel(0, 0)[0], 77);  // the block starts at buffer pixel (5, 5)
    EXPECT_EQ(kept.width(), 10);           // other holders keep the untrimmed pixels

    // One is empty and the others reach past the right, bottom, left or top edge of the bounds.
    // None is clipped to fit; the call then leaves pixels and bounds as they were.
    const Rect unusable[] = {{0, 0, 0, 4}, {0, 0, 6, 4}, {0, 0, 4, 6}, {-6, 0, 2, 2}, {0, -6, 2, 2}};
    for (const Rect& fallback : unusable) {
        PixelBuffer same = kept;
        EXPECT_EQ(trim_transparent_border(same, {-5, -5, 10, 10}, fallback), (Rect{-5, -5, 10, 10}));
        EXPECT_EQ(same.width(), 10);
        // Equal addresses mean the copy still shares its storage with kept. Both sides are read as
        // const so that the check itself doesn't ask for writable access.
        EXPECT_EQ(std::as_const(same).data().data(), std::as_const(kept).data().data());  // not touched
    }
}

TEST(TrimTransparentBorder, LeavesUntrimmableBuffersAlone) {
    // Visible pixels on all four edges, holes inside.
    PixelBuffer edges = marked(7, 5, PixelFormat::rgba8(), {{0, 2}, {6, 0}, {3, 4}});
    const std::uint8_t* storage = std::as_const(edges).data().data();
    // Three pixels touch all four edges, since (6, 0) lies on both the top and the right. The
    // bounds deliberately don't match the 7 x 5 buffer and must come back as given.
    EXPECT_EQ(trim_transparent_border(edges, {1, 2, 99, 99}, {}), (Rect{1, 2, 99, 99}));
    EXPECT_EQ(std::as_const(edges).data().data(), storage);

    // Without alpha nothing is ever trimmed.
    for (const PixelFormat format : {PixelFormat::rgb8(), PixelFormat::rgb16(), PixelFormat::gray8(),
                                     PixelFormat{ColorMode::gray, BitDepth::u8, 2}}) {
        PixelBuffer opaque(8, 8, format);
        // The fallback lies inside the bounds, yet must be ignored because these formats have no
        // alpha to test.
        EXPECT_EQ(trim_transparent_border(opaque, {3, 3, 8, 8}, {4, 4, 1, 1}), (Rect{3, 3, 8, 8}));
        EXPECT_EQ(opaque.width(), 8);
    }
    PixelBuffer empty(0, 5, PixelFormat::rgba8());
    // A buffer without pixels returns its bounds at once, again without using the fallback.
    EXPECT_EQ(trim_transparent_border(empty, {1, 1, 0, 5}, {1, 1, 1, 1}), (Rect{1, 1, 0, 5}));
}

TEST(TrimTransparentBorder, LargeBuffersScanInBandsAlike) {
    // Big enough to be split into row bands; the box must still be exact.
    for (const auto& [width, height] : {std::pair{2301, 2300}, std::pair{17, 300000}}) {
        // The first pixel sets the top of the box, the second the right, and the third the left
        // and the bottom. They lie in distant rows, so the box is right only if the results of
        // separate bands are merged on all sides.
        const std::pair<int, int> corners[] = {{width / 3, 1}, {width - 2, height / 2}, {1, height - 3}};
        PixelBuffer pixels = marked(width, height, PixelFormat::rgba8(), {std::begin(corners), std::end(corners)}, 1.0f);
        // Columns 1 to width - 2 and rows 1 to height - 3 are kept: for 2301 x 2300 that is 2299 x
        // 2297.
        EXPECT_EQ(trim_transparent_border(pixels, {0, 0, width, height}, {}), (Rect{1, 1, width - 2, height - 3}));
        // The second pixel, moved by the new origin (1, 1). Its alpha of 1 is the lowest visible
        // 8-bit value and must survive the crop.
        EXPECT_EQ(pixels.pixel(width - 3, height / 2 - 1)[3], 1);
    }
}

}  // namespace
}  // namespace velmor
