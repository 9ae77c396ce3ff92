/*
 * Pins the numeric rules of the levels and curves adjustments with fixed inputs and hand-worked or
 * independently recomputed results. Levels records are clamped and then applied as a transfer
 * function with input range, gamma and output range. Curve points are normalized to a sorted list,
 * splined into a 256-entry table per curve, and the channel tables are chained with the composite
 * one. The last tests build both kinds of adjustment from a few sampled colours, which must obey
 * the same clamping and ordering rules.
 */
#include "core/adjust/levels_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor {
namespace {

using Points = std::vector<CurveControlPoint>;

TEST(LevelsRecordClamp, EachFieldIntoItsRange) {
    struct Case {
        LevelsRecord in;
        LevelsRecord out;
    };
    // Fields are black input, white input, gamma percent, black output, white output. Black input
    // is capped at 254 and white input must end at least one above it, so {200, 100} becomes {200,
    // 201}. Outputs may be equal: {90, 40} is raised to {90, 90}.
    const Case cases[] = {
        {{200, 100, 100, 0, 255}, {200, 201, 100, 0, 255}},
        {{300, 255, 100, 0, 255}, {254, 255, 100, 0, 255}},
        {{255, 0, 100, 0, 255}, {254, 255, 100, 0, 255}},
        {{-5, 400, 100, 0, 255}, {0, 255, 100, 0, 255}},
        {{0, 255, 0, 0, 255}, {0, 255, 10, 0, 255}},
        {{0, 255, 5000, 0, 255}, {0, 255, 999, 0, 255}},
        {{0, 255, 100, 90, 40}, {0, 255, 100, 90, 90}},
        {{0, 255, 100, -3, 300}, {0, 255, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clamp_levels_record(c.in), c.out) << c.in.black_input << "," << c.in.white_input;
    }
}

TEST(LevelsRecordAccess, ChannelsAboveBlueSelectNothing) {
    LevelsAdjustment levels;
    set_levels_record_for_channel(levels, LevelsChannel::green, {300, 10, 0, 0, 255});
    EXPECT_EQ(levels.green, (LevelsRecord{254, 255, 10, 0, 255}));
    // The value 4 must be dropped by the setter instead of landing in black_ink, and a read with
    // an unknown channel yields a default record.
    set_levels_record_for_channel(levels, static_cast<LevelsChannel>(4), {9, 99, 99, 9, 99});
    EXPECT_EQ(levels.black_ink, LevelsRecord{});
    EXPECT_EQ(levels_record_for_channel(levels, static_cast<LevelsChannel>(7)), LevelsRecord{});
    // Assigning the field directly skips the setter's clamp, so the getter has to clamp on read:
    // white input 0 rises to 1 and gamma 0 to 10, while equal outputs of 0 stay.
    levels.master = {0, 0, 0, 0, 0};
    EXPECT_EQ(levels_master_record(levels), (LevelsRecord{0, 1, 10, 0, 0}));
    set_levels_master_record(levels, {-1, 500, 100, 0, 255});
    EXPECT_EQ(levels.master, LevelsRecord{});
}

TEST(LevelsTransfer, NeutralRecordsLeaveEveryValueAlone) {
    // A neutral record returns even −5 and 300 untouched, so the usual limiting to the output
    // range must not run for it.
    for (const double v : {-5.0, 0.0, 17.25, 255.0, 300.0}) {
        EXPECT_EQ(levels_record_transfer(v, LevelsRecord{}), v);
        // Out-of-range fields that clamp to the identity still count as neutral.
        EXPECT_EQ(levels_record_transfer(v, LevelsRecord{-20, 400, 100, -1, 300}), v);
    }
}

TEST(LevelsTransfer, InputsBeyondTheEndsGiveTheOutputsExactly) {
    const LevelsRecord record{30, 200, 150, 10, 240};
    // The comparison is exact on purpose: at or below the black input the result is the black
    // output itself, with no rounding residue from the gamma step.
    for (const double v : {-10.0, 0.0, 30.0}) {
        EXPECT_EQ(levels_record_transfer(v, record), 10.0);
    }
    for (const double v : {200.0, 255.0, 400.0}) {
        EXPECT_EQ(levels_record_transfer(v, record), 240.0);
    }
    // 115 lies halfway between 30 and 200, (115 − 30) / 170 = 0.5, and gamma 100 is linear, so the
    // result is 10 + 115 = 125.
    const double mid = levels_record_transfer(115.0, LevelsRecord{30, 200, 100, 10, 240});
    EXPECT_NEAR(mid, 10.0 + 230.0 * 0.5, 1e-9);
}

// A pure power curve for gamma 2 has infinite slope at 0, so a separate segment covers the range
// below the joint. It cannot be a straight line: a slope of 4 would reach 4 · 1/8 = 0.5 at the
// joint, where the square root is about 0.354.
TEST(LevelsGammaCurve, TheStartSegmentJoinsThePowerCurve) {
    const double t = 1.0 / 8.0;  // the joint for gamma 2
    EXPECT_DOUBLE_EQ(levels_gamma_curve(t, 2.0), std::sqrt(t));
    EXPECT_NEAR(levels_gamma_curve(t - 1e-9, 2.0), std::sqrt(t), 1e-8);
    EXPECT_EQ(levels_gamma_curve(0.0, 2.0), 0.0);
    // Slope at 0 is finite: 2^gamma.
    EXPECT_NEAR(levels_gamma_curve(1e-7, 2.0) / 1e-7, 4.0, 1e-4);
    // Gamma 0.5 means exponent 2, so 0.25 gives 0.0625.
    EXPECT_DOUBLE_EQ(levels_gamma_curve(0.25, 0.5), 0.0625);
    EXPECT_DOUBLE_EQ(levels_gamma_curve(1.0, 3.0), 1.0);
}

TEST(CurvePoints, Normalization) {
    struct Case {
        Points in;
        Points out;
    };
    // Coordinates clamp to 0..255, points are sorted by input, and of several with the same input
    // the last one wins. If fewer than two remain, an end point is added: a lone point at input
    // 255 gets (0, 0) in front, another lone point gets (255, 255) behind. Two or more distinct
    // points get no added ends.
    const Case cases[] = {
        {{{300, -5}}, {{0, 0}, {255, 0}}},
        {{{100, 50}}, {{100, 50}, {255, 255}}},
        {{{10, 1}, {10, 2}}, {{10, 2}, {255, 255}}},
        {{}, {{0, 0}, {255, 255}}},
        {{{200, 9}, {20, 30}, {200, 7}}, {{20, 30}, {200, 7}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalized_curve_control_points(c.in), c.out);
    }
}

TEST(CurvePoints, MoreThanNineteenAreThinnedEvenly) {
    Points many;
    for (int i = 0; i < 25; ++i) {
        many.push_back({i * 10, 255 - i * 10});
    }
    const Points thinned = normalized_curve_control_points(many);
    ASSERT_EQ(thinned.size(), 19u);
    EXPECT_EQ(thinned.front(), many.front());
    EXPECT_EQ(thinned.back(), many.back());
    // Both ends are kept and the 17 inner picks are i · 24 / 18 rounded to the nearest index: i =
    // 1 gives 1.33 and picks 1, i = 2 gives 2.67 and picks 3.
    for (std::size_t i = 1; i <= 17; ++i) {
        EXPECT_EQ(thinned[i], many[(i * 24 + 9) / 18]) << i;
    }
    Points nineteen(many.begin(), many.begin() + 19);
    EXPECT_EQ(normalized_curve_control_points(nineteen), nineteen);
}

TEST(CurvePoints, ChannelAccess) {
    CurvesAdjustment curves;
    set_curve_points_for_channel(curves, CurvesChannel::blue, {{100, 50}});
    EXPECT_EQ(curves.blue, (Points{{100, 50}, {255, 255}}));
    set_curve_points_for_channel(curves, static_cast<CurvesChannel>(4), {{1, 2}, {3, 4}});
    EXPECT_EQ(curves.black, (Points{{0, 0}, {255, 255}}));
    // Addresses are compared because the getter returns a reference into the adjustment, valid
    // only while that object lives. An unknown channel falls back to the composite curve, whereas
    // levels return a neutral record.
    EXPECT_EQ(&curve_points_for_channel(curves, CurvesChannel::blue), &curves.blue);
    EXPECT_EQ(&curve_points_for_channel(curves, static_cast<CurvesChannel>(9)), &curves.rgb);
}

TEST(CurveLut, SplineThroughThePoints) {
    const CurveLut identity = build_curve_lut({{0, 0}, {255, 255}});
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(identity[static_cast<std::size_t>(v)], v);
    }
    // Outside the first and last point the table stays flat at their outputs instead of extending
    // the line.
    const CurveLut steep = build_curve_lut({{64, 0}, {192, 255}});
    for (int v = 0; v <= 64; ++v) {
        EXPECT_EQ(steep[static_cast<std::size_t>(v)], 0) << v;
    }
    for (int v = 192; v < 256; ++v) {
        EXPECT_EQ(steep[static_cast<std::size_t>(v)], 255) << v;
    }
    // Halfway between the points the value is 127.5, which rounds up to 128.
    EXPECT_EQ(steep[128], 128);

    // Three points: the natural spline has one inner second derivative, and
    // both ends straight.
    const Points bent{{0, 0}, {128, 200}, {255, 255}};
    const CurveLut lut = build_curve_lut(bent);
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[128], 200);
    EXPECT_EQ(lut[255], 255);
    const double x0 = 0, x1 = 128, x2 = 255, y0 = 0, y1 = 200, y2 = 255;
    // With zero second derivatives at both ends, the spline system shrinks to 2 · (x2 − x0) · d2 =
    // 6 · (difference of the two slopes), giving d2 of about −0.0133.
    const double d2 = 6.0 * ((y2 - y1) / (x2 - x1) - (y1 - y0) / (x1 - x0)) / (x2 - x0) / 2.0;
    const double a = (x1 - 64) / (x1 - x0);
    const double b = 1.0 - a;
    // At 64 the weights a and b are both 0.5, so the chord gives 100 and the cubic term adds about
    // 13.6, which makes the entry 114.
    const double at64 = a * y0 + b * y1 + (b * b * b - b) * d2 * (x1 - x0) * (x1 - x0) / 6.0;
    EXPECT_EQ(lut[64], static_cast<int>(std::lround(at64)));
}

TEST(CurvesLut, ChannelCurveFirstThenTheComposite) {
    CurvesAdjustment curves;
    curves.rgb = {{0, 0}, {255, 128}};
    curves.red = {{0, 255}, {255, 0}};
    curves.black = {{0, 255}, {255, 255}};  // takes no part
    const CurvesLut lut = build_curves_lut(curves);
    const CurveLut composite = build_curve_lut(curves.rgb);
    // The table holds 256 entries each for red, green and blue, in that order. Red inverts and the
    // composite halves, so the order shows: red 0 becomes 255 and then 128, while composite first
    // would give 0 and then 255.
    for (std::size_t v = 0; v < 256; ++v) {
        EXPECT_EQ(lut[v], composite[255 - v]) << v;
        EXPECT_EQ(lut[256 + v], composite[v]) << v;
        EXPECT_EQ(lut[512 + v], composite[v]) << v;
    }
}

TEST(CurvesFromLegacyOutputs, ThreeClampedPoints) {
    EXPECT_EQ(curves_adjustment_from_legacy_outputs(-5, 140, 300).rgb, (Points{{0, 0}, {128, 140}, {255, 255}}));
    const CurvesAdjustment curves = curves_adjustment_from_legacy_outputs(0, 128, 255);
    EXPECT_EQ(curves.red, (Points{{0, 0}, {255, 255}}));
}

TEST(EyedropperSamples, CurvesAndLevels) {
    CurvesEyedropperSamples white_only;
    // White at 0 would share its input with black at 0, so it moves up to 1 to keep the inputs
    // distinct.
    white_only.white = RgbColor{0, 0, 0};
    const CurvesAdjustment from_white = curves_adjustment_from_eyedropper_samples(white_only);
    for (const Points* list : {&from_white.red, &from_white.green, &from_white.blue}) {
        EXPECT_EQ(*list, (Points{{0, 0}, {1, 255}}));
    }
    EXPECT_EQ(from_white.rgb, (Points{{0, 0}, {255, 255}}));

    CurvesEyedropperSamples all;
    all.black = RgbColor{255, 10, 0};
    all.gray = RgbColor{0, 64, 64};
    all.white = RgbColor{20, 200, 255};
    // Black, gray and white samples map to outputs 0, 128 and 255 per channel. Gray gets a point
    // only where it lies between the other two, so red, with gray 0 below black 254, has just two
    // points.
    const CurvesAdjustment curves = curves_adjustment_from_eyedropper_samples(all);
    EXPECT_EQ(curves.red, (Points{{254, 0}, {255, 255}}));  // black 255 caps at 254, white follows
    EXPECT_EQ(curves.green, (Points{{10, 0}, {64, 128}, {200, 255}}));
    EXPECT_EQ(curves.blue, (Points{{0, 0}, {64, 128}, {255, 255}}));

    LevelsAdjustment levels;
    levels.master.gamma_percent = 150;
    levels.red.black_output = 20;
    // Sampling replaces input ranges and gammas of the colour channels but must keep the master
    // record and the outputs already set, such as red's black output of 20.
    const LevelsAdjustment picked = levels_adjustment_from_eyedropper_samples(levels, all);
    EXPECT_EQ(picked.master, levels.master);
    EXPECT_EQ(picked.red, (LevelsRecord{254, 255, 100, 20, 255}));
    // 100 · ln((64 − 0) / 255) / −ln 2 = 199.4
    EXPECT_EQ(picked.blue, (LevelsRecord{0, 255, 199, 0, 255}));
    // The gamma sends the gray sample to the middle of the range: t^(1/g) = 0.5 gives g = −ln t /
    // ln 2. For green t = (64 − 10) / (200 − 10), which makes 181 percent.
    EXPECT_EQ(picked.green.gamma_percent,
              static_cast<int>(std::lround(100.0 * std::log(54.0 / 190.0) / -std::log(2.0))));
}

}  // namespace
}  // namespace velmor
