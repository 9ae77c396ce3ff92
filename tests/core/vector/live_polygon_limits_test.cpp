/*
 * Checks the limits on the corner radii of polygons and stars. Three values are told apart: the
 * geometric maximum, the edit limit, which is at or below it here, and the used radius, which is
 * the stored one brought into range. The setter for inner radii limits what it stores, whereas a
 * field written directly is clamped when it is read through the used-radius call.
 */
#include "core/vector/live_polygon_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/vector/live_shape_generation.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

LiveShapeParams polygon(int sides, int inset) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::polygon;
    p.right = 100;
    p.bottom = 100;
    p.polygon_sides = sides;
    p.star_inset = inset;
    p.polygon_angle = -std::numbers::pi / 2;
    return p;
}

// The arc at a corner takes radius/√3 from each side it touches. At 25√3, about 43.3, that is 25
// from both ends of a side of 50, so nothing straight remains.
TEST(LivePolygonLimits, HexagonArcsMeetAtTheMaximum) {
    LiveShapeParams hexagon = polygon(6, 0);
    const double max = live_polygon_max_corner_radius(hexagon);
    // Sides of 50 between corners of 120 degrees, whose tangent factor is 1/√3.
    EXPECT_NEAR(max, 25.0 * std::sqrt(3.0), 1e-9);
    EXPECT_DOUBLE_EQ(live_polygon_edit_corner_radius_limit(hexagon), 0.75 * max);
    hexagon.corner_radius = 1e4;
    EXPECT_DOUBLE_EQ(live_polygon_used_corner_radius(hexagon), max);
    const std::vector<PathSubpath> rounded = generate_live_shape_subpaths(hexagon);
    ASSERT_EQ(rounded.size(), 1u);
    ASSERT_EQ(rounded[0].anchors.size(), 12u);
    // Each rounded corner has two anchors. At the maximum the second one of a corner falls on the
    // first one of the next, and % 12 pairs anchor 11 with anchor 0.
    for (std::size_t i = 1; i < 12; i += 2) {
        EXPECT_TRUE(near_point(point(rounded[0].anchors[i]), point(rounded[0].anchors[(i + 1) % 12]), 1e-9));
    }
    hexagon.corner_radius = 7;
    EXPECT_EQ(live_polygon_used_corner_radius(hexagon), 7);
    for (const double r : {-1.0, std::nan("")}) {
        hexagon.corner_radius = r;
        EXPECT_EQ(live_polygon_used_corner_radius(hexagon), 0);
    }
    EXPECT_EQ(live_polygon_max_inner_radius(hexagon), 0);  // a plain polygon has no inner corners
}

TEST(LivePolygonLimits, StarInnerRadii) {
    const LiveShapeParams star = polygon(5, 50);
    const double inner = live_polygon_max_inner_radius(star);
    EXPECT_GT(inner, 0.0);
    EXPECT_DOUBLE_EQ(live_polygon_edit_inner_radius_limit(star), inner);  // straight sides take no room

    LiveShapeParams bulging = star;
    bulging.left_curve = 60;
    bulging.right_curve = 60;
    // Curved sides take up room, so here the edit limit drops below the maximum.
    EXPECT_LT(live_polygon_edit_inner_radius_limit(bulging), live_polygon_max_inner_radius(bulging));
    EXPECT_GT(live_polygon_max_corner_radius(bulging), 0.0);

    LiveShapeParams set = star;
    set_live_polygon_inner_radius(set, 1e6);
    EXPECT_DOUBLE_EQ(set.inner_radius, live_polygon_edit_inner_radius_limit(star));
    set_live_polygon_inner_radius(set, 2);
    EXPECT_EQ(set.inner_radius, 2);
    EXPECT_EQ(live_polygon_used_inner_radius(set), 2);
    set_live_polygon_inner_radius(set, -5);
    EXPECT_EQ(set.inner_radius, 0);
    // Bypasses the setter, so the stored value stays out of range and the clamp shows in the used
    // one.
    set.inner_radius = 1e6;
    EXPECT_DOUBLE_EQ(live_polygon_used_inner_radius(set), inner);
}

TEST(LivePolygonLimits, StoringInnerRadii) {
    struct Case {
        const char* name;
        LiveShapeParams params;
        double value;
        double stored;
    };
    LiveShapeParams rect = polygon(5, 0);
    rect.kind = LiveShapeKind::rectangle;
    rect.inner_radius = 3;
    LiveShapeParams plain = polygon(5, 0);
    plain.inner_radius = 3;
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are not finite leave the stored 3 alone, and so does a record that is not a
    // polygon. With inset 0 there are no inner corners to limit the radius, so 12 is stored and
    // 40000 stops at the fixed cap of 30000.
    const Case cases[] = {
        {"NaN", plain, std::nan(""), 3},  {"infinity", plain, inf, 3},   {"not a polygon", rect, 9, 3},
        {"negative", plain, -5, 0},       {"above the cap", plain, 40000, 30000},
        {"plain polygon keeps it", plain, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveShapeParams p = c.params;
        set_live_polygon_inner_radius(p, c.value);
        EXPECT_EQ(p.inner_radius, c.stored);
    }
    plain.inner_radius = 12;
    EXPECT_EQ(live_polygon_used_inner_radius(plain), 12);  // stored, though nothing is drawn with it
    EXPECT_EQ(live_polygon_used_inner_radius(rect), 0);
}

}  // namespace
}  // namespace velmor
