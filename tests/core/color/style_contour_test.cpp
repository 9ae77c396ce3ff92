/*
 * Checks style contours, which are lists of x/y points in 0 to 255 with corner flags, from editing
 * through to evaluation. Raw point lists go through classification, normalization and single-point
 * edits, and are then built into a 256-entry byte table or a finer float curve that the sampling
 * checks read. The built-in presets serve both as inputs with known values and as a table to
 * search by id or by shape. Most tests are tables of cases run in one loop, so a new rule usually
 * means a new row. Edits change the contour in place, which is why those loops start each case
 * from a fresh copy.
 */
#include "core/color/style_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Passes the points on exactly as written, without sorting, rounding or clamping, so a test can
// hand unsorted, fractional or non-finite points to the function it checks.
StyleContour contour_of(std::vector<StyleContourPoint> points, std::string name = "Custom") {
    return StyleContour{std::move(name), std::move(points)};
}

// Uses EXPECT_NE because the ASSERT macros can't be used in a function that returns a value. An
// unknown id therefore records a failure and the test goes on with an empty contour, which behaves
// like the diagonal, so later value mismatches may only be a consequence. The explicit string_view
// selects the lookup by id rather than the one by contour.
StyleContour preset_contour(const char* id) {
    const ContourPreset* preset = find_builtin_contour_preset(std::string_view(id));
    EXPECT_NE(preset, nullptr) << id;
    return preset == nullptr ? StyleContour{} : preset->contour;
}

// Compares coordinates exactly, because edited and normalized points are expected to land on exact
// values. The size check has to be fatal, since the loop indexes both lists by the expected count.
// A fatal failure leaves only this helper, and the calling test continues.
void expect_points(const StyleContour& contour, const std::vector<StyleContourPoint>& expected) {
    ASSERT_EQ(contour.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(contour.points[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(contour.points[i].y, expected[i].y) << "point " << i;
        EXPECT_EQ(contour.points[i].corner, expected[i].corner) << "point " << i;
    }
}

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// Separates two properties. Linear holds for an empty list or for just the two diagonal ends, in
// that order and within a small tolerance, whatever their corner flags. Identity is wider: extra
// points and reverse order are accepted as long as the points lie on the diagonal and reach both 0
// and 255.
TEST(StyleContourTest, LinearAndIdentity) {
    struct Case {
        const char* what;
        std::vector<StyleContourPoint> points;
        bool linear;
        bool identity;
    };
    // The short diagonal stops at 254 and so isn't an identity, and a point at (300, 300)
    // disqualifies the contour although it lies on the line y = x. Coordinates are therefore
    // judged as stored, not after clamping.
    const Case cases[] = {
        {"empty", {}, true, true},
        {"two-point diagonal", {{0, 0}, {255, 255}}, true, true},
        {"diagonal within tolerance", {{0.00005f, 0}, {255, 254.99995f, true}}, true, true},
        {"three-point diagonal", {{0, 0}, {128, 128}, {255, 255}}, false, true},
        {"diagonal in reverse order", {{255, 255}, {0, 0}}, false, true},
        {"single point", {{0, 0}}, false, false},
        {"short diagonal", {{0, 0}, {128, 128}, {254, 254}}, false, false},
        {"point beyond 255", {{0, 0}, {300, 300}, {255, 255}}, false, false},
        {"off the diagonal", {{0, 0}, {255, 254}}, false, false},
        {"ring", {{0, 0}, {128, 255}, {255, 0}}, false, false},
    };
    for (const Case& c : cases) {
        const StyleContour contour = contour_of(c.points);
        EXPECT_EQ(style_contour_is_linear(contour), c.linear) << c.what;
        EXPECT_EQ(style_contour_is_identity(contour), c.identity) << c.what;
    }
}

// Normalization gives at least two points, in ascending x, within 0 to 255, with the name
// untouched. A contour left with a single x becomes a flat line at that point's y, stretched over
// the full width.
TEST(StyleContourTest, EditableFormNormalizes) {
    struct Case {
        const char* what;
        std::vector<StyleContourPoint> points;
        std::vector<StyleContourPoint> expected;
    };
    // In the mixed row, x 300 clamps to 255, while -5 and NaN both become 0. The NaN point comes
    // later in the list, so its y of 7 replaces 30, just as (50, 25) replaces (50, 20) and brings
    // its corner flag along. An infinite y becomes 0, not 255.
    const Case cases[] = {
        {"empty becomes the diagonal", {}, {{0, 0}, {255, 255}}},
        {"near-linear snaps exactly", {{0.00005f, 0, true}, {255, 255, true}}, {{0, 0}, {255, 255}}},
        {"single point becomes flat", {{100, 40, true}}, {{0, 40}, {255, 40}}},
        {"two points at one x become flat", {{30, 10}, {30, 90}}, {{0, 90}, {255, 90}}},
        {"sorted, clamped, later duplicate wins",
         {{300, 10, true}, {50, 20}, {-5, 30}, {nan_value, 7}, {50, 25, true}, {80, inf_value}},
         {{0, 7}, {50, 25, true}, {80, 0}, {255, 10, true}}},
        {"ordered points kept", {{0, 0}, {128, 255}, {255, 0}}, {{0, 0}, {128, 255}, {255, 0}}},
        {"points folding onto the diagonal's ends are the diagonal",
         {{0, 0, true}, {255, 255}, {0, 0, true}},
         {{0, 0}, {255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StyleContour result = editable_style_contour(contour_of(c.points, "Mine"));
        EXPECT_EQ(result.name, "Mine");
        expect_points(result, c.expected);
        // A second pass over the normalized result must change nothing, so callers can normalize
        // repeatedly without the points drifting.
        expect_points(editable_style_contour(result), c.expected);
    }
}

// Both coordinates are clamped and rounded to whole units before the spacing is checked, so the
// distance is measured from the rounded x. 99.6 becomes 100 and collides with the point there,
// while 99.4 becomes 99, is one unit away and is accepted.
TEST(StyleContourTest, AddPointRoundsAndKeepsOneUnitApart) {
    const StyleContour base = contour_of({{0, 0}, {100, 50}, {255, 255}});
    struct Case {
        float x;
        float y;
        std::optional<std::size_t> index;
        StyleContourPoint stored;
    };
    const Case cases[] = {
        {100.4f, 10, std::nullopt, {}},  // rounds onto the point at 100
        {99.6f, 10, std::nullopt, {}},
        {99.4f, 10, std::size_t{1}, {99, 10}},  // exactly one unit below 100 is allowed
        {101, 70, std::size_t{2}, {101, 70}},
        {98.5f, 40.5f, std::size_t{1}, {99, 41}},  // halves round away from zero
        {1, 300, std::size_t{1}, {1, 255}},
        {0.4f, 5, std::nullopt, {}},
        {400, 5, std::nullopt, {}},        // clamps onto 255
        {nan_value, 5, std::nullopt, {}},  // becomes 0
        {254, -inf_value, std::size_t{2}, {254, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        // Adding works in place, so each case needs its own copy for its indexes to refer to the
        // same three points.
        StyleContour contour = base;
        const std::optional<std::size_t> index = add_contour_point(contour, c.x, c.y);
        if (c.index.has_value()) {
            ASSERT_EQ(index, c.index);
            std::vector<StyleContourPoint> expected = base.points;
            // The returned index is where the new point now sits, in front of the point that held
            // that index before. For x 101 that is index 2, between 100 and 255.
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(*c.index), c.stored);
            expect_points(contour, expected);
        } else {
            EXPECT_FALSE(index.has_value());
            // A refused point must leave the contour exactly as it was, with no partial edit.
            expect_points(contour, base.points);
        }
    }
}

TEST(StyleContourTest, AddPointToEmptyAndFullContours) {
    StyleContour empty;
    // An empty contour takes the point as its only one. The implied diagonal isn't written out
    // first, so the result has one point and not three.
    EXPECT_EQ(add_contour_point(empty, 12, 34), std::size_t{0});
    expect_points(empty, {{12, 34}});

    StyleContour full;
    // Fills the contour to its limit of 16 points at x 0 to 150. The later attempt at x 200 is far
    // from each of them, so only the point count can be the reason for the refusal.
    for (int i = 0; i < 16; ++i) {
        full.points.push_back({static_cast<float>(i * 10), 0});
    }
    const std::vector<StyleContourPoint> before = full.points;
    EXPECT_FALSE(add_contour_point(full, 200, 0).has_value());
    expect_points(full, before);

    // Dropping the last point leaves 15, so the same insertion now succeeds and takes index 15,
    // the last slot allowed.
    full.points.pop_back();
    EXPECT_EQ(add_contour_point(full, 200, 0), std::size_t{15});
    EXPECT_EQ(full.points.size(), 16u);
}

// A move can't reorder points: x is held at least one unit away from each neighbour, and the outer
// points are limited by 0 and 255 instead of by a missing neighbour. With neighbours at 50 and
// 255, dragging point 2 to x 10 gives 51 and dragging it to 300 gives 254.
TEST(StyleContourTest, MovePointWithinNeighbours) {
    const StyleContour base = contour_of({{0, 0}, {50, 50}, {51, 60}, {255, 255}});
    struct Case {
        const char* what;
        std::size_t index;
        float x;
        float y;
        bool changed;
        StyleContourPoint stored;
    };
    // The returned flag tells whether the stored point differs after rounding and clamping, not
    // whether a move was requested. Moving (50, 50) to (50.3, 49.6) rounds back to the same values
    // and reports false.
    const Case cases[] = {
        {"held one unit right of its neighbour", 2, 10, 60, false, {51, 60}},
        {"only y moves", 2, 10, 80.5f, true, {51, 81}},
        {"up to one unit left of the last point", 2, 300, 60, true, {254, 60}},
        {"first point not pinned to 0", 0, 30, 5, true, {30, 5}},
        {"first point held left of its neighbour", 0, 70, 0, true, {49, 0}},
        {"last point not pinned to 255", 3, 200, 255, true, {200, 255}},
        {"last point held right of its neighbour", 3, 20, 255, true, {52, 255}},
        {"last point clamped to 255", 3, 999, 999, false, {255, 255}},
        {"same values", 1, 50.3f, 49.6f, false, {50, 50}},
        {"index out of range", 4, 100, 100, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StyleContour contour = base;
        EXPECT_EQ(move_contour_point(contour, c.index, c.x, c.y), c.changed);
        std::vector<StyleContourPoint> expected = base.points;
        // The out-of-range case has no stored point, so the expected list stays equal to the base
        // and isn't indexed past its end.
        if (c.index < expected.size()) {
            expected[c.index] = c.stored;
        }
        expect_points(contour, expected);
    }
}

TEST(StyleContourTest, MovePointWithEmptyRangeKeepsX) {
    // Neighbours one unit apart leave no whole x for the point between them.
    StyleContour contour = contour_of({{0, 0}, {50, 0}, {50.5f, 0, true}, {51, 0}, {255, 255}});
    // The neighbours at 50 and 51 would allow x from 51 up to 50, which is an empty range. The
    // point keeps its fractional 50.5 instead of being rounded onto a neighbour, yet y still takes
    // the new value and the corner flag survives.
    EXPECT_TRUE(move_contour_point(contour, 2, 200, 30));
    EXPECT_EQ(contour.points[2].x, 50.5f);
    EXPECT_EQ(contour.points[2].y, 30.0f);
    EXPECT_TRUE(contour.points[2].corner);
}

TEST(StyleContourTest, RemovePointAndSetCorner) {
    StyleContour contour = contour_of({{0, 0}, {128, 255}, {255, 0}});
    EXPECT_FALSE(remove_contour_point(contour, 3));
    EXPECT_TRUE(remove_contour_point(contour, 1));
    expect_points(contour, {{0, 0}, {255, 0}});
    // Two points are the minimum that removal leaves behind, so a valid index is refused too once
    // only the ends remain.
    EXPECT_FALSE(remove_contour_point(contour, 0));
    EXPECT_EQ(contour.points.size(), 2u);

    // Setting the flag returns true only when it changes. Index 2 is out of range by now, because
    // the removal above left two points.
    EXPECT_TRUE(set_contour_point_corner(contour, 1, true));
    EXPECT_TRUE(contour.points[1].corner);
    EXPECT_FALSE(set_contour_point_corner(contour, 1, true));
    EXPECT_FALSE(set_contour_point_corner(contour, 2, true));
    EXPECT_TRUE(set_contour_point_corner(contour, 1, false));
    EXPECT_FALSE(contour.points[1].corner);
}

// Shape equality compares points and corner flags within a tolerance and ignores names, which is
// why the two sides are called A and B. Linear contours count as one shape, so an empty list
// equals the two-point diagonal even when an end is marked as a corner.
TEST(StyleContourTest, SameShape) {
    const std::vector<StyleContourPoint> ring = {{0, 0}, {128, 255}, {255, 0}};
    struct Case {
        const char* what;
        std::vector<StyleContourPoint> a;
        std::vector<StyleContourPoint> b;
        bool same;
    };
    // Points are compared in stored order and without normalizing, so the same three diagonal
    // points in a different order are a different shape.
    const Case cases[] = {
        {"empty and diagonal", {}, {{0, 0}, {255, 255, true}}, true},
        {"equal points", ring, ring, true},
        {"within tolerance", ring, {{0.00005f, 0}, {128, 255.00005f}, {255, 0}}, true},
        {"outside tolerance", ring, {{0, 0}, {128.001f, 255}, {255, 0}}, false},
        {"corner differs", ring, {{0, 0}, {128, 255, true}, {255, 0}}, false},
        {"count differs", ring, {{0, 0}, {255, 0}}, false},
        {"empty and ring", {}, ring, false},
        {"stored order matters", {{0, 0}, {128, 128}, {255, 255}}, {{128, 128}, {0, 0}, {255, 255}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(style_contours_same_shape(contour_of(c.a, "A"), contour_of(c.b, "B")), c.same)
            << c.what;
        // The swapped call checks that the answer doesn't depend on which contour comes first,
        // which matters where only one side is empty or linear.
        EXPECT_EQ(style_contours_same_shape(contour_of(c.b, "B"), contour_of(c.a, "A")), c.same)
            << c.what;
    }
}

// With fewer than two points there is no segment to follow, so the table falls back to the
// identity, even for a lone point at (100, 40).
TEST(StyleContourTest, LutIdentityForLinearAndTooFewPoints) {
    const StyleContour contours[] = {
        {},
        contour_of({{0, 0}, {255, 255}}),
        contour_of({{100, 40}}),
    };
    for (const StyleContour& contour : contours) {
        const StyleContourLut table = build_style_contour_lut(contour);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(table[i], i);
        }
    }
    // Normalizing first changes the result for that same lone point: it turns into the flat line
    // from (0, 40) to (255, 40), so each entry is 40. Whoever builds a table must know which of
    // the two forms they hold.
    const StyleContourLut flat = build_style_contour_lut(editable_style_contour(contour_of({{100, 40}})));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(flat[i], 40);
    }
}

// Compares selected table entries with values known for each kind of segment: straight between
// corners, a spline elsewhere, and flat outside the first and last point.
TEST(StyleContourTest, LutValues) {
    struct Case {
        const char* what;
        StyleContour contour;
        std::vector<std::pair<int, int>> entries;
    };
    // Straight runs can be checked by hand. In the sawtooth, entry 200 lies 68 of 123 units along
    // the last rise, and 255 * 68 / 123 = 140.98 is stored as 141. In the flat-ended case, entry
    // 125 is halfway from 50 to 200 and so halfway from 100 to 150, which is 125.
    const Case cases[] = {
        // All corners: straight segments, 127.5 rounds up.
        {"cone", preset_contour("contour.cone"), {{0, 0}, {64, 128}, {128, 255}, {192, 126}, {255, 0}}},
        {"cone inverted", preset_contour("contour.cone_inverted"), {{0, 255}, {64, 128}, {128, 0}, {255, 255}}},
        {"sawtooth", preset_contour("contour.sawtooth"),
         {{0, 0}, {62, 128}, {124, 255}, {128, 128}, {130, 64}, {132, 0}, {200, 141}, {255, 255}}},
        // One natural spline; the overshoot near the peak is clamped.
        {"ring", preset_contour("contour.ring"),
         {{0, 0}, {36, 105}, {100, 238}, {127, 255}, {128, 255}, {129, 255}, {200, 155}, {254, 3}, {255, 0}}},
        {"cove deep", preset_contour("contour.cove_deep"),
         {{1, 3}, {36, 121}, {64, 201}, {72, 220}, {100, 255}, {200, 255}}},
        {"gaussian", preset_contour("contour.gaussian"),
         {{10, 0}, {36, 3}, {64, 20}, {110, 92}, {128, 128}, {140, 152}, {200, 243}}},
        {"half round", preset_contour("contour.half_round"), {{36, 97}, {110, 225}, {140, 241}}},
        // A corner at 64 breaks the curve: a straight run, then a spline.
        {"corner in the middle", contour_of({{0, 0}, {64, 200, true}, {128, 50}, {255, 255}}),
         {{32, 100}, {64, 200}, {80, 153}, {96, 109}, {128, 50}, {160, 47}, {200, 107}, {254, 252}}},
        // The first point's corner flag has no effect.
        {"corner on the first point", contour_of({{0, 0, true}, {128, 255}, {255, 0}}),
         {{36, 105}, {100, 238}, {200, 155}}},
        // Unsorted and out of range: clamped to (0, 255) and (255, 0).
        {"clamped and sorted", contour_of({{300, -5}, {-10, 300}}), {{0, 255}, {100, 155}, {255, 0}}},
        {"ends held flat", contour_of({{50, 100}, {200, 150}}),
         {{0, 100}, {50, 100}, {125, 125}, {200, 150}, {255, 150}}},
    };
    for (const Case& c : cases) {
        const StyleContourLut table = build_style_contour_lut(c.contour);
        for (const auto& [input, output] : c.entries) {
            EXPECT_EQ(table[input], output) << c.what << " at " << input;
        }
    }
}

TEST(StyleContourTest, SampleLut) {
    const StyleContourLut cone = build_style_contour_lut(preset_contour("contour.cone"));
    // The expected values below are built from these entries, so a wrong table stops the test here
    // rather than looking like a sampling error.
    ASSERT_EQ(cone[63], 126);
    ASSERT_EQ(cone[64], 128);
    ASSERT_EQ(cone[255], 0);
    struct Case {
        float t;
        bool anti_aliased;
        float expected;
    };
    // t is clamped and scaled by 255, so 0.25 falls at 63.75. Without anti-aliasing the nearest
    // entry, 64, gives 128 / 255. With it, entries 63 and 64 are mixed by distance: 126 * 0.25 +
    // 128 * 0.75 = 127.5, which gives 0.5. NaN reads as 0.
    const Case cases[] = {
        {0.25f, false, 128.0f / 255.0f},              // v 63.75 rounds to 64
        {0.25f, true, (128 * 0.75f + 126 * 0.25f) / 255.0f},
        {1.0f, true, 0.0f},                           // reads table[255] twice
        {1.0f, false, 0.0f},
        {2.0f, false, 0.0f},
        {-1.0f, true, 0.0f},
        {128.0f / 255.0f, false, 1.0f},
        {nan_value, false, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sample_style_contour_lut(cone, c.t, c.anti_aliased), c.expected, 1e-6f)
            << "t " << c.t << " aa " << c.anti_aliased;
    }
    // The cone is 0 at both ends, so it can't show which end was read. In a ramp each entry equals
    // its index, so t = 1 must give 1, and t = 0.5 must mix entries 127 and 128 into 127.5 / 255.
    StyleContourLut ramp{};
    for (int i = 0; i < 256; ++i) {
        ramp[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_FLOAT_EQ(sample_style_contour_lut(ramp, 1.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(sample_style_contour_lut(ramp, 0.5f, true), 0.5f);
}

// The curve holds 16 samples per input unit, 255 * 16 + 1 = 4081 in total, so sample j stands for
// x = j / 16. Sample 512 is x 32, where the straight run to (64, 200) has reached 100, hence 100 /
// 255. An empty or single-point contour gives the identity, as it does for the table.
TEST(StyleContourTest, CurveSamples) {
    struct Case {
        const char* what;
        StyleContour contour;
        std::vector<std::pair<int, double>> samples;
    };
    const Case cases[] = {
        {"empty", {}, {{0, 0.0}, {1, 1.0 / 4080}, {2040, 0.5}, {4080, 1.0}}},
        {"single point", contour_of({{100, 40}}), {{8, 8.0 / 4080}, {4080, 1.0}}},
        {"linear", contour_of({{0, 0}, {255, 255}}), {{1, 1.0 / 4080}, {3000, 3000.0 / 4080}}},
        // Not rounded, and clamped where the spline leaves 0…255.
        {"cove deep", preset_contour("contour.cove_deep"),
         {{8, 0.00678413262609908}, {16, 0.013568035829321945}, {1000, 0.7733394320547824}, {2048, 1.0}}},
        {"gaussian dips below zero", preset_contour("contour.gaussian"), {{1, 0.0}, {16, 0.0}, {2048, 128.0 / 255}}},
        {"corner in the middle", contour_of({{0, 0}, {64, 200, true}, {128, 50}, {255, 255}}),
         {{512, 100.0 / 255}, {1024, 200.0 / 255}, {1500, 0.45023015436499775}, {2048, 50.0 / 255}}},
        {"ends held flat", contour_of({{50, 100}, {200, 150}}),
         {{0, 100.0 / 255}, {800, 100.0 / 255}, {2000, 125.0 / 255}, {4080, 150.0 / 255}}},
    };
    for (const Case& c : cases) {
        const StyleContourCurve curve = build_style_contour_curve(c.contour);
        // The size check is fatal because the samples below are read by index, up to 4080.
        ASSERT_EQ(curve.samples.size(), 4081u) << c.what;
        for (const auto& [j, expected] : c.samples) {
            EXPECT_NEAR(curve.samples[j], expected, 1e-6) << c.what << " at sample " << j;
        }
        // The listed samples check only a few positions. This loop covers the whole curve, so a
        // spline overshoot between them can't go unnoticed.
        for (float s : curve.samples) {
            ASSERT_TRUE(s >= 0.0f && s <= 1.0f) << c.what;
        }
    }
}

TEST(StyleContourTest, CurveSampleAndSlope) {
    const StyleContourCurve cove = build_style_contour_curve(preset_contour("contour.cove_deep"));
    // The expected slope is the rise over the first whole input unit: sample 16 is 0.013568, and
    // divided by 16 / 4080 that is about 3.45985.
    EXPECT_NEAR(cove.start_slope(), 3.459849136477096, 1e-4);
    EXPECT_NEAR(cove.sample(1000.0f / 4080.0f), 0.7733394320547824, 1e-5);
    EXPECT_FLOAT_EQ(cove.sample(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(cove.sample(-3.0f), 0.0f);
    EXPECT_NEAR(build_style_contour_curve({}).start_slope(), 1.0f, 1e-5);

    // A default-constructed curve returns t itself, clamped to 1, with a slope of 1, so it can be
    // used before a contour has been built into it.
    StyleContourCurve small;
    EXPECT_FLOAT_EQ(small.sample(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(small.sample(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(small.start_slope(), 1.0f);
    // Three samples sit at t 0, 0.5 and 1, and values between them are interpolated linearly. At
    // 0.75 the result is halfway between 0.5 and 0.25, which is 0.375. Input outside 0 to 1 takes
    // the nearest end, and NaN takes the first sample.
    small.samples = {0.0f, 0.5f, 0.25f};
    struct Case {
        float t;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.375f}, {1.0f, 0.25f},
                          {5.0f, 0.25f}, {-1.0f, 0.0f}, {nan_value, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(small.sample(c.t), c.expected) << "t " << c.t;
    }
    EXPECT_FLOAT_EQ(small.start_slope(), 1.0f);
}

// Pins the ids, display names, point counts and order of the preset table. The rows must stay in
// table order, because they are matched by index.
TEST(StyleContourTest, BuiltinPresets) {
    struct Row {
        const char* id;
        const char* name;
        std::size_t points;
    };
    const Row rows[] = {
        {"contour.linear", "Linear", 2},
        {"contour.cone", "Cone", 3},
        {"contour.cone_inverted", "Cone - Inverted", 3},
        {"contour.cove_deep", "Cove - Deep", 3},
        {"contour.cove_shallow", "Cove - Shallow", 3},
        {"contour.gaussian", "Gaussian", 5},
        {"contour.half_round", "Half Round", 4},
        {"contour.ring", "Ring", 3},
        {"contour.ring_double", "Ring - Double", 5},
        {"contour.rolling_slope", "Rolling Slope - Descending", 4},
        {"contour.rounded_steps", "Rounded Steps", 5},
        {"contour.sawtooth", "Sawtooth", 4},
    };
    const std::span<const ContourPreset> presets = builtin_contour_presets();
    ASSERT_EQ(presets.size(), std::size(rows));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_STREQ(presets[i].id, rows[i].id);
        EXPECT_STREQ(presets[i].name, rows[i].name);
        EXPECT_EQ(presets[i].contour.name, rows[i].name);
        EXPECT_EQ(presets[i].contour.points.size(), rows[i].points) << rows[i].id;
        // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
        // The check below, on a second call's data pointer, shows that the table stays in one
        // place.
        EXPECT_EQ(find_builtin_contour_preset(std::string_view(rows[i].id)), &presets[i]);
        // Each preset finds itself by shape: no two share a shape.
        EXPECT_EQ(find_builtin_contour_preset(presets[i].contour), &presets[i]);
    }
    EXPECT_EQ(builtin_contour_presets().data(), presets.data());

    // These indexes follow the row order above: 11 is the sawtooth, 9 the rolling slope and 10 the
    // rounded steps. Inserting a preset before them means changing these numbers as well.
    expect_points(presets[11].contour, {{0, 0, true}, {124, 255, true}, {132, 0, true}, {255, 255, true}});
    expect_points(presets[9].contour, {{0, 255}, {64, 224}, {192, 32}, {255, 0}});
    expect_points(presets[10].contour, {{0, 0}, {88, 116}, {128, 128}, {168, 140}, {255, 255}});
}

// An id must match in full, including case and trailing spaces, and a prefix isn't enough. Lookup
// by contour goes by shape instead, so a renamed preset is still found.
TEST(StyleContourTest, FindPreset) {
    EXPECT_EQ(find_builtin_contour_preset(std::string_view("contour.Ring")), nullptr);
    EXPECT_EQ(find_builtin_contour_preset(std::string_view("contour.ring ")), nullptr);
    EXPECT_EQ(find_builtin_contour_preset(std::string_view("contour")), nullptr);
    EXPECT_EQ(find_builtin_contour_preset(std::string_view("")), nullptr);

    struct Case {
        const char* what;
        StyleContour contour;
        const char* id;  // null: no preset
    };
    // One added corner flag is enough to stop the ring from matching. The three-point diagonal
    // maps input to itself but isn't linear by the point-count rule, so it matches no preset
    // either.
    const Case cases[] = {
        {"empty", {}, "contour.linear"},
        {"linear within tolerance", contour_of({{0.00001f, 0}, {255, 255, true}}), "contour.linear"},
        {"renamed cone", contour_of({{0, 0, true}, {128, 255, true}, {255, 0, true}}, "Mine"), "contour.cone"},
        {"ring with a corner", contour_of({{0, 0}, {128, 255, true}, {255, 0}}), nullptr},
        {"three-point diagonal", contour_of({{0, 0}, {128, 128}, {255, 255}}), nullptr},
    };
    for (const Case& c : cases) {
        const ContourPreset* preset = find_builtin_contour_preset(c.contour);
        if (c.id == nullptr) {
            EXPECT_EQ(preset, nullptr) << c.what;
        } else {
            ASSERT_NE(preset, nullptr) << c.what;
            EXPECT_STREQ(preset->id, c.id) << c.what;
        }
    }
}

}  // namespace
}  // namespace velmor
