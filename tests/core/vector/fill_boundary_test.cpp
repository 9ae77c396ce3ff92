/*
 * Checks that the contours traced around a path's filled area enclose what a fill of the same path
 * covers. Helpers build straight and curved subpaths with a combine operation and a group number.
 * Subpaths of one group fill even-odd among themselves, and a later group is combined with the
 * result so far. The first tests compare contour count, signed area and corner points with values
 * worked out by hand. The last two share one curved path, to compare two search modes with each
 * other and the traced outline with the rasteriser.
 */
#include "core/vector/fill_boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/vector/fill_rasterizer.h"

namespace velmor {
namespace {

using Polygon = std::vector<std::pair<double, double>>;

// Each anchor repeats its own position for both handles, so the segments between anchors are
// straight lines.
PathSubpath polygon(const Polygon& points, PathCombineOp op = PathCombineOp::unite, std::int32_t group = 0,
                    bool closed = true) {
    PathSubpath s;
    for (const auto& [x, y] : points) {
        s.anchors.push_back({x, y, x, y, x, y, false});
    }
    s.closed = closed;
    s.operation = op;
    s.shape_group = group;
    return s;
}

PathSubpath rect(double x0, double y0, double x1, double y1, PathCombineOp op = PathCombineOp::unite,
                 std::int32_t group = 0) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, op, group);
}

PathSubpath circle(double cx, double cy, double r, PathCombineOp op, std::int32_t group) {
    // A handle of this length makes a cubic follow a quarter circle closely. An anchor lists its
    // position, its incoming handle and its outgoing handle, so the third pair of one anchor and
    // the second pair of the next shape the same arc.
    const double k = 0.5522847498 * r;
    PathSubpath s;
    s.anchors = {{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                 {cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                 {cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                 {cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    s.operation = op;
    s.shape_group = group;
    return s;
}

VectorPath path_of(std::vector<PathSubpath> subpaths) {
    VectorPath p;
    p.subpaths = std::move(subpaths);
    return p;
}

// Positive for a contour running clockwise on screen (y down).
double signed_area(const Polygon& p) {
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        // The index wraps from the last point to the first, so a contour needs no repeated start
        // point.
        const auto& b = p[(i + 1) % p.size()];
        sum += a.first * b.second - b.first * a.second;
    }
    return sum / 2.0;
}

// Drops order and start point, which lets a test name the corners without fixing where the contour
// begins.
std::set<std::pair<double, double>> point_set(const Polygon& p) { return {p.begin(), p.end()}; }

// Two squares of 100 less the 5 × 5 overlap give 175. The inner corners (10,10) and (5,5) vanish,
// and the crossings (10,5) and (5,10) take their place.
TEST(FillBoundary, UnitedSquaresGiveOneOutlineWithoutInnerEdges) {
    const auto contours =
        vector_path_fill_contours(path_of({rect(0, 0, 10, 10), rect(5, 5, 15, 15, PathCombineOp::unite, 1)}));
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_DOUBLE_EQ(signed_area(contours[0]), 175.0);
    EXPECT_EQ(point_set(contours[0]),
              (std::set<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}}));
}

TEST(FillBoundary, HolesRunTheOtherWayRound) {
    struct Case {
        const char* name;
        VectorPath path;
        std::vector<double> areas;  // sorted
    };
    // The areas can be compared exactly because the corners are whole numbers. A subtract group
    // that comes first cuts from a fully covered plane, so its only contour is a hole. Exclude
    // drops the shared strip from x = 10 to 20 and leaves two pieces of 10 × 20.
    const std::vector<Case> cases = {
        {"one group", path_of({rect(0, 0, 40, 40), rect(10, 10, 30, 30)}), {-400.0, 1600.0}},
        {"intersect", path_of({rect(0, 0, 40, 40), rect(10, 10, 30, 30, PathCombineOp::intersect, 1)}), {400.0}},
        {"subtract later", path_of({rect(0, 0, 40, 40), rect(10, 10, 30, 30, PathCombineOp::subtract, 1)}),
         {-400.0, 1600.0}},
        {"subtract first", path_of({rect(0, 0, 40, 40, PathCombineOp::subtract)}), {-1600.0}},
        {"exclude", path_of({rect(0, 0, 20, 20), rect(10, 0, 30, 20, PathCombineOp::exclude, 1)}), {200.0, 200.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> areas;
        for (const Polygon& p : vector_path_fill_contours(c.path)) {
            EXPECT_GE(p.size(), 3u) << c.name;
            areas.push_back(signed_area(p));
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(areas, c.areas) << c.name;
    }
}

TEST(FillBoundary, SharedSideDisappearsAndCollinearPointsRemain) {
    const auto contours =
        vector_path_fill_contours(path_of({rect(0, 0, 10, 10), rect(10, 0, 20, 10, PathCombineOp::unite, 1)}));
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_DOUBLE_EQ(signed_area(contours[0]), 200.0);
    EXPECT_EQ(point_set(contours[0]),
              (std::set<std::pair<double, double>>{{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}}));
}

TEST(FillBoundary, OpenSubpathsAreClosedAndEmptyInputGivesNothing) {
    const auto open = vector_path_fill_contours(
        path_of({polygon({{0, 0}, {10, 0}, {10, 10}}, PathCombineOp::unite, 0, false)}));
    ASSERT_EQ(open.size(), 1u);
    EXPECT_DOUBLE_EQ(signed_area(open[0]), 50.0);
    EXPECT_TRUE(vector_path_fill_contours(VectorPath{}).empty());
    EXPECT_TRUE(vector_path_fill_contours(path_of({PathSubpath{}, polygon({{1, 1}})})).empty());
}

VectorPath mixed_curves() {
    return path_of({circle(40, 40, 25, PathCombineOp::unite, 0), circle(40, 40, 10, PathCombineOp::unite, 0),
                    circle(60, 45, 18, PathCombineOp::exclude, 1), rect(20.5, 55.25, 80, 70, PathCombineOp::unite, 2),
                    circle(30, 60, 6, PathCombineOp::subtract, 3)});
}

TEST(FillBoundary, SweepAndExhaustiveSearchAgree) {
    const VectorPath path = mixed_curves();
    std::vector<raster_detail::StrokeRun> runs;
    for (const PathSubpath& s : path.subpaths) {
        runs.push_back({raster_detail::subpath_polyline(s, nullptr), s.closed, {}});
    }
    // The points are compared in sequence below, so both modes must also agree on the start point
    // and on the order of the contours.
    const auto swept = raster_detail::fill_boundary_contours(path, runs, false);
    const auto exhaustive = raster_detail::fill_boundary_contours(path, runs, true);
    ASSERT_EQ(swept.size(), exhaustive.size());
    ASSERT_GE(swept.size(), 3u);
    for (std::size_t i = 0; i < swept.size(); ++i) {
        EXPECT_EQ(swept[i].points, exhaustive[i].points) << i;
        EXPECT_TRUE(swept[i].closed);
        EXPECT_EQ(swept[i].direction, (raster_detail::DPoint{}));
    }
}

TEST(FillBoundary, ContoursEncloseWhatTheRasteriserFills) {
    const VectorPath path = mixed_curves();
    VectorPath traced;
    for (const Polygon& p : vector_path_fill_contours(path)) {
        // The contours all go into group 0, where even-odd filling turns the nested ones back into
        // holes.
        traced.subpaths.push_back(polygon(p));
    }
    const Rect clip{0, 0, 100, 100};
    const CoverageBuffer a = rasterize_vector_path(path, {clip});
    const CoverageBuffer b = rasterize_vector_path(traced, {clip});
    auto at = [](const CoverageBuffer& c, int x, int y) {
        return c.bounds.contains(x, y) ? int{*c.pixels.pixel(x - c.bounds.x, y - c.bounds.y)} : 0;
    };
    int solid = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int v = at(a, x, y);
            // Partly covered pixels are left out: the source path rounds and combines the coverage
            // of several groups there, while the traced path has a single group.
            if (v == 0 || v == 255) {
                ASSERT_EQ(at(b, x, y), v) << x << "," << y;
                solid += v == 255;
            }
        }
    }
    // Keeps the test from passing when hardly any fully covered pixel was compared.
    EXPECT_GT(solid, 1000);
}

}  // namespace
}  // namespace velmor
