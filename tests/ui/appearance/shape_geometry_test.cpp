/*
 * Checks the geometry helpers behind the shape tools: sizing a line's arrowheads from its weight,
 * fitting a path to a box, and recognising a path as a fitted copy of a shape. Small builders make
 * the paths and line parameters, and tables of cases run them through the helpers. Helpers that
 * edit their argument get a path or a copy made for that call, so no state passes between tests.
 * Zero, negative, oversized and NaN inputs stand beside ordinary ones to pin the fallbacks and
 * limits.
 */
#include "ui/appearance/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using velmor::LiveShapeParams;
using velmor::PathAnchor;
using velmor::PathSubpath;
using velmor::VectorPath;
using velmor::ui::ShapePathBox;

// NaN fails ordered comparisons, so a simple clamp can let it through. The cases below fix its
// outcome: the lowest percent, a size of zero or a path that is not recognised.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both handles sit on the anchor, so the edges are straight and the path's bounds are exactly its
// corners.
PathAnchor corner(double x, double y) {
    return PathAnchor{x, y, x, y, x, y};
}

// Anchors run around the square from (x0, y0), first along x, and the tests below rely on that
// order when they change one by index.
VectorPath square(double x0, double y0, double size) {
    VectorPath path;
    path.subpaths.push_back(PathSubpath{{corner(x0, y0), corner(x0 + size, y0), corner(x0 + size, y0 + size),
                                         corner(x0, y0 + size)}});
    return path;
}

LiveShapeParams line(double weight, bool start, bool end, double width, double length) {
    LiveShapeParams params;
    params.kind = velmor::LiveShapeKind::line;
    params.line_weight = weight;
    params.arrow_start = start;
    params.arrow_end = end;
    params.arrow_width = width;
    params.arrow_length = length;
    return params;
}

// Size is weight times percent over 100, so 3 at 200 percent gives 6. The percent is limited to 10
// to 100000 and the size to 30000: 1000 at 100000 percent would be 1000000. A weight that is zero,
// negative or NaN gives 0.
TEST(ShapeGeometryTest, ArrowSizeFromPercentClampsPercentAndSize) {
    struct Case {
        double weight;
        double percent;
        double size;
    };
    const Case cases[] = {
        {2.0, 5.0, 0.2},          // the percent counts as 10
        {1000.0, 100000.0, 30000.0},
        {3.0, 200.0, 6.0},
        {0.0, 200.0, 0.0},
        {-4.0, 200.0, 0.0},
        {2.0, 1e9, 2000.0},       // the percent counts as 100000
        {2.0, kNaN, 0.2},
        {kNaN, 200.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_size_from_percent(c.weight, c.percent), c.size)
            << c.weight << " " << c.percent;
    }
}

// Sizes already set scale by new weight over old: from 2 to 4, a width of 8 becomes 16 and a
// length of 10 becomes 20. A size of 0 counts as unset and, if either arrowhead is on, gets 400
// percent of the weight for width or 500 for length, so 16 and 20 at weight 4. Scaled sizes stop
// at 30000.
TEST(ShapeGeometryTest, ArrowheadsFollowTheWeight) {
    struct Case {
        LiveShapeParams before;  // line weight is the new weight
        double old_weight;
        double width;
        double length;
    };
    const Case cases[] = {
        {line(4.0, true, true, 0.0, 0.0), 0.0, 16.0, 20.0},     // defaults only, nothing scaled
        {line(4.0, true, false, 8.0, 0.0), 0.0, 8.0, 20.0},     // old weight 0: set sizes stay
        {line(4.0, false, true, 8.0, 10.0), 2.0, 16.0, 20.0},
        {line(4.0, false, false, 8.0, 0.0), 2.0, 16.0, 0.0},    // both off: no defaults
        {line(1e6, true, true, 100.0, 100.0), 1.0, 30000.0, 30000.0},
        {line(0.0, true, true, 8.0, 10.0), 2.0, 8.0, 10.0},     // new weight 0: nothing scaled
    };
    for (const Case& c : cases) {
        // Works on a copy, because the helper edits the parameters in place and the table is
        // const.
        LiveShapeParams params = c.before;
        velmor::ui::tie_line_arrowheads_to_weight(params, c.old_weight);
        EXPECT_DOUBLE_EQ(params.arrow_width, c.width);
        EXPECT_DOUBLE_EQ(params.arrow_length, c.length);
    }
}

// The reverse of the percent calculation: a width of 6 at weight 2 is 300 percent. A zero weight
// cannot be divided by, and a size of 0 or below is unset, so both fall back to 400 for width and
// 500 for length.
TEST(ShapeGeometryTest, ArrowPercentsFallBackToTheDefaults) {
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_width_percent(line(2.0, true, true, 6.0, 3.0)), 300.0);
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_length_percent(line(2.0, true, true, 6.0, 3.0)), 150.0);
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_width_percent(line(0.0, true, true, 6.0, 3.0)), 400.0);
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_length_percent(line(0.0, true, true, 6.0, 3.0)), 500.0);
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_width_percent(line(2.0, true, true, 0.0, -1.0)), 400.0);
    EXPECT_DOUBLE_EQ(velmor::ui::line_arrow_length_percent(line(2.0, true, true, 0.0, -1.0)), 500.0);
}

TEST(ShapeGeometryTest, FitMovesBoundsOntoTheBox) {
    VectorPath path = square(1.0, 2.0, 4.0);
    // A fit that measured the anchors alone would see x from 1 to 5, scale it by 3 and push this
    // handle past the box's right edge at 22.
    path.subpaths[0].anchors[1].out_x = 7.0;  // a handle widens the bounds
    velmor::ui::fit_vector_path_to_box(path, {10.0, 20.0, 22.0, 28.0});
    const auto bounds = path.bounds();
    ASSERT_TRUE(bounds);
    EXPECT_DOUBLE_EQ(bounds->min_x, 10.0);
    EXPECT_DOUBLE_EQ(bounds->min_y, 20.0);
    EXPECT_DOUBLE_EQ(bounds->max_x, 22.0);
    EXPECT_DOUBLE_EQ(bounds->max_y, 28.0);

    // A vertical line has no width to scale by, so the box's width of 45 is ignored, while y still
    // stretches from 10 to 20.
    VectorPath vertical;
    vertical.subpaths.push_back(PathSubpath{{corner(3.0, 0.0), corner(3.0, 10.0)}, false});
    velmor::ui::fit_vector_path_to_box(vertical, {5.0, 0.0, 50.0, 20.0});
    EXPECT_DOUBLE_EQ(vertical.subpaths[0].anchors[0].x, 5.0);  // only moved
    EXPECT_DOUBLE_EQ(vertical.subpaths[0].anchors[1].x, 5.0);
    EXPECT_DOUBLE_EQ(vertical.subpaths[0].anchors[1].y, 20.0);

    // An empty path has no bounds to map and has to come back unchanged.
    VectorPath empty;
    velmor::ui::fit_vector_path_to_box(empty, {0.0, 0.0, 1.0, 1.0});
    EXPECT_TRUE(empty.subpaths.empty());
}

// The unit square is compared after being fitted to the candidate, so position and size do not
// matter, only the remaining offsets. Those of 0.005 pass and the one of 0.02 fails.
TEST(ShapeGeometryTest, FittedShapeRecognisedWithinTolerance) {
    const VectorPath shape = square(0.0, 0.0, 1.0);
    VectorPath near = square(100.0, 100.0, 10.0);  // tolerance 0.011
    near.subpaths[0].anchors[2].x += 0.005;
    near.subpaths[0].anchors[2].in_y -= 0.005;
    // This and the next three variants start from the accepted path and break one thing each: a
    // handle, the closed flag, the anchor count or the subpath count. A rejection therefore has a
    // single cause.
    VectorPath far = near;
    far.subpaths[0].anchors[0].out_x += 0.02;
    VectorPath open = near;
    open.subpaths[0].closed = false;
    VectorPath extra = near;
    extra.subpaths[0].anchors.push_back(corner(100.0, 100.0));
    VectorPath two = near;
    two.subpaths.push_back(near.subpaths[0]);
    VectorPath not_a_number = square(100.0, 100.0, 10.0);
    // A check for a difference above the tolerance would be false for NaN and let the path pass,
    // so this case guards the direction of that comparison.
    not_a_number.subpaths[0].anchors[1].in_x = kNaN;
    struct Case {
        const VectorPath* path;
        bool fitted;
    };
    const VectorPath empty;
    const Case cases[] = {{&near, true},  {&far, false}, {&open, false},        {&extra, false},
                          {&two, false},  {&empty, false}, {&not_a_number, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(velmor::ui::vector_path_is_fitted_shape(*cases[i].path, shape), cases[i].fitted) << i;
    }
}

}  // namespace
