/*
 * Tests the gradient tool's stop list, from bending a fraction by a midpoint to reading a packed
 * or float colour off the ramp. Stops are built by a helper, passed through
 * normalized_gradient_stops and then sampled by position. The byte path rounds and packs its
 * channels, while the deep path keeps fractions and can return linear light. Empty lists are tried
 * as well, and the two paths answer them differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/color/gradient_tool.h"

namespace velmor {
namespace {

GradientStop stop(float location, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255,
                  float midpoint = 0.5f, float intensity = 0.0f) {
    // The record stores intensity before midpoint, the reverse of this helper's parameters, so the
    // order here must not be copied from the signature.
    return GradientStop{location, RgbColor{r, g, b}, a, intensity, midpoint};
}

// Index 0 is red in the lowest byte and index 3 is alpha in the highest, so opaque black is
// 0xff000000.
std::uint8_t channel(std::uint32_t packed, int index) { return static_cast<std::uint8_t>(packed >> (8 * index)); }

TEST(GradientStopRamp, MidpointRemapBendsTheIntervalThroughTheMidpoint) {
    struct Case {
        double t;
        float midpoint;
        double expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Below the midpoint the fraction is scaled into 0..0.5, above it into 0.5..1: 0.625 with
    // midpoint 0.25 gives 0.5 + 0.5 · 0.375 / 0.75 = 0.75. A NaN midpoint acts as 0.5, and t is
    // clamped to 0..1.
    const Case cases[] = {
        {0.25, 0.25f, 0.5}, {0.625, 0.25f, 0.75}, {0.3, 0.5f, 0.3},  {0.3, nan, 0.3},
        {-1.0, 0.25f, 0.0}, {2.0, 0.25f, 1.0},    {0.5, 0.75f, 1.0 / 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(gradient_stop_midpoint_remap(c.t, c.midpoint), c.expected, 1e-9) << c.t << " " << c.midpoint;
    }
    // A midpoint of 0 is clamped to 0.0001: nearly the whole interval is the second colour.
    EXPECT_GT(gradient_stop_midpoint_remap(0.01, 0.0f), 0.5);
}

TEST(GradientStopRamp, ExplicitMidpointsBecomeHalfwayStops) {
    const std::vector<GradientStop> out =
        gradient_stops_with_explicit_midpoints({stop(0.0f, 0, 0, 0), stop(1.0f, 255, 255, 255, 255, 0.25f)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[1].location, 0.25f);
    // Halfway between 0 and 255 is 127.5, which rounds up.
    EXPECT_EQ(out[1].color, (RgbColor{128, 128, 128}));
    EXPECT_EQ(out[1].opacity, 255);
    for (const GradientStop& s : out) {
        // The inserted stop already carries the bend, so a midpoint left at 0.25 would apply it
        // twice.
        EXPECT_EQ(s.midpoint, 0.5f);
    }
    EXPECT_TRUE(gradient_stops_with_explicit_midpoints({}).empty());
}

TEST(GradientStopRamp, ColourAtWalksTheRampWithOpacityReverseAndEnds) {
    const std::vector<GradientStop> ramp =
        normalized_gradient_stops({stop(0.2f, 0, 0, 0), stop(0.8f, 200, 100, 50, 155)});
    // Padded ends.
    EXPECT_EQ(gradient_color_at(ramp, 1.0f, false, 0.0), 0xff000000u);
    EXPECT_EQ(channel(gradient_color_at(ramp, 1.0f, false, 1.0), 0), 200);
    // Halfway between the stops: byte lerp with halves rounded away from zero.
    const std::uint32_t mid = gradient_color_at(ramp, 1.0f, false, 0.5);
    EXPECT_EQ(channel(mid, 0), 100);
    EXPECT_EQ(channel(mid, 1), 50);
    EXPECT_EQ(channel(mid, 2), 25);
    EXPECT_EQ(channel(mid, 3), 205);
    // Reverse at t = 0 gives the last stop.
    EXPECT_EQ(channel(gradient_color_at(ramp, 1.0f, true, 0.0), 0), 200);
    // Opacity 0.5 on an opaque stop: lroundf(127.5) = 128.
    EXPECT_EQ(channel(gradient_color_at(ramp, 0.5f, false, 0.0), 3), 128);
    // The later stop's midpoint shapes the interval.
    const std::vector<GradientStop> bent =
        normalized_gradient_stops({stop(0.0f, 0, 0, 0), stop(1.0f, 200, 200, 200, 255, 0.25f)});
    // With midpoint 0.25 the position 0.25 becomes the fraction 0.5, hence half of 200.
    EXPECT_EQ(channel(gradient_color_at(bent, 1.0f, false, 0.25), 0), 100);
    // Coincident stops give a sharp but finite step.
    const std::vector<GradientStop> step =
        normalized_gradient_stops({stop(0.0f, 0, 0, 0), stop(0.2f, 0, 0, 0), stop(0.2f, 255, 0, 0), stop(1.0f, 255, 0, 0)});
    EXPECT_EQ(channel(gradient_color_at(step, 1.0f, false, 0.19), 0), 0);
    EXPECT_EQ(channel(gradient_color_at(step, 1.0f, false, 0.21), 0), 255);
    // An empty ramp reads as opaque black here, whereas the deep variant below returns alpha 0.
    EXPECT_EQ(gradient_color_at({}, 1.0f, false, 0.5), 0xff000000u);
}

TEST(GradientStopRamp, DeepColourIsUnroundedAndLinearWithIntensity) {
    const std::vector<GradientStop> ramp =
        normalized_gradient_stops({stop(0.0f, 255, 255, 255, 255, 0.5f, 1.0f), stop(1.0f, 0, 0, 0, 0)});
    const std::array<float, 4> linear = gradient_color_at_deep(ramp, 1.0f, false, 0.0, true);
    // Intensity 1 doubles the white stop to 510 in linear output.
    EXPECT_NEAR(linear[0], 510.0f, 1e-3);
    EXPECT_NEAR(linear[3], 255.0f, 1e-3);
    const std::array<float, 4> half = gradient_color_at_deep(ramp, 0.5f, false, 0.5, false);
    EXPECT_NEAR(half[0], 127.5f, 1e-3);
    // The stop opacities average 127.5 at the middle, and the overall opacity 0.5 halves that. The
    // colour above is not scaled by it.
    EXPECT_NEAR(half[3], 63.75f, 1e-3);
    const std::array<float, 4> none = gradient_color_at_deep({}, 1.0f, false, 0.5, false);
    EXPECT_EQ(none[3], 0.0f);
}

}  // namespace
}  // namespace velmor
