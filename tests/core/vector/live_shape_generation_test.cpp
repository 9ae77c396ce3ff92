/*
 * Checks how a set of live shape parameters becomes path subpaths, and how the functions around
 * that step scale, move, rotate and snap those parameters. Local builders fill a parameter record,
 * the generator turns it into anchors, and the tests compare these with hand-computed ones, with
 * point distances or with rasterised pixels. Values the code must produce exactly are compared
 * with equality, while those that pass through sine and cosine get a small tolerance. Coordinates
 * are y-down, so growing angles turn clockwise on screen.
 */
#include "core/vector/live_shape_generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;
constexpr double kPi = std::numbers::pi;

std::array<double, 4> box_of(const LiveShapeParams& p) { return {p.left, p.top, p.right, p.bottom}; }

// The edges are stored as given, without ordering them, so a test can build a box of negative
// width. Group 3 differs from the default 0, which lets a test see that the generator copies the
// group to its subpaths. The box corners are left unfilled here.
LiveShapeParams box(LiveShapeKind kind, double l, double t, double r, double b) {
    LiveShapeParams p;
    p.kind = kind;
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    p.group = 3;
    return p;
}

LiveShapeParams rounded(double l, double t, double r, double b, std::array<double, 4> radii) {
    LiveShapeParams p = box(LiveShapeKind::rounded_rectangle, l, t, r, b);
    p.corner_radii = radii;
    return p;
}

TEST(LiveShapeGeneration, RectangleAndEllipse) {
    const std::vector<PathSubpath> rect = generate_live_shape_subpaths(box(LiveShapeKind::rectangle, 1, 2, 11, 7));
    ASSERT_EQ(rect.size(), 1u);
    // The outline starts at the top-left corner and runs clockwise on screen; a different start or
    // direction would fail this comparison.
    EXPECT_EQ(rect[0], sharp_polygon({{1, 2}, {11, 2}, {11, 7}, {1, 7}}, true, 3));

    EXPECT_EQ(kCircleHandle, 0.5522847498307936);
    const std::vector<PathSubpath> ellipse = generate_live_shape_subpaths(box(LiveShapeKind::ellipse, 0, 0, 20, 10));
    ASSERT_EQ(ellipse.size(), 1u);
    const std::vector<PathAnchor>& a = ellipse[0].anchors;
    ASSERT_EQ(a.size(), 4u);
    const double hx = kCircleHandle * 10;
    const double hy = kCircleHandle * 5;
    // An anchor lists its point, then the incoming handle, the outgoing handle and the smooth
    // flag. The order is top, right, bottom, left. For the 20 x 10 box hx is about 5.52, so the
    // top anchor at x = 10 has handles at about 4.48 and 15.52.
    EXPECT_EQ(a[0], (PathAnchor{10, 0, 10 - hx, 0, 10 + hx, 0, true}));
    EXPECT_EQ(a[1], (PathAnchor{20, 5, 20, 5 - hy, 20, 5 + hy, true}));
    EXPECT_EQ(a[2], (PathAnchor{10, 10, 10 + hx, 10, 10 - hx, 10, true}));
    EXPECT_EQ(a[3], (PathAnchor{0, 5, 0, 5 + hy, 0, 5 - hy, true}));
    EXPECT_EQ(ellipse[0].shape_group, 3);

    // Kinds without generated geometry, including a number cast straight into the enum, must give
    // an empty list and not a default shape.
    for (const LiveShapeKind kind : {LiveShapeKind::none, LiveShapeKind::custom, static_cast<LiveShapeKind>(9)}) {
        EXPECT_TRUE(generate_live_shape_subpaths(box(kind, 0, 0, 10, 10)).empty());
    }
}

TEST(LiveShapeGeneration, RoundedRectangles) {
    // 100 x 40 with radii 30: the sides 40 long hold two radii of 20.
    const std::vector<PathSubpath> r = generate_live_shape_subpaths(rounded(0, 0, 100, 40, {30, 30, 30, 30}));
    ASSERT_EQ(r.size(), 1u);
    const std::vector<PathAnchor>& a = r[0].anchors;
    ASSERT_EQ(a.size(), 8u);
    const double k = kCircleHandle * 20;
    // Each rounded corner takes two anchors, and the handle facing a straight side sits on its
    // anchor, which keeps that side straight. The list starts where the top-left arc ends, so the
    // arc's other end is the last anchor, a[7], and the curve closes across the end of the list.
    // With k about 11.05, the incoming handle here is at x = 8.95.
    EXPECT_EQ(a[0], (PathAnchor{20, 0, 20 - k, 0, 20, 0, true}));
    EXPECT_EQ(a[1], (PathAnchor{80, 0, 80, 0, 80 + k, 0, true}));  // a straight top of 60
    EXPECT_EQ(a[2], (PathAnchor{100, 20, 100, 20 - k, 100, 20, true}));
    EXPECT_EQ(a[3], (PathAnchor{100, 20, 100, 20, 100, 20 + k, true}));  // no straight right side
    EXPECT_EQ(a[7], (PathAnchor{0, 20, 0, 20, 0, 20 - k, true}));

    struct Case {
        const char* name;
        LiveShapeParams params;
        std::size_t anchors;
    };
    // A sharp corner gives one anchor and a rounded one two, so the count is 4 plus the number of
    // rounded corners. Negative radii count as zero, and a box whose right edge lies left of its
    // left edge has no room for arcs, so it keeps 4 sharp corners in spite of its radii of 5.
    const Case cases[] = {
        {"no radius", rounded(0, 0, 50, 30, {0, -2, 0, -1}), 4},
        {"top-left only", rounded(0, 0, 50, 30, {5, 0, 0, 0}), 5},
        {"two corners", rounded(0, 0, 50, 30, {0, 5, 0, 5}), 6},
        {"negative width", rounded(50, 0, 0, 30, {5, 5, 5, 5}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PathSubpath> s = generate_live_shape_subpaths(c.params);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].anchors.size(), c.anchors);
    }
    LiveShapeParams plain = rounded(0, 0, 50, 30, {0, -2, 0, -1});
    LiveShapeParams rect = plain;
    rect.kind = LiveShapeKind::rectangle;
    EXPECT_EQ(generate_live_shape_subpaths(plain), generate_live_shape_subpaths(rect));
    const std::vector<PathSubpath> one = generate_live_shape_subpaths(rounded(0, 0, 50, 30, {5, 0, 0, 0}));
    // Anchors 0 and 4 are the two ends of the single top-left arc, at opposite ends of the list;
    // the three between them are the sharp corners.
    EXPECT_TRUE(one[0].anchors[0].smooth && one[0].anchors[4].smooth);
    EXPECT_FALSE(one[0].anchors[1].smooth || one[0].anchors[2].smooth || one[0].anchors[3].smooth);
}

TEST(LiveShapeGeneration, FullyRoundedSquarePaintsItsCircle) {
    // Radii that reach the middle of every side leave no straight part: the
    // rounded square is the circle of its box, pixel for pixel.
    LiveShapeParams full = rounded(8, 8, 48, 48, {20, 20, 20, 20});
    LiveShapeParams circle = box(LiveShapeKind::ellipse, 8, 8, 48, 48);
    const Rect clip{0, 0, 56, 56};
    EXPECT_EQ(coverage_pixels(path_of(generate_live_shape_subpaths(full)), clip),
              coverage_pixels(path_of(generate_live_shape_subpaths(circle)), clip));
}

TEST(LiveShapeGeneration, Polygons) {
    // A radius of 0.4 gives a subpath without anchors that is still marked closed. This limit
    // belongs to the direct call: further down, a box of 0.5 gives a polygon of radius 0.25.
    PathSubpath tiny = generate_polygon_subpath(0, 0, 0.4, 0, 5, 0, 0);
    EXPECT_TRUE(tiny.anchors.empty());
    EXPECT_TRUE(tiny.closed);
    // The side count is clamped to 3 through 100: 2 becomes a triangle and 150 a polygon of 100
    // sides.
    EXPECT_EQ(generate_polygon_subpath(0, 0, 10, 0, 2, 0, 0).anchors.size(), 3u);
    EXPECT_EQ(generate_polygon_subpath(0, 0, 10, 0, 150, 0, 0).anchors.size(), 100u);

    // An inset of 50 puts the inner vertices at 50 percent of the radius, here 5, halfway in angle
    // between the outer ones. Five sides give ten anchors 36 degrees apart, starting with an outer
    // vertex at angle 0.25.
    const PathSubpath star = generate_polygon_subpath(5, 7, 10, 0.25, 5, 50, 0);
    ASSERT_EQ(star.anchors.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 10.0 : 5.0;
        const double angle = static_cast<double>(2 * i) * kPi / 10.0 + 0.25;
        EXPECT_TRUE(near_point(point(star.anchors[i]), {5 + r * std::cos(angle), 7 + r * std::sin(angle)}, 1e-12));
    }

    // Boxes below half a pixel give nothing; half a pixel gives radius 0.25.
    EXPECT_TRUE(generate_live_shape_subpaths(box(LiveShapeKind::polygon, 0, 0, 0.4, 10)).empty());
    const std::vector<PathSubpath> half = generate_live_shape_subpaths(box(LiveShapeKind::polygon, 0, 0, 0.5, 0.5));
    ASSERT_EQ(half.size(), 1u);
    // The centre is (0.25, 0.25) and the angle 0, so the first vertex lies one radius to the
    // right, at x = 0.5.
    EXPECT_TRUE(near_point(point(half[0].anchors[0]), {0.5, 0.25}, 1e-12));

    // A box that is not square stretches the polygon to the inscribed ellipse.
    LiveShapeParams wide = box(LiveShapeKind::polygon, 0, 0, 40, 20);
    wide.polygon_sides = 4;
    const std::vector<PathSubpath> diamond = generate_live_shape_subpaths(wide);
    ASSERT_EQ(diamond.size(), 1u);
    // The centre is (20, 10) with half axes 20 and 10. Vertex 0 at angle 0 lands on the right
    // edge, and vertex 1, 90 degrees on, at the bottom because y grows downwards.
    EXPECT_TRUE(near_point(point(diamond[0].anchors[0]), {40, 10}, 1e-12));
    EXPECT_TRUE(near_point(point(diamond[0].anchors[1]), {20, 20}, 1e-12));
    EXPECT_EQ(diamond[0].shape_group, 3);

    // Without a star inset the inner radius does nothing: every corner is rounded.
    LiveShapeParams plain = box(LiveShapeKind::polygon, 0, 0, 100, 100);
    plain.corner_radius = 5;
    plain.inner_radius = 5;
    // The default of 5 sides with two arc anchors per corner makes 10, the same count as an
    // unrounded five-pointed star.
    EXPECT_EQ(generate_live_shape_subpaths(plain)[0].anchors.size(), 10u);

    // An inset of 120 counts as a star with inner vertices at 1 percent.
    LiveShapeParams deep = box(LiveShapeKind::polygon, 0, 0, 100, 100);
    deep.star_inset = 120;
    const std::vector<PathSubpath> d = generate_live_shape_subpaths(deep);
    ASSERT_EQ(d[0].anchors.size(), 10u);
    // Inner vertices at 1 percent of the radius 50 lie 0.5 from the centre. Odd indices are inner
    // vertices, so anchor 1 is the one to measure.
    EXPECT_NEAR(std::hypot(d[0].anchors[1].x - 50, d[0].anchors[1].y - 50), 0.5, 1e-12);
    deep.corner_radius = 3;
    // Only the five outer corners are rounded at first: 5 x 2 + 5 = 15 anchors. Setting the inner
    // radius as well splits the other five, which makes 20.
    EXPECT_EQ(generate_live_shape_subpaths(deep)[0].anchors.size(), 15u);
    deep.inner_radius = 0.1;
    EXPECT_EQ(generate_live_shape_subpaths(deep)[0].anchors.size(), 20u);
}

TEST(LiveShapeGeneration, GeometryBeyondTheRasterRangeIsRefused) {
    const double huge = 1e7;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The end points of this line are ordinary, so its infinite weight alone must cause the
    // refusal.
    LiveShapeParams line;
    line.kind = LiveShapeKind::line;
    line.line_end = {100, 0};
    line.line_weight = inf;
    LiveShapeParams fat_star = box(LiveShapeKind::polygon, 0, 0, 100, 100);
    // The inset makes the inner radius matter, so the NaN reaches a value that the star really
    // uses. Unlike a NaN box edge, it must not cost the whole shape.
    fat_star.star_inset = 30;
    fat_star.left_curve = 20;
    fat_star.inner_radius = nan;
    const LiveShapeParams refused[] = {
        box(LiveShapeKind::rectangle, 0, 0, huge, 10),      box(LiveShapeKind::ellipse, -huge, 0, 10, 10),
        box(LiveShapeKind::rectangle, nan, 0, 10, 10),      box(LiveShapeKind::polygon, 0, 0, inf, 10),
        rounded(0, 0, 10, inf, {1, 1, 1, 1}),               line,
    };
    for (const LiveShapeParams& p : refused) {
        EXPECT_TRUE(generate_live_shape_subpaths(p).empty()) << static_cast<int>(p.kind);
    }
    EXPECT_EQ(generate_live_shape_subpaths(fat_star).size(), 1u);  // a NaN inner radius draws no inner arcs
    // An extent of 3e6 is still accepted while 1e7 is refused, so the limit lies between them.
    EXPECT_EQ(generate_live_shape_subpaths(box(LiveShapeKind::rectangle, 0, 0, 3e6, 10)).size(), 1u);
}

TEST(LiveShapeGeneration, ExactQuarterTurns) {
    struct Case {
        double degrees;
        double cos;
        double sin;
    };
    // Cosine and sine of a quarter turn computed in radians leave residues near 1e-16, so these
    // angles must snap to whole numbers for the equality to hold. The snap takes in
    // 180.0000000001, and -270 must match 90. At 1e20 neighbouring doubles are 16384 degrees
    // apart, so the angle holds no useful direction, and no rotation is expected.
    const Case exact[] = {{0, 1, 0},     {90, 0, 1},  {-270, 0, 1}, {180.0000000001, -1, 0},
                          {270, 0, -1},  {-90, 0, -1}, {720, 1, 0},  {1e20, 1, 0}};
    for (const Case& c : exact) {
        EXPECT_EQ(rotation_cos_sin(c.degrees), std::make_pair(c.cos, c.sin)) << c.degrees;
    }
    const auto [c45, s45] = rotation_cos_sin(45);
    EXPECT_NEAR(c45, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(s45, std::sqrt(0.5), 1e-15);

    // About (10, 20) by 90 degrees: (11, 20) goes to (10, 21), clockwise on screen.
    const std::array<double, 6> m = rotation_matrix_about(10, 20, 90);
    // With the entries as a, b, c, d, e, f, a point maps to (a x + c y + e, b x + d y + f). For
    // (11, 20) that is -20 + 30 = 10 and 11 + 10 = 21.
    EXPECT_EQ(m, (std::array<double, 6>{0, 1, -1, 0, 30, 10}));
    VectorPath p = path_of({sharp_polygon({{11, 20}})});
    transform_vector_path(p, m);
    EXPECT_EQ(point(p.subpaths[0].anchors[0]), std::make_pair(10.0, 21.0));
}

TEST(LiveShapeGeneration, ScaleAndTranslate) {
    LiveShapeParams p = rounded(1, 2, 11, 22, {1, 2, 3, 4});
    populate_live_shape_box_corners(p);
    EXPECT_EQ(p.box_corners, (std::array<std::array<double, 2>, 4>{{{1, 2}, {11, 2}, {11, 22}, {1, 22}}}));
    p.line_start = {1, 1};
    p.line_end = {2, 3};
    p.transform = {2, 0, 0, 2, 5, 6};
    p.corner_radius = 2;
    p.inner_radius = 1;
    p.line_weight = 4;
    p.arrow_width = 6;
    p.arrow_length = 8;
    p.polygon_angle = 0.5;
    LiveShapeParams s = p;
    // Positions scale per axis and then shift: left is 1 x 2 + 10 = 12 and bottom 22 x 4 + 20 =
    // 108. Lengths without a direction take the mean of both factors, 3, so a weight of 4 becomes
    // 12. In the transform only the last two entries change, 5 x 2 + 10 = 20 and 6 x 4 + 20 = 44.
    scale_live_shape_params(s, 2, 4, 10, 20);
    EXPECT_EQ(box_of(s), (std::array<double, 4>{12, 28, 32, 108}));
    EXPECT_EQ(s.box_corners[2], (std::array<double, 2>{32, 108}));
    EXPECT_EQ(s.line_end, (std::array<double, 2>{14, 32}));
    EXPECT_EQ(s.transform, (std::array<double, 6>{2, 0, 0, 2, 20, 44}));
    EXPECT_EQ(s.corner_radii, (std::array<double, 4>{3, 6, 9, 12}));
    const std::array<double, 5> lengths{s.corner_radius, s.inner_radius, s.line_weight, s.arrow_width, s.arrow_length};
    EXPECT_EQ(lengths, (std::array<double, 5>{6, 3, 12, 18, 24}));
    EXPECT_EQ(s.polygon_angle, 0.5);

    LiveShapeParams t = p;
    // A move shifts the box, its corners, the line ends and the transform's last two entries,
    // where 5 + 3 = 8 and 6 - 1 = 5. Lengths such as the radii stay.
    translate_live_shape_params(t, 3, -1);
    EXPECT_EQ(box_of(t), (std::array<double, 4>{4, 1, 14, 21}));
    EXPECT_EQ(t.box_corners[1], (std::array<double, 2>{14, 1}));
    EXPECT_EQ(t.line_start, (std::array<double, 2>{4, 0}));
    EXPECT_EQ(t.transform, (std::array<double, 6>{2, 0, 0, 2, 8, 5}));
    EXPECT_EQ(t.corner_radii, p.corner_radii);
}

TEST(LiveShapeGeneration, PolygonHandlesAndSnapping) {
    LiveShapeParams p = box(LiveShapeKind::polygon, 0, 0, 100, 50);
    EXPECT_FALSE(live_polygon_is_regular(p));
    // Width and height may differ slightly and still count as equal; here the difference is 0.005.
    p.bottom = 100.005;
    EXPECT_TRUE(live_polygon_is_regular(p));
    p.bottom = 100;
    p.polygon_angle = kPi / 2;
    EXPECT_EQ(live_polygon_center(p), std::make_pair(50.0, 50.0));
    const auto [fx, fy] = live_polygon_first_vertex(p);
    EXPECT_NEAR(fx, 50, 1e-12);
    EXPECT_NEAR(fy, 100, 1e-12);

    const LiveShapeParams kept = p;
    // The point is 0.9 from the centre, too close to set a radius. The call reports false and must
    // leave the whole record as it was.
    EXPECT_FALSE(set_live_polygon_first_vertex(p, 50.9, 50));
    EXPECT_EQ(p, kept);
    // The offset from the centre (50, 50) is (3, 4), so the radius is 5. The box is rebuilt around
    // the same centre as 45 to 55, its corners are refreshed, and the angle follows the offset.
    EXPECT_TRUE(set_live_polygon_first_vertex(p, 53, 54));
    EXPECT_EQ(box_of(p), (std::array<double, 4>{45, 45, 55, 55}));
    EXPECT_EQ(p.box_corners[3], (std::array<double, 2>{45, 55}));
    EXPECT_DOUBLE_EQ(p.polygon_angle, std::atan2(4, 3));

    const auto deg = [](double d) { return d * kPi / 180; };
    // The grid has steps of 15 degrees: 52 is 7 from 45 and 8 from 60. The tie at 52.5 goes up.
    EXPECT_NEAR(snap_polygon_angle(deg(52)), deg(45), 1e-12);
    EXPECT_NEAR(snap_polygon_angle(deg(52.5)), deg(60), 1e-12);
    // Dragging adds a target that depends on the side count. At 54 degrees a pentagon has a vertex
    // straight up, since 54 - 2 x 72 = -90, and that is nearer to 52 than 45 is. For 60 and 40 the
    // 15 degree grid wins.
    EXPECT_NEAR(snap_polygon_drag_angle(deg(52), 5), deg(54), 1e-12);
    EXPECT_NEAR(snap_polygon_drag_angle(deg(60), 5), deg(60), 1e-12);
    EXPECT_NEAR(snap_polygon_drag_angle(deg(40), 5), deg(45), 1e-12);

    LiveShapeParams star = box(LiveShapeKind::polygon, 0, 0, 10, 10);
    EXPECT_FALSE(live_polygon_star_shaping_active(star));
    star.star_inset = 1;
    star.left_curve = -5;
    EXPECT_TRUE(live_polygon_star_shaping_active(star));
    // The curve of -5 is still set here, so it is the inset that decides whether star shaping
    // applies.
    star.star_inset = 0;
    EXPECT_FALSE(live_polygon_star_shaping_active(star));
}

}  // namespace
}  // namespace velmor
