#include "core/vector/path_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor {
namespace {

using raster_detail::DPoint;
using raster_detail::offset_open_polyline;

void expect_points(const std::vector<DPoint>& actual, const std::vector<DPoint>& expected, double tolerance = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << i;
    }
}

TEST(OpenPathOffset, StraightLinesAndRightAngles) {
    struct Case {
        std::vector<DPoint> input;
        double d;
        std::vector<DPoint> expected;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}}, 2, {{0, 2}, {10, 2}}},
        {{{0, 0}, {10, 0}}, -2, {{0, -2}, {10, -2}}},
        // Inner side of the turn as seen on screen, then the outer side.
        {{{0, 0}, {10, 0}, {10, 10}}, 2, {{0, 2}, {8, 2}, {8, 10}}},
        {{{0, 0}, {10, 0}, {10, 10}}, -2, {{0, -2}, {12, -2}, {12, 10}}},
        // A U narrower than twice the offset: the fold-back is dropped and the
        // two antiparallel sides are bridged by a step.
        {{{0, 0}, {10, 0}, {10, 3}, {0, 3}}, 2, {{0, 2}, {10, 2}, {10, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        expect_points(offset_open_polyline(c.input, c.d, {}), c.expected);
    }
}

TEST(OpenPathOffset, HairpinBecomesATwoPointStep) {
    const std::vector<DPoint> hairpin{{0, 0}, {10, 0}, {0, 0.5}};
    const std::vector<DPoint> out = offset_open_polyline(hairpin, 1, {});
    const double len = std::hypot(10.0, 0.5);
    const DPoint n1{-0.5 / len, -10.0 / len};
    expect_points(out, {{0, 1}, {10, 1}, {10 + n1.x, n1.y}, {n1.x, 0.5 + n1.y}});
}

TEST(OpenPathOffset, SinglePointPolylinesMoveAlongTheRunDirection) {
    const std::vector<DPoint> dot{{5, 5}, {5, 5}};
    expect_points(offset_open_polyline(dot, 2, {1, 0}), {{5, 7}, {5, 7}});
    expect_points(offset_open_polyline(dot, -2, {0, 1}), {{7, 5}, {7, 5}});
    expect_points(offset_open_polyline(dot, 2, {}), dot);
    EXPECT_TRUE(offset_open_polyline(std::vector<DPoint>{}, 2, {1, 0}).empty());
}

TEST(OpenPathOffset, TheLastPointIsAlwaysKept) {
    const std::vector<DPoint> pts{{0, 0}, {10, 0}, {10.1, 0}};
    expect_points(offset_open_polyline(pts, 2, {}), {{0, 2}, {10.1, 2}});
}

TEST(OpenPathOffset, ToleranceGrowsWithTheDistance) {
    // The middle point is 0.6 from the first and 0.01 off the line: thinned out
    // at d = 8 (tolerance 0.707), kept at d = 0.1 (tolerance 0.125).
    const std::vector<DPoint> pts{{0, 0}, {0.6, 0.01}, {10, 0}};
    EXPECT_EQ(offset_open_polyline(pts, 8, {}).size(), 2u);
    EXPECT_EQ(offset_open_polyline(pts, 0.1, {}).size(), 3u);
    // A point that bends the line by more than 1/32 pixel survives thinning.
    const std::vector<DPoint> bent{{0, 0}, {0.3, 0.2}, {10, 0}};
    EXPECT_EQ(offset_open_polyline(bent, 8, {}).size(), 3u);
}

TEST(OpenPathOffset, OffsetLiesAtTheDistanceFromASmoothCurve) {
    std::vector<DPoint> arc;
    for (int i = 0; i <= 64; ++i) {
        const double a = i * 3.14159265358979 / 64.0;
        arc.push_back({50 + 20 * std::cos(a), 50 + 20 * std::sin(a)});
    }
    // The arc runs clockwise on screen; its right-hand side is the centre.
    for (const double d : {3.0, -3.0}) {
        const std::vector<DPoint> out = offset_open_polyline(arc, d, {});
        ASSERT_GE(out.size(), 2u);
        for (const DPoint& p : out) {
            EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 20 - d, 0.05) << d;
        }
    }
}

}  // namespace
}  // namespace velmor
