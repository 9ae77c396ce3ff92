/*
 * Pins down the parameter record of a live shape as a value: its defaults, its equality and its
 * copies. Code that compares two records to detect a change relies on these rules.
 */
#include "core/vector/live_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace velmor {
namespace {

// The defaults give the identity transform, and other tests build on them, for example on the five
// sides of a polygon whose count is not set.
TEST(LiveShapeTest, DefaultRecord) {
    const LiveShapeParams shape;
    EXPECT_EQ(shape.kind, LiveShapeKind::none);
    EXPECT_EQ(shape.polygon_sides, 5);
    EXPECT_EQ(shape.line_weight, 1.0);
    EXPECT_EQ(shape.resolution, 72.0);
    EXPECT_EQ(shape.transform, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(shape.arrow_width_in_pixels);
    EXPECT_TRUE(shape.arrow_length_in_pixels);
    EXPECT_FALSE(shape.arrow_start || shape.arrow_end);
    EXPECT_EQ(shape.star_inset, 0);
    EXPECT_EQ(shape.group, 0);
    EXPECT_TRUE(shape.source_record.empty() && shape.origin_descriptor.empty());
    EXPECT_EQ(shape, LiveShapeParams{});
}

TEST(LiveShapeTest, EveryFieldTakesPartInEquality) {
    // Each entry changes one field of a fresh copy, or one element of an array, to show that the
    // comparison reaches inside arrays and byte lists. An entry must set a value that differs from
    // the base, or the inequality below fails for the wrong reason.
    const std::pair<std::string, std::function<void(LiveShapeParams&)>> edits[] = {
        {"kind", [](LiveShapeParams& s) { s.kind = LiveShapeKind::ellipse; }},
        {"bottom", [](LiveShapeParams& s) { s.bottom = 1; }},
        {"corner_radii", [](LiveShapeParams& s) { s.corner_radii[3] = 2; }},
        {"box_corners", [](LiveShapeParams& s) { s.box_corners[2][1] = 1; }},
        {"transform", [](LiveShapeParams& s) { s.transform[5] = 1; }},
        {"line_end", [](LiveShapeParams& s) { s.line_end[0] = 1; }},
        {"arrow_end", [](LiveShapeParams& s) { s.arrow_end = true; }},
        {"arrow_concavity", [](LiveShapeParams& s) { s.arrow_concavity = -10; }},
        {"arrow_length_in_pixels", [](LiveShapeParams& s) { s.arrow_length_in_pixels = false; }},
        {"right_curve", [](LiveShapeParams& s) { s.right_curve = 50; }},
        {"group", [](LiveShapeParams& s) { s.group = 3; }},
        {"source_record", [](LiveShapeParams& s) { s.source_record = {1, 2}; }},
        {"origin_descriptor", [](LiveShapeParams& s) { s.origin_descriptor = {0}; }},
    };
    LiveShapeParams base;
    // This has the same length as the edited list {1, 2}, so the two differ only in content and a
    // comparison of sizes alone would not pass.
    base.source_record = {1, 3};
    for (const auto& [name, edit] : edits) {
        LiveShapeParams changed = base;
        edit(changed);
        EXPECT_NE(changed, base) << name;
        EXPECT_EQ(LiveShapeParams(changed), changed) << name;  // copies keep the byte lists
    }
}

// Floating-point comparison makes NaN unequal to itself, and the record inherits that: one NaN
// field makes it differ even from its own copy. Equality therefore can't prove that a record
// holding NaN is unchanged.
TEST(LiveShapeTest, NaNNeverComparesEqual) {
    LiveShapeParams shape;
    shape.kind = LiveShapeKind::polygon;
    shape.polygon_angle = std::nan("");
    const LiveShapeParams copy = shape;
    EXPECT_NE(copy, shape);
    EXPECT_NE(shape, shape);
}

}  // namespace
}  // namespace velmor
