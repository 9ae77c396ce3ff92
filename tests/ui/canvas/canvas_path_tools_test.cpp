// The geometry under the path tools: which anchor or segment a widget point
// hits, which component holds a point, the exact extent of a curve, the 45°
// constraint and the bounds of fully selected shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/canvas/canvas_path_tools.h"

namespace velmor::ui {
namespace {

// Both handles sit on the anchor itself, so an edge between two such corners is a straight line.
// Its parameter is not even, though: position follows 3t² - 2t³.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// A straight segment whose handles sit at its thirds: evenly parameterised.
PathSubpath straight(double x0, double x1) {
    // With the inner control points at the thirds, the cubic reduces to x(t) = x0 + t(x1 - x0). A
    // test can therefore read the expected t straight off a position. The subpath stays open so
    // that it has exactly one segment.
    PathSubpath subpath;
    subpath.closed = false;
    const double third = (x1 - x0) / 3.0;
    subpath.anchors = {PathAnchor{x0, 0, x0, 0, x0 + third, 0, false}, PathAnchor{x1, 0, x1 - third, 0, x1, 0, false}};
    return subpath;
}

PathSubpath subpath_of(std::vector<PathAnchor> anchors, bool closed, int group = 0) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    subpath.shape_group = group;
    return subpath;
}

// Zoom 2 with the document origin at widget (5, 5).
PathScreenMapping mapping() {
    PathScreenMapping m;
    m.zoom = 2.0;
    m.origin = QPointF(5.0, 5.0);
    return m;
}

// The inverse of mapping(), and it must change with it: widget (25, 25) gives document (10, 10).
// The hit functions take the point in both spaces, so the two values must describe the same place.
QPointF document_of(QPointF widget) { return (widget - QPointF(5.0, 5.0)) / 2.0; }

TEST(PathHitTest, AnchorRadiusIsInclusiveAndFirstInOrderWins) {
    VectorPath path;
    // Anchor (10, 10) maps to widget (25, 25); (12, 10) to (29, 25).
    path.subpaths.push_back(subpath_of({corner(10, 10), corner(40, 40)}, false));
    // This anchor lies 4 widget pixels right of the first, so their two circles of radius 7
    // overlap. Points in the overlap show that order decides, not distance.
    path.subpaths.push_back(subpath_of({corner(12, 10)}, false));
    struct Case {
        QPointF widget;
        std::optional<PathPoint> hit;
    };
    // Distances are in widget pixels, so zoom 2 is already included. In the last case anchor (40,
    // 40) maps to widget (85, 85), which fixes the meaning of a PathPoint: subpath index first,
    // then anchor index.
    const Case cases[] = {
        {{32.0, 25.0}, PathPoint{0, 0}},   // exactly 7.0 from the first anchor
        {{32.01, 25.0}, PathPoint{1, 0}},  // beyond the first, within the second
        {{28.0, 25.0}, PathPoint{0, 0}},   // nearer the second, but the first comes first
        {{37.0, 25.0}, std::nullopt},      // 8 from the second
        {{85.0, 85.0}, PathPoint{0, 1}},
    };
    // The box rejection is a shortcut that must not change an answer, so each case runs with it
    // and without it.
    for (const bool rejection : {true, false}) {
        set_path_hit_box_rejection(rejection);
        for (const Case& c : cases) {
            EXPECT_EQ(anchor_hit_in(path, c.widget, document_of(c.widget), mapping()), c.hit)
                << c.widget.x() << "," << c.widget.y() << " rejection " << rejection;
        }
    }
    // The setting belongs to no path or canvas object, so it outlives this test and is put back on
    // for the ones that follow.
    set_path_hit_box_rejection(true);
}

TEST(PathHitTest, SegmentSamplesMustBeStrictlyCloserThanSevenPixels) {
    // A horizontal straight segment from widget (5, 5) to (101, 5): chord
    // midpoints lie every 4 widget pixels along it.
    VectorPath path;
    // 48 document units at zoom 2 span 96 widget pixels, which gives 24 chunks. Chunk k, counted
    // from 0, has its midpoint at widget x = 7 + 4k and at t = (2k + 1) / 48.
    path.subpaths.push_back(straight(0, 48));
    struct Case {
        QPointF widget;
        bool hit;
        double t;
    };
    // For x = 51 the nearest midpoint has k = 11, so t = 23/48, written as 0.5 - 1/48. At x = 53
    // the midpoints 51 and 55 are both 2 away and the earlier one is kept. A distance of exactly 7
    // misses here, while for anchors it hits.
    const Case cases[] = {
        {{51.0, 12.0}, false, 0.0},              // 7.0 below the 12th chunk's midpoint
        {{51.0, 11.9}, true, 0.5 - 1.0 / 48.0},  // just inside
        {{53.0, 5.0}, true, 0.5 - 1.0 / 48.0},   // between two midpoints: the first wins
        {{7.0, 5.0}, true, 1.0 / 48.0},
    };
    for (const Case& c : cases) {
        // Impossible starting values make a hit that forgets to write its outputs fail the checks
        // below.
        PathPoint segment{-1, -1};
        double t = -1.0;
        EXPECT_EQ(segment_hit_in(path, c.widget, document_of(c.widget), mapping(), segment, t), c.hit)
            << c.widget.y();
        // The outputs are checked for hits alone; the test sets no rule for what they hold after a
        // miss.
        if (c.hit) {
            EXPECT_EQ(segment, (PathPoint{0, 0}));
            EXPECT_NEAR(t, c.t, 1e-12);
        }
    }
}

TEST(PathHitTest, SegmentCountsFollowTheClosedFlagAndTheBoxSkipsFarSegments) {
    struct Case {
        bool closed;
        std::uint64_t sampled;
    };
    // Two anchors make one segment when open. Closing the subpath adds the one from the last
    // anchor back to the first, which makes two.
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        VectorPath path;
        path.subpaths.push_back(subpath_of({corner(0, 0), corner(48, 0)}, c.closed));
        // The counter keeps running across calls and tests, so the test compares differences, not
        // absolute values.
        const std::uint64_t before = path_hit_segments_sampled();
        PathPoint segment;
        double t = 0.0;
        (void)segment_hit_in(path, QPointF(53.0, 5.0), QPointF(24.0, 0.0), mapping(), segment, t);
        EXPECT_EQ(path_hit_segments_sampled() - before, c.sampled);
        // Far away: the control box rejects every segment before sampling.
        const std::uint64_t far_before = path_hit_segments_sampled();
        (void)segment_hit_in(path, QPointF(53.0, 405.0), QPointF(24.0, 200.0), mapping(), segment, t);
        EXPECT_EQ(path_hit_segments_sampled(), far_before);
    }
}

TEST(PathGeometry, ComponentContainmentSkipsThinSubpathsAndPrefersTheLast) {
    VectorPath path;
    // The third constructor argument is the shape group, and that is what the lookup returns, not
    // the subpath's index. The numbers 3, 7 and 9 differ from the indices so that a mix-up would
    // show.
    path.subpaths.push_back(subpath_of({corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100)}, true, 3));
    path.subpaths.push_back(subpath_of({corner(10, 10), corner(60, 10), corner(60, 60)}, true, 7));
    path.subpaths.push_back(subpath_of({corner(0, 0), corner(90, 90)}, true, 9));  // two anchors: no area
    struct Case {
        QPointF point;
        std::optional<int> group;
    };
    // (50, 20) lies in both the square and the triangle, and the later triangle gives 7. (20, 80)
    // is outside the triangle, so the square gives 3.
    for (const Case& c : {Case{{50, 20}, 7}, Case{{20, 80}, 3}, Case{{150, 20}, std::nullopt}}) {
        EXPECT_EQ(shape_group_containing(path, c.point), c.group) << c.point.x() << "," << c.point.y();
    }
}

TEST(PathGeometry, CubicExtentIncludesInteriorExtremes) {
    struct Case {
        double a, b, c, d;
        double min, max;
    };
    // At t = 0.5 the first curve is (0 + 3·10 + 3·10 + 0) / 8 = 7.5, short of the controls at 10.
    // Taking the control points as the extent would therefore be too large.
    const Case cases[] = {
        {0, 10, 10, 0, 0, 7.5},   // the maximum at t = 0.5
        {0, 2, 8, 10, 0, 10},     // controls between the ends
        {0, -10, -10, 0, -7.5, 0},
        {5, 5, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        // The extent is passed in already holding the curve's start. For 0, 2, 8, 10 the call
        // itself must bring in the end at 10.
        double min = c.a;
        double max = c.a;
        include_cubic_extent(c.a, c.b, c.c, c.d, min, max);
        EXPECT_NEAR(min, c.min, 1e-12);
        EXPECT_NEAR(max, c.max, 1e-12);
    }
}

TEST(PathGeometry, ConstraintKeepsTheProjectionOnTheNearest45Degrees) {
    struct Case {
        QPointF in;
        QPointF out;
    };
    // (10, 8) is nearest the diagonal, and its projection there is ((10 + 8) / 2, same) = (9, 9).
    // (10, 3) is about 17° from the horizontal, under the 22.5° halfway mark, so it just loses its
    // y. The zero vector has no direction and must come back as zero.
    const Case cases[] = {
        {{10, 8}, {9, 9}},   {{10, 3}, {10, 0}}, {{10, 9}, {9.5, 9.5}}, {{0, 0}, {0, 0}},
        {{-3, 10}, {0, 10}}, {{-10, -9}, {-9.5, -9.5}},
    };
    for (const Case& c : cases) {
        const QPointF out = constrain_to_45_degrees(c.in);
        EXPECT_NEAR(out.x(), c.out.x(), 1e-9) << c.in.x() << "," << c.in.y();
        EXPECT_NEAR(out.y(), c.out.y(), 1e-9) << c.in.x() << "," << c.in.y();
    }
}

TEST(PathGeometry, SelectedShapeBoundsNeedWholeGroups) {
    VectorPath path;
    // A curved top edge bulging up to y = -7.5 between (0, 0) and (30, 0).
    PathSubpath curved = subpath_of({corner(0, 0), corner(30, 0), corner(30, 20)}, true, 2);
    // With both ends at y = 0 and both handles at -10, the edge peaks at three quarters of the
    // handle height, which is -7.5.
    curved.anchors[0].out_y = -10.0;
    curved.anchors[1].in_y = -10.0;
    path.subpaths.push_back(curved);
    path.subpaths.push_back(subpath_of({corner(50, 50), corner(60, 50)}, false, 4));
    std::vector<QRectF> rects;
    // The offset (1, 1) is subtracted from the bounds: the top is -7.5 - 1 = -8.5 and the left is
    // 0 - 1 = -1. The height runs from the bulge at -7.5 to the corner at 20, which is 27.5.
    EXPECT_TRUE(append_selected_shape_bounds(path, {{0, 0}, {0, 1}, {0, 2}}, QPointF(1, 1), rects));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].top(), -8.5, 1e-9);
    EXPECT_NEAR(rects[0].left(), -1.0, 1e-9);
    EXPECT_NEAR(rects[0].width(), 30.0, 1e-9);
    EXPECT_NEAR(rects[0].height(), 27.5, 1e-9);
    rects.clear();
    // Group 2 lacks its third anchor and group 4 its second, so neither is whole. The call must
    // then return false and append nothing.
    EXPECT_FALSE(append_selected_shape_bounds(path, {{0, 0}, {0, 1}, {1, 0}}, QPointF(), rects));
    EXPECT_TRUE(rects.empty());
}

TEST(PathGeometry, NearestParameterRefinesTheEstimate) {
    const PathSubpath line = straight(0, 100);
    const PathAnchor& a = line.anchors[0];
    const PathAnchor& b = line.anchors[1];
    // The line is evenly parameterised over 100 units, so the point's x of 31.7 means t = 0.317
    // and its y of 4 is the distance. The estimate 0.3 is deliberately off, so returning it
    // unrefined fails.
    const auto [t, distance] = nearest_segment_t(a, b, 0.3, QPointF(31.7, 4.0));
    EXPECT_NEAR(t, 0.317, 1e-4);
    EXPECT_NEAR(distance, 4.0, 1e-3);
}

TEST(PathGeometry, SubpathOutlineClosesOnlyClosedSubpaths) {
    const QPainterPath open = subpath_painter_path(subpath_of({corner(0, 0), corner(10, 0), corner(10, 10)}, false));
    const QPainterPath closed = subpath_painter_path(subpath_of({corner(0, 0), corner(10, 0), corner(10, 10)}, true));
    // An open outline ends at its last anchor, while a closed one returns to its first corner at
    // (0, 0).
    EXPECT_EQ(open.currentPosition(), QPointF(10, 10));
    EXPECT_EQ(closed.currentPosition(), QPointF(0, 0));
    EXPECT_TRUE(closed.contains(QPointF(8, 2)));
    // A subpath without anchors must give an empty path, with no attempt to read a first anchor.
    EXPECT_TRUE(subpath_painter_path(PathSubpath{}).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
