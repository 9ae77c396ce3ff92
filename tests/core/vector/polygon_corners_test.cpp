#include "core/vector/polygon_corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

PathSubpath square(double side) { return sharp_polygon({{0, 0}, {side, 0}, {side, side}, {0, side}}); }

// A five-point star running clockwise on screen, outer radius 50, inner 25.
PathSubpath star10() { return generate_polygon_subpath(60, 60, 50, -std::numbers::pi / 2, 5, 50, 0); }

TEST(PolygonCorners, SquareRoundsToFullArcsAtTheLimit) {
    PathSubpath s = square(10);
    EXPECT_DOUBLE_EQ(polygon_max_corner_radius(s, false), 5.0);
    EXPECT_DOUBLE_EQ(polygon_edit_corner_radius_limit(s, false), 3.75);
    round_polygon_corners(s, 100, false);
    ASSERT_EQ(s.anchors.size(), 8u);
    const double h = 4.0 / 3.0 * 5.0 * (std::sqrt(2.0) - 1.0);
    EXPECT_NEAR(h, 2.761, 5e-4);
    // Vertex (0, 0): tangent points towards the previous vertex (0, 10) and the next (10, 0).
    EXPECT_TRUE(near_point(point(s.anchors[0]), {0, 5}));
    EXPECT_TRUE(near_point(out_point(s.anchors[0]), {0, 5 - h}));
    EXPECT_TRUE(near_point(in_point(s.anchors[0]), {0, 5}));
    EXPECT_TRUE(near_point(point(s.anchors[1]), {5, 0}));
    EXPECT_TRUE(near_point(in_point(s.anchors[1]), {5 - h, 0}));
    for (const PathAnchor& a : s.anchors) {
        EXPECT_TRUE(a.smooth);
        EXPECT_NEAR(std::hypot(a.x - 5, a.y - 5), 5.0, 1e-12);  // every tangent point lies on the circle
    }
}

TEST(PolygonCorners, FullyRoundedSquarePaintsTheCircleOfItsBox) {
    // The rounded square is the circle the ellipse generator makes for the
    // same box: the same pixels, bit for bit.
    PathSubpath rounded = square(64);
    round_polygon_corners(rounded, 1000, false);
    VectorPath a = path_of({rounded});
    translate_vector_path(a, 3, 5);
    LiveShapeParams circle;
    circle.kind = LiveShapeKind::ellipse;
    circle.left = 3;
    circle.top = 5;
    circle.right = 67;
    circle.bottom = 69;
    const VectorPath b = path_of(generate_live_shape_subpaths(circle));
    const Rect clip{0, 0, 72, 74};
    const std::vector<std::uint8_t> pa = coverage_pixels(a, clip);
    EXPECT_EQ(pa, coverage_pixels(b, clip));
    EXPECT_GT(covered_count(pa), 3000);
}

TEST(PolygonCorners, RefusedInputsAreLeftAlone) {
    struct Case {
        const char* name;
        PathSubpath subpath;
        double radius;
        bool star;
    };
    PathSubpath handled = square(10);
    handled.anchors[0].out_x += 0.01;
    const Case cases[] = {
        {"a handle 0.01 away", handled, 3, false},
        {"radius 0", square(10), 0, false},
        {"radius NaN", square(10), std::nan(""), false},
        {"two anchors", sharp_polygon({{0, 0}, {10, 0}}), 3, false},
        {"odd count in star mode", generate_polygon_subpath(0, 0, 20, 0, 9, 0, 0), 3, true},
        {"coincident vertices", sharp_polygon({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathSubpath s = c.subpath;
        round_polygon_corners(s, c.radius, c.star);
        EXPECT_EQ(s, c.subpath);
    }
    EXPECT_EQ(polygon_max_corner_radius(cases[5].subpath, false), 0.0);
    EXPECT_EQ(polygon_max_corner_radius(cases[0].subpath, false), 0.0);
}

TEST(PolygonCorners, StarModeRoundsOnlyOuterVertices) {
    PathSubpath s = star10();
    ASSERT_EQ(s.anchors.size(), 10u);
    const PathSubpath sharp = s;
    const double limit = polygon_max_corner_radius(s, true);
    EXPECT_GT(limit, 0.0);
    round_polygon_corners(s, 4, true);
    ASSERT_EQ(s.anchors.size(), 15u);
    for (int v = 0; v < 5; ++v) {
        const PathAnchor& inner = s.anchors[static_cast<std::size_t>(3 * v + 2)];
        EXPECT_FALSE(inner.smooth);
        EXPECT_EQ(point(inner), point(sharp.anchors[static_cast<std::size_t>(2 * v + 1)]));
        EXPECT_TRUE(s.anchors[static_cast<std::size_t>(3 * v)].smooth);
    }
    // A radius above the limit is cut to it: each arc uses at most half a side.
    PathSubpath big = sharp;
    round_polygon_corners(big, 1e6, true);
    const double side = std::hypot(sharp.anchors[1].x - sharp.anchors[0].x, sharp.anchors[1].y - sharp.anchors[0].y);
    const double used = std::hypot(big.anchors[1].x - sharp.anchors[0].x, big.anchors[1].y - sharp.anchors[0].y);
    EXPECT_NEAR(used, side / 2, 1e-9);
}

TEST(PolygonCorners, StarShaping) {
    // A triangle star can be framed; a plain triangle only rounds in star mode, which needs an even count.
    PathSubpath triangle_star = generate_polygon_subpath(0, 0, 40, 0, 3, 40, 0);
    ASSERT_EQ(triangle_star.anchors.size(), 6u);
    PathSubpath shaped = triangle_star;
    shape_star_outline(shaped, 0, 0, 50, 50);
    ASSERT_EQ(shaped.anchors.size(), 6u);
    EXPECT_NE(out_point(shaped.anchors[0]), point(shaped.anchors[0]));  // the sides curve

    PathSubpath triangle = generate_polygon_subpath(0, 0, 40, 0, 3, 0, 0);
    const PathSubpath plain = triangle;
    shape_star_outline(triangle, 5, 0, 50, 50);
    EXPECT_EQ(triangle, plain);

    // Full curves on a star: every side's control point stays strictly inside
    // the wedge between the rays from the centroid through the side's ends.
    const PathSubpath sharp = star10();
    PathSubpath curved = sharp;
    shape_star_outline(curved, 0, 0, 200, 200);
    ASSERT_EQ(curved.anchors.size(), 10u);
    const std::size_t n = sharp.anchors.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PathAnchor& v = sharp.anchors[i];
        const PathAnchor& w = sharp.anchors[(i + 1) % n];
        // The quadratic control point is 3/2 of the way along the cubic handle.
        const double cx = v.x + 1.5 * (curved.anchors[i].out_x - v.x);
        const double cy = v.y + 1.5 * (curved.anchors[i].out_y - v.y);
        const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
        const double ox = 60, oy = 60;
        const double to_v = cross(v.x - ox, v.y - oy, cx - ox, cy - oy);
        const double to_w = cross(cx - ox, cy - oy, w.x - ox, w.y - oy);
        EXPECT_GT(to_v * to_w, 0.0) << "side " << i;
        EXPECT_GT((cx - ox) * (v.x + w.x - 2 * ox) + (cy - oy) * (v.y + w.y - 2 * oy), 0.0) << "side " << i;
    }

    // Rounded inner and outer corners: two smooth anchors per vertex.
    PathSubpath both = sharp;
    shape_star_outline(both, 3, 2, 0, 0);
    EXPECT_EQ(both.anchors.size(), 20u);

    // A handle that is not sharp stops the shaping.
    PathSubpath handled = sharp;
    handled.anchors[3].in_y += 1;
    const PathSubpath kept = handled;
    shape_star_outline(handled, 3, 2, 10, 10);
    EXPECT_EQ(handled, kept);
}

}  // namespace
}  // namespace velmor
