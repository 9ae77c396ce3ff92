/*
 * Checks the edits that keep live shape records and path outlines in step, and the recognition of
 * shapes from bare anchors. A record is tied to its subpaths by the group number. The tests mostly
 * generate a path from a record, move or damage it, and see whether the record still resolves, is
 * kept, is replaced or is refused. Recognition runs the other way, from a path with no record back
 * to the parameters. Calls that can refuse return an empty optional or false, so results are
 * asserted before they are read.
 */
#include "core/vector/live_shape_editing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;
constexpr double kPi = std::numbers::pi;

// The default group 4 is the one the group tests look up. The box corners are filled in last
// because they follow from the four sides.
LiveShapeParams box_record(LiveShapeKind kind, double l, double t, double r, double b, std::int32_t group = 4) {
    LiveShapeParams p;
    p.kind = kind;
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    p.group = group;
    populate_live_shape_box_corners(p);
    return p;
}

// The defaults give a sharp polygon without inset whose first vertex points up, as y grows
// downwards.
LiveShapeParams polygon_record(double l, double t, double r, double b, std::int32_t sides, std::int32_t inset = 0,
                               double corner_radius = 0.0, double angle = -kPi / 2) {
    LiveShapeParams p = box_record(LiveShapeKind::polygon, l, t, r, b);
    p.polygon_sides = sides;
    p.star_inset = inset;
    p.corner_radius = corner_radius;
    p.polygon_angle = angle;
    return p;
}

VectorPath generated_path(const LiveShapeParams& p) { return path_of(generate_live_shape_subpaths(p)); }

std::array<double, 4> box_of(const LiveShapeParams& p) { return {p.left, p.top, p.right, p.bottom}; }

void expect_box(const LiveShapeParams& p, std::array<double, 4> want, double tolerance = 1e-9) {
    const std::array<double, 4> got = box_of(p);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << i;
    }
}

// Handles are stored as absolute positions, so they have to move along with their anchor. Left
// behind, they would bend the sides.
void move_path(VectorPath& path, double dx, double dy) {
    for (PathSubpath& s : path.subpaths) {
        for (PathAnchor& a : s.anchors) {
            a.x += dx;
            a.in_x += dx;
            a.out_x += dx;
            a.y += dy;
            a.in_y += dy;
            a.out_y += dy;
        }
    }
}

// A turn of 90 about (100, 50) takes corner (0, 0) to (150, -50) and (200, 100) to (50, 150),
// which gives the box 50, -50, 150, 150. The old top left corner is now the top right one, so its
// radius moves from slot 0 to slot 1. A turn of -90 moves it to slot 3 and one of 180 to slot 2.
// The translation in the transform turns like a point, from (200, 50) to (100, 150).
TEST(LiveShapeRotation, BoxesTurnByQuarterTurnsWithTheirRadii) {
    LiveShapeParams r = box_record(LiveShapeKind::rounded_rectangle, 0, 0, 200, 100);
    r.corner_radii = {10, 0, 0, 0};
    r.transform = {1, 0, 0, 1, 200, 50};
    const std::optional<LiveShapeParams> turned = rotate_live_shape_params(r, 100, 50, 90);
    ASSERT_TRUE(turned);
    expect_box(*turned, {50, -50, 150, 150});
    EXPECT_EQ(turned->corner_radii, (std::array<double, 4>{0, 10, 0, 0}));
    EXPECT_EQ(turned->box_corners[0], (std::array<double, 2>{50, -50}));
    EXPECT_EQ(turned->box_corners[2], (std::array<double, 2>{150, 150}));
    EXPECT_NEAR(turned->transform[4], 100, 1e-12);
    EXPECT_NEAR(turned->transform[5], 150, 1e-12);
    EXPECT_EQ(turned->group, r.group);

    // The record holds an upright box, which cannot express a turn of 45 degrees.
    EXPECT_FALSE(rotate_live_shape_params(r, 100, 50, 45));
    const std::optional<LiveShapeParams> back = rotate_live_shape_params(r, 100, 50, -90);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->corner_radii, (std::array<double, 4>{0, 0, 0, 10}));
    const std::optional<LiveShapeParams> half = rotate_live_shape_params(r, 0, 0, 180);
    ASSERT_TRUE(half);
    expect_box(*half, {-200, -100, 0, 0});
    EXPECT_EQ(half->corner_radii, (std::array<double, 4>{0, 0, 10, 0}));

    for (const LiveShapeKind kind : {LiveShapeKind::rectangle, LiveShapeKind::ellipse}) {
        ASSERT_TRUE(rotate_live_shape_params(box_record(kind, 0, 0, 20, 10), 0, 0, 90)) << static_cast<int>(kind);
        expect_box(*rotate_live_shape_params(box_record(kind, 0, 0, 20, 10), 0, 0, 90), {-10, 0, 0, 20});
    }
    EXPECT_FALSE(rotate_live_shape_params(box_record(LiveShapeKind::custom, 0, 0, 20, 10), 0, 0, 90));
    EXPECT_FALSE(rotate_live_shape_params(box_record(LiveShapeKind::none, 0, 0, 20, 10), 0, 0, 90));
    EXPECT_FALSE(rotate_live_shape_params(r, 100, 50, std::nan("")));
}

TEST(LiveShapeRotation, PolygonsAndLines) {
    const LiveShapeParams regular = polygon_record(0, 0, 100, 100, 6);
    const std::optional<LiveShapeParams> turned = rotate_live_shape_params(regular, 50, 50, 30);
    ASSERT_TRUE(turned);
    // In a square box a polygon can turn by any angle: the angle grows by 30 degrees, π/6, and the
    // box stays put when the pivot is its centre.
    EXPECT_NEAR(turned->polygon_angle, regular.polygon_angle + kPi / 6, 1e-12);
    expect_box(*turned, {0, 0, 100, 100}, 1e-12);

    const LiveShapeParams stretched = polygon_record(0, 0, 100, 50, 5);
    // In a 100 by 50 box the stretch would have to turn too, which the record cannot hold at 30
    // degrees. A quarter turn just swaps the sides, giving 50 by 100 about the same centre (50,
    // 25).
    EXPECT_FALSE(rotate_live_shape_params(stretched, 50, 25, 30));
    const std::optional<LiveShapeParams> quarter = rotate_live_shape_params(stretched, 50, 25, 90);
    ASSERT_TRUE(quarter);
    expect_box(*quarter, {25, -25, 75, 75});
    EXPECT_NEAR(quarter->polygon_angle, stretched.polygon_angle + kPi / 2, 1e-12);

    LiveShapeParams line;
    line.kind = LiveShapeKind::line;
    line.line_start = {10, 10};
    line.line_end = {30, 10};
    line.line_weight = 4;
    const std::optional<LiveShapeParams> upright = rotate_live_shape_params(line, 10, 10, 90);
    ASSERT_TRUE(upright);
    EXPECT_NEAR(upright->line_end[0], 10, 1e-12);
    EXPECT_NEAR(upright->line_end[1], 30, 1e-12);
    // The box was not set above. It is derived from the turned ends and the weight: 2 on each side
    // of x = 10, and y from 10 to 30.
    expect_box(*upright, {8, 10, 12, 30}, 1e-9);
    const std::optional<LiveShapeParams> slanted = rotate_live_shape_params(line, 10, 10, 45);
    ASSERT_TRUE(slanted);
    EXPECT_NEAR(slanted->line_end[0], 10 + 20 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(slanted->line_end[1], 10 + 20 / std::sqrt(2.0), 1e-9);

    LiveShapeParams custom = regular;
    // A record with an origin descriptor is refused even for a quarter turn, which the same
    // polygon without one would allow.
    custom.origin_descriptor = {1, 2, 3};
    EXPECT_FALSE(rotate_live_shape_params(custom, 50, 50, 90));
}

TEST(LiveShapeGroups, AMovedGroupResolvesAndAnAlteredOneDoesNot) {
    const LiveShapeParams rect = box_record(LiveShapeKind::rectangle, 10, 20, 50, 40);
    VectorPath path = generated_path(rect);
    // Puts another group in front, so that group 4 is not simply the first subpath. Its outline is
    // therefore at index 1 below.
    path.subpaths.insert(path.subpaths.begin(), sharp_polygon({{0, 0}, {5, 0}, {5, 5}}, true, 1));
    move_path(path, 5, 3);
    const std::vector<LiveShapeParams> records = {box_record(LiveShapeKind::ellipse, 0, 0, 9, 9, 2), rect};
    const std::optional<LiveShapeParams> resolved = resolve_live_shape_group(path, records, 4);
    ASSERT_TRUE(resolved);
    // Resolving returns the record shifted by the same offset as its outline, not the stored one.
    LiveShapeParams want = rect;
    translate_live_shape_params(want, 5, 3);
    EXPECT_EQ(*resolved, want);

    VectorPath nudged = path;
    // One anchor out of step is a change of shape and not a move. An offset of 0.02 is refused,
    // while 0.005 still counts as rounding noise.
    nudged.subpaths[1].anchors[2].x += 0.02;
    EXPECT_FALSE(resolve_live_shape_group(nudged, records, 4));
    VectorPath slight = path;
    slight.subpaths[1].anchors[2].x += 0.005;
    EXPECT_TRUE(resolve_live_shape_group(slight, records, 4));
    VectorPath opened = path;
    opened.subpaths[1].closed = false;
    EXPECT_FALSE(resolve_live_shape_group(opened, records, 4));

    EXPECT_FALSE(resolve_live_shape_group(path, records, 7));  // no record
    EXPECT_FALSE(resolve_live_shape_group(path, records, 2));  // no subpaths
    LiveShapeParams custom = rect;
    custom.origin_descriptor = {9};
    EXPECT_FALSE(resolve_live_shape_group(path, std::vector<LiveShapeParams>{custom}, 4));
}

TEST(LiveShapeGroups, EditsKeepMovedRecordsAndDropChangedOnes) {
    const LiveShapeParams moved_rect = box_record(LiveShapeKind::rectangle, 0, 0, 10, 10, 4);
    const LiveShapeParams other = box_record(LiveShapeKind::ellipse, 20, 0, 30, 10, 5);
    VectorShapeContent content;
    // Both shapes generate a single subpath, so index 0 is the rectangle and index 1 the ellipse.
    content.path = path_of({generate_live_shape_subpaths(moved_rect)[0], generate_live_shape_subpaths(other)[0]});
    content.live_shapes = {moved_rect, other};
    // move_path shifts a whole path, so the rectangle is lifted out, moved by 7 and put back. Its
    // record still says 0 to 10 at this point.
    VectorPath first = path_of({content.path.subpaths[0]});
    move_path(first, 7, 0);
    content.path.subpaths[0] = first.subpaths[0];
    // Group 5 no longer matches its record either, but it was not edited.
    content.path.subpaths[1].anchors[0].y -= 3;

    VectorShapeContent moved = content;
    // Just the listed groups are compared with their records. The record of group 4 follows its
    // outline to 7 and 17, and that of group 5 survives its mismatch.
    const std::vector<std::int32_t> edited = {4};
    keep_or_drop_live_shapes_after_path_edit(moved, edited);
    ASSERT_EQ(moved.live_shapes.size(), 2u);
    EXPECT_EQ(moved.live_shapes[0].left, 7);
    EXPECT_EQ(moved.live_shapes[0].right, 17);
    EXPECT_EQ(moved.live_shapes[1], other);

    VectorShapeContent dragged = content;
    // Moving one anchor of the rectangle means that no shift of the record fits any more, so the
    // record is dropped.
    dragged.path.subpaths[0].anchors[1].x += 2;
    keep_or_drop_live_shapes_after_path_edit(dragged, edited);
    ASSERT_EQ(dragged.live_shapes.size(), 1u);
    EXPECT_EQ(dragged.live_shapes[0], other);

    VectorShapeContent none_edited = content;
    // With no edited groups nothing is compared, so both records stay although neither matches its
    // outline.
    keep_or_drop_live_shapes_after_path_edit(none_edited, {});
    EXPECT_EQ(none_edited.live_shapes.size(), 2u);
}

TEST(LiveShapeGroups, ReplaceWritesTheRecordAtItsGroupsPlace) {
    VectorPath path = path_of({sharp_polygon({{0, 0}, {5, 0}, {5, 5}}, true, 1), sharp_polygon({{0, 0}, {1, 1}, {0, 1}}, true, 4),
                               sharp_polygon({{9, 9}, {8, 9}, {8, 8}}, true, 2), sharp_polygon({{3, 3}, {4, 4}, {3, 4}}, true, 4)});
    // Group 4 owns subpaths 1 and 3. The new outline takes the place and the operation of the
    // first, and the second one goes, so four subpaths become three. Place and operation matter
    // because subpaths are combined in order.
    path.subpaths[1].operation = PathCombineOp::subtract;
    const LiveShapeParams rect = box_record(LiveShapeKind::rectangle, 10, 10, 20, 20, 4);
    ASSERT_TRUE(replace_live_shape_group(path, rect));
    ASSERT_EQ(path.subpaths.size(), 3u);
    EXPECT_EQ(path.subpaths[0].shape_group, 1);
    EXPECT_EQ(path.subpaths[1].shape_group, 4);
    EXPECT_EQ(path.subpaths[1].operation, PathCombineOp::subtract);
    EXPECT_TRUE(near_point(point(path.subpaths[1].anchors[0]), {10, 10}));
    EXPECT_EQ(path.subpaths[2].shape_group, 2);

    // The polygon belongs to group 4, which the path does have, so its refusal comes from its
    // size. Neither refusal may leave the path half changed.
    const VectorPath before = path;
    EXPECT_FALSE(replace_live_shape_group(path, polygon_record(10, 10, 10.3, 10.3, 5)));  // too small to generate
    EXPECT_FALSE(replace_live_shape_group(path, box_record(LiveShapeKind::rectangle, 0, 0, 5, 5, 9)));  // no group
    EXPECT_EQ(path, before);
}

TEST(LiveShapeGroups, PolygonRecordsMatchTheirGroupWithinTolerance) {
    const LiveShapeParams hexagon = polygon_record(0, 0, 100, 80, 6);
    VectorPath path = generated_path(hexagon);
    EXPECT_TRUE(live_polygon_matches_group(path, hexagon));
    // The two nudges add up: 0.015 is within the tolerance, 0.025 is not.
    path.subpaths[0].anchors[3].y += 0.015;
    EXPECT_TRUE(live_polygon_matches_group(path, hexagon));
    path.subpaths[0].anchors[3].y += 0.01;
    EXPECT_FALSE(live_polygon_matches_group(path, hexagon));

    VectorPath two = generated_path(hexagon);
    // A second copy in the same group is refused even though each copy fits the record on its own.
    two.subpaths.push_back(two.subpaths[0]);
    EXPECT_FALSE(live_polygon_matches_group(two, hexagon));
    VectorPath opened = generated_path(hexagon);
    opened.subpaths[0].closed = false;
    EXPECT_FALSE(live_polygon_matches_group(opened, hexagon));
    LiveShapeParams rect = box_record(LiveShapeKind::rectangle, 0, 0, 10, 10);
    // The outline fits its record exactly here, so the refusal comes from the kind.
    EXPECT_FALSE(live_polygon_matches_group(generated_path(rect), rect));
}

TEST(LivePolygonRecognition, SharpPolygonsAndStars) {
    const double r = 50;
    const double d = r / std::sqrt(2.0);
    // A square turned by 45°, its top vertex first, running clockwise on screen.
    VectorPath diamond = path_of({sharp_polygon({{100, 50}, {150, 100}, {100, 150}, {50, 100}}, true, 6)});
    const std::optional<LiveShapeParams> square = recognize_live_polygon(diamond);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->kind, LiveShapeKind::polygon);
    EXPECT_EQ(square->polygon_sides, 4);
    EXPECT_EQ(square->star_inset, 0);
    EXPECT_EQ(square->group, 6);
    EXPECT_NEAR(square->polygon_angle, -kPi / 2, 1e-9);
    expect_box(*square, {50, 50, 150, 150}, 1e-9);
    EXPECT_TRUE(live_polygon_matches_group(diamond, *square));

    // Refused in turn are the same diamond running the other way, a 40 by 20 rectangle despite its
    // four corners, and an open path.
    EXPECT_FALSE(recognize_live_polygon(path_of({sharp_polygon({{100, 50}, {50, 100}, {100, 150}, {150, 100}})})));
    EXPECT_FALSE(recognize_live_polygon(path_of({sharp_polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}})})));
    EXPECT_FALSE(recognize_live_polygon(path_of({sharp_polygon({{0, 0}, {d, d}, {0, 2 * d}}, false)})));
    VectorPath two = diamond;
    two.subpaths.push_back(diamond.subpaths[0]);
    EXPECT_FALSE(recognize_live_polygon(two));

    // Generated shapes come back as the records that made them.
    for (const LiveShapeParams& record :
         {polygon_record(10, 20, 110, 80, 5), polygon_record(0, 0, 60, 60, 7, 0, 0, 0.3),
          polygon_record(0, 0, 100, 100, 5, 50), polygon_record(-40, 10, 60, 70, 8, 30, 0, 1.0)}) {
        // The path carries no parameters, so sides, inset, angle and box are all worked out from
        // the anchors. The angle comes back unreduced: 1.0 for the eight-pointed star is more than
        // the 2π/8, about 0.785, between its points.
        const std::optional<LiveShapeParams> found = recognize_live_polygon(generated_path(record));
        ASSERT_TRUE(found) << record.polygon_sides << " " << record.star_inset;
        EXPECT_EQ(found->polygon_sides, record.polygon_sides);
        EXPECT_EQ(found->star_inset, record.star_inset);
        EXPECT_NEAR(found->polygon_angle, record.polygon_angle, 1e-6);
        expect_box(*found, box_of(record), 1e-6);
    }

    // A star whose inner vertices lie at 99.6 % of the outer radius rounds to no inset.
    std::vector<std::pair<double, double>> faint;
    // Even steps are outer vertices and odd ones inner, 36 degrees apart. The inset of 0.4 %
    // rounds to 0, and the path is then refused rather than reported as a plain polygon with ten
    // or five sides.
    for (int k = 0; k < 10; ++k) {
        const double radius = k % 2 == 0 ? 100.0 : 99.6;
        const double angle = -kPi / 2 + k * kPi / 5;
        faint.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
    }
    EXPECT_FALSE(recognize_live_polygon(path_of({sharp_polygon(faint)})));
}

TEST(LivePolygonRecognition, RoundedPolygons) {
    for (const LiveShapeParams& record : {polygon_record(0, 0, 100, 100, 6, 0, 8), polygon_record(0, 0, 120, 90, 5, 0, 5),
                                          polygon_record(0, 0, 100, 100, 5, 40, 6)}) {
        const VectorPath path = generated_path(record);
        ASSERT_EQ(path.subpaths.size(), 1u);
        const std::optional<LiveShapeParams> found = recognize_live_polygon(path);
        ASSERT_TRUE(found) << record.polygon_sides << " " << record.star_inset;
        EXPECT_EQ(found->polygon_sides, record.polygon_sides);
        EXPECT_EQ(found->star_inset, record.star_inset);
        // The radius has to be worked back from the arcs, so it is compared more loosely than the
        // angles of sharp shapes.
        EXPECT_NEAR(found->corner_radius, record.corner_radius, 0.01);
    }
    LiveShapeParams rounded_rect = box_record(LiveShapeKind::rounded_rectangle, 0, 0, 80, 40);
    rounded_rect.corner_radii = {6, 6, 6, 6};
    const VectorPath rr = generated_path(rounded_rect);
    // Eight anchors are also what a rounded polygon with four sides would have, so the refusal
    // below cannot come from the count alone.
    ASSERT_EQ(rr.subpaths[0].anchors.size(), 8u);
    EXPECT_FALSE(recognize_live_polygon(rr));
}

TEST(LiveBoxRecognition, RectanglesAndEllipsesFromAnyCorner) {
    const VectorPath rect = path_of({sharp_polygon({{10, 5}, {50, 5}, {50, 25}, {10, 25}}, true, 3)});
    const std::optional<LiveShapeParams> found = recognize_live_box_shape(rect, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind, LiveShapeKind::rectangle);
    EXPECT_EQ(found->group, 3);
    expect_box(*found, {10, 5, 50, 25});
    EXPECT_EQ(found->box_corners[1], (std::array<double, 2>{50, 5}));

    const VectorPath backwards = path_of({sharp_polygon({{10, 25}, {50, 25}, {50, 5}, {10, 5}})});
    // These corners start at the bottom left and run anticlockwise on screen. The strict form,
    // with false, refuses that order and the lenient one accepts it.
    EXPECT_FALSE(recognize_live_box_shape(backwards, false));
    ASSERT_TRUE(recognize_live_box_shape(backwards, true));
    EXPECT_EQ(recognize_live_box_shape(backwards, true)->kind, LiveShapeKind::rectangle);

    const LiveShapeParams ellipse = box_record(LiveShapeKind::ellipse, 0, 0, 30, 20, 2);
    VectorPath oval = generated_path(ellipse);
    const std::optional<LiveShapeParams> round = recognize_live_box_shape(oval, false);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->kind, LiveShapeKind::ellipse);
    // Reversed, starting at the third anchor: in and out change places.
    std::vector<PathAnchor> reversed;
    for (int j = 0; j < 4; ++j) {
        // Visits anchors 2, 1, 0 and 3. Adding 4 keeps the index from going negative at j = 3,
        // where 2 - 3 + 4 gives 3. The handles are swapped because on a reversed path the outgoing
        // one leads in.
        PathAnchor a = oval.subpaths[0].anchors[static_cast<std::size_t>((2 - j + 4) % 4)];
        std::swap(a.in_x, a.out_x);
        std::swap(a.in_y, a.out_y);
        reversed.push_back(a);
    }
    oval.subpaths[0].anchors = reversed;
    EXPECT_FALSE(recognize_live_box_shape(oval, false));
    EXPECT_TRUE(recognize_live_box_shape(oval, true));

    // The lenient form forgives order, not shape. It still refuses a box just 0.4 high, an open
    // path, a corner pushed out to x = 41 and a path with three corners.
    EXPECT_FALSE(recognize_live_box_shape(path_of({sharp_polygon({{0, 0}, {40, 0}, {40, 0.4}, {0, 0.4}})}), true));
    EXPECT_FALSE(recognize_live_box_shape(path_of({sharp_polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, false)}), true));
    EXPECT_FALSE(recognize_live_box_shape(path_of({sharp_polygon({{0, 0}, {40, 0}, {41, 20}, {0, 20}})}), true));
    EXPECT_FALSE(recognize_live_box_shape(path_of({sharp_polygon({{0, 0}, {40, 0}, {40, 20}})}), true));
}

}  // namespace
}  // namespace velmor
