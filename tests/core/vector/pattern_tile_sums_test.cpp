/*
 * These tests cover summed tables over a repeating pattern tile and the sampler that uses them to
 * average large boxes at small scales. A table answers prefix queries at any coordinate, and
 * differences of prefixes give box totals even when the 32-bit sums wrap. Tables come from a small
 * shared cache keyed by pixel storage; a tile that is too large gets none, and the sampler then
 * averages its pixels directly. The last test holds both routes to the same answer.
 */
#include "core/vector/pattern_tile_sums.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/pattern_tile_sampler.h"

namespace velmor {
namespace {

using Sums = std::array<std::uint32_t, 4>;

// The second alpha decides the table's layout: 255 makes the tile fully opaque and gives three
// channels, anything lower gives four.
PixelBuffer two_pixel_tile(std::uint8_t second_alpha) {
    PixelBuffer tile(2, 1, PixelFormat::rgba8());
    const std::array<std::uint8_t, 8> bytes{10, 20, 30, 255, 1, 2, 3, second_alpha};
    std::copy(bytes.begin(), bytes.end(), tile.pixel(0, 0));
    return tile;
}

TEST(PatternTileSums, PrefixesRepeatTheTileInBothDirections) {
    const PatternTileSums opaque(two_pixel_tile(255));
    EXPECT_EQ(opaque.channels, 3);
    struct Case {
        std::int64_t x, y;
        Sums expected;
    };
    // A prefix covers the columns left of x and the rows above y. At (2, 3) that is one full tile
    // width over three repeated rows, so red is 3 * (10 + 1) = 33.
    const Case cases[] = {
        {2, 1, {11, 22, 33, 7}},
        {4, 1, {22, 44, 66, 7}},
        {1, 1, {10, 20, 30, 7}},
        {0, 5, {0, 0, 0, 7}},
        {2, 3, {33, 66, 99, 7}},
        // One column to the left: minus the last column, modulo 2^32.
        {-1, 1, {0u - 1u, 0u - 2u, 0u - 3u, 7}},
    };
    for (const Case& c : cases) {
        // The slots start at 7 because an opaque table leaves the fourth one untouched, and the
        // expected values rely on that.
        Sums result{7, 7, 7, 7};
        opaque.prefix(c.x, c.y, result);
        EXPECT_EQ(result, c.expected) << c.x << ", " << c.y;
    }
    // The box from x = -1 to 1 holds pixel (1, 0) and pixel (0, 0).
    Sums right{}, left{};
    opaque.prefix(1, 1, right);
    opaque.prefix(-1, 1, left);
    // Unsigned subtraction undoes the wrap: 10 - (0 - 1) = 11, the red of both pixels.
    EXPECT_EQ(right[0] - left[0], 11u);

    const PatternTileSums translucent(two_pixel_tile(0));
    EXPECT_EQ(translucent.channels, 4);
    Sums result{};
    translucent.prefix(2, 1, result);
    // Colours are summed without weighting by alpha: the second pixel is fully transparent, yet
    // red is still 10 + 1 = 11.
    EXPECT_EQ(result, (Sums{11, 22, 33, 255}));

    // An empty tile still has one entry of zeros, so a query at any coordinate can be answered,
    // and it overwrites all four slots.
    const PatternTileSums empty{PixelBuffer()};
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.sums, (std::vector<std::uint32_t>{0, 0, 0, 0}));
    Sums zero{9, 9, 9, 9};
    empty.prefix(-5, 8, zero);
    EXPECT_EQ(zero, (Sums{0, 0, 0, 0}));
}

TEST(PatternTileSums, TheSharedCacheKeepsTheTwoLastTilesByStorage) {
    // The four tiles hold the same bytes in separate storage, so a cache hit can only come from
    // shared storage, not from equal content.
    PixelBuffer a = two_pixel_tile(255);
    const PixelBuffer b = two_pixel_tile(255);
    const PixelBuffer c = two_pixel_tile(255);
    const PixelBuffer d = two_pixel_tile(255);
    const auto first = shared_pattern_tile_sums(a);
    // A copy shares the storage and so the table.
    EXPECT_EQ(shared_pattern_tile_sums(PixelBuffer(a)), first);
    // A, B, A, D, A: A stays cached.
    (void)shared_pattern_tile_sums(b);
    EXPECT_EQ(shared_pattern_tile_sums(a), first);
    (void)shared_pattern_tile_sums(d);
    // The hit on a just before d arrived made b the older entry, so d replaced b and not a.
    EXPECT_EQ(shared_pattern_tile_sums(a), first);
    // Three other tiles in turn evict it.
    (void)shared_pattern_tile_sums(b);
    (void)shared_pattern_tile_sums(c);
    // After its last hit, a shared the cache with d. Then b replaced d and c replaced a, so this
    // call has to build a new table.
    const auto rebuilt = shared_pattern_tile_sums(a);
    EXPECT_NE(rebuilt, first);
    // Editing unshares the storage: a new table that sees the edit.
    PixelBuffer edited = a;
    edited.pixel(0, 0)[0] = 100;
    const auto fresh = shared_pattern_tile_sums(edited);
    Sums result{};
    fresh->prefix(1, 1, result);
    EXPECT_EQ(result[0], 100u);
    // The edited copy replaced c, the older entry, so the table for a is still the one just
    // rebuilt.
    EXPECT_EQ(shared_pattern_tile_sums(a), rebuilt);
}

TEST(PatternTileSums, TilesBeyondTheCapGetNoTableAndAreAveragedDirectly) {
    // This is one column wider than the 4096 by 4096 tile that does get a table in the next test.
    const PixelBuffer large(4097, 4096, PixelFormat::rgba8());
    EXPECT_EQ(shared_pattern_tile_sums(large), nullptr);
    const Layer layer(1, "l", PixelBuffer(1, 1, PixelFormat::rgba8()));
    const PatternTileSampler sampler(large, layer, 0.05f, 0.0f, false, 0.0f, 0.0f);
    EXPECT_TRUE(sampler.minified());
    EXPECT_FALSE(sampler.has_sums());
    EXPECT_EQ(sampler.sample(3, 3).alpha, 0.0f);
}

TEST(PatternTileSampling, SmallScalesAverageBoxesFromTheSums) {
    const Layer layer(1, "l", PixelBuffer(1, 1, PixelFormat::rgba8()));
    const PatternTileSampler tenth(two_pixel_tile(255), layer, 0.1f, 0.0f, false, 0.0f, 0.0f);
    ASSERT_TRUE(tenth.has_sums());
    const PatternTileSample sample = tenth.sample(0, 0);
    // At scale 0.1 a pixel covers ten tile columns, five of each colour. The averages 5.5, 11 and
    // 16.5 round to 6, 11 and 17.
    EXPECT_EQ(sample.color, (RgbColor{6, 11, 17}));
    EXPECT_EQ(sample.alpha, 1.0f);

    // The whole tile's sums wrap modulo 2^32; boxes stay exact.
    PixelBuffer white(4096, 4096, PixelFormat::rgba8());
    white.clear(255);
    const PatternTileSampler hundredth(white, layer, 0.01f, 0.0f, false, 0.0f, 0.0f);
    ASSERT_TRUE(hundredth.has_sums());
    // The last position lies near tile column 20000 and row 100000, where prefixes go far beyond
    // 2^32. The box itself totals 100 * 100 * 255 = 2,550,000 per channel, which fits, so the
    // differences recover it.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {40, 40}, {-3, 17}, {200, 1000}}) {
        const PatternTileSample s = hundredth.sample(x, y);
        EXPECT_EQ(s.color, (RgbColor{255, 255, 255})) << x << ", " << y;
        EXPECT_EQ(s.alpha, 1.0f);
    }
}

TEST(PatternTileSampling, SumsAgreeWithTheDirectBoxAverage) {
    PixelBuffer tile(7, 5, PixelFormat::rgba8());
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* p = tile.pixel(x, y);
            // The cast wraps at 256: pixel (6, 4) gives 222 + 44 = 266, stored as 10. Such jumps
            // between neighbours make a box that is off by a column easier to notice.
            p[0] = static_cast<std::uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<std::uint8_t>(x * y * 13);
            p[2] = static_cast<std::uint8_t>(255 - x * 20);
            // Alpha runs from 100 to 220 and never reaches 255, so the four-channel table is used.
            p[3] = static_cast<std::uint8_t>(100 + y * 30);
        }
    }
    Layer layer(1, "l", PixelBuffer(1, 1, PixelFormat::rgba8()));
    for (const float scale : {0.05f, 0.13f, 0.2f, 0.24f}) {
        // The fractional offsets and mostly non-integer box sizes put box edges between tile
        // pixels, and the loops start at -3 to reach negative coordinates too.
        const PatternTileSampler sampler(tile, layer, scale, 0.0f, false, 1.5f, -2.25f);
        ASSERT_TRUE(sampler.has_sums()) << scale;
        for (int y = -3; y < 6; ++y) {
            for (int x = -3; x < 6; ++x) {
                const PatternTileSample a = sampler.sample_box_from_sums(x, y);
                const PatternTileSample b = sampler.sample_box_direct(x, y);
                // The two routes may round differently, so one level of difference is allowed in
                // colour and its equivalent, 1/255, in alpha.
                EXPECT_NEAR(a.color.r, b.color.r, 1) << scale << " " << x << "," << y;
                EXPECT_NEAR(a.color.g, b.color.g, 1);
                EXPECT_NEAR(a.color.b, b.color.b, 1);
                EXPECT_NEAR(a.alpha, b.alpha, 1.0f / 255.0f);
            }
        }
    }
}

}  // namespace
}  // namespace velmor
