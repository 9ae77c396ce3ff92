/*
 * Checks the outlines generated for line shapes, with and without arrowheads, and the call that
 * moves one end of a line. The table cases turn a parameter record into subpaths and compare the
 * anchors by index, so the starting anchor and the direction count as well as the shape. Clamping
 * is checked by comparing two generated results with each other, and the merged outline of a wide
 * head by comparing painted pixels.
 */
#include "core/vector/line_shape.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;
using Points = std::vector<std::pair<double, double>>;

// Group 7 is what Outlines expects to find as shape_group on the generated subpaths.
LiveShapeParams line(double x0, double y0, double x1, double y1, double weight) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::line;
    p.line_start = {x0, y0};
    p.line_end = {x1, y1};
    p.line_weight = weight;
    p.group = 7;
    return p;
}

LiveShapeParams arrows(LiveShapeParams p, bool start, bool end, double width, double length, int concavity) {
    p.arrow_start = start;
    p.arrow_end = end;
    p.arrow_width = width;
    p.arrow_length = length;
    p.arrow_concavity = concavity;
    return p;
}

std::vector<Points> outline_points(const std::vector<PathSubpath>& subpaths) {
    std::vector<Points> result;
    for (const PathSubpath& s : subpaths) {
        Points points;
        for (const PathAnchor& a : s.anchors) {
            points.push_back(point(a));
        }
        result.push_back(std::move(points));
    }
    return result;
}

// The size checks come before the indexing they protect. A failed ASSERT leaves only this helper,
// so the caller's own checks still run.
void expect_outline(const std::vector<PathSubpath>& actual, const std::vector<Points>& expected) {
    const std::vector<Points> got = outline_points(actual);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), expected[i].size()) << "subpath " << i << ": " << ::testing::PrintToString(got[i]);
        for (std::size_t j = 0; j < got[i].size(); ++j) {
            EXPECT_TRUE(near_point(got[i][j], expected[i][j])) << "subpath " << i << " anchor " << j;
        }
    }
}

TEST(LineShape, Outlines) {
    struct Case {
        const char* name;
        LiveShapeParams params;
        std::vector<Points> expected;
    };
    // A narrow head (width 8 under weight 10) stays a separate subpath and the band starts at its
    // base, x = 20. Concavity 50 shifts the middle anchor of the base by half of the length 20,
    // from 80 to 90. A wide head (10 over 2) joins the band in one outline. Two heads of 20 on a
    // line of 30 are cut to 15 each, which leaves no band, while a lone head of 40 keeps its
    // length and ends past the line at x = 40.
    const Case cases[] = {
        {"ends coincide", line(5, 5, 5, 5, 4), {}},
        {"plain band", line(0, 0, 100, 0, 4), {{{0, 2}, {0, -2}, {100, -2}, {100, 2}}}},
        {"weight 0", line(0, 0, 100, 0, 0), {{{0, 0}, {0, 0}, {100, 0}, {100, 0}}}},
        {"arrow without length", arrows(line(0, 0, 100, 0, 4), true, false, 10, 0, 0),
         {{{0, 2}, {0, -2}, {100, -2}, {100, 2}}}},
        {"narrow head apart from the band", arrows(line(0, 0, 100, 0, 10), true, false, 8, 20, 0),
         {{{20, 5}, {20, -5}, {100, -5}, {100, 5}}, {{0, 0}, {20, 4}, {20, 0}, {20, -4}}}},
        {"narrow notched head at the end", arrows(line(0, 0, 100, 0, 10), false, true, 8, 20, 50),
         {{{0, 5}, {0, -5}, {80, -5}, {80, 5}}, {{100, 0}, {80, -4}, {90, 0}, {80, 4}}}},
        {"narrow heads that meet: only the heads", arrows(line(0, 0, 30, 0, 10), true, true, 8, 20, 0),
         {{{0, 0}, {15, 4}, {15, 0}, {15, -4}}, {{30, 0}, {15, -4}, {15, 0}, {15, 4}}}},
        {"wide start head", arrows(line(0, 0, 100, 0, 2), true, false, 10, 20, 0),
         {{{20, 1}, {20, 5}, {0, 0}, {20, -5}, {20, -1}, {100, -1}, {100, 1}}}},
        {"wide head longer than the line: a dart", arrows(line(0, 0, 30, 0, 2), true, false, 10, 40, 0),
         {{{40, 5}, {0, 0}, {40, -5}, {40, 0}}}},
        {"wide heads shortened where they meet", arrows(line(0, 0, 30, 0, 2), true, true, 10, 20, 0),
         {{{0, 0}, {15, -5}, {30, 0}, {15, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PathSubpath> subpaths = generate_live_shape_subpaths(c.params);
        expect_outline(subpaths, c.expected);
        for (const PathSubpath& s : subpaths) {
            EXPECT_TRUE(s.closed);
            EXPECT_EQ(s.operation, PathCombineOp::unite);
            EXPECT_EQ(s.shape_group, 7);
            for (const PathAnchor& a : s.anchors) {
                EXPECT_FALSE(a.smooth);
                EXPECT_EQ(in_point(a), point(a));
                EXPECT_EQ(out_point(a), point(a));
            }
        }
    }
}

TEST(LineShape, ConcavityIsClampedToHalfTheLength) {
    const LiveShapeParams base = line(0, 0, 100, 0, 10);
    EXPECT_EQ(generate_live_shape_subpaths(arrows(base, true, false, 8, 20, 80)),
              generate_live_shape_subpaths(arrows(base, true, false, 8, 20, 50)));
    EXPECT_EQ(generate_live_shape_subpaths(arrows(base, true, false, 8, 20, -300)),
              generate_live_shape_subpaths(arrows(base, true, false, 8, 20, -50)));
    // Shows that concavity does alter the outline inside the range, so the two equalities above
    // come from the clamp and not from an ignored value.
    EXPECT_NE(generate_live_shape_subpaths(arrows(base, true, false, 8, 20, 20)),
              generate_live_shape_subpaths(arrows(base, true, false, 8, 20, 50)));
}

TEST(LineShape, WideHeadsMergeIntoTheBandPixelForPixel) {
    // A wide head and the band it merges with paint the same pixels as the
    // head's triangle over the band's rectangle.
    const LiveShapeParams p = arrows(line(4, 20, 84, 20, 6), true, false, 16, 24, 0);
    const VectorPath merged = path_of(generate_live_shape_subpaths(p));
    ASSERT_EQ(merged.subpaths.size(), 1u);
    // The tip is at x = 4 and the length 24 puts the base at 28, with half the width 16 on each
    // side of y = 20. The band covers half the weight 6 on each side, 17 to 23.
    VectorPath parts = path_of({sharp_polygon({{4, 20}, {28, 28}, {28, 12}}),
                                sharp_polygon({{28, 17}, {84, 17}, {84, 23}, {28, 23}})});
    const Rect clip{0, 0, 90, 40};
    const std::vector<std::uint8_t> a = coverage_pixels(merged, clip);
    const std::vector<std::uint8_t> b = coverage_pixels(parts, clip);
    EXPECT_EQ(a, b);
    // Two blank images would also be equal. The triangle's 192 and the band's 336 give an area of
    // 528.
    EXPECT_GT(covered_count(a), 500);
}

TEST(LineShape, MovingAnEnd) {
    LiveShapeParams p = line(0, 0, 100, 0, 4);
    p.kind = LiveShapeKind::rectangle;  // any kind may be moved
    EXPECT_TRUE(set_live_line_point(p, true, 50, 10));
    EXPECT_EQ(p.line_end, (std::array<double, 2>{50, 10}));
    EXPECT_EQ(p.line_start, (std::array<double, 2>{0, 0}));
    EXPECT_TRUE(set_live_line_point(p, false, 10, 10));
    EXPECT_EQ(p.line_start, (std::array<double, 2>{10, 10}));

    // A refused move must leave the record as it was, so both refusals are compared with this
    // copy.
    const LiveShapeParams kept = p;
    EXPECT_FALSE(set_live_line_point(p, false, 50.3, 10.4));  // within 0.5 of the other end
    EXPECT_EQ(p, kept);
    EXPECT_FALSE(set_live_line_point(p, true, std::nan(""), 0));
    EXPECT_EQ(p, kept);
}

}  // namespace
}  // namespace velmor
