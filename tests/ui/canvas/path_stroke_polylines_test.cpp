/*
 * Checks how stroke_polylines_for_path flattens cubic Bézier subpaths into lists of points. Each
 * test builds subpaths from anchors, passes them through the function and inspects the polylines
 * that come back: how many samples a segment gets, where they lie, and which subpaths give a line
 * at all. Expected sizes are written as one starting point plus the samples of each segment, so a
 * joint emitted twice would show up as a wrong size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "ui/canvas/path_stroke_polylines.h"

namespace velmor::ui {
namespace {

// An anchor whose control points sit on it: its segments are straight.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

PathSubpath subpath(std::vector<PathAnchor> anchors, bool closed) {
    PathSubpath result;
    result.anchors = std::move(anchors);
    result.closed = closed;
    return result;
}

TEST(StrokePolylinesForPath, SampleCountsFollowTheControlPolygonLength) {
    struct Case {
        const char* name;
        PathSubpath subpath;
        std::size_t points;  // the first anchor plus every segment's samples
    };
    // Controls on the end points count the chord three times: 10 + 0 + 0
    // halved is 5; 2000 halves to 1000, held at 400; 3 halves to 1.5, which
    // rounds to 2 and is raised to 4; 9 halves to 4.5, which rounds up to 5.
    const std::vector<Case> cases = {
        {"length 10", subpath({corner(0, 0), corner(10, 0)}, false), 1 + 5},
        {"length 2000", subpath({corner(0, 0), corner(0, 2000)}, false), 1 + 400},
        {"length 3", subpath({corner(5, 5), corner(8, 5)}, false), 1 + 4},
        {"length 9, half rounds up", subpath({corner(0, 0), corner(9, 0)}, false), 1 + 5},
        {"zero length", subpath({corner(4, 4), corner(4, 4)}, false), 1 + 4},
        {"curve: controls lengthen the polygon",
         subpath({PathAnchor{0, 0, 0, 0, 0, 30, false}, PathAnchor{10, 0, 10, 30, 10, 0, false}}, false),
         1 + 35},
        {"two segments, closed adds the third", subpath({corner(0, 0), corner(10, 0), corner(10, 10)}, true),
         1 + 5 + 5 + 7},
    };
    // The curve's control polygon is 30 + 10 + 30 = 70, halved to 35 samples. The triangle's
    // closing side is about 14.14 long, which halves to 7.07 and rounds to 7.
    for (const Case& c : cases) {
        VectorPath path;
        path.subpaths.push_back(c.subpath);
        const std::vector<StrokePolyline> polylines = stroke_polylines_for_path(path);
        ASSERT_EQ(polylines.size(), 1u) << c.name;
        EXPECT_EQ(polylines[0].size(), c.points) << c.name;
        const PathAnchor& first = c.subpath.anchors.front();
        EXPECT_EQ(polylines[0].front(), QPointF(first.x, first.y)) << c.name;
    }
}

TEST(StrokePolylinesForPath, PointsLieOnTheCurveAndEndsAppearOnce) {
    // Controls on the end points: x = 10 (3t² − 2t³), slow at both ends.
    VectorPath path;
    path.subpaths.push_back(subpath({corner(0, 0), corner(10, 0)}, false));
    const StrokePolyline line = stroke_polylines_for_path(path).front();
    // Five samples put t at 0.2, 0.4 and so on: at t = 0.2, 10 (3 · 0.04 − 2 · 0.008) = 1.04. The
    // leading 0 is the first anchor.
    const std::vector<double> expected = {0, 1.04, 3.52, 6.48, 8.96, 10};
    ASSERT_EQ(line.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(line[i].x(), expected[i], 1e-12) << i;
        // Every control has y = 0, so the result can be compared exactly.
        EXPECT_EQ(line[i].y(), 0.0) << i;
    }
    EXPECT_EQ(line.back(), QPointF(10, 0));

    // The quarter-way sample of a curved segment is B(1/4).
    VectorPath curve;
    curve.subpaths.push_back(
        subpath({PathAnchor{0, 0, 0, 0, 0, 8, false}, PathAnchor{8, 0, 8, 8, 8, 0, false}}, false));
    const StrokePolyline arc = stroke_polylines_for_path(curve).front();
    ASSERT_EQ(arc.size(), 1u + 12u);  // (8 + 8 + 8) / 2
    // Index 0 is the start anchor, so index 3 of 12 samples is t = 1/4. The point works out at
    // (1.25, 4.5); terms whose control coordinate is 0 are left out of the sums below.
    const double t = 3.0 / 12.0;
    const double u = 1.0 - t;
    EXPECT_NEAR(arc[3].x(), 3 * t * t * u * 8 + t * t * t * 8, 1e-12);
    EXPECT_NEAR(arc[3].y(), 3 * t * u * u * 8 + 3 * t * t * u * 8, 1e-12);
}

TEST(StrokePolylinesForPath, AClosedTriangleEndsWhereItStarts) {
    VectorPath path;
    path.subpaths.push_back(subpath({corner(3, 4), corner(40, 4), corner(20, 30)}, true));
    const std::vector<StrokePolyline> polylines = stroke_polylines_for_path(path);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(polylines[0].back(), QPointF(3, 4));
    // The point before the last must differ, or the start would have been appended twice on
    // closing.
    EXPECT_NE(polylines[0][polylines[0].size() - 2], QPointF(3, 4));

    // Open, the same anchors end at the last one.
    path.subpaths[0].closed = false;
    EXPECT_EQ(stroke_polylines_for_path(path).front().back(), QPointF(20, 30));
}

// A lone anchor has no segment to sample, even when its subpath is closed. Skipped entries leave
// no empty polyline behind, so input subpaths 1 and 3 become outputs 0 and 1, in the same order.
TEST(StrokePolylinesForPath, SubpathsWithFewerThanTwoAnchorsAreSkipped) {
    VectorPath path;
    path.subpaths.push_back(subpath({corner(1, 1)}, true));
    path.subpaths.push_back(subpath({corner(0, 0), corner(10, 0)}, false));
    path.subpaths.push_back(subpath({}, false));
    path.subpaths.push_back(subpath({corner(0, 5), corner(0, 15)}, false));
    path.subpaths.push_back(subpath({corner(7, 7)}, false));
    const std::vector<StrokePolyline> polylines = stroke_polylines_for_path(path);
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0].front(), QPointF(0, 0));
    EXPECT_EQ(polylines[1].front(), QPointF(0, 5));

    VectorPath lone;
    lone.subpaths.push_back(subpath({corner(1, 1)}, false));
    EXPECT_TRUE(stroke_polylines_for_path(lone).empty());
}

}  // namespace
}  // namespace velmor::ui
