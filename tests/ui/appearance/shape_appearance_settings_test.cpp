/*
 * Checks how shape appearance settings are captured, replayed, compared, read from a layer and
 * written back to one. The property table gives each string key a comparison and a capture, and a
 * captured value can be applied to another settings object; the table tests drive both through
 * small builders for live shapes, lines and paints. The later tests add a set of recorded edits,
 * which decides what is replayed, and then go from a layer's content to settings and from edited
 * settings back to content. Much of what is checked is what must stay as it was: a key that does
 * not fit its target leaves it alone, and an edit leaves untouched values in place.
 */
#include "ui/appearance/shape_appearance_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_generation.h"

namespace {

using velmor::LiveShapeKind;
using velmor::LiveShapeParams;
using velmor::PathAnchor;
using velmor::PathSubpath;
using velmor::RgbColor;
using velmor::VectorFill;
using velmor::VectorFillKind;
using velmor::VectorPath;
using velmor::VectorShapeContent;
using velmor::ui::ShapeAppearanceSettings;

// The table is static so that the returned reference stays valid after the call. An unknown key
// records a failure and hands back the first entry, so the calling test goes on to report its own
// results instead of dereferencing null. That fallback needs a table with at least one entry.
const velmor::ui::AppearanceProperty<ShapeAppearanceSettings>& entry(const char* key) {
    static const auto table = velmor::ui::shape_appearance_properties();
    const auto* found = velmor::ui::find_appearance_property(table, key);
    if (found == nullptr) {
        ADD_FAILURE() << "no entry " << key;
        return table.front();
    }
    return *found;
}

// The box is 40 wide and 30 tall, and the line runs between its opposite corners. Two calls with
// the same kind compare equal, and tests rely on this when they check that a replay changed
// nothing: they compare the result with a fresh live(kind).
LiveShapeParams live(LiveShapeKind kind) {
    LiveShapeParams params;
    params.kind = kind;
    params.left = 10.0;
    params.top = 10.0;
    params.right = 50.0;
    params.bottom = 40.0;
    params.line_start = {10.0, 10.0};
    params.line_end = {50.0, 40.0};
    return params;
}

ShapeAppearanceSettings with_live(LiveShapeKind kind) {
    ShapeAppearanceSettings settings;
    settings.live_shape = live(kind);
    return settings;
}

// Only the start arrow is switched; the end arrow keeps its default. A width or length of 0 stands
// for a size that has not been set, which the replay cases below use to see when a size gets
// filled in.
ShapeAppearanceSettings with_line(double weight, double width, double length, bool arrows) {
    ShapeAppearanceSettings settings = with_live(LiveShapeKind::line);
    settings.live_shape->line_weight = weight;
    settings.live_shape->arrow_width = width;
    settings.live_shape->arrow_length = length;
    settings.live_shape->arrow_start = arrows;
    return settings;
}

VectorFill solid(RgbColor color) {
    VectorFill fill;
    fill.color = color;
    return fill;
}

// The name and the angle are set apart from each other so that a test can tell which of the two a
// replay carried over.
VectorFill gradient_paint(const char* name, float angle) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient.definition.name = name;
    fill.gradient.angle_degrees = angle;
    return fill;
}

// The name is built from the id, so "p1" gives "name of p1". A result that mixes the id of one
// pattern with the name of another therefore shows up at once.
VectorFill pattern_paint(const char* id, double scale) {
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = id;
    fill.pattern_name = std::string("name of ") + id;
    fill.pattern_scale = scale;
    return fill;
}

// `key` captured from `source` and replayed onto `target`.
ShapeAppearanceSettings replay(const char* key, const ShapeAppearanceSettings& source,
                               const ShapeAppearanceSettings& target) {
    // The work is done on a copy, so the same source and target can serve several cases without
    // one replay leaking into the next.
    ShapeAppearanceSettings result = target;
    entry(key).capture(source).apply(result);
    return result;
}

// Pins both the keys and their order. Each of the two paints contributes the same 19 suffixes,
// which makes 38 keys, and 35 single keys follow, for 73 in total. A key added, removed or moved
// in the table has to be matched here.
TEST(ShapeAppearanceTableTest, HoldsEveryKeyInOrder) {
    std::vector<std::string> expected;
    for (const std::string prefix : {"fill", "stroke.content"}) {
        for (const char* suffix :
             {".kind", ".color", ".gradient.definition", ".gradient.type", ".gradient.angle_degrees",
              ".gradient.scale", ".gradient.reverse", ".gradient.dither", ".gradient.interpolation",
              ".gradient.align_with_layer", ".gradient.offset_x_percent", ".gradient.offset_y_percent",
              ".pattern_id", ".pattern_name", ".pattern_scale", ".pattern_angle_degrees", ".pattern_linked",
              ".pattern_phase_x", ".pattern_phase_y"}) {
            expected.push_back(prefix + suffix);
        }
    }
    for (const char* key :
         {"stroke.enabled", "stroke.fill_enabled", "stroke.width", "stroke.dash_offset", "stroke.miter_limit",
          "stroke.cap", "stroke.join", "stroke.alignment", "stroke.scale_lock", "stroke.stroke_adjust",
          "stroke.dashes", "stroke.blend_mode", "stroke.opacity", "stroke.resolution", "feather", "density",
          "radius.0", "radius.1", "radius.2", "radius.3", "line.weight", "line.arrow_start", "line.arrow_end",
          "line.arrow_width", "line.arrow_length", "line.arrow_concavity", "polygon.sides", "polygon.star_inset",
          "polygon.corner_radius", "polygon.inner_radius", "polygon.left_curve", "polygon.right_curve",
          "path.box", "path.shape", "geometry"}) {
        expected.push_back(key);
    }
    const auto table = velmor::ui::shape_appearance_properties();
    // Both sizes are asserted, not merely expected, because the loop below indexes both lists with
    // one counter and would run past the shorter one.
    ASSERT_EQ(table.size(), 73u);
    ASSERT_EQ(expected.size(), 73u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].key, expected[i]) << i;
        // Both callables have to be set, since the helpers in these tests call them without
        // looking first.
        EXPECT_TRUE(table[i].equal && table[i].capture) << table[i].key;
    }
    // Fixed positions, worked out from the counts: the fill takes 0 to 18, so the stroke paint
    // starts at 19. The two paints end at 37, and 16 stroke, feather and density keys bring the
    // first radius to 54.
    EXPECT_EQ(table[19].key, "stroke.content.kind");
    EXPECT_EQ(table[54].key, "radius.0");
    EXPECT_EQ(table[57].key, "radius.3");
}

// Shows what a paint key does when source and target hold different kinds of paint. The colour key
// can change the target's kind, the gradient keys act only between two gradients, and the kind key
// takes more or less of the source depending on whether the kinds already match.
TEST(ShapeAppearanceTableTest, ReplayOntoDifferingTargets) {
    ShapeAppearanceSettings red;
    red.fill = solid({200, 0, 0});
    ShapeAppearanceSettings blue;
    blue.fill = solid({0, 0, 200});
    ShapeAppearanceSettings graded;
    graded.fill = gradient_paint("sunset", 30.0f);
    ShapeAppearanceSettings other_gradient;
    other_gradient.fill = gradient_paint("sea", 75.0f);
    ShapeAppearanceSettings patterned;
    patterned.fill = pattern_paint("p1", 2.0);
    patterned.stroke.paint = pattern_paint("s1", 3.0);
    ShapeAppearanceSettings other_pattern;
    other_pattern.fill = pattern_paint("p2", 0.5);
    other_pattern.stroke.paint = pattern_paint("s2", 0.25);

    // Each case owns copies of its source and target, while some checks refer to the settings
    // declared above by reference, so those have to outlive the loop.
    struct Case {
        const char* name;
        const char* key;
        ShapeAppearanceSettings source;
        ShapeAppearanceSettings target;
        std::function<void(const ShapeAppearanceSettings&)> check;
    };
    // The kind key has two behaviours. Onto another kind it brings the whole paint, so a red solid
    // replaces a gradient entirely. Onto the same kind it brings only what identifies the paint:
    // the colour of a solid, the definition of a gradient, or the id and name of a pattern.
    const Case cases[] = {
        {"colour onto a gradient makes it solid", "fill.color", red, graded,
         [](const auto& r) {
             // The kind is checked beside the colour, because storing the colour alone would leave
             // the target a gradient and the picked colour would not be the one in use.
             EXPECT_EQ(r.fill.kind, VectorFillKind::solid);
             EXPECT_EQ(r.fill.color, (RgbColor{200, 0, 0}));
         }},
        {"kind onto the same kind takes the colour", "fill.kind", red, blue,
         [](const auto& r) { EXPECT_EQ(r.fill, solid({200, 0, 0})); }},
        {"kind onto another kind takes the whole paint", "fill.kind", red, graded,
         [](const auto& r) { EXPECT_EQ(r.fill, solid({200, 0, 0})); }},
        {"gradient kind takes only the definition", "fill.kind", graded, other_gradient,
         [](const auto& r) {
             // The definition comes from the source while the angle of 75 is the target's own; the
             // source had 30.
             EXPECT_EQ(r.fill.gradient.definition.name, "sunset");
             EXPECT_EQ(r.fill.gradient.angle_degrees, 75.0f);
         }},
        {"pattern kind takes only id and name", "fill.kind", patterned, other_pattern,
         [](const auto& r) {
             // Id and name move together, but the scale stays at the target's 0.5 although the
             // source had 2.
             EXPECT_EQ(r.fill.pattern_id, "p1");
             EXPECT_EQ(r.fill.pattern_name, "name of p1");
             EXPECT_EQ(r.fill.pattern_scale, 0.5);
         }},
        {"gradient field onto a solid does nothing", "fill.gradient.angle_degrees", graded, blue,
         [&](const auto& r) { EXPECT_EQ(r.fill, blue.fill); }},
        {"gradient field onto a gradient", "fill.gradient.angle_degrees", graded, other_gradient,
         [](const auto& r) {
             // The reverse of the kind case above: the angle of 30 is taken and the target's
             // definition stays.
             EXPECT_EQ(r.fill.gradient.angle_degrees, 30.0f);
             EXPECT_EQ(r.fill.gradient.definition.name, "sea");
         }},
        {"gradient field from a solid does nothing", "fill.gradient.angle_degrees", blue, other_gradient,
         [&](const auto& r) { EXPECT_EQ(r.fill, other_gradient.fill); }},
        {"stroke pattern scale onto a pattern", "stroke.content.pattern_scale", patterned, other_pattern,
         [](const auto& r) {
             // Fill and stroke share their key suffixes, so the prefix must select the right
             // paint. The stroke scale goes from 0.25 to 3 while the fill, also a pattern, keeps
             // 0.5 and the stroke keeps its own id.
             EXPECT_EQ(r.stroke.paint.pattern_scale, 3.0);
             EXPECT_EQ(r.stroke.paint.pattern_id, "s2");
             EXPECT_EQ(r.fill.pattern_scale, 0.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(replay(c.key, c.source, c.target));
    }
}

// A geometry key may change a live shape that has the matching property and must leave other
// shapes as they are. The test also covers what a replay adjusts along the way: a radius can
// change the kind, arrow sizes follow the line weight, and polygon and arrow values are held
// within limits.
TEST(ShapeAppearanceTableTest, GeometryKeysReplayOnlyOntoShapesThatHaveThem) {
    // The kind stays a plain rectangle even though one radius is set, so the change of kind seen
    // below comes from the replay and is not copied from the source.
    ShapeAppearanceSettings rounded = with_live(LiveShapeKind::rectangle);
    rounded.live_shape->corner_radii[1] = 5.0;
    ShapeAppearanceSettings square_corners = with_live(LiveShapeKind::rounded_rectangle);
    square_corners.live_shape->corner_radii = {3.0, 3.0, 3.0, 3.0};
    ShapeAppearanceSettings zero = with_live(LiveShapeKind::rectangle);
    ShapeAppearanceSettings plain_path;
    plain_path.path_box = velmor::ui::ShapePathBox{0.0, 0.0, 4.0, 4.0};

    // Replays radius 1 with its value of 5 onto whatever target is given, so the three results
    // below differ only through their targets.
    const auto radius_onto = [&](const ShapeAppearanceSettings& target) { return replay("radius.1", rounded, target); };
    const ShapeAppearanceSettings onto_rectangle = radius_onto(with_live(LiveShapeKind::rectangle));
    // A non-zero radius turns a plain rectangle into a rounded one. Only the corner named by the
    // key is written, which gives 0, 5, 0, 0.
    EXPECT_EQ(onto_rectangle.live_shape->kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(onto_rectangle.live_shape->corner_radii, (std::array<double, 4>{0.0, 5.0, 0.0, 0.0}));
    // An ellipse has no corner radii, so the whole shape is compared to show that no radius was
    // quietly stored in it.
    EXPECT_EQ(*radius_onto(with_live(LiveShapeKind::ellipse)).live_shape, live(LiveShapeKind::ellipse));
    // A target without a live shape does not gain one from the replay.
    EXPECT_FALSE(radius_onto(plain_path).live_shape);
    // 0 never turns a rounded rectangle back.
    const ShapeAppearanceSettings zeroed = replay("radius.1", zero, square_corners);
    EXPECT_EQ(zeroed.live_shape->kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(zeroed.live_shape->corner_radii[1], 0.0);

    // The three numbers are the weight, arrow width and arrow length expected in the target after
    // the replay, including those the key does not name.
    struct LineCase {
        const char* key;
        ShapeAppearanceSettings source;
        ShapeAppearanceSettings target;
        double weight;
        double width;
        double length;
    };
    // Arrow sizes travel as a ratio to the weight. A width of 4 on weight 2 is 200%, so weight 3
    // gets 6 and weight 0 gets 0. A new weight rescales the sizes: going from 2 to 4 turns width 8
    // into 16. From weight 0 there is no ratio, so a width of 3 is kept, while unset sizes of a
    // line with an arrow become 4 and 5 times the weight, 16 and 20. Switching an arrow on fills
    // them too: weight 2 gives 8 and 10.
    const LineCase lines[] = {
        {"line.arrow_width", with_line(2.0, 4.0, 0.0, true), with_line(3.0, 1.0, 7.0, true), 3.0, 6.0, 7.0},
        {"line.arrow_width", with_line(2.0, 4.0, 0.0, true), with_line(0.0, 1.0, 7.0, true), 0.0, 0.0, 7.0},
        {"line.weight", with_line(4.0, 0.0, 0.0, false), with_line(2.0, 8.0, 0.0, false), 4.0, 16.0, 0.0},
        {"line.weight", with_line(4.0, 0.0, 0.0, false), with_line(0.0, 0.0, 0.0, true), 4.0, 16.0, 20.0},
        {"line.weight", with_line(4.0, 0.0, 0.0, false), with_line(0.0, 3.0, 0.0, true), 4.0, 3.0, 20.0},
        {"line.arrow_start", with_line(2.0, 0.0, 0.0, true), with_line(2.0, 0.0, 0.0, false), 2.0, 8.0, 10.0},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.key);
        const ShapeAppearanceSettings r = replay(c.key, c.source, c.target);
        // The weight is stored as given and can be compared exactly. The arrow sizes come out of a
        // ratio, so they are compared with a tolerance for rounding.
        EXPECT_EQ(r.live_shape->line_weight, c.weight);
        EXPECT_DOUBLE_EQ(r.live_shape->arrow_width, c.width);
        EXPECT_DOUBLE_EQ(r.live_shape->arrow_length, c.length);
    }
    // The source is a line and the target a rectangle, so the rectangle must come back unchanged
    // in full.
    EXPECT_EQ(*replay("line.weight", with_line(9.0, 0.0, 0.0, false), rounded).live_shape, *rounded.live_shape);

    // Each case puts an out-of-range number into the source through set, then uses read to fetch
    // what the target ended up with; stored is the number expected there. Reading as double lets
    // whole-number and fractional fields share one type.
    struct PolygonCase {
        const char* key;
        std::function<void(LiveShapeParams&)> set;
        std::function<double(const LiveShapeParams&)> read;
        double stored;
    };
    // The limits seen here are 3 to 100 sides, at most 99 for the star inset, and -200 to 200 for
    // the curves, so 500 sides arrive as 100. A corner radius is at least 0, and its upper limit
    // depends on the shape's box, so the expected value is computed from a polygon of the same
    // size as the target and not written as a number.
    const PolygonCase polygons[] = {
        {"polygon.sides", [](auto& p) { p.polygon_sides = 2; }, [](auto& p) { return p.polygon_sides; }, 3},
        {"polygon.sides", [](auto& p) { p.polygon_sides = 500; }, [](auto& p) { return p.polygon_sides; }, 100},
        {"polygon.star_inset", [](auto& p) { p.star_inset = 150; }, [](auto& p) { return p.star_inset; }, 99},
        {"polygon.left_curve", [](auto& p) { p.left_curve = -300; }, [](auto& p) { return p.left_curve; }, -200},
        {"polygon.right_curve", [](auto& p) { p.right_curve = 250; }, [](auto& p) { return p.right_curve; }, 200},
        {"polygon.corner_radius", [](auto& p) { p.corner_radius = -4.0; }, [](auto& p) { return p.corner_radius; },
         0.0},
        {"polygon.corner_radius", [](auto& p) { p.corner_radius = 1e9; }, [](auto& p) { return p.corner_radius; },
         velmor::live_polygon_edit_corner_radius_limit(live(LiveShapeKind::polygon))},
    };
    for (const PolygonCase& c : polygons) {
        SCOPED_TRACE(c.key);
        ShapeAppearanceSettings source = with_live(LiveShapeKind::polygon);
        c.set(*source.live_shape);
        // The source still holds the out-of-range number at this point; what counts is that the
        // target never receives it.
        EXPECT_EQ(c.read(*replay(c.key, source, with_live(LiveShapeKind::polygon)).live_shape), c.stored);
        // The same key replayed onto an ellipse has to leave it equal to a fresh one.
        EXPECT_EQ(*replay(c.key, source, with_live(LiveShapeKind::ellipse)).live_shape, live(LiveShapeKind::ellipse));
    }
    ShapeAppearanceSettings concave = with_line(2.0, 0.0, 0.0, false);
    // Arrow concavity is limited as well: -80 is stored as -50.
    concave.live_shape->arrow_concavity = -80;
    EXPECT_EQ(replay("line.arrow_concavity", concave, with_line(2.0, 0.0, 0.0, false)).live_shape->arrow_concavity,
              -50);
}

// The box and the picked custom shape replay only onto settings that already have a path box. The
// geometry key differs: it replaces the whole live shape, and a source without one clears the
// target's.
TEST(ShapeAppearanceTableTest, BoxShapeAndGeometryReplay) {
    ShapeAppearanceSettings boxed;
    boxed.path_box = velmor::ui::ShapePathBox{1.0, 2.0, 3.0, 4.0};
    // An empty shape is enough, because the checks below compare the shared pointer and not what
    // it points to.
    boxed.custom_shape = std::make_shared<const velmor::ui::PickedCustomShape>();
    ShapeAppearanceSettings other_box;
    other_box.path_box = velmor::ui::ShapePathBox{0.0, 0.0, 9.0, 9.0};
    const ShapeAppearanceSettings none;

    EXPECT_EQ(*replay("path.box", boxed, other_box).path_box, *boxed.path_box);
    // Without this rule, settings that have no outline to fit would gain a box from another layer.
    EXPECT_FALSE(replay("path.box", boxed, none).path_box);
    EXPECT_EQ(replay("path.shape", boxed, other_box).custom_shape, boxed.custom_shape);
    EXPECT_EQ(replay("path.shape", boxed, none).custom_shape, nullptr);

    const ShapeAppearanceSettings ellipse = with_live(LiveShapeKind::ellipse);
    // The polygon becomes an ellipse here, so the key carries the kind along with the box.
    EXPECT_EQ(*replay("geometry", ellipse, with_live(LiveShapeKind::polygon)).live_shape, *ellipse.live_shape);
    EXPECT_FALSE(replay("geometry", none, ellipse).live_shape);
}

// Covers the keys whose comparison is not a plain test of the stored fields: arrow sizes compare
// as ratios, picked shapes by identity, geometry without corner radii, and the fill kind without
// the colour.
TEST(ShapeAppearanceTableTest, SpecialComparisons) {
    ShapeAppearanceSettings rounded = with_live(LiveShapeKind::rounded_rectangle);
    rounded.live_shape->corner_radii = {1.0, 2.0, 3.0, 4.0};
    ShapeAppearanceSettings moved = with_live(LiveShapeKind::rectangle);
    moved.live_shape->right = 60.0;
    ShapeAppearanceSettings shape_a;
    shape_a.custom_shape = std::make_shared<const velmor::ui::PickedCustomShape>();
    ShapeAppearanceSettings shape_b;
    shape_b.custom_shape = std::make_shared<const velmor::ui::PickedCustomShape>();
    // This starts as a copy of the second settings and then takes the first one's pointer, so
    // sharing the object is the only thing that can make it equal to the first.
    ShapeAppearanceSettings shape_a_again = shape_b;
    shape_a_again.custom_shape = shape_a.custom_shape;
    const ShapeAppearanceSettings none;
    ShapeAppearanceSettings other_colour;
    other_colour.fill = solid({1, 2, 3});

    struct Case {
        const char* key;
        ShapeAppearanceSettings a;
        ShapeAppearanceSettings b;
        bool equal;
    };
    // Width 8 on weight 2 and width 16 on weight 4 are both 400%, hence equal, yet adding 0.000001
    // to the width already makes a difference. A zero weight or an unset width counts as 400%.
    // Settings that both lack a property are equal for its key, while having it on one side only
    // is a difference. Rectangle and rounded rectangle count as the same geometry when their boxes
    // match; a moved right edge or another kind does not.
    const Case cases[] = {
        {"line.arrow_width", with_line(2.0, 8.0, 0.0, true), with_line(4.0, 16.0, 0.0, true), true},
        {"line.arrow_width", with_line(2.0, 8.0, 0.0, true), with_line(2.0, 8.0 + 1e-6, 0.0, true), false},
        {"line.arrow_width", with_line(0.0, 8.0, 0.0, true), with_line(3.0, 0.0, 0.0, true), true},  // both 400
        {"line.arrow_length", with_line(2.0, 0.0, 10.0, true), with_line(1.0, 0.0, 5.0, true), true},
        {"line.arrow_length", with_line(2.0, 0.0, 10.0, true), none, false},
        {"line.arrow_length", none, with_live(LiveShapeKind::ellipse), true},
        {"path.shape", shape_a, shape_b, false},  // equal shapes, different objects
        {"path.shape", shape_a, shape_a_again, true},
        {"path.shape", none, none, true},
        {"geometry", with_live(LiveShapeKind::rectangle), rounded, true},
        {"geometry", with_live(LiveShapeKind::rectangle), moved, false},
        {"geometry", with_live(LiveShapeKind::rectangle), with_live(LiveShapeKind::ellipse), false},
        {"geometry", none, with_live(LiveShapeKind::ellipse), false},
        {"geometry", none, none, true},
        {"radius.2", rounded, with_live(LiveShapeKind::rectangle), false},
        {"radius.2", with_live(LiveShapeKind::ellipse), none, true},
        {"fill.kind", other_colour, none, true},  // kinds only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entry(c.key).equal(c.a, c.b), c.equal) << c.key;
    }
}

// Contrasts two ways of asking whether a selection holds mixed values. The shape-aware one leaves
// out shapes that lack the property, so a rectangle beside an ellipse has a single radius value
// and is not mixed; the general one compares them anyway and reports a mix.
TEST(ShapeAppearanceTableTest, MixedGeometryKeysCompareOnlyShapesThatHaveThem) {
    ShapeAppearanceSettings rounded = with_live(LiveShapeKind::rounded_rectangle);
    rounded.live_shape->corner_radii[0] = 4.0;
    const std::vector<ShapeAppearanceSettings> rectangle_and_ellipse = {with_live(LiveShapeKind::rectangle),
                                                                        with_live(LiveShapeKind::ellipse)};
    EXPECT_FALSE(velmor::ui::shape_appearance_values_mixed(entry("radius.0"), rectangle_and_ellipse));
    EXPECT_TRUE(velmor::ui::appearance_values_mixed(entry("radius.0"), rectangle_and_ellipse));
    // The ellipse comes first on purpose to the check: the comparison cannot simply measure
    // everything against the first element, but has to find the two rectangles, whose first radii
    // are 0 and 4.
    const std::vector<ShapeAppearanceSettings> two_rectangles = {with_live(LiveShapeKind::ellipse),
                                                                 with_live(LiveShapeKind::rectangle), rounded};
    EXPECT_TRUE(velmor::ui::shape_appearance_values_mixed(entry("radius.0"), two_rectangles));
    // The geometry key is not filtered in this way, so a rectangle and an ellipse do count as
    // mixed.
    EXPECT_TRUE(velmor::ui::shape_appearance_values_mixed(entry("geometry"), rectangle_and_ellipse));
}

// The editor differs from the base in colour and feather, but only the colour is recorded as an
// edit. What is replayed thus depends on three states: edits with preview on, edits with preview
// off, and no edits at all.
TEST(ShapeAppearanceEditsTest, PreviewAndEditsDecideWhatReplays) {
    ShapeAppearanceSettings base;
    base.fill = solid({0, 0, 200});
    base.feather = 3.0;
    ShapeAppearanceSettings editor;
    editor.fill = solid({200, 0, 0});
    editor.feather = 9.0;
    auto edits = std::make_shared<velmor::ui::AppearanceEdits<ShapeAppearanceSettings>>();
    velmor::ui::capture_appearance_keys(*edits, velmor::ui::shape_appearance_properties(), editor, {"fill.color"});
    editor.edits = edits;

    const ShapeAppearanceSettings replayed = velmor::ui::apply_shape_appearance_edits(base, editor);
    EXPECT_EQ(replayed.fill.color, (RgbColor{200, 0, 0}));
    // The editor shows a feather of 9, but that key was not captured, so the base keeps its 3.
    // Copying the editor's values wholesale would flatten such differences between layers.
    EXPECT_EQ(replayed.feather, 3.0);
    EXPECT_EQ(replayed.edits, editor.edits);

    editor.preview = false;
    const ShapeAppearanceSettings unchanged = velmor::ui::apply_shape_appearance_edits(base, editor);
    // With preview off the base values come back, while the preview flag and the edits are still
    // taken from the editor, so nothing recorded is lost. The equality check passes although the
    // edits pointers differ, so it does not take them into account.
    EXPECT_TRUE(velmor::ui::shape_appearance_equal(unchanged, base));
    EXPECT_FALSE(unchanged.preview);
    EXPECT_EQ(unchanged.edits, editor.edits);

    ShapeAppearanceSettings without_edits = editor;
    without_edits.edits = nullptr;
    // The copy was made after preview was switched off, so it has to be switched on again;
    // otherwise the base would come back instead of the editor's values.
    without_edits.preview = true;
    EXPECT_TRUE(velmor::ui::shape_appearance_equal(velmor::ui::apply_shape_appearance_edits(base, without_edits),
                                                   without_edits));
}

// Each anchor repeats its position for the other two coordinate pairs, which makes the sides
// straight. The four corners run around the square starting at (x0, y0), and the group number is
// what ties the subpath to a live shape.
VectorPath square_path(double x0, double y0, double size, std::int32_t group) {
    const auto at = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
    VectorPath path;
    path.subpaths.push_back(
        PathSubpath{{at(x0, y0), at(x0 + size, y0), at(x0 + size, y0 + size), at(x0, y0 + size)}, true,
                    velmor::PathCombineOp::unite, group});
    return path;
}

velmor::Layer shape_layer(VectorShapeContent content) {
    velmor::Layer layer(1, "shape", velmor::LayerKind::vector);
    layer.set_vector_shape(std::move(content));
    return layer;
}

// Shows which of the three forms a layer is read as. Content without a path is a fill layer, a
// path made up solely of a live shape's group gives that live shape, and an outline with no live
// shape gives its bounding box.
TEST(ShapeAppearanceReadTest, ReadsLiveShapesBoxesAndFillLayers) {
    VectorShapeContent fill_layer;
    fill_layer.fill = solid({1, 2, 3});
    const ShapeAppearanceSettings read_fill = velmor::ui::shape_appearance_settings(shape_layer(fill_layer));
    EXPECT_TRUE(read_fill.fill_layer);
    EXPECT_FALSE(read_fill.live_shape);
    EXPECT_FALSE(read_fill.path_box);
    EXPECT_EQ(read_fill.fill, fill_layer.fill);

    VectorShapeContent rectangle;
    LiveShapeParams params = live(LiveShapeKind::rectangle);
    // The number matches the group of the path below. This match is what lets the path be read as
    // the live shape.
    params.group = 2;
    rectangle.live_shapes = {params};
    rectangle.path = square_path(10.0, 10.0, 30.0, 2);
    rectangle.feather = 1.5;
    const ShapeAppearanceSettings read_rectangle = velmor::ui::shape_appearance_settings(shape_layer(rectangle));
    ASSERT_TRUE(read_rectangle.live_shape);
    // The stored parameters come back as they are. The path is a square of side 30 while the
    // parameters describe a box of 40 by 30, so the result cannot have been measured from the
    // path.
    EXPECT_EQ(*read_rectangle.live_shape, params);
    EXPECT_FALSE(read_rectangle.fill_layer);
    EXPECT_EQ(read_rectangle.feather, 1.5);

    VectorShapeContent foreign_group = rectangle;
    // One more subpath with group 7 means that the path is no longer the live shape alone, so its
    // parameters cannot stand for the whole layer.
    foreign_group.path.subpaths.push_back(square_path(0.0, 0.0, 2.0, 7).subpaths.front());
    const ShapeAppearanceSettings read_foreign = velmor::ui::shape_appearance_settings(shape_layer(foreign_group));
    EXPECT_FALSE(read_foreign.live_shape);
    EXPECT_FALSE(read_foreign.path_box);  // a live shape is still there

    VectorShapeContent custom;
    custom.path = square_path(5.0, 6.0, 4.0, 0);
    custom.custom_shape_id = "heart";
    const ShapeAppearanceSettings read_custom = velmor::ui::shape_appearance_settings(shape_layer(custom));
    ASSERT_TRUE(read_custom.path_box);
    // The box is the bounds of the outline: a square of side 4 at (5, 6) ends at (9, 10).
    EXPECT_EQ(*read_custom.path_box, (velmor::ui::ShapePathBox{5.0, 6.0, 9.0, 10.0}));
    EXPECT_EQ(read_custom.custom_shape_id, "heart");
    ASSERT_TRUE(read_custom.outline);
    EXPECT_EQ(*read_custom.outline, custom.path);

    const ShapeAppearanceSettings read_plain =
        velmor::ui::shape_appearance_settings(velmor::Layer(2, "pixels", velmor::LayerKind::pixel));
    // A layer without vector content reads as default settings, not as an error.
    EXPECT_TRUE(velmor::ui::shape_appearance_equal(read_plain, ShapeAppearanceSettings{}));
}

// Goes the other way, from edited settings to layer content. In turn it covers a changed live
// shape next to a foreign subpath, a compound shape whose parts have their own paints, and an
// outline that is first refitted and then replaced.
TEST(ShapeAppearanceAssembleTest, WritesPaintsPartsLiveShapeAndBox) {
    VectorShapeContent rectangle;
    LiveShapeParams params = live(LiveShapeKind::rectangle);
    params.group = 3;
    velmor::populate_live_shape_box_corners(params);
    rectangle.live_shapes = {params};
    rectangle.path = square_path(10.0, 10.0, 30.0, 3);
    // Setting an operation other than the one square_path gives makes it visible whether the
    // rebuilt outline inherits it.
    rectangle.path.subpaths.front().operation = velmor::PathCombineOp::subtract;
    rectangle.path.subpaths.push_back(square_path(0.0, 0.0, 2.0, 9).subpaths.front());

    ShapeAppearanceSettings settings = velmor::ui::shape_appearance_settings(shape_layer(rectangle));
    ASSERT_FALSE(settings.live_shape);  // two groups: the path is not the live shape alone
    // The live shape is put in by hand because the read gave none. Its group of 3 has to stay,
    // since it tells the outline being rebuilt apart from the foreign subpath in group 9.
    settings.live_shape = params;
    settings.live_shape->corner_radii = {4.0, 4.0, 4.0, 4.0};
    settings.live_shape->kind = LiveShapeKind::rounded_rectangle;
    settings.fill = solid({9, 9, 9});
    const VectorShapeContent written = velmor::ui::assemble_shape_appearance(rectangle, settings);
    EXPECT_EQ(written.fill, settings.fill);
    ASSERT_EQ(written.live_shapes.size(), 1u);
    EXPECT_EQ(written.live_shapes.front().kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(written.live_shapes.front().group, 3);
    // This has to hold before the code below reads the second subpath.
    ASSERT_GE(written.path.subpaths.size(), 2u);
    EXPECT_EQ(written.path.subpaths.front().shape_group, 9);  // others keep their place
    // Whatever number of subpaths the rebuilt shape has, each one carries the old group and
    // operation. Losing the group would cut the link to the live shape, and losing the operation
    // would turn a cut-out into an added area.
    for (std::size_t i = 1; i < written.path.subpaths.size(); ++i) {
        EXPECT_EQ(written.path.subpaths[i].shape_group, 3);
        EXPECT_EQ(written.path.subpaths[i].operation, velmor::PathCombineOp::subtract);
    }
    EXPECT_GT(written.path.subpaths[1].anchors.size(), 4u);  // rounded corners

    // Parts keep what the edits did not touch.
    VectorShapeContent compound;
    compound.path = square_path(0.0, 0.0, 10.0, 0);
    // One part is solid and the other a gradient, and their stroke widths differ, so a write that
    // treats the parts alike shows up in either of them.
    compound.parts.resize(2);
    compound.parts[0].fill = solid({1, 1, 1});
    compound.parts[0].stroke.width = 5.0;
    compound.parts[1].fill = gradient_paint("g", 10.0f);
    compound.parts[1].stroke.width = 7.0;
    ShapeAppearanceSettings editor;
    editor.stroke.width = 2.0;  // shown, not touched
    editor.fill = gradient_paint("editor", 45.0f);
    auto edits = std::make_shared<velmor::ui::AppearanceEdits<ShapeAppearanceSettings>>();
    // Only the gradient angle is recorded. The editor's stroke width and gradient name are present
    // too, but must not reach the parts.
    velmor::ui::capture_appearance_keys(*edits, velmor::ui::shape_appearance_properties(), editor,
                                        {"fill.gradient.angle_degrees"});
    editor.edits = edits;
    const VectorShapeContent parts_written = velmor::ui::assemble_shape_appearance(compound, editor);
    // The angle key does nothing to a solid, so the first part keeps its paint. The second goes
    // from 10 to 45 degrees and keeps its definition.
    EXPECT_EQ(parts_written.parts[0].fill, compound.parts[0].fill);
    EXPECT_EQ(parts_written.parts[0].stroke.width, 5.0);
    EXPECT_EQ(parts_written.parts[1].fill.gradient.angle_degrees, 45.0f);
    EXPECT_EQ(parts_written.parts[1].fill.gradient.definition.name, "g");
    EXPECT_EQ(parts_written.parts[1].stroke.width, 7.0);

    // A plain outline refits to a new box; a custom shape replaces it.
    VectorShapeContent plain;
    plain.path = square_path(0.0, 0.0, 10.0, 4);
    plain.path.subpaths.front().operation = velmor::PathCombineOp::intersect;
    ShapeAppearanceSettings boxed = velmor::ui::shape_appearance_settings(shape_layer(plain));
    ASSERT_TRUE(boxed.path_box);
    // The new box is 20 wide and 5 tall while the outline was 10 by 10, so the fit has to stretch
    // x by 2 and shrink y by half; a uniform scale would miss these bounds.
    boxed.path_box = velmor::ui::ShapePathBox{20.0, 30.0, 40.0, 35.0};
    const VectorShapeContent refit = velmor::ui::assemble_shape_appearance(plain, boxed);
    EXPECT_EQ(refit.path.bounds(), (velmor::VectorPathBounds{20.0, 30.0, 40.0, 35.0}));

    auto picked = std::make_shared<velmor::ui::PickedCustomShape>();
    picked->id = "star";
    picked->outline = square_path(0.0, 0.0, 1.0, 0);
    // The inner square keeps its place relative to the outer one when fitted: 0.25 to 0.75 becomes
    // 25 to 35 across and 31.25 to 33.75 down.
    picked->outline.subpaths.push_back(square_path(0.25, 0.25, 0.5, 0).subpaths.front());
    boxed.custom_shape = picked;
    // The starting content is the unfitted outline again, so the final bounds must come from the
    // box in the settings.
    const VectorShapeContent replaced = velmor::ui::assemble_shape_appearance(plain, boxed);
    EXPECT_EQ(replaced.custom_shape_id, "star");
    ASSERT_EQ(replaced.path.subpaths.size(), 2u);
    // The picked outline was built with group 0 and the unite operation, yet each subpath ends up
    // with the group and operation of the outline it replaces.
    for (const PathSubpath& subpath : replaced.path.subpaths) {
        EXPECT_EQ(subpath.shape_group, 4);
        EXPECT_EQ(subpath.operation, velmor::PathCombineOp::intersect);
    }
    EXPECT_EQ(replaced.path.bounds(), (velmor::VectorPathBounds{20.0, 30.0, 40.0, 35.0}));
    EXPECT_TRUE(velmor::ui::vector_path_is_fitted_shape(replaced.path, picked->outline));

    // Equality goes by content, so a copy matches its original; the refitted path is enough to
    // make a difference.
    EXPECT_TRUE(velmor::ui::shape_vector_appearance_equal(plain, velmor::VectorShapeContent(plain)));
    EXPECT_FALSE(velmor::ui::shape_vector_appearance_equal(plain, refit));
}

}  // namespace
