/*
 * Checks the recolouring of single components, that is shape groups, within one vector shape.
 * Content starts with one fill for the whole path; recolouring some groups splits it into parts,
 * the remainder first and the recoloured groups last, while selecting all the painting groups just
 * changes the shared fill. Groups that cut follow the groups they cut, even into both parts. A
 * refusal is reported by a separate query as well as by the recolouring call, and both must agree
 * and leave the content alone.
 */
#include "core/vector/shape_component_colors.h"

#include <gtest/gtest.h>

#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kOld{0, 0, 200};

// Squares have sides of 10, so those placed 20 apart stay separate, while one placed 5 further on
// overlaps its neighbour.
PathSubpath square(double x, std::int32_t group, PathCombineOp op = PathCombineOp::unite) {
    PathSubpath s = sharp_polygon({{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}, true, group);
    s.operation = op;
    return s;
}

// The content has no parts, so this fill and stroke serve the whole path. The stroke width of 3
// differs from a default-looking value so that a test can see it carried into new parts.
VectorShapeContent plain(std::vector<PathSubpath> subpaths) {
    VectorShapeContent c;
    c.path = path_of(std::move(subpaths));
    c.fill.kind = VectorFillKind::solid;
    c.fill.color = kOld;
    c.stroke.width = 3;
    return c;
}

using Groups = std::vector<std::int32_t>;

// The last two arguments are the reference point, found again as {4, 5} on the part that gets the
// new colour.
ShapeRecolorOutcome recolor(VectorShapeContent& c, const Groups& groups) {
    return recolor_vector_shape_components(c, groups, kRed, 4, 5);
}

TEST(ShapeComponentColors, RestrictingContentToComponents) {
    VectorShapeContent c = plain({square(0, 1), square(20, 2), square(40, 3)});
    LiveShapeParams live;
    live.kind = LiveShapeKind::rectangle;
    live.group = 2;
    c.live_shapes = {live};
    // This part lists no groups; it must survive the restriction because it covers the whole
    // canvas.
    VectorShapePart canvas;
    canvas.whole_canvas = true;
    VectorShapePart gone;
    gone.groups = {3};
    VectorShapePart kept;
    kept.groups = {3, 1};
    c.parts = {canvas, gone, kept};
    c.fill_raster = PixelBuffer(2, 2, PixelFormat::gray8());
    // Group 3 is not asked for, so the part that lists only 3 disappears and {3, 1} shrinks to
    // {1}. The live shape stays because its group 2 is kept; asking for group 3 alone drops it.
    const VectorShapeContent r = vector_shape_content_for_groups(c, Groups{1, 2});
    ASSERT_EQ(r.path.subpaths.size(), 2u);
    EXPECT_EQ(r.path.subpaths[1].shape_group, 2);
    EXPECT_EQ(r.live_shapes.size(), 1u);
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_TRUE(r.parts[0].whole_canvas);
    EXPECT_EQ(r.parts[1].groups, Groups{1});
    // The stored raster shows the full shape and would not match the reduced path.
    EXPECT_TRUE(r.fill_raster.empty());
    EXPECT_EQ(vector_shape_content_for_groups(c, Groups{3}).live_shapes.size(), 0u);
}

TEST(ShapeComponentColors, PlainShapes) {
    // With both groups selected there is no remainder, so no parts are made and the content's own
    // fill changes.
    VectorShapeContent all = plain({square(0, 1), square(20, 2)});
    EXPECT_EQ(recolor(all, Groups{1, 2}), ShapeRecolorOutcome::recolored);
    EXPECT_TRUE(all.parts.empty());
    EXPECT_EQ(all.fill.color, kRed);

    VectorShapeContent one = plain({square(0, 1), square(20, 2)});
    EXPECT_EQ(recolor(one, Groups{1}), ShapeRecolorOutcome::recolored);
    // Group 2 keeps the old fill in the first part and group 1 gets red in the second, along with
    // the stroke. The content's own fill stays as it was.
    ASSERT_EQ(one.parts.size(), 2u);
    EXPECT_EQ(one.parts[0].groups, Groups{2});
    EXPECT_EQ(one.parts[0].fill.color, kOld);
    EXPECT_EQ(one.parts[1].groups, Groups{1});
    EXPECT_EQ(one.parts[1].fill.color, kRed);
    EXPECT_EQ(one.parts[1].fill.kind, VectorFillKind::solid);
    EXPECT_DOUBLE_EQ(one.parts[1].stroke.width, 3);
    EXPECT_EQ(one.parts[1].effects_reference_point, (std::array<double, 2>{4, 5}));
    EXPECT_EQ(one.fill.color, kOld);
}

TEST(ShapeComponentColors, CuttingComponentsFollowWhatTheyCut) {
    // Painting 1, cut 2, painting 3, cut 4: recolouring 3 takes 4 along,
    // while 2, between the unselected 1 and 3, stays with the rest.
    VectorShapeContent c = plain({square(0, 1), square(5, 2, PathCombineOp::subtract), square(20, 3),
                                  square(25, 4, PathCombineOp::subtract)});
    EXPECT_EQ(recolor(c, Groups{3}), ShapeRecolorOutcome::recolored);
    ASSERT_EQ(c.parts.size(), 2u);
    // Cut 4 is listed in both parts: it comes after the selected 3 but also after 1, which stays
    // behind, and each must still be cut by it. Cut 2 comes before 3 and so does not enter the
    // recoloured part.
    EXPECT_EQ(c.parts[0].groups, (Groups{1, 2, 4}));
    EXPECT_EQ(c.parts[1].groups, (Groups{3, 4}));

    // Selecting 1: the rest starts at 3, leaving out the cut before it.
    VectorShapeContent first = plain({square(0, 1), square(5, 2, PathCombineOp::subtract), square(20, 3)});
    // Cut 2 goes with 1. No unselected painting group lies below it, so the remainder is only 3.
    EXPECT_EQ(recolor(first, Groups{1}), ShapeRecolorOutcome::recolored);
    ASSERT_EQ(first.parts.size(), 2u);
    EXPECT_EQ(first.parts[0].groups, Groups{3});
    EXPECT_EQ(first.parts[1].groups, (Groups{1, 2}));
}

TEST(ShapeComponentColors, RefusalsLeaveTheContentAsItWas) {
    struct Case {
        VectorShapeContent content;
        Groups groups;
        ShapeRecolorOutcome outcome;
    };
    VectorShapeContent disabled = plain({square(0, 1)});
    disabled.path_disabled = true;
    VectorShapeContent inverted = plain({square(0, 1)});
    inverted.path_inverted = true;
    // Its only part names group 1, so group 2 is in the path but is painted by nothing.
    VectorShapeContent unlisted = plain({square(0, 1), square(20, 2)});
    VectorShapePart only_first;
    only_first.groups = {1};
    unlisted.parts = {only_first};
    VectorShapeContent locked = plain({square(0, 1)});
    VectorShapePart canvas;
    // The part does list group 1, but it is inverted, and the expected answer is that the
    // selection paints nothing.
    canvas.groups = {1};
    canvas.path_inverted = true;
    locked.parts = {canvas};
    // Group 7 does not exist, and the disabled content shows that this is reported before the
    // state of the path. In the mixed cases a leading subtract, an intersect or an exclude ties
    // the groups together, so one cannot be coloured apart. A selection made only of a cut has no
    // paint to change.
    const Case cases[] = {
        {plain({square(0, 1)}), {7}, ShapeRecolorOutcome::nothing_selected},
        {disabled, {7}, ShapeRecolorOutcome::nothing_selected},
        {disabled, {1}, ShapeRecolorOutcome::inverted_path},
        {inverted, {1}, ShapeRecolorOutcome::inverted_path},
        {plain({square(0, 1, PathCombineOp::subtract), square(20, 2)}), {2}, ShapeRecolorOutcome::mixed_part},
        {plain({square(0, 1), square(20, 2, PathCombineOp::intersect)}), {1}, ShapeRecolorOutcome::mixed_part},
        {plain({square(0, 1), square(20, 2, PathCombineOp::exclude)}), {2}, ShapeRecolorOutcome::mixed_part},
        {plain({square(0, 1), square(5, 2, PathCombineOp::subtract)}), {2}, ShapeRecolorOutcome::paints_nothing},
        {unlisted, {2}, ShapeRecolorOutcome::paints_nothing},
        {locked, {1}, ShapeRecolorOutcome::paints_nothing},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The query takes the content unchanged and must predict what the recolouring call returns
        // for the same groups.
        EXPECT_EQ(vector_shape_components_color_refusal(c.content, c.groups), c.outcome) << i;
        VectorShapeContent changed = c.content;
        EXPECT_EQ(recolor(changed, c.groups), c.outcome) << i;
        EXPECT_TRUE(changed.path == c.content.path && changed.parts.size() == c.content.parts.size() &&
                    changed.fill == c.content.fill)
            << i;
    }
    // The value recolored from the query means that nothing stands in the way; the parts stay
    // empty because no colour was applied.
    const VectorShapeContent ready = plain({square(0, 1), square(20, 2)});
    EXPECT_EQ(vector_shape_components_color_refusal(ready, Groups{2}), ShapeRecolorOutcome::recolored);
    EXPECT_TRUE(ready.parts.empty());
}

}  // namespace
}  // namespace velmor
