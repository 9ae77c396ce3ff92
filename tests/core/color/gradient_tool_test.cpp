/*
 * These tests pin down the gradient helpers by passing small gradients in and comparing the
 * results with values worked out by hand. One group covers tool stops, which carry colour,
 * opacity, intensity and one midpoint together, and their conversion to and from a definition that
 * keeps colour stops and alpha stops in separate lists. Another places a line over a reference
 * rectangle and reads it back from the gradient, and a third edits stops in place while watching
 * the returned indices. The last test joins stop resolution and line placement in one call. Each
 * test builds its own gradients, but steps inside a test often depend on the edits made before
 * them.
 */
#include "core/color/gradient_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor {
namespace {

// The argument order differs from the aggregate it fills: midpoint comes before intensity here and
// after it in GradientStop. So stop(0.3f, kRed, 40, 0.2f, 2.0f) has opacity 40, midpoint 0.2 and
// intensity 2.
[[nodiscard]] GradientStop stop(float location, RgbColor color, std::uint8_t opacity = 255, float midpoint = 0.5f,
                                float intensity = 0.0f) {
    return GradientStop{location, color, opacity, intensity, midpoint};
}

// Colours and opacities must match exactly, floats to within 1e-6. The size check is fatal because
// the loop indexes both vectors, but ASSERT_EQ leaves only this helper, so the calling test goes
// on after a mismatch.
void expect_same_stops(const std::vector<GradientStop>& actual, const std::vector<GradientStop>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].location, expected[i].location, 1e-6) << i;
        EXPECT_EQ(actual[i].color, expected[i].color) << i;
        EXPECT_EQ(actual[i].opacity, expected[i].opacity) << i;
        EXPECT_NEAR(actual[i].intensity, expected[i].intensity, 1e-6) << i;
        EXPECT_NEAR(actual[i].midpoint, expected[i].midpoint, 1e-6) << i;
    }
}

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGreen{0, 255, 0};
constexpr RgbColor kBlue{0, 0, 255};

// An empty input becomes a black to white ramp. A lone stop stays where it is and gains a partner
// at 1 that copies its colour and opacity but takes midpoint 0.5 and intensity 0. In the last row
// 1.5 clamps to 1 and -1 to 0, while red stays ahead of blue at 0.5 because that was their input
// order.
TEST(GradientTool, NormalizedStopsCompleteClampAndSortStably) {
    struct Case {
        const char* name;
        std::vector<GradientStop> input;
        std::vector<GradientStop> expected;
    };
    const Case cases[] = {
        {"empty", {}, {stop(0, {0, 0, 0}), stop(1, {255, 255, 255})}},
        {"single", {stop(0.3f, kRed, 40, 0.2f, 2.0f)}, {stop(0.3f, kRed, 40, 0.2f, 2.0f), stop(1, kRed, 40)}},
        {"clamped and sorted, ties keep order",
         {stop(1.5f, kBlue), stop(0.5f, kRed), stop(-1.0f, kGreen), stop(0.5f, kBlue)},
         {stop(0, kGreen), stop(0.5f, kRed), stop(0.5f, kBlue), stop(1, kBlue)}},
    };
    for (const Case& c : cases) {
        // A failure inside the helper reports the helper's own line, so the trace is what tells
        // which row it came from.
        SCOPED_TRACE(c.name);
        expect_same_stops(normalized_gradient_stops(c.input), c.expected);
    }
}

TEST(GradientTool, ResolvingPutsTheCurrentColoursIntoFollowingStops) {
    GradientDefinition definition;
    // The stops are listed out of order on purpose: the checks below find the foreground stop of
    // location 0 first and the background stop of location 1 last, so resolving also sorts.
    definition.color_stops = {
        GradientColorStop{1.0f, {0, 0, 0}, 0.5f, GradientColorStopKind::background, 0.0f},
        GradientColorStop{0.0f, {0, 0, 0}, 0.5f, GradientColorStopKind::foreground, 0.0f},
        GradientColorStop{0.5f, kGreen, 0.5f, GradientColorStopKind::color, 1.0f},
    };
    // The two trailing floats become the intensities of the foreground and background stops, while
    // the plain colour stop keeps its own 1.0. The fourth component of the foreground, 9, leaves
    // no mark on the resolved colour.
    const LayerStyleGradient resolved =
        resolved_tool_gradient(definition, EditColor{255, 0, 0, 9}, EditColor{0, 0, 255, 255}, 3.0f, -1.0f);
    const std::vector<GradientColorStop>& stops = resolved.definition.color_stops;
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].color, kRed);
    EXPECT_FLOAT_EQ(stops[0].intensity, 3.0f);
    EXPECT_EQ(stops[1].color, kGreen);
    EXPECT_FLOAT_EQ(stops[1].intensity, 1.0f);
    EXPECT_EQ(stops[2].color, kBlue);
    EXPECT_FLOAT_EQ(stops[2].intensity, -1.0f);
    // No stop may still refer to the current colours after resolving, so later changes of those
    // colours cannot alter the result.
    for (const GradientColorStop& s : stops) {
        EXPECT_EQ(s.kind, GradientColorStopKind::color);
    }
}

// Tool stops whose colour and opacity agree on each segment come back as they were.
TEST(GradientTool, ToolStopsSurviveTheRoundTrip) {
    // The middle stop has a midpoint, opacity and intensity unlike its neighbours', so a field
    // lost or attached to the wrong segment on the way would show.
    const std::vector<GradientStop> stops = {stop(0, kRed, 255), stop(0.25f, kGreen, 128, 0.3f, 1.5f),
                                             stop(1, kBlue, 0, 0.5f, 0.5f)};
    const LayerStyleGradient gradient = gradient_from_tool_stops(stops);
    EXPECT_EQ(gradient.definition.name, "Custom");
    EXPECT_EQ(gradient.definition.smoothness, 0);
    ASSERT_EQ(gradient.definition.alpha_stops.size(), 3u);
    // Opacity turns from 0..255 into a fraction, here 128 / 255 or about 0.502, and has to round
    // back to exactly 128 in the comparison below.
    EXPECT_NEAR(gradient.definition.alpha_stops[1].opacity, 128.0f / 255.0f, 1e-6);
    expect_same_stops(gradient_tool_stops_from_gradient(gradient), stops);
}

TEST(GradientTool, SegmentsOneMidpointCannotExpressAreSampled) {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, kRed, 0.5f, GradientColorStopKind::color, 0.0f},
                                       GradientColorStop{1.0f, kBlue, 0.3f, GradientColorStopKind::color, 0.0f}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 0.0f, 0.7f}};
    const std::vector<GradientStop> stops = gradient_tool_stops_from_gradient(gradient);
    ASSERT_EQ(stops.size(), 9u);  // the start and eight samples
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_NEAR(stops[i].location, static_cast<float>(i) / 8.0f, 1e-6);
        EXPECT_FLOAT_EQ(stops[i].midpoint, 0.5f);
    }
    EXPECT_EQ(stops.front().color, kRed);
    EXPECT_EQ(stops.back().color, kBlue);
    EXPECT_EQ(stops.back().opacity, 0);

    // A flat opacity side leaves the colour midpoint to the one closing sample.
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.7f}};
    const std::vector<GradientStop> flat = gradient_tool_stops_from_gradient(gradient);
    ASSERT_EQ(flat.size(), 2u);
    // The opacity midpoint of 0.7 can be dropped because opacity is 1 at both ends, so where its
    // middle falls makes no difference.
    EXPECT_FLOAT_EQ(flat[1].midpoint, 0.3f);
}

// Sixty-five samples make 64 equal steps with both ends included, so index 32 lands on 32 / 64 =
// 0.5 and index 64 on 1.
TEST(GradientTool, NoiseAndStoplessGradientsGiveSixtyFiveSamples) {
    LayerStyleGradient noise;
    noise.definition.form = GradientForm::noise;
    LayerStyleGradient stopless;
    for (const LayerStyleGradient& gradient : {noise, stopless}) {
        const std::vector<GradientStop> stops = gradient_tool_stops_from_gradient(gradient);
        ASSERT_EQ(stops.size(), 65u);
        EXPECT_FLOAT_EQ(stops[32].location, 0.5f);
        EXPECT_FLOAT_EQ(stops[64].location, 1.0f);
    }
}

// A lone colour stop at 0.4 has no segment to convert, so its colour is put at both ends and the
// location 0.4 itself disappears.
TEST(GradientTool, OneLocationIsSpreadOverTheWholeRange) {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.4f, kGreen, 0.5f, GradientColorStopKind::color, 0.0f}};
    const std::vector<GradientStop> stops = gradient_tool_stops_from_gradient(gradient);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_FLOAT_EQ(stops[0].location, 0.0f);
    EXPECT_FLOAT_EQ(stops[1].location, 1.0f);
    EXPECT_EQ(stops[0].color, kGreen);
    EXPECT_EQ(stops[1].color, kGreen);
}

TEST(GradientFillLine, AHorizontalDragPlacesAndGivesBackTheLine) {
    const Rect reference{0, 0, 100, 100};
    LayerStyleGradient gradient;
    // This line passes through the centre (50, 50) and spans the full width, which is why the
    // angle and offsets come out as 0 and the scale as 1.
    place_gradient_fill_line(gradient, reference, {0.0, 50.0, 100.0, 50.0});
    EXPECT_FLOAT_EQ(gradient.angle_degrees, 0.0f);
    EXPECT_FLOAT_EQ(gradient.scale, 1.0f);
    EXPECT_FLOAT_EQ(gradient.offset_x_percent, 0.0f);
    EXPECT_FLOAT_EQ(gradient.offset_y_percent, 0.0f);
    const GradientFillLine line = gradient_fill_line(gradient, reference);
    EXPECT_NEAR(line.start_x, 0.0, 1e-4);
    EXPECT_NEAR(line.start_y, 50.0, 1e-4);
    EXPECT_NEAR(line.end_x, 100.0, 1e-4);
    EXPECT_NEAR(line.end_y, 50.0, 1e-4);

    // The middle of the line is now (50, 0), 50 above the centre of a reference 100 high, hence
    // -50 percent.
    place_gradient_fill_line(gradient, reference, {0.0, 0.0, 100.0, 0.0});
    EXPECT_FLOAT_EQ(gradient.offset_y_percent, -50.0f);
}

TEST(GradientFillLine, EveryTypeGivesBackThePlacedLine) {
    // An origin away from zero, unequal sides and a slanted line make a swapped axis or a
    // forgotten origin visible, which the square reference at the origin would hide.
    const Rect reference{20, 10, 300, 200};
    const GradientFillLine placed{60.0, 40.0, 180.0, 130.0};
    for (const LayerStyleGradientType type :
         {LayerStyleGradientType::linear, LayerStyleGradientType::radial, LayerStyleGradientType::angle,
          LayerStyleGradientType::reflected, LayerStyleGradientType::diamond}) {
        SCOPED_TRACE(static_cast<int>(type));
        // A fresh gradient for each type keeps the placement of the previous round from standing
        // in for a missing one.
        LayerStyleGradient gradient;
        gradient.type = type;
        place_gradient_fill_line(gradient, reference, placed);
        const GradientFillLine line = gradient_fill_line(gradient, reference);
        EXPECT_NEAR(line.start_x, placed.start_x, 1e-3);
        EXPECT_NEAR(line.start_y, placed.start_y, 1e-3);
        EXPECT_NEAR(line.end_x, placed.end_x, 1e-3);
        EXPECT_NEAR(line.end_y, placed.end_y, 1e-3);
    }
}

// Checking with gradient_position rather than by reading the line back catches an error that
// placing and reading back might share. The point (45, 40) is halfway between the ends, and the
// tolerance of 0.02 is about 1.6 units on a line some 80.6 long.
TEST(GradientFillLine, ThePlacedLinearGradientRunsFromZeroToOneAlongTheLineWhenRendered) {
    const Rect reference{0, 0, 100, 100};
    LayerStyleGradient gradient;
    place_gradient_fill_line(gradient, reference, {10.0, 20.0, 80.0, 60.0});
    EXPECT_NEAR(gradient_position(gradient, reference, 10, 20, GradientSpanBasis::chord), 0.0f, 0.02f);
    EXPECT_NEAR(gradient_position(gradient, reference, 45, 40, GradientSpanBasis::chord), 0.5f, 0.02f);
    EXPECT_NEAR(gradient_position(gradient, reference, 80, 60, GradientSpanBasis::chord), 1.0f, 0.02f);
}

// The three calls fail for different reasons: a line of no length, an end that is not finite, and
// a reference with a zero side. Comparing the whole gradient shows that none of them writes some
// fields before giving up.
TEST(GradientFillLine, DegenerateLinesAndReferencesChangeNothing) {
    LayerStyleGradient gradient;
    gradient.angle_degrees = 30.0f;
    const LayerStyleGradient before = gradient;
    place_gradient_fill_line(gradient, {0, 0, 100, 100}, {5.0, 5.0, 5.0, 5.0});
    place_gradient_fill_line(gradient, {0, 0, 100, 100}, {0.0, 0.0, HUGE_VAL, 0.0});
    place_gradient_fill_line(gradient, {0, 0, 0, 100}, {0.0, 0.0, 10.0, 0.0});
    EXPECT_EQ(gradient, before);
}

TEST(GradientFillLine, LocationAndPointFollowTheReverseFlag) {
    const GradientFillLine line{0.0, 0.0, 10.0, 0.0};
    EXPECT_DOUBLE_EQ(gradient_fill_line_location(line, false, 2.5, 7.0), 0.25);
    EXPECT_DOUBLE_EQ(gradient_fill_line_location(line, true, 2.5, 7.0), 0.75);
    EXPECT_DOUBLE_EQ(gradient_fill_line_location(line, false, 15.0, 0.0), 1.5);
    EXPECT_DOUBLE_EQ(gradient_fill_line_location({3.0, 3.0, 3.0, 3.0}, false, 9.0, 9.0), 0.0);
    EXPECT_DOUBLE_EQ(gradient_fill_line_point(line, false, 0.25).x, 2.5);
    EXPECT_DOUBLE_EQ(gradient_fill_line_point(line, true, 0.25).x, 7.5);
}

// Opacity falls from 1 to 0 along with the colour change, so an added alpha stop has a value that
// depends on its place. Midpoints and kinds are left at their defaults.
[[nodiscard]] LayerStyleGradient red_to_blue() {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, kRed}, GradientColorStop{1.0f, kBlue}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f}, GradientAlphaStop{1.0f, 0.0f}};
    return gradient;
}

TEST(GradientStopEdits, AddedStopsTakeTheGradientAtTheirPlaceAndSortIn) {
    LayerStyleGradient gradient = red_to_blue();
    EXPECT_EQ(add_gradient_color_stop(gradient, 0.5), 1);
    // This reference is only good until the next colour stop is added, since growing the vector
    // may move its elements. The alpha stop added in between goes into another vector.
    const GradientColorStop& added = gradient.definition.color_stops[1];
    EXPECT_FLOAT_EQ(added.location, 0.5f);
    EXPECT_FLOAT_EQ(added.midpoint, 0.5f);
    // The expected colour is sampled from an untouched gradient, so the new stop can't be compared
    // with itself.
    EXPECT_EQ(added.color, gradient_color(red_to_blue(), 0.5f, false, false));
    EXPECT_EQ(add_gradient_alpha_stop(gradient, 0.25), 1);
    // Opacity runs straight from 1 to 0, so a quarter of the way along it is 1 - 0.25 = 0.75.
    EXPECT_NEAR(gradient.definition.alpha_stops[1].opacity, 0.75f, 1e-5);
    // Out of range and not finite: the ends; an equal location goes after the stops already there.
    EXPECT_EQ(add_gradient_color_stop(gradient, 7.0), 3);
    EXPECT_FLOAT_EQ(gradient.definition.color_stops[3].location, 1.0f);
    EXPECT_EQ(add_gradient_color_stop(gradient, std::nan("")), 1);
    EXPECT_FLOAT_EQ(gradient.definition.color_stops[1].location, 0.0f);
    EXPECT_EQ(add_gradient_alpha_stop(gradient, -3.0), 1);
}

TEST(GradientStopEdits, MovesClampResortStablyAndReportTheNewIndex) {
    LayerStyleGradient gradient = red_to_blue();
    add_gradient_color_stop(gradient, 0.5);
    // The rows depend on their order, as each moves a stop in the gradient the row before left
    // behind. From 0, 0.5, 1 the locations become 0.5, 0.75, 1, then 0.5, 1, 1, then 0, 0.5, 1 and
    // then 0.5, 0.5, 1.
    const struct {
        std::int32_t index;
        double location;
        std::int32_t result;
        float placed;
    } cases[] = {
        // Past a neighbour; onto an equal location after it and before it (ties keep their order); a bad index.
        {0, 0.75, 1, 0.75f}, {1, 2.0, 1, 1.0f}, {2, -1.0, 0, 0.0f}, {0, 0.5, 0, 0.5f}, {5, 0.5, 5, -1.0f},
    };
    for (const auto& c : cases) {
        const std::int32_t index = move_gradient_color_stop(gradient, c.index, c.location);
        EXPECT_EQ(index, c.result) << c.index << " to " << c.location;
        // A negative location marks the row with the bad index: the function hands that index back
        // unchanged, and using it on the vector would read past the end.
        if (c.placed >= 0.0f) {
            EXPECT_FLOAT_EQ(gradient.definition.color_stops[static_cast<std::size_t>(index)].location, c.placed);
        }
    }
    EXPECT_EQ(move_gradient_alpha_stop(gradient, 0, 0.9), 0);
    EXPECT_EQ(move_gradient_alpha_stop(gradient, 0, 1.0), 0);  // equal to the stop after it: stays first
}

TEST(GradientStopEdits, RemovalKeepsTwoStopsAndMidpointsStayInTheirRange) {
    LayerStyleGradient gradient = red_to_blue();
    // With two stops left, removal is refused even for a valid index. After one is added, index 3
    // is refused for being past the last of three stops, and index 1 succeeds.
    EXPECT_FALSE(remove_gradient_color_stop(gradient, 0));
    EXPECT_FALSE(remove_gradient_alpha_stop(gradient, 1));
    add_gradient_color_stop(gradient, 0.5);
    EXPECT_FALSE(remove_gradient_color_stop(gradient, 3));
    EXPECT_TRUE(remove_gradient_color_stop(gradient, 1));
    EXPECT_EQ(gradient.definition.color_stops.size(), 2u);

    // Values are held to 0.05..0.95, and NaN stores 0.5 rather than keeping the 0.95 from the row
    // before. Index 0 ignores its 0.2 and stays at the default, because no segment ends at the
    // first stop.
    const struct {
        std::int32_t index;
        double value;
        float stored;
    } cases[] = {{1, 0.3, 0.3f}, {1, 0.01, 0.05f}, {1, 1.0, 0.95f}, {1, std::nan(""), 0.5f}, {0, 0.2, 0.5f}};
    for (const auto& c : cases) {
        set_gradient_color_midpoint(gradient, c.index, c.value);
        set_gradient_alpha_midpoint(gradient, c.index, c.value);
        EXPECT_FLOAT_EQ(gradient.definition.color_stops[static_cast<std::size_t>(c.index)].midpoint, c.stored);
        EXPECT_FLOAT_EQ(gradient.definition.alpha_stops[static_cast<std::size_t>(c.index)].midpoint, c.stored);
    }
    set_gradient_color_midpoint(gradient, 9, 0.2);  // out of range: nothing
}

TEST(GradientFillFromDrag, KeepsOnlyTheDefinitionWithPlainStopsAndRunsAlongTheDrag) {
    const Rect reference{0, 0, 200, 100};
    // The tool gradient carries settings that must not reach the fill: a foreground kind, an
    // intensity of 2, both flags and an angle of 33.
    LayerStyleGradient tool;
    tool.definition.color_stops = {GradientColorStop{0.0f, kGreen, 0.5f, GradientColorStopKind::foreground, 2.0f},
                                   GradientColorStop{1.0f, kGreen, 0.5f, GradientColorStopKind::color, 0.0f}};
    tool.dither = true;
    tool.align_with_layer = true;
    tool.angle_degrees = 33.0f;
    // The last row casts 9 to a method to show that such a value gives a linear fill.
    const struct {
        GradientMethod method;
        LayerStyleGradientType type;
    } cases[] = {{GradientMethod::linear, LayerStyleGradientType::linear},
                 {GradientMethod::radial, LayerStyleGradientType::radial},
                 {GradientMethod::diamond, LayerStyleGradientType::diamond},
                 {static_cast<GradientMethod>(9), LayerStyleGradientType::linear}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        const LayerStyleGradient fill = gradient_fill_from_drag(tool, c.method, true, reference, 20, 30, 120, 30);
        EXPECT_EQ(fill.type, c.type);
        EXPECT_TRUE(fill.reverse);
        EXPECT_FALSE(fill.dither);
        EXPECT_FALSE(fill.align_with_layer);
        ASSERT_EQ(fill.definition.color_stops.size(), 2u);
        EXPECT_EQ(fill.definition.color_stops[0].kind, GradientColorStopKind::color);
        EXPECT_FLOAT_EQ(fill.definition.color_stops[0].intensity, 0.0f);
        // The fill is reversed, yet the line still starts where the drag started: reversing is
        // left to the flag and never swaps the ends.
        const GradientFillLine line = gradient_fill_line(fill, reference);
        EXPECT_NEAR(line.start_x, 20.0, 1e-3);
        EXPECT_NEAR(line.start_y, 30.0, 1e-3);
        EXPECT_NEAR(line.end_x, 120.0, 1e-3);
        EXPECT_NEAR(line.end_y, 30.0, 1e-3);
    }
    // A drag of no length leaves the placement at its default.
    const LayerStyleGradient still =
        gradient_fill_from_drag(tool, GradientMethod::linear, false, reference, 5, 5, 5, 5);
    // Comparing with a default gradient also shows that the tool's 33 degrees are not carried over
    // when there is no drag to set the angle.
    EXPECT_FLOAT_EQ(still.angle_degrees, LayerStyleGradient{}.angle_degrees);
}

}  // namespace
}  // namespace velmor
