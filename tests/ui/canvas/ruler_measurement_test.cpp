// The ruler's numbers and readout texts: angles, protractor, straighten
// angles, the Shift constraint, the straighten crop and the units.

#include "ui/canvas/ruler_measurement.h"

#include <gtest/gtest.h>

#include "ui/canvas/ruler_part_p.h"

#include <optional>

namespace velmor::ui {
namespace {

// Checks the ruler's arithmetic through tables of plain values, without a window or a canvas. A
// line of two points and an optional arm end goes through measure_ruler, and format_ruler_readout
// turns the result into texts. The other functions take points or lines directly and give a
// straightening angle, a constrained point, a crop rectangle or the part of a line under a point.
// Coordinates have y pointing down, while ruler angles count counter-clockwise, so a line going up
// the screen measures +90.
TEST(RulerMeasurement, MeasuresAnglesLengthsAndTheProtractor) {
    struct Case {
        QPointF start;
        QPointF end;
        std::optional<QPointF> second;
        // Without an arm this is the line's direction, with a line to the left giving 180 and a
        // line of no length 0. With an arm it is the unsigned angle between the legs, whichever
        // comes first.
        double angle;
        double length;
    };
    const Case cases[] = {
        {{10, 20}, {110, 20}, std::nullopt, 0.0, 100.0},
        {{10, 20}, {10, -80}, std::nullopt, 90.0, 100.0},
        {{10, 20}, {10, 120}, std::nullopt, -90.0, 100.0},
        {{110, 20}, {10, 20}, std::nullopt, 180.0, 100.0},
        {{5, 5}, {5, 5}, std::nullopt, 0.0, 0.0},
        // Legs at 170 and -170 degrees: the smaller angle between them.
        {{0, 0}, {-98.4807753012208, -17.364817766693}, QPointF(-98.4807753012208, 17.364817766693), 20.0, 100.0},
        {{0, 0}, {10, 0}, QPointF(0, -10), 90.0, 10.0},
        {{0, 0}, {0, -10}, QPointF(10, 0), 90.0, 10.0},
    };
    for (const Case& c : cases) {
        // For the legs at 170 and -170 the plain difference is 340, so the measurement must give
        // 360 - 340 = 20.
        const RulerMeasurement m = measure_ruler({c.start, c.end, c.second});
        EXPECT_NEAR(m.angle_degrees, c.angle, 1e-9) << c.end.x() << "," << c.end.y();
        EXPECT_NEAR(m.length, c.length, 1e-9);
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.delta, c.end - c.start);
        EXPECT_EQ(m.second_length.has_value(), c.second.has_value());
        // Without an arm the second delta stays a zero point, so second_length is what tells
        // whether there is an arm.
        EXPECT_EQ(m.second_delta, c.second ? *c.second - c.start : QPointF());
    }
}

// The ruler's result is the turn to the nearest multiple of 90: a line at 95 degrees gives 90 - 95
// = -5, and one at 10 gives 0 - 10 = -10.
TEST(RulerMeasurement, StraightenAnglesLevelOrPlumbTheLine) {
    const auto at = [](double degrees) {
        // 57.29577951308232 is 180 / pi, degrees per radian. The sine is negated below because y
        // points down.
        const double r = degrees / 57.29577951308232;
        return RulerLine{{0, 0}, {100 * std::cos(r), -100 * std::sin(r)}, std::nullopt};
    };
    const std::pair<double, double> ruler[] = {{10, -10}, {95, -5}, {180, 0}};
    for (const auto& [angle, expected] : ruler) {
        EXPECT_NEAR(ruler_straighten_degrees(at(angle)), expected, 1e-9) << angle;
    }
    // Exact diagonals: a half step rounds away from zero.
    EXPECT_EQ(ruler_straighten_degrees({{0, 0}, {1, -1}, std::nullopt}), 45.0);
    // The angle is -45, half a step, which rounds to -90: -90 + 45 = -45. The next line is at
    // -135, one and a half steps, and goes to -180, again -45.
    EXPECT_EQ(ruler_straighten_degrees({{0, 0}, {1, 1}, std::nullopt}), -45.0);
    EXPECT_EQ(ruler_straighten_degrees({{0, 0}, {-1, 1}, std::nullopt}), -45.0);
    EXPECT_EQ(ruler_straighten_degrees({{3, 4}, {3, 4}, std::nullopt}), 0.0);

    // Crop rotations are clockwise-positive (y down), not negated.
    const auto crop = [](double degrees, double current) {
        const double r = degrees / 57.29577951308232;
        return crop_straighten_degrees({0, 0}, {100 * std::cos(r), 100 * std::sin(r)}, current);
    };
    EXPECT_NEAR(crop(93, 0), 3, 1e-9);
    EXPECT_NEAR(crop(-88, 0), 2, 1e-9);
    EXPECT_NEAR(crop(5, 0), 5, 1e-9);
    // The result is the line's angle plus the multiple of 90 that brings it closest to the current
    // rotation. From 80, 95 is 15 away and 5 is 75 away, so 95 wins.
    EXPECT_NEAR(crop(5, 80), 95, 1e-9);
    EXPECT_NEAR(crop(179, 178), 179, 1e-9);
    // A line of no length has no direction, so the current rotation comes back unchanged.
    EXPECT_EQ(crop_straighten_degrees({2, 2}, {2, 2}, 12.5), 12.5);
}

TEST(RulerMeasurement, ShiftHoldsTheEndToFortyFiveDegreeSteps) {
    struct Case {
        QPointF anchor;
        QPointF point;
        QPointF expected;
    };
    // On a level or plumb step the free coordinate is the point's own, rounded with halves away
    // from zero (-20.5 to -21), and the other is copied from the anchor unrounded. On a diagonal
    // both offsets take the rounded mean of |dx| and |dy|. A point on the anchor returns the
    // anchor as it is, fractions included.
    const Case cases[] = {
        {{0.5, 0.5}, {10.6, 1.2}, {11, 0.5}},
        {{0.5, 0.5}, {1.2, 10.6}, {0.5, 11}},
        {{0.5, 0.5}, {-9.6, 0.2}, {-10, 0.5}},
        {{0.5, 0.5}, {0.9, -20.5}, {0.5, -21}},
        {{10, 10}, {17, 6}, {16, 4}},    // (7, -4): s = round(5.5) = 6, up and right
        {{10, 10}, {17, 14}, {16, 16}},  // down and right
        {{10, 10}, {3, 14}, {4, 16}},    // down and left
        {{10, 10}, {3, 6}, {4, 4}},      // up and left
        {{2.25, 3.75}, {2.25, 3.75}, {2.25, 3.75}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(constrain_ruler_point(c.anchor, c.point), c.expected) << c.point.x() << "," << c.point.y();
    }
}

TEST(RulerMeasurement, StraightenCropFitsInsideTheTurnedImage) {
    struct Case {
        int width;
        int height;
        double degrees;
        Rect expected;
    };
    // The crop keeps the image's proportions. For 4000 by 3000 at 5 degrees the height is the
    // tighter limit: 3000 / (4000 sin 5 + 3000 cos 5) = 0.899, so the size is cut down to 3595 by
    // 2696 and centred at (202, 152). The sign of the angle makes no difference, and empty,
    // negative or tiny sizes end at 1 by 1.
    const Case cases[] = {
        {100, 100, 45, {15, 15, 70, 70}},   {4000, 3000, 5, {202, 152, 3595, 2696}},
        {4000, 3000, -5, {202, 152, 3595, 2696}}, {100, 50, 90, {25, 12, 50, 25}},
        {640, 480, 0, {0, 0, 640, 480}},    {0, 10, 5, {0, 0, 1, 1}},
        {10, -1, 5, {0, 0, 1, 1}},          {1, 1, 45, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruler_straighten_crop(c.width, c.height, c.degrees), c.expected)
            << c.width << "x" << c.height << " at " << c.degrees;
    }
}

TEST(RulerMeasurement, ReadoutsFollowTheUnitAndResolution) {
    struct Case {
        RulerLine line;
        MeasurementUnit unit;
        double ppi_x;
        double ppi_y;
        RulerReadout expected;
    };
    // Pixels are shown without decimals except in the lengths, inches with three, and centimetres,
    // points and percent with two. A physical size is pixels over ppi: 300 pixels at 300 ppi are
    // one inch, 2.54 cm. The last text is empty when there is no arm.
    const Case cases[] = {
        {{{10, 20}, {110, 20}, std::nullopt}, MeasurementUnit::Pixels, 72, 72,
         {"10 px", "20 px", "100 px", "0 px", "0.0\u00b0", "100.0 px", ""}},
        {{{10, 20}, {10, -80}, std::nullopt}, MeasurementUnit::Pixels, 72, 72,
         {"10 px", "20 px", "0 px", "-100 px", "90.0\u00b0", "100.0 px", ""}},
        {{{4, 4}, {4, 4}, std::nullopt}, MeasurementUnit::Pixels, 72, 72,
         {"4 px", "4 px", "0 px", "0 px", "0.0\u00b0", "0.0 px", ""}},
        {{{0, 0}, {300, 0}, std::nullopt}, MeasurementUnit::Centimeters, 300, 300,
         {"0.00 cm", "0.00 cm", "2.54 cm", "0.00 cm", "0.0\u00b0", "2.54 cm", ""}},
        // Different resolutions per axis: a vertical 150-pixel line at 150 ppi.
        {{{0, 0}, {0, 150}, std::nullopt}, MeasurementUnit::Centimeters, 300, 150,
         {"0.00 cm", "0.00 cm", "0.00 cm", "2.54 cm", "-90.0\u00b0", "2.54 cm", ""}},
        // An unusable resolution reads as 300.
        {{{0, 0}, {-300, 0}, std::nullopt}, MeasurementUnit::Inches, 0, -1,
         {"0.000 in", "0.000 in", "-1.000 in", "0.000 in", "180.0\u00b0", "1.000 in", ""}},
        // Percent shows lengths in pixels; coordinates are percent of the reference.
        {{{50, 25}, {150, 25}, QPointF(50, 125)}, MeasurementUnit::Percent, 72, 72,
         {"25.00%", "25.00%", "50.00%", "0.00%", "90.0\u00b0", "100.0 px", "100.0 px"}},
        {{{0, 0}, {72, 0}, QPointF(0, 144)}, MeasurementUnit::Points, 72, 72,
         {"0.00 pt", "0.00 pt", "72.00 pt", "0.00 pt", "90.0\u00b0", "72.00 pt", "144.00 pt"}},
    };
    for (const Case& c : cases) {
        // 200 by 100 is the reference size for percent: x 50 of 200 and y 25 of 100 both read
        // 25.00%, and a width of 100 reads 50.00%.
        const RulerReadout r = format_ruler_readout(measure_ruler(c.line), c.unit, c.ppi_x, c.ppi_y, 200, 100);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
        EXPECT_EQ(r.angle, c.expected.angle);
        EXPECT_EQ(r.l1, c.expected.l1);
        EXPECT_EQ(r.l2, c.expected.l2);
    }
}

TEST(RulerPartAt, EndsWithinSixPixelsComeBeforeTheBodyWithinFour) {
    const RulerLine plain{{10, 10}, {110, 10}, std::nullopt};
    const RulerLine protractor{{10, 10}, {110, 10}, QPointF(10, 110)};
    // Two ends 8 px apart: both offered, the end taking the overlap.
    const RulerLine short_line{{10, 10}, {18, 10}, std::nullopt};
    struct Case {
        const RulerLine* line;
        QPointF point;
        // 1 is the start, 2 the end, 3 the arm's end, 4 the body or the arm between the ends, and
        // 0 nothing.
        int part;
    };
    // Distances are straight-line and the limits belong to the range: (14.2, 14.2) is 5.94 from
    // the start and hits it, while (14.3, 14.3) is 6.08 away, and 4.3 from the body, and misses
    // both. The body stops at its ends, so (117, 10), 7 past the end, hits nothing. (14, 10) on
    // the short line is 4 from both ends and goes to the end.
    const Case cases[] = {
        {&plain, {10, 10}, 1},       {&plain, {16, 10}, 1},      {&plain, {14.2, 14.2}, 1},  {&plain, {14.3, 14.3}, 0},
        {&plain, {104, 10}, 2},      {&plain, {110, 16}, 2},     {&plain, {117, 10}, 0},     {&plain, {60, 14}, 4},
        {&plain, {60, 6}, 4},        {&plain, {60, 14.5}, 0},    {&plain, {10, 60}, 0},      {&protractor, {10, 60}, 4},
        {&protractor, {10, 105}, 3}, {&protractor, {14, 60}, 4}, {&protractor, {15, 60}, 0}, {&short_line, {14, 10}, 2},
        {&short_line, {11, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        EXPECT_EQ(ruler_part_at(*c.line, c.point), c.part);
    }
}

}  // namespace
}  // namespace velmor::ui
