/*
 * These tests check that simplifying a path replaces dense runs of anchors with fewer ones while
 * keeping the shape, the closed state and the attributes of each subpath. Finely faceted circles
 * and a sampled sine wave give the refit something to save; squares, tiny subpaths and extreme or
 * non-finite coordinates must come back with their anchor counts unchanged. The results are judged
 * by anchor counts, changed groups and, for one circle, by comparing rendered coverage.
 */
#include "core/vector/path_simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// A circle of `count` sharp anchors.
PathSubpath faceted_circle(double cx, double cy, double r, int count, std::int32_t group) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < count; ++i) {
        // The angle stops one step short of a full turn, since the subpath is closed and a
        // repeated first point would add a segment of no length.
        const double a = 2 * std::numbers::pi * i / count;
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    PathSubpath s = sharp_polygon(points, true, group);
    // The operation is set so that the first test can see it carried over to the refitted subpath.
    s.operation = PathCombineOp::subtract;
    return s;
}

TEST(PathSimplify, RefitsOnlyWhereAnchorsAreSaved) {
    PathSubpath wave;
    for (int i = 0; i <= 60; ++i) {
        const double x = i * 2.0;
        wave.anchors.push_back(sharp_at(x, 40 + 10 * std::sin(x / 20)));
    }
    wave.closed = false;
    wave.shape_group = 5;
    // The two circles share group 3, so the expected list of changed groups names it once. Group 4
    // is absent because its square is kept as it was.
    VectorPath path = path_of({faceted_circle(100, 100, 60, 90, 3), square_at(0, 0, 30, 4), wave,
                               faceted_circle(300, 100, 40, 60, 3)});
    path.path_fill_rule = 1;
    const PathSimplifyResult r = simplify_vector_path(path, {});
    EXPECT_EQ(r.anchors_before, 90u + 4 + 61 + 60);
    EXPECT_EQ(r.anchors_after, vector_path_anchor_count(r.path));
    EXPECT_LT(r.anchors_after, r.anchors_before);
    EXPECT_EQ(r.changed_groups, (std::vector<std::int32_t>{3, 5}));
    ASSERT_EQ(r.path.subpaths.size(), 4u);
    EXPECT_EQ(r.path.path_fill_rule, 1);
    const PathSubpath& circle = r.path.subpaths[0];
    EXPECT_LT(circle.anchors.size(), 20u);
    EXPECT_TRUE(circle.closed);
    EXPECT_EQ(circle.operation, PathCombineOp::subtract);
    EXPECT_EQ(circle.shape_group, 3);
    EXPECT_EQ(r.path.subpaths[1], path.subpaths[1]);  // a square refits to four anchors: kept
    EXPECT_FALSE(r.path.subpaths[2].closed);
    EXPECT_LT(r.path.subpaths[2].anchors.size(), 61u);

    // The refit stays close to the shape: the fills differ only along the edge.
    const Rect clip{30, 30, 140, 140};
    const std::vector<std::uint8_t> before = coverage_pixels(path_of({path.subpaths[0]}), clip);
    const std::vector<std::uint8_t> after = coverage_pixels(path_of({circle}), clip);
    // This counts pixels whose coverage changed by more than half. The circle's edge is about 2 *
    // pi * 60 = 377 pixels long, so a limit of 40 allows isolated edge pixels but not a shifted
    // outline.
    int far_off = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        far_off += std::abs(int(before[i]) - int(after[i])) > 128 ? 1 : 0;
    }
    EXPECT_LT(far_off, 40);
}

TEST(PathSimplify, LeftAlone) {
    PathSubpath one = sharp_polygon({{1, 1}}, false);
    PathSubpath two = sharp_polygon({{1, 1}, {5, 5}}, true);
    PathSubpath far = faceted_circle(1e7, 0, 50, 90, 0);
    PathSubpath broken = faceted_circle(0, 0, 50, 90, 1);
    // One NaN in a single handle is enough to keep the whole subpath from being refitted.
    broken.anchors[7].out_x = std::nan("");
    const VectorPath path = path_of({one, two, far, broken});
    const PathSimplifyResult r = simplify_vector_path(path, {});
    for (std::size_t i = 0; i < 4; ++i) {
        // Counts are compared instead of whole subpaths because NaN is unequal even to itself.
        EXPECT_EQ(r.path.subpaths[i].anchors.size(), path.subpaths[i].anchors.size()) << i;
    }
    EXPECT_TRUE(r.changed_groups.empty());
    EXPECT_EQ(r.anchors_after, r.anchors_before);
}

TEST(PathSimplify, ToleranceBelowATenthCountsAsATenth) {
    const VectorPath path = path_of({faceted_circle(50, 50, 40, 120, 0)});
    PathSimplifyOptions tenth;
    tenth.tolerance = 0.1;
    for (const double t : {0.0, -3.0, std::nan("")}) {
        PathSimplifyOptions o;
        o.tolerance = t;
        EXPECT_EQ(simplify_vector_path(path, o).path, simplify_vector_path(path, tenth).path) << t;
    }
    PathSimplifyOptions loose;
    loose.tolerance = 4;
    // A loose tolerance must save more anchors on the same circle; otherwise the equalities above
    // would also hold if the tolerance were ignored.
    EXPECT_LT(simplify_vector_path(path, loose).anchors_after, simplify_vector_path(path, tenth).anchors_after);
}

}  // namespace
}  // namespace velmor
