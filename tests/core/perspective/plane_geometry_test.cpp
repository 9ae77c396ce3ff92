/*
 * Checks the plane maths of perspective editing: 3 × 3 homographies, which quads are usable, the
 * camera a drawn quad implies, and planes joined to an edge of another. Expected values come from
 * closed-form cases, such as flat rectangles or a rectangle projected with a known focal length,
 * so that a result can be compared with numbers worked out by hand. seen_rectangle makes the
 * perspective input for the focal length tests, and the ConnectedPlanes fixture gives its tests
 * one square centred on the camera axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/perspective/connected_planes.h"
#include "core/perspective/plane_geometry.h"

namespace velmor {
namespace {

// The tolerance holds for x and y separately, not for the distance. A NaN coordinate makes the
// comparison false, so a broken result fails the test.
[[nodiscard]] bool near(PlanePoint a, PlanePoint b, double tolerance = 1e-6) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// A 400 × 300 rectangle turned about both axes and seen at distance 2000 by a
// camera of the given focal length centred at (500, 400).
[[nodiscard]] PlaneQuad seen_rectangle(double focal, double tilt_x, double tilt_y) {
    // The rectangle is centred on its own origin, turned about y, then about x, and only then
    // moved back by 2000. Its corners lie 250 from the centre, so z2 stays at or above 1750 and
    // the division never meets the horizon.
    const double cx = std::cos(tilt_x), sx = std::sin(tilt_x), cy = std::cos(tilt_y), sy = std::sin(tilt_y);
    PlaneQuad quad{};
    const double us[4] = {-200, 200, 200, -200};
    const double vs[4] = {-150, -150, 150, 150};
    for (int i = 0; i < 4; ++i) {
        const double x1 = us[i] * cy;
        const double z1 = -us[i] * sy;
        const double y2 = vs[i] * cx - z1 * sx;
        const double z2 = vs[i] * sx + z1 * cx + 2000.0;
        quad[static_cast<std::size_t>(i)] = {500.0 + focal * x1 / z2, 400.0 + focal * y2 / z2};
    }
    return quad;
}

TEST(PlaneGeometry, HomographyMapsOnlyInFrontOfItsHorizon) {
    const Homography flip{{1, 0, 0, 0, 1, 0, 0, 0, -1}};
    EXPECT_FALSE(flip.map({1, 1}));  // w −1: the division would be finite
    // Here w equals x, so the origin lies exactly on the horizon and has no image.
    const Homography vanishing{{1, 0, 0, 0, 1, 0, 1, 0, 0}};
    EXPECT_FALSE(vanishing.map({0, 0}));
    const Homography scale = homography_scale_translate(2, 3, 5, 7);
    // The scale acts before the shift: 2·1 + 5 = 7 and 3·1 + 7 = 10. The inverse must bring the
    // same point back to (1, 1).
    EXPECT_TRUE(near(*scale.map({1, 1}), {7, 10}));
    EXPECT_TRUE(near(*(*scale.inverse()).map({7, 10}), {1, 1}));
    // The second row is twice the first, so the determinant is 0 and no inverse exists.
    EXPECT_FALSE((Homography{{1, 2, 3, 2, 4, 6, 0, 0, 1}}).inverse());
    // a·b applies b first.
    const Homography shift = homography_scale_translate(1, 1, 10, 0);
    // The origin goes to (5, 7) by the scale and on to (15, 7) by the shift. The other order would
    // give (25, 7).
    EXPECT_TRUE(near(*(shift * scale).map({0, 0}), {15, 7}));
}

TEST(PlaneGeometry, JacobianMatchesFiniteDifferences) {
    const PlaneQuad quad{{{10, 20}, {200, 40}, {180, 170}, {30, 150}}};
    const Homography h = *homography_from_unit_square(quad);
    // Corner 2 of the quad is the image of (1, 1), which fixes the order in which the unit
    // square's corners are taken.
    EXPECT_TRUE(near(*h.map({1, 1}), quad[2], 1e-9));
    const PlanePoint p{0.3, 0.6};
    // The four values are row by row: x by u, x by v, y by u, y by v. Swapping the middle two
    // would still look plausible, so each is compared with its own forward difference.
    const std::array<double, 4> j = h.jacobian(p);
    const double e = 1e-6;
    const PlanePoint px = *h.map({p.x + e, p.y});
    const PlanePoint py = *h.map({p.x, p.y + e});
    const PlanePoint p0 = *h.map(p);
    EXPECT_NEAR(j[0], (px.x - p0.x) / e, 1e-3);
    EXPECT_NEAR(j[1], (py.x - p0.x) / e, 1e-3);
    EXPECT_NEAR(j[2], (px.y - p0.y) / e, 1e-3);
    EXPECT_NEAR(j[3], (py.y - p0.y) / e, 1e-3);
    // With a bottom row of zeros w is 0 everywhere. The derivative is then all zeros instead of
    // infinities or NaN.
    EXPECT_EQ((Homography{{1, 0, 0, 0, 1, 0, 0, 0, 0}}).jacobian({1, 1}), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(PlaneGeometry, QuadProblems) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PlaneQuad quad;
        int problem;
    };
    // The area limit lies above 49 and no higher than 64. The two halves of the bow-tie cancel to
    // a signed area of 0, yet it must be reported as crossing, so the area alone cannot decide
    // first. The dart and the three corners in a line both enclose 100, enough to pass the size
    // check, and fail on their corner at (5, 5) and (10, 0).
    const Case cases[] = {
        {"3 × 3", {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}}, kPlaneTooSmall},
        {"7 × 7 (area 49)", {{{0, 0}, {7, 0}, {7, 7}, {0, 7}}}, kPlaneTooSmall},
        {"8 × 8", {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}, kPlaneUsable},
        {"counter-clockwise", {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}}, kPlaneUsable},
        {"bow-tie", {{{10, 0}, {0, 0}, {10, 10}, {0, 10}}}, kPlaneCrossing},
        {"dart", {{{0, 0}, {20, 0}, {5, 5}, {0, 20}}}, kPlaneConcave},
        {"three in a line", {{{0, 0}, {10, 0}, {20, 0}, {10, 10}}}, kPlaneConcave},
        {"not finite", {{{nan, 0}, {10, 0}, {10, 10}, {0, 10}}}, kPlaneTooSmall},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_plane_quad(c.quad), c.problem) << c.name;
    }
}

TEST(PlaneGeometry, SineAndCosineAreExactAtRightAngles) {
    const auto [s450, c450] = perspective_sin_cos_degrees(450);
    EXPECT_EQ(s450, 1.0);
    EXPECT_EQ(c450, 0.0);
    // The comparison above accepts either zero, so the sign is checked on its own: the cosine at
    // 450 degrees is −0.0. The comparison with 90 degrees below cannot see that sign either.
    EXPECT_TRUE(std::signbit(c450));
    EXPECT_EQ(perspective_sin_cos_degrees(450), perspective_sin_cos_degrees(90));
    // An angle that is not a number counts as no turn at all.
    EXPECT_EQ(perspective_sin_cos_degrees(std::numeric_limits<double>::quiet_NaN()), std::pair(0.0, 1.0));
    EXPECT_EQ(perspective_sin_cos_degrees(180).second, -1.0);
    // The angles include negative ones, more than two full turns, and pairs on both sides of 45
    // and 315 degrees, where a reduction to a smaller range could pick the wrong branch.
    for (const double degrees : {-725.0, -30.0, 17.0, 44.9, 45.0, 200.0, 314.0, 316.0}) {
        const auto [s, c] = perspective_sin_cos_degrees(degrees);
        EXPECT_NEAR(s, std::sin(degrees * M_PI / 180.0), 1e-13) << degrees;
        EXPECT_NEAR(c, std::cos(degrees * M_PI / 180.0), 1e-13) << degrees;
    }
}

TEST(PlaneGeometry, AxisAlignedRectangleKeepsItsSizeWhateverTheCamera) {
    const PlaneQuad rectangle{{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    const PlaneQuad counter_clockwise{{{10, 20}, {10, 70}, {110, 70}, {110, 20}}};
    // A rectangle parallel to the image has no foreshortening, so a short or very long focal
    // length must not change its 100 × 50 size.
    for (const double focal : {50.0, 800.0, 1e5}) {
        const PerspectiveCamera camera{focal, 300, 200};
        const std::optional<PlaneGeometry> g = plane_geometry(rectangle, camera);
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->width, 100);
        EXPECT_DOUBLE_EQ(g->height, 50);
        EXPECT_TRUE(near(*g->plane_to_image.map({100, 50}), {110, 70}, 1e-9));
        EXPECT_TRUE(near(*g->image_to_plane.map({10, 20}), {0, 0}, 1e-9));
        const std::optional<PlaneGeometry> ccw = plane_geometry(counter_clockwise, camera);
        ASSERT_TRUE(ccw);
        // Corners listed the other way round are put in the same order with the first one kept, so
        // corners 1 and 3 change places and everything derived from them is identical.
        EXPECT_EQ(ccw->corners, rectangle);
        EXPECT_EQ(ccw->plane_to_image, g->plane_to_image);
        EXPECT_EQ(ccw->width, g->width);
    }
    EXPECT_FALSE(plane_geometry(rectangle, PerspectiveCamera{0, 0, 0}));
    EXPECT_FALSE(plane_geometry({{{0, 0}, {3, 0}, {3, 3}, {0, 3}}}, PerspectiveCamera{}));
    // Opposite edges are parallel in the image and meet nowhere, so they hold no information about
    // the focal length.
    EXPECT_FALSE(plane_focal_length(rectangle, {300, 200}));
}

TEST(PlaneGeometry, FocalLengthIsRecoveredFromARectangleInPerspective) {
    const PlaneQuad seen = seen_rectangle(1000, 0.5, 0.45);
    // The centre passed in must be the one the quad was projected with, since the result depends
    // on it.
    const std::optional<double> focal = plane_focal_length(seen, {500, 400});
    ASSERT_TRUE(focal);
    EXPECT_NEAR(*focal, 1000, 1e-6);
    // Its geometry has the rectangle's proportions.
    const std::optional<PlaneGeometry> g = plane_geometry(seen, PerspectiveCamera{*focal, 500, 400});
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->width / g->height, 4.0 / 3.0, 1e-9);
}

TEST(PlaneGeometry, OldestPlaneWithAPlausibleFocalLengthSetsTheCamera) {
    // Age is the lowest id, not the place in the list. The plane with id 1 is connected and so
    // does not count, which leaves id 2 ahead of id 5 and gives 1000, not 1500 or 2000.
    std::vector<PerspectivePlane> planes(3);
    planes[0] = {.id = 5, .corners = seen_rectangle(2000, 0.4, 0.5)};
    planes[1] = {.id = 2, .corners = seen_rectangle(1000, 0.5, 0.45)};
    planes[2] = {.id = 1, .corners = seen_rectangle(1500, 0.5, 0.4), .connected = true};
    const PerspectiveCamera camera = perspective_camera_for(planes, 1000, 800);
    EXPECT_NEAR(camera.focal, 1000, 1e-6);
    EXPECT_EQ(camera.cx, 500);
    EXPECT_EQ(camera.cy, 400);
    // Only flat-on planes: the diagonal stays.
    const std::vector<PerspectivePlane> flat{{.id = 1, .corners = {{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}}};
    EXPECT_DOUBLE_EQ(perspective_camera_for(flat, 1000, 800).focal, std::sqrt(1000.0 * 1000 + 800 * 800));
    // An empty image is treated as 1 × 1, which keeps the focal length above zero.
    EXPECT_DOUBLE_EQ(default_perspective_camera(0, 0).focal, std::sqrt(2.0));
}

TEST(PlaneGeometry, ContainsAndGridSize) {
    PlaneGeometry g;
    g.width = 100;
    g.height = 40;
    EXPECT_TRUE(g.contains({0, 0}, 0));
    EXPECT_TRUE(g.contains({100, 40}, 0));
    // With a margin of 0 the border itself belongs to the plane, but nothing beyond it does.
    EXPECT_FALSE(g.contains({100.001, 40}, 0));
    EXPECT_TRUE(g.contains({-1, 41}, 1));
    // Without a grid of its own the plane gets an eighth of its longer side, 100 / 8 = 12.5. For
    // the 4 × 2 plane below that would be 0.5, and the result is held at 1.
    EXPECT_DOUBLE_EQ(plane_grid_size(PerspectivePlane{}, g), 12.5);
    EXPECT_DOUBLE_EQ(plane_grid_size(PerspectivePlane{.grid = 7}, g), 7);
    g.width = 4;
    g.height = 2;
    EXPECT_DOUBLE_EQ(plane_grid_size(PerspectivePlane{}, g), 1);
}

class ConnectedPlanes : public ::testing::Test {
protected:
    const PlaneQuad square{{{300, 300}, {500, 300}, {500, 500}, {300, 500}}};
    const PerspectiveCamera camera{1000, 400, 400};
};

TEST_F(ConnectedPlanes, FlatContinuationIsAnEqualSquareBeyondTheEdge) {
    // Edge 1 runs from corner 1 to corner 2, the right side. The new quad starts with those two
    // shared corners, and a depth of 1 carries it one side length, 200, further to x = 700.
    const std::optional<PlaneQuad> joined = connected_plane_quad(square, 1, 180, 1, camera);
    ASSERT_TRUE(joined);
    EXPECT_TRUE(near((*joined)[0], {500, 300}, 1e-9));
    EXPECT_TRUE(near((*joined)[1], {500, 500}, 1e-9));
    EXPECT_TRUE(near((*joined)[2], {700, 500}, 1e-9));
    EXPECT_TRUE(near((*joined)[3], {700, 300}, 1e-9));
    EXPECT_FALSE(connected_plane_quad(square, 1, 180, 0, camera));
    EXPECT_FALSE(connected_plane_quad(square, 1, 180, -1, camera));
    EXPECT_FALSE(connected_plane_quad(square, 4, 180, 1, camera));
    EXPECT_FALSE(connected_plane_quad(square, -1, 180, 1, camera));
    // Folded 90 degrees towards the camera, far enough to pass behind it.
    EXPECT_FALSE(connected_plane_quad(square, 1, 90, 100, camera));
    // The square's side is a fifth of its distance from the camera, so half a side comes only a
    // tenth of the way closer.
    EXPECT_TRUE(connected_plane_quad(square, 1, 90, 0.5, camera));
}

TEST_F(ConnectedPlanes, DepthFollowsTheDraggedPointWithinItsLimits) {
    // The point is 100 beyond the edge at x = 500, half the side of 200; its height does not
    // matter. The next two points would give 247.5 and 0 and are held at 20 and 0.02.
    EXPECT_NEAR(*connected_plane_depth_at(square, 1, 180, camera, {600, 380}), 0.5, 1e-9);
    EXPECT_EQ(*connected_plane_depth_at(square, 1, 180, camera, {50000, 400}), 20);
    EXPECT_EQ(*connected_plane_depth_at(square, 1, 180, camera, {500, 400}), 0.02);
    EXPECT_FALSE(connected_plane_depth_at(square, 7, 180, camera, {600, 400}));
}

TEST_F(ConnectedPlanes, UpdateFollowsParentsAndFreesOrphans) {
    std::vector<PerspectivePlane> planes(4);
    planes[0] = {.id = 1, .corners = square};
    // These corners fit no parent, so it shows at once whether the update wrote a plane or left it
    // alone.
    const PlaneQuad stale{{{0, 0}, {50, 0}, {50, 50}, {0, 50}}};
    planes[1] = {.id = 2, .corners = stale, .parent = 1, .edge = 1, .angle = 180, .depth = 1, .connected = true};
    planes[2] = {.id = 3, .corners = stale, .parent = 9, .edge = 0, .angle = 90, .depth = 1, .connected = true};
    planes[3] = {.id = 4, .corners = stale, .parent = 1, .edge = 4, .angle = 90, .depth = 1, .connected = true};
    update_connected_planes(planes, camera);
    EXPECT_TRUE(near(planes[1].corners[2], {700, 500}, 1e-9));
    EXPECT_TRUE(planes[1].connected);
    // No plane has id 9, so this one is set free and stays where it was.
    EXPECT_FALSE(planes[2].connected);
    EXPECT_EQ(planes[2].corners, stale);
    EXPECT_TRUE(planes[3].connected);  // a bad edge keeps the old corners, still joined
    EXPECT_EQ(planes[3].corners, stale);
}

}  // namespace
}  // namespace velmor
