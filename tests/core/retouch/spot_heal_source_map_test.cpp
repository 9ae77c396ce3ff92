/*
 * Checks where a healed spot takes its replacement pixels from. spot_heal_source_map gets a mask
 * of painted pixels, the rectangle it covers and the canvas size, and returns a map that sends a
 * painted pixel to its source by a mirror or a shift. Several candidates may qualify; the
 * alternative number picks one and wraps around. An optional second mask excludes areas as
 * sources. When no source exists the map is still usable and returns its input.
 */
#include "core/retouch/spot_heal_source_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

using Point = SpotHealSourceMap::Point;

// A mask over `rect` painted on the given canvas pixels.
std::vector<unsigned char> painted(Rect rect, const std::vector<Point>& pixels) {
    // The mask covers just the rectangle, row by row, so canvas coordinates lose its origin first:
    // 50, 50 in a rectangle at 49, 49 of width 3 becomes 1 · 3 + 1 = 4. The points must lie inside
    // the rectangle.
    std::vector<unsigned char> mask(static_cast<std::size_t>(rect.width) * rect.height, 0);
    for (const Point& p : pixels) {
        mask[static_cast<std::size_t>(p.y - rect.y) * rect.width + (p.x - rect.x)] = 255;
    }
    return mask;
}

TEST(SpotHealSourceMapTest, OnePixelMirrorsAcrossTheLineBeyondTheNearestGap) {
    const Rect rect{49, 49, 3, 3};
    const std::vector<unsigned char> mask = painted(rect, {{50, 50}});
    const SpotHealSourceMap map = spot_heal_source_map(mask.data(), rect, 100, 100, 2, 0, nullptr, Rect{});
    ASSERT_TRUE(map.found);
    EXPECT_TRUE(map.mirror);
    EXPECT_DOUBLE_EQ(map.dir_x, 0.0);
    EXPECT_DOUBLE_EQ(map.dir_y, -1.0);
    EXPECT_DOUBLE_EQ(map.point_y, 47.0);
    // The mirror line is at y = 47, so row 50 goes to 2 · 47 - 50 = 44.
    EXPECT_EQ(map.map(50, 50), (Point{50, 44}));
    EXPECT_EQ(map.alternatives, 8);
}

TEST(SpotHealSourceMapTest, NothingToSampleOrNothingPaintedGivesTheEmptyMap) {
    const Rect rect{10, 10, 4, 3};
    const std::vector<unsigned char> full(12, 255);
    const std::vector<unsigned char> none(12, 0);
    struct Case {
        const unsigned char* mask;
        Rect rect;
        int width;
    };
    // A fully painted rectangle finds nothing even with canvas all around it, for it contains no
    // unpainted gap to start from. The other cases have no painted pixel, no mask, or an empty
    // rectangle or canvas.
    for (const Case& c : {Case{full.data(), rect, 100}, Case{none.data(), rect, 100}, Case{nullptr, rect, 100},
                          Case{full.data(), Rect{10, 10, 0, 3}, 100}, Case{none.data(), rect, 0}}) {
        const SpotHealSourceMap map = spot_heal_source_map(c.mask, c.rect, c.width, 100, 2, 0, nullptr, Rect{});
        EXPECT_FALSE(map.found);
        EXPECT_EQ(map.alternatives, 0);
        // Without a source the map is the identity, so a caller that ignores found reads the pixel
        // itself.
        EXPECT_EQ(map.map(7, 9), (Point{7, 9}));
    }
}

TEST(SpotHealSourceMapTest, CandidatesThatFetchFromOffTheCanvasAreRejected) {
    // A stroke against the left edge: its gap lies to the left, outside the canvas.
    const Rect rect{0, 20, 8, 5};
    std::vector<Point> stroke;
    for (int y = 21; y <= 23; ++y) {
        for (int x = 1; x <= 6; ++x) {
            stroke.push_back({x, y});
        }
    }
    const std::vector<unsigned char> mask = painted(rect, stroke);
    // The number of candidates may be lower than 8; higher numbers wrap around, so every candidate
    // up to the eighth is tried.
    for (int alternative = 0; alternative < 8; ++alternative) {
        const SpotHealSourceMap map = spot_heal_source_map(mask.data(), rect, 40, 40, 2, alternative, nullptr, Rect{});
        ASSERT_TRUE(map.found);
        for (const Point& p : stroke) {
            const Point s = map.map(p.x, p.y);
            EXPECT_GE(s.x, 0);
            EXPECT_GE(s.y, 0);
            // A source that is itself painted would copy the blemish back. The containment test
            // comes first because the mask has no entry for points outside the rectangle.
            EXPECT_FALSE(rect.contains(s.x, s.y) && mask[(s.y - rect.y) * rect.width + (s.x - rect.x)] != 0);
        }
    }
}

TEST(SpotHealSourceMapTest, AlternativesCountFromEitherEnd) {
    // A 3 x 1 canvas: only the one-pixel shifts left and right of the centre pixel stay on it.
    const Rect rect{0, 0, 3, 1};
    const std::vector<unsigned char> mask = painted(rect, {{1, 0}});
    const auto pick = [&](int alternative) {
        return spot_heal_source_map(mask.data(), rect, 3, 1, 0, alternative, nullptr, Rect{});
    };
    const SpotHealSourceMap first = pick(0);
    ASSERT_TRUE(first.found);
    const int n = first.alternatives;
    ASSERT_GE(n, 2);
    struct Case {
        int alternative;
        int index;
    };
    // Numbers wrap in both directions: -1 is the last candidate, n is the first again, and 5 is
    // reduced modulo n.
    for (const Case& c : {Case{1, 1 % n}, Case{-1, n - 1}, Case{5, 5 % n}, Case{n, 0}}) {
        const SpotHealSourceMap got = pick(c.alternative);
        const SpotHealSourceMap want = pick(c.index);
        EXPECT_EQ(got.map(1, 0), want.map(1, 0)) << c.alternative;
        EXPECT_EQ(got.mirror, want.mirror) << c.alternative;
        EXPECT_DOUBLE_EQ(got.dir_x, want.dir_x) << c.alternative;
    }
    // Without this, the comparisons above would also pass if all the numbers gave the same source.
    EXPECT_NE(pick(0).map(1, 0), pick(1).map(1, 0));
}

TEST(SpotHealSourceMapTest, AnExcludedAreaOverEverySourceLeavesTheFewestUnusable) {
    const Rect rect{49, 49, 3, 3};
    const std::vector<unsigned char> mask = painted(rect, {{50, 50}});
    const Rect everything{0, 0, 100, 100};
    const std::vector<unsigned char> excluded(100 * 100, 1);
    const SpotHealSourceMap map = spot_heal_source_map(mask.data(), rect, 100, 100, 2, 3, excluded.data(), everything);
    ASSERT_TRUE(map.found);
    // With the whole canvas excluded no candidate is clean, yet healing still gets one. That
    // leaves a single choice, so the requested alternative 3 wraps to it.
    EXPECT_EQ(map.alternatives, 1);
    // The earliest among equals: the first mirror.
    EXPECT_TRUE(map.mirror);
    EXPECT_EQ(map.map(50, 50), (Point{50, 44}));
}

TEST(SpotHealSourceMapTest, AShiftMovesByTwiceTheReachPlusTheMarginAndOne) {
    // The fields are set by hand to test the mapping alone. With mirror left off, the offset is
    // direction times distance: 3 + 1.0 · 9 = 12.
    SpotHealSourceMap map;
    map.found = true;
    map.dir_x = 1.0;
    map.distance = 9.0;
    EXPECT_EQ(map.map(3, 4), (Point{12, 4}));
    // Rounding is half away from zero.
    map.dir_x = 0.5;
    map.dir_y = -0.5;
    map.distance = 1.0;
    // Rounding half to even would give 0, 0 here.
    EXPECT_EQ(map.map(0, 0), (Point{1, -1}));
}

}  // namespace
}  // namespace velmor
