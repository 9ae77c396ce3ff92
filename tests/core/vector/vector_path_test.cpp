/*
 * Checks the vector path type through its text form, its queries and its coordinate maths. Helpers
 * build subpaths and one sample path with extreme values, which the round-trip, transform and
 * equality tests share. The text tests pin the exact output of the serialiser, then what the
 * parser tolerates and what it refuses; accepted input is often judged by serialising it again, so
 * those tests lean on the layout being right. The remaining tests cover bounds, shape groups,
 * fixed-point conversion and the three transforms, with results worked out by hand.
 */
#include "core/vector/vector_path.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/comma_decimal_locale.h"

namespace velmor {
namespace {

using namespace std::string_literals;

// Both control points coincide with the anchor, giving a corner with straight edges.
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

PathSubpath subpath_of(std::vector<PathAnchor> anchors, bool closed = true, PathCombineOp op = PathCombineOp::unite,
                       std::int32_t group = 0) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    subpath.operation = op;
    subpath.shape_group = group;
    return subpath;
}

// A path touching every field, with numbers that need all 17 digits.
VectorPath sample_path() {
    VectorPath path;
    path.path_fill_rule = 1;
    path.initial_fill_rule = 65535;
    // The first out_x is the negative double closest to zero, and the second anchor holds the two
    // finite extremes. The subpaths also vary the closed flag, the operation and the group, up to
    // both ends of the 32-bit range.
    path.subpaths.push_back(subpath_of({PathAnchor{0.1, -2.5, 1.0 / 3.0, 1e300, -4.9406564584124654e-324, 7, true},
                                        sharp(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest())},
                                       false, PathCombineOp::exclude, -7));
    path.subpaths.push_back(subpath_of({}, true, PathCombineOp::intersect, 2147483647));
    path.subpaths.push_back(subpath_of({sharp(3.141592653589793, 123456789.123456789)}, true, PathCombineOp::subtract,
                                       std::numeric_limits<std::int32_t>::min()));
    return path;
}

TEST(VectorPathTest, EmptyPathTextIsTheHeaderAlone) {
    // After "v1" come the path fill rule, the initial fill rule and the number of subpaths.
    EXPECT_EQ(serialize_vector_path(VectorPath{}), "v1 0 0 0");
    const std::optional<VectorPath> parsed = parse_vector_path("v1 0 0 0");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->subpaths.empty());
    EXPECT_TRUE(parsed->empty());
    EXPECT_FALSE(parsed->bounds().has_value());
}

TEST(VectorPathTest, TextLayoutIsExact) {
    VectorPath path;
    path.subpaths.push_back(subpath_of({sharp(10, 20)}, true, PathCombineOp::subtract, 2));
    // An S record holds the closed flag, the operation, the shape group and the anchor count;
    // subtract is written as 2. An A record holds the smooth flag, then the anchor, the incoming
    // and the outgoing control point.
    EXPECT_EQ(serialize_vector_path(path), "v1 0 0 1\nS 1 2 2 1\nA 0 10 20 10 20 10 20");

    VectorPath detailed;
    detailed.path_fill_rule = 3;
    detailed.initial_fill_rule = 1;
    // Numbers are written with up to 17 significant digits, so 0.1 appears as 0.10000000000000001,
    // and negative zero keeps its sign as "-0".
    detailed.subpaths.push_back(subpath_of({PathAnchor{0.1, -0.5, 1e-7, 2.5e20, -0.0, 1, true}}, false,
                                           PathCombineOp::exclude, -4));
    detailed.subpaths.push_back(subpath_of({}, true, PathCombineOp::intersect, 9));
    EXPECT_EQ(serialize_vector_path(detailed),
              "v1 3 1 2\n"
              "S 0 0 -4 1\n"
              "A 1 0.10000000000000001 -0.5 9.9999999999999995e-08 2.5e+20 -0 1\n"
              "S 1 3 9 0");
}

TEST(VectorPathTest, FiniteCoordinatesRoundTripExactly) {
    const VectorPath path = sample_path();
    const std::string text = serialize_vector_path(path);
    const std::optional<VectorPath> parsed = parse_vector_path(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, path);
    EXPECT_TRUE(std::signbit(parsed->subpaths[0].anchors[0].out_x));
    // Writing the parsed path again must give the same text, so repeated saving and loading does
    // not drift.
    EXPECT_EQ(serialize_vector_path(*parsed), text);
}

TEST(VectorPathTest, ParserAcceptsTheReadersLatitude) {
    struct Case {
        std::string text;
        // An empty string means that the text must be refused.
        std::string expected;  // serialised form of the result
    };
    // Out-of-range integers wrap instead of failing: a fill rule of 65536 becomes 0 and -1 becomes
    // 65535, while group 4294967297 becomes 1. A flag other than 0 reads as 1. Hexadecimal reals
    // are accepted, so 0x1p3 is 8. A NUL ends the text, and the s suffix keeps the bytes after it
    // in the test string.
    const Case cases[] = {
        {"  v1 0 0 1\nS 1 1 0 0\n", "v1 0 0 1\nS 1 1 0 0"},
        {"\t\r\nv1\t0\r0\n0 \r\n", "v1 0 0 0"},
        {"v10 0 0", "v1 0 0 0"},  // the first number starts right after "1"
        {"v1 65536 -1 0", "v1 0 65535 0"},
        {"v1 +5 2 1 S7 3 4294967297 0", "v1 5 2 1\nS 1 3 1 0"},
        {"v1 0 0 1 S 0 1 -2147483649 0", "v1 0 0 1\nS 0 1 2147483647 0"},
        {"v1 0 0 1 S 1 1 0 1 A 2 0x1p3 -0X.8p1 +1.5 1e-400 -1E2 .25", "v1 0 0 1\nS 1 1 0 1\nA 1 8 -1 1.5 0 -100 0.25"},
        {"v1 0 0 1 S 1 1 0 1 A\v0\f1 2 3 4 5 6", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 3 4 5 6"},  // C space before numbers
        {"v1 0 0 1 S 1 1 0 1 A 0 1e 2 3 4 5 6", ""},  // "1e" is 1 followed by a stray "e"
        {"v1 0 0 1 S 1 1 0 1 A 0 0x 2 3 4 5 6", ""},  // "0x" without digits is 0 and a stray "x"
        {"v1 0 0 0\0trailing bytes"s, "v1 0 0 0"},
        {"v1 0 0 0  \0"s, "v1 0 0 0"},
    };
    for (const Case& c : cases) {
        const std::optional<VectorPath> parsed = parse_vector_path(c.text);
        if (c.expected.empty()) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(serialize_vector_path(*parsed), c.expected) << c.text;
    }
}

TEST(VectorPathTest, ParserRefusesMalformedText) {
    // Six coordinates without the smooth flag. Placed straight after "A", the first of them is
    // taken as the flag and the record is one number short.
    const std::string anchor_tail = " 1 2 3 4 5 6";
    // Declared counts must match the records exactly, so both a shortage and a surplus are
    // refused. Operations run from 0 to 3, which rules out 4 and -1, and a number may carry a
    // single sign directly before its digits.
    const std::string refused[] = {
        "",
        "   ",
        "v2 0 0 0",
        "V1 0 0 0",
        "\vv1 0 0 0",  // vertical tab is not skipped before a record
        "v1 0 0",
        "v1 0 0 x",
        "v1 0 0 -1",
        "v1 0 0 1",
        "v1 0 0 0 x",
        "v1 0 0 0\nS 1 1 0 0",
        "v1 0 0 1\nS 1 4 0 0",
        "v1 0 0 1\nS 1 -1 0 0",
        "v1 0 0 1\nS 1 1 0",
        "v1 0 0 1\nS 1 1 0 -1",
        "v1 0 0 1\nT 1 1 0 0",
        "v1 0 0 1\nS 1 1 0 1\nB 0" + anchor_tail,
        "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 3 4 5",
        "v1 0 0 1\nS 1 1 0 1\nA 0" + anchor_tail + " 7",
        "v1 0 0 1\nS 1 1 0 1\nA 0" + anchor_tail + "\nA 0" + anchor_tail,
        "v1 0 0 1\nS 1 1 0 1\nA" + anchor_tail,
        "v1 0 0 1\nS 1 1 0 1\nA 0 ++1 2 3 4 5 6",
        "v1 0 0 1\nS 1 1 0 1\nA 0 +-1 2 3 4 5 6",
        "v1 0 0 1\nS 1 1 0 1\nA 0 - 2 3 4 5 6",
        "v1 0 0 1\nS 1 1 0 1\nA 0 1 2\0 3 4 5 6"s,  // a NUL ends the text inside a record
        "v1 +-1 0 0",
        "v1 ++1 0 0",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(parse_vector_path(text).has_value()) << '"' << text << '"';
    }
}

TEST(VectorPathTest, ParserRefusesNonFiniteNumbers) {
    // Covers infinities and NaNs spelled out as well as finite notation that overflows a double.
    // The last entry has 300 hexadecimal digits, or 1200 bits, where a double ends below 2 to the
    // power 1024.
    const std::string refused_reals[] = {"inf",   "-inf",     "+INF",    "infinity",
                                         "nan",   "-nan",     "NaN",     "nan(1)",
                                         "1e309", "-1e999",   "0x1p2000", "1e99999999999999999999",
                                         "1" + std::string(400, '0'), "-0x" + std::string(300, 'f')};
    for (const std::string& real : refused_reals) {
        // The number under test stands in the middle of an otherwise valid record, so nothing else
        // can cause the refusal.
        const std::string text = "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 " + real + " 4 5 6";
        EXPECT_FALSE(parse_vector_path(text).has_value()) << real;
    }
    // The largest finite double and an underflow still read.
    const std::optional<VectorPath> edge =
        parse_vector_path("v1 0 0 1\nS 1 1 0 1\nA 0 1.7976931348623157e308 0.000000000000001e-400 0 0 0 0");
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->subpaths[0].anchors[0].x, std::numeric_limits<double>::max());
    EXPECT_EQ(edge->subpaths[0].anchors[0].y, 0.0);
}

TEST(VectorPathTest, CountsBeyondWhatTheTextCanHoldAreRefused) {
    // Five compact subpath records fit in 48 bytes, but 48 / 10 < 5.
    std::string subpaths = "v1 0 0 5";
    for (int i = 0; i < 5; ++i) {
        // The letter S also ends the number before it, so records can follow one another without a
        // separator. Each takes 8 bytes, which with the 8-byte header makes 48.
        subpaths += "S1 1 0 0";
    }
    EXPECT_FALSE(parse_vector_path(subpaths).has_value());
    // Trailing blanks count towards the length, so the same records pass once the text is long
    // enough.
    EXPECT_TRUE(parse_vector_path(subpaths + "  ").has_value());  // 50 / 10 = 5

    // Nine compact anchor records need 142 bytes, but 142 / 16 < 9.
    std::string anchors = "v1 0 0 1S1 1 0 9";
    for (int i = 0; i < 9; ++i) {
        // Each record takes 14 bytes, and nine of them after the 16-byte start make 142.
        anchors += "A0 0 0 0 0 0 0";
    }
    EXPECT_FALSE(parse_vector_path(anchors).has_value());
    EXPECT_TRUE(parse_vector_path(anchors + std::string(2, '\n')).has_value());  // 144 / 16 = 9

    // The first count is the largest 64-bit signed integer and the second does not fit in 64 bits.
    // Neither may wrap to a small count or lead to a huge allocation.
    EXPECT_FALSE(parse_vector_path("v1 0 0 9223372036854775807").has_value());
    EXPECT_FALSE(parse_vector_path("v1 0 0 99999999999999999999999").has_value());
}

// Stored text must not follow the process locale, whose decimal point may be
// a comma.
TEST(VectorPathTest, TextFormIgnoresACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    const std::string installed = comma.name();
    VectorPath path;
    path.subpaths.push_back(subpath_of({PathAnchor{0.5, -1.25, 2.5e-3, 3, 4, 5, false}}));
    const std::string text = serialize_vector_path(path);
    const std::optional<VectorPath> parsed = parse_vector_path("v1 0 0 1\nS 1 1 0 1\nA 0 0.5 -1.25 0.0025 3 4 5");
    // Writing and parsing both stay ahead of this call; moved below it, they would no longer run
    // under the comma locale.
    comma.restore();
    EXPECT_EQ(text, "v1 0 0 1\nS 1 1 0 1\nA 0 0.5 -1.25 0.0025000000000000001 3 4 5") << installed;
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->subpaths[0].anchors[0].x, 0.5);
    EXPECT_EQ(parsed->subpaths[0].anchors[0].y, -1.25);
}

TEST(VectorPathTest, EmptinessAndBounds) {
    VectorPath path;
    // Subpaths without anchors do not make a path non-empty, and they add nothing to its bounds.
    path.subpaths.resize(2);
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(path.bounds().has_value());

    path.subpaths[1].anchors.push_back(PathAnchor{5, 5, -1, 6, 7, 2, false});
    path.subpaths.push_back(subpath_of({sharp(3, 10)}));
    EXPECT_FALSE(path.empty());
    // Control points count as well: the left edge -1 comes from an incoming point, and the top 2
    // and right 7 from an outgoing one. The bottom 10 comes from the other subpath.
    EXPECT_EQ(path.bounds(), (VectorPathBounds{-1, 2, 7, 10}));
}

TEST(VectorPathTest, NextShapeGroup) {
    struct Case {
        std::vector<std::int32_t> groups;
        std::int32_t expected;
    };
    // The result is one above the highest group, so gaps are not filled: 3, 1, 3 gives 4. At the
    // largest 32-bit value it stays there instead of overflowing.
    const Case cases[] = {
        {{}, 0},
        {{-5, -1}, 0},
        {{0}, 1},
        {{3, 1, 3}, 4},
        {{std::numeric_limits<std::int32_t>::max()}, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        VectorPath path;
        for (const std::int32_t group : c.groups) {
            path.subpaths.push_back(subpath_of({}, true, PathCombineOp::unite, group));  // no anchors needed
        }
        EXPECT_EQ(path.next_shape_group(), c.expected) << c.groups.size();
    }
}

TEST(VectorPathTest, FixedPointConversion) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int32_t extent;
        std::int32_t expected;
    };
    // The value is divided by the extent and scaled by 2 to the power 24, so 50 of 100 gives
    // 8388608. An extent of zero or less gives 0, as does NaN. A ratio of 128 would be 2 to the
    // power 31, one too many for the type, and is clamped; -128 lands exactly on the minimum.
    const Case cases[] = {
        {123.0, 0, 0},
        {123.0, -5, 0},
        {100.0, 100, 16777216},
        {0.0, 100, 0},
        {50.0, 100, 8388608},
        {std::ldexp(1.0, -25), 1, 1},    // half away from zero
        {-std::ldexp(1.0, -25), 1, -1},
        {std::ldexp(1.0, -26), 1, 0},
        {128.0 * 100, 100, std::numeric_limits<std::int32_t>::max()},
        {-128.0 * 100, 100, std::numeric_limits<std::int32_t>::min()},
        {1e300, 7, std::numeric_limits<std::int32_t>::max()},
        {-kInf, 7, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_coordinate_to_fixed(c.value, c.extent), c.expected) << c.value << " / " << c.extent;
    }
    EXPECT_EQ(path_coordinate_from_fixed(16777216, 640), 640.0);
    EXPECT_EQ(path_coordinate_from_fixed(-8388608, 300), -150.0);
    EXPECT_EQ(path_coordinate_from_fixed(12345, 0), 0.0);
    // One fixed-point step is the extent divided by 16777216. Rounding loses at most half of that,
    // so a full step is enough tolerance.
    EXPECT_NEAR(path_coordinate_from_fixed(path_coordinate_to_fixed(321.77, 800), 800), 321.77, 800.0 / 16777216);
}

TEST(VectorPathTest, AffineTransformMapsEveryPointAndKeepsTheRest) {
    VectorPath path = sample_path();
    // Keeps the subpath that is open, excluded and in group -7, so a field reset to its default
    // would be noticed below.
    path.subpaths.resize(1);
    path.subpaths[0].anchors = {PathAnchor{1, 2, 3, 4, 5, 6, true}};
    // With coefficients a, b, c, d, e, f a point maps to (ax + cy + e, bx + dy + f). For (1, 2)
    // that is 2 - 2 + 10 = 10 and 1 + 6 + 20 = 27.
    transform_vector_path(path, {2, 1, -1, 3, 10, 20});
    const PathAnchor& a = path.subpaths[0].anchors[0];
    EXPECT_EQ(std::vector<double>({a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}),
              std::vector<double>({10, 27, 12, 35, 14, 43}));
    EXPECT_TRUE(a.smooth);
    EXPECT_FALSE(path.subpaths[0].closed);
    EXPECT_EQ(path.subpaths[0].operation, PathCombineOp::exclude);
    EXPECT_EQ(path.subpaths[0].shape_group, -7);
    EXPECT_EQ(path.path_fill_rule, 1);
    EXPECT_EQ(path.initial_fill_rule, 65535);
}

TEST(VectorPathTest, ProjectiveTransformLeavesPointsWhereTheDenominatorVanishes) {
    VectorPath path;
    // w = x - 1 vanishes at the incoming control point (1, 7) only.
    path.subpaths.push_back(subpath_of({PathAnchor{3, 4, 1, 7, 5, 2, false}}));
    // The nine numbers are the matrix row by row. The anchor (3, 4) has w = 2 and becomes (1.5,
    // 2); the outgoing point (5, 2) has w = 4 and becomes (1.25, 0.5). Each point is judged on its
    // own, so one that cannot be divided does not hold back its neighbours.
    transform_vector_path_projective(path, {1, 0, 0, 0, 1, 0, 1, 0, -1});
    const PathAnchor& a = path.subpaths[0].anchors[0];
    EXPECT_EQ(std::vector<double>({a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}),
              std::vector<double>({1.5, 2, 1, 7, 1.25, 0.5}));
}

TEST(VectorPathTest, Translation) {
    VectorPath path;
    path.subpaths.push_back(subpath_of({PathAnchor{1, 2, 3, 4, 5, 6, false}}));
    translate_vector_path(path, 0.5, -2);
    const PathAnchor& a = path.subpaths[0].anchors[0];
    EXPECT_EQ(std::vector<double>({a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}),
              std::vector<double>({1.5, 0, 3.5, 2, 5.5, 4}));
}

TEST(VectorPathTest, EqualityComparesEveryFieldAndNaNNever) {
    const VectorPath base = sample_path();
    EXPECT_EQ(base, sample_path());
    VectorPath other = base;
    other.initial_fill_rule = 0;
    EXPECT_NE(other, base);
    // Starting again from the base keeps a single difference in play, so each inequality tests one
    // field.
    other = base;
    other.subpaths[2].anchors[0].smooth = true;
    EXPECT_NE(other, base);
    other = base;
    other.subpaths[1].shape_group = 0;
    EXPECT_NE(other, base);
    other = base;
    other.subpaths[0].anchors[1].in_y = std::nan("");
    // NaN differs from itself, so a path that contains one is unequal even to itself. Code that
    // detects changes by comparing paths will see such a path as changed.
    EXPECT_NE(other, other);
}

}  // namespace
}  // namespace velmor
