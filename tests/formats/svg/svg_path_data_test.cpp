// Path data: commands, repetition, relative forms, closepath rules, arcs and
// quadratics as cubics, the segment records and the error sentences.

#include "formats/svg/svg_path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::svg {
namespace {

// Checks what the path parser makes of path texts: subpaths of anchors with absolute handle
// points, or a runtime_error with a fixed sentence. Copied coordinates are compared exactly,
// computed curves within a small tolerance. detail::parse_path_data returns the path and also
// fills a list of segments. Paths are kept in named variables before a reference to their anchors
// is taken, since the anchors die with the path. error_of gives an empty string when parsing
// succeeds.
std::string error_of(std::string_view data) {
    try {
        (void)parse_svg_path_data(data);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A command with no number after it, such as a final L, is missing its coordinates; one with too
// few, such as L10, is invalid. Numbers after Z are refused, because a closepath has no
// coordinates to repeat. The arc row fails on its flag 2, as flags are 0 or 1.
TEST(SvgPathData, ErrorsNameTheBadCommand) {
    const std::pair<const char*, const char*> cases[] = {
        {"M0 0 L10 0 Z 5 5", "SVG path data must begin with a command letter"},
        {"10 10", "SVG path data must begin with a command letter"},
        {"M0 0 L", "SVG path command is missing its coordinates"},
        {"M0 0 L10 10 #", "SVG path command is missing its coordinates"},
        {"M0 0 L10", "Invalid SVG line command"},
        {"M0", "Invalid SVG move command"},
        {"M0 0 H", "SVG path command is missing its coordinates"},
        {"M0 0 C1 2 3 4 5", "Invalid SVG cubic-curve command"},
        {"M0 0 S1 2 3", "Invalid SVG smooth-cubic command"},
        {"M0 0 Q1 2 3", "Invalid SVG quadratic-curve command"},
        {"M0 0 T1", "Invalid SVG smooth-quadratic command"},
        {"M0 0 A5 5 0 2 1 10 0", "Invalid SVG arc command"},
        {"M0 0 X1 2", "Unsupported SVG path command 'X'"},
        {"M0 0 x1 2", "Unsupported SVG path command 'X'"},
    };
    for (const auto& [data, message] : cases) {
        EXPECT_EQ(error_of(data), message) << data;
    }
}

TEST(SvgPathData, SubpathsGroupsAndClosing) {
    const VectorPath two = parse_svg_path_data("M0 0 L10 0 L10 10 Z M20 20 L30 30");
    ASSERT_EQ(two.subpaths.size(), 2u);
    EXPECT_TRUE(two.subpaths[0].closed);
    // Closing adds no anchor back at (0, 0); the closed flag stands for that edge.
    EXPECT_EQ(two.subpaths[0].anchors.size(), 3u);
    EXPECT_EQ(two.subpaths[0].shape_group, 0);
    EXPECT_FALSE(two.subpaths[1].closed);
    EXPECT_EQ(two.subpaths[1].shape_group, 1);
    EXPECT_EQ(two.subpaths[1].operation, PathCombineOp::unite);

    // A drawing command after a closepath starts at the closed subpath's start.
    const VectorPath after = parse_svg_path_data("M0 0 L10 0 L10 10 Z L20 20");
    ASSERT_EQ(after.subpaths.size(), 2u);
    ASSERT_EQ(after.subpaths[1].anchors.size(), 2u);
    EXPECT_EQ(after.subpaths[1].anchors[0].x, 0);
    EXPECT_EQ(after.subpaths[1].anchors[1].x, 20);
    EXPECT_EQ(after.subpaths[1].shape_group, 1);

    // A line without a current point draws nothing and is no error.
    EXPECT_TRUE(parse_svg_path_data("L10 10").subpaths.empty());
    EXPECT_TRUE(parse_svg_path_data("").subpaths.empty());
    EXPECT_TRUE(parse_svg_path_data(" ,\t\n").subpaths.empty());
    EXPECT_EQ(parse_svg_path_data("M1,,2").subpaths.at(0).anchors.at(0).y, 2);
}

TEST(SvgPathData, RepeatsRelativeFormsAndSegments) {
    std::vector<detail::PathSegment> segments;
    const VectorPath path = detail::parse_path_data("M10 10 20 20 30 30", &segments);
    // Further pairs after M are lines, so one letter gives a move, kind 0, and two lines, kind 1.
    ASSERT_EQ(path.subpaths.at(0).anchors.size(), 3u);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].kind, 0);
    EXPECT_EQ(segments[1].kind, 1);
    EXPECT_EQ(segments[2].kind, 1);

    const VectorPath relative = parse_svg_path_data("m10 10 20 20h5v-5");
    // After m the second pair is a relative line, 10 + 20 = 30; h5 then gives x 35 and v-5 gives y
    // 25.
    const auto& a = relative.subpaths.at(0).anchors;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[1].x, 30);
    EXPECT_EQ(a[1].y, 30);
    EXPECT_EQ(a[2].x, 35);
    EXPECT_EQ(a[3].y, 25);

    // Numbers without separators, and flags read as one character each.
    const VectorPath packed = parse_svg_path_data("M.5.5L10-20");
    // A second point or a minus sign begins a new number.
    EXPECT_EQ(packed.subpaths.at(0).anchors.at(0).x, 0.5);
    EXPECT_EQ(packed.subpaths.at(0).anchors.at(1).y, -20);
    const VectorPath flags = parse_svg_path_data("M0 0a10 10 0 1120 20");
    // Here 1120 is flag 1, flag 1 and the number 20, which leaves the last 20 for y.
    EXPECT_NEAR(flags.subpaths.at(0).anchors.back().x, 20, 1e-9);
    EXPECT_NEAR(flags.subpaths.at(0).anchors.back().y, 20, 1e-9);

    segments.clear();
    (void)detail::parse_path_data("M0 0 L10 0 Z", &segments);
    ASSERT_EQ(segments.size(), 3u);
    // The closepath, kind 2, runs from (10, 0) back to (0, 0), hence -10.
    EXPECT_EQ(segments[2].kind, 2);
    EXPECT_EQ(segments[2].start_dx, -10);
}

TEST(SvgPathData, QuadraticsAndSmoothCurvesBecomeCubics) {
    const VectorPath q_path = parse_svg_path_data("M0 0 Q10 10 20 0");
    const auto& q = q_path.subpaths.at(0).anchors;
    ASSERT_EQ(q.size(), 2u);
    // The handles lie two thirds of the way from each end to the control point (10, 10): x is 20/3
    // from the start and 20 - 20/3 = 40/3 from the end.
    EXPECT_NEAR(q[0].out_x, 20.0 / 3, 1e-12);
    EXPECT_NEAR(q[0].out_y, 20.0 / 3, 1e-12);
    EXPECT_NEAR(q[1].in_x, 40.0 / 3, 1e-12);
    EXPECT_NEAR(q[1].in_y, 20.0 / 3, 1e-12);

    const VectorPath s_path = parse_svg_path_data("M0 0 S10 10 20 0");
    const auto& s = s_path.subpaths.at(0).anchors;
    // No cubic comes before this S, so its first control is the current point.
    EXPECT_EQ(s[0].out_x, 0);
    EXPECT_EQ(s[0].out_y, 0);
    // After a C the first control is the reflection of the previous one.
    const VectorPath cs_path = parse_svg_path_data("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    const auto& cs = cs_path.subpaths.at(0).anchors;
    EXPECT_EQ(cs[1].out_x, 10);
    EXPECT_EQ(cs[1].out_y, -10);
    const VectorPath qt_path = parse_svg_path_data("M0 0 Q5 10 10 0 T20 0");
    const auto& qt = qt_path.subpaths.at(0).anchors;
    // T mirrors the control (5, 10) at (10, 0) to (15, -10), and two thirds of -10 is the handle's
    // y.
    EXPECT_NEAR(qt[1].out_y, 2.0 / 3 * -10, 1e-12);
}

TEST(SvgPathData, ArcsFollowTheEndpointConversion) {
    const VectorPath line_path = parse_svg_path_data("M0 0 A0 10 0 0 1 10 10");
    const auto& line = line_path.subpaths.at(0).anchors;
    // A zero radius turns the arc into a straight line with its handles on the ends.
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].in_x, 10);
    EXPECT_EQ(line[0].out_x, 0);

    const VectorPath half_path = parse_svg_path_data("M0 0 A5 5 0 0 1 10 0");
    const auto& half = half_path.subpaths.at(0).anchors;
    ASSERT_EQ(half.size(), 3u);
    // Handle length for a quarter of a unit circle, about 0.5523. The half turn is split into two
    // quarters, hence three anchors.
    const double k = 4.0 / 3 * std::tan(std::numbers::pi / 8);
    // Sweep 1 runs through negative y (y downwards, positive angle direction).
    EXPECT_NEAR(half[1].x, 5, 1e-9);
    EXPECT_NEAR(half[1].y, -5, 1e-9);
    EXPECT_NEAR(half[0].out_y, -5 * k, 1e-9);
    EXPECT_NEAR(half[2].x, 10, 1e-9);

    const VectorPath scaled_path = parse_svg_path_data("M0 0 A1 1 0 0 1 10 0");
    const auto& scaled = scaled_path.subpaths.at(0).anchors;
    // Radius 1 cannot span a chord of 10, so it grows to 5 and gives the arc above.
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_NEAR(scaled[1].y, -5, 1e-9);

    const VectorPath closed_path = parse_svg_path_data("M0 0 A5 5 0 1 1 0 0");
    const auto& closed = closed_path.subpaths.at(0).anchors;
    // Start and end coincide, so no circle is drawn, but the end anchor is still added.
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[1].x, 0);

    // A large arc of a quarter circle's complement takes three pieces.
    const VectorPath large_path = parse_svg_path_data("M10 0 A10 10 0 1 1 0 -10");
    const auto& large = large_path.subpaths.at(0).anchors;
    // The arc turns 270 degrees around the origin, in three pieces of 90.
    EXPECT_EQ(large.size(), 4u);
    for (const PathAnchor& anchor : large) {
        EXPECT_NEAR(std::hypot(anchor.x, anchor.y), 10, 1e-9);
    }
}

}  // namespace
}  // namespace velmor::svg
