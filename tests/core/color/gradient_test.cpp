/*
 * Tests layer style gradients in the order a pixel uses them: its place becomes a position from 0
 * to 1, the position becomes a colour and an opacity, and dither may shift the result. Colour is
 * checked as rounded bytes and as unrounded doubles, either encoded or in linear light, for the
 * classic, linear, smooth, perceptual and stripes methods. The record's defaults and equality are
 * tested first, since later tests set just the fields they vary. The rest covers the segment curve
 * that classic interpolation uses and the noise form, which replaces the stops by a generated
 * table.
 */
#include "core/color/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "core/color/noise_gradient.h"

namespace velmor {
namespace {

constexpr RgbColor black{0, 0, 0};
constexpr RgbColor white{255, 255, 255};
constexpr RgbColor red{255, 0, 0};
constexpr RgbColor green{0, 255, 0};
constexpr RgbColor blue{0, 0, 255};

// Leaves the alpha stops empty, which makes the gradient fully opaque. Smoothness 4096 applies the
// whole curve and 0 gives straight segments.
LayerStyleGradient make_gradient(std::vector<GradientColorStop> colors,
                                 GradientInterpolationMethod method = GradientInterpolationMethod::classic,
                                 std::uint16_t smoothness = 4096) {
    LayerStyleGradient g;
    g.definition.color_stops = std::move(colors);
    g.definition.smoothness = smoothness;
    g.interpolation = method;
    return g;
}

// Having exactly two stops matters: the two-stop flag then decides whether the segment is curved
// at all.
LayerStyleGradient black_to_white(GradientInterpolationMethod method = GradientInterpolationMethod::classic,
                                  std::uint16_t smoothness = 4096) {
    return make_gradient({{0.0f, black}, {1.0f, white}}, method, smoothness);
}

// The counterpart of make_gradient for opacity. It has no colour stops, so it suits
// gradient_stop_opacity and not tests of colour.
LayerStyleGradient with_opacities(std::vector<GradientAlphaStop> stops,
                                  GradientInterpolationMethod method = GradientInterpolationMethod::classic,
                                  std::uint16_t smoothness = 4096) {
    LayerStyleGradient g;
    g.definition.alpha_stops = std::move(stops);
    g.definition.smoothness = smoothness;
    g.interpolation = method;
    return g;
}

RgbColor gray(std::uint8_t v) { return {v, v, v}; }

// Many tests below start from a default record, so a changed default moves their results too. The
// layer effect test, for example, relies on type linear and scale 1 without setting them.
TEST(GradientRecord, DefaultsMatchTheRecordLayout) {
    const LayerStyleGradient g;
    EXPECT_EQ(g.definition.name, "Custom");
    EXPECT_EQ(g.definition.form, GradientForm::solid);
    EXPECT_EQ(g.definition.smoothness, 4096);
    EXPECT_TRUE(g.definition.color_stops.empty());
    EXPECT_TRUE(g.definition.alpha_stops.empty());
    const GradientNoiseSettings& n = g.definition.noise;
    EXPECT_EQ(n.seed, 0u);
    EXPECT_EQ(n.roughness, 2048);
    EXPECT_FALSE(n.transparency);
    EXPECT_TRUE(n.restrict_colors);
    EXPECT_EQ(n.color_model, GradientNoiseColorModel::rgb);
    EXPECT_EQ(n.minimum, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(n.maximum, (std::array<std::uint16_t, 4>{100, 100, 100, 100}));
    EXPECT_EQ(n.palette, nullptr);
    EXPECT_EQ(g.type, LayerStyleGradientType::linear);
    EXPECT_EQ(g.angle_degrees, 90.0f);
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_FALSE(g.reverse);
    EXPECT_FALSE(g.dither);
    EXPECT_EQ(g.interpolation, GradientInterpolationMethod::classic);
    EXPECT_TRUE(g.align_with_layer);
    EXPECT_EQ(g.offset_x_percent, 0.0f);
    EXPECT_EQ(g.offset_y_percent, 0.0f);

    const GradientColorStop c;
    EXPECT_EQ(c.midpoint, 0.5f);
    EXPECT_EQ(c.kind, GradientColorStopKind::color);
    EXPECT_EQ(c.intensity, 0.0f);
    EXPECT_EQ(GradientAlphaStop{}.midpoint, 0.5f);
    const GradientStop tool;
    EXPECT_EQ(tool.opacity, 255);
    EXPECT_EQ(tool.midpoint, 0.5f);

    // The stored numbers of the enumerations.
    EXPECT_EQ(static_cast<int>(LayerStyleGradientType::shape_burst), 5);
    // Inserting an enumerator ahead of one of these without explicit values would shift its
    // number, and numbers already stored would then mean something else.
    EXPECT_EQ(static_cast<int>(GradientInterpolationMethod::stripes), 4);
    EXPECT_EQ(static_cast<int>(GradientColorStopKind::background), 2);
    EXPECT_EQ(static_cast<int>(GradientNoiseColorModel::lab), 2);
    EXPECT_EQ(static_cast<int>(GradientSpanBasis::chord), 1);
}

TEST(GradientRecord, EqualityCoversEveryFieldButThePalette) {
    LayerStyleGradient base = black_to_white();
    // Both stop lists need two entries, because the changes below index into them and remove one.
    base.definition.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};

    // Each entry makes one change to a value that differs from the base. A field added to the
    // record needs an entry here, or equality could ignore it unnoticed.
    const std::vector<std::function<void(LayerStyleGradient&)>> changes = {
        [](LayerStyleGradient& g) { g.definition.name = "Other"; },
        [](LayerStyleGradient& g) { g.definition.form = GradientForm::noise; },
        [](LayerStyleGradient& g) { g.definition.smoothness = 0; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].location = 0.9f; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].color.g = 1; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].midpoint = 0.4f; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].kind = GradientColorStopKind::background; },
        [](LayerStyleGradient& g) { g.definition.color_stops[1].intensity = 1.0f; },
        [](LayerStyleGradient& g) { g.definition.color_stops.pop_back(); },
        [](LayerStyleGradient& g) { g.definition.alpha_stops[0].location = 0.1f; },
        [](LayerStyleGradient& g) { g.definition.alpha_stops[0].opacity = 0.9f; },
        [](LayerStyleGradient& g) { g.definition.alpha_stops[0].midpoint = 0.7f; },
        [](LayerStyleGradient& g) { g.definition.noise.seed = 1; },
        [](LayerStyleGradient& g) { g.definition.noise.roughness = 1; },
        [](LayerStyleGradient& g) { g.definition.noise.transparency = true; },
        [](LayerStyleGradient& g) { g.definition.noise.restrict_colors = false; },
        [](LayerStyleGradient& g) { g.definition.noise.color_model = GradientNoiseColorModel::hsb; },
        [](LayerStyleGradient& g) { g.definition.noise.minimum[3] = 1; },
        [](LayerStyleGradient& g) { g.definition.noise.maximum[0] = 99; },
        [](LayerStyleGradient& g) { g.type = LayerStyleGradientType::radial; },
        [](LayerStyleGradient& g) { g.angle_degrees = 45.0f; },
        [](LayerStyleGradient& g) { g.scale = 2.0f; },
        [](LayerStyleGradient& g) { g.reverse = true; },
        [](LayerStyleGradient& g) { g.dither = true; },
        [](LayerStyleGradient& g) { g.interpolation = GradientInterpolationMethod::smooth; },
        [](LayerStyleGradient& g) { g.align_with_layer = false; },
        [](LayerStyleGradient& g) { g.offset_x_percent = 1.0f; },
        [](LayerStyleGradient& g) { g.offset_y_percent = -1.0f; },
        [](LayerStyleGradient& g) { g.definition.color_stops[0].location = std::numeric_limits<float>::quiet_NaN(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starts from a fresh copy each time, so an entry cannot pass because of a difference left
        // by an earlier one.
        LayerStyleGradient changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
        EXPECT_FALSE(changed.definition == base.definition && changed == base) << "change " << i;
    }

    LayerStyleGradient with_palette = base;
    // The palette is held by pointer and left out of the comparison, so code that has to notice a
    // palette being set or swapped cannot rely on ==.
    auto palette = std::make_shared<std::array<RgbColor, 256>>();
    with_palette.definition.noise.palette = palette;
    EXPECT_TRUE(with_palette == base);
    EXPECT_TRUE(with_palette.definition == base.definition);
}

TEST(GradientColor, WithoutColorStopsIsAGrayRamp) {
    const LayerStyleGradient g;
    const std::vector<std::pair<float, std::uint8_t>> cases = {
        {0.0f, 0}, {0.5f, 128}, {0.25f, 64}, {1.0f, 255}, {-1.0f, 0}, {2.0f, 255}};
    for (const auto& [p, v] : cases) {
        EXPECT_EQ(gradient_color(g, p, true, false), gray(v)) << p;
        // Without stops the precise value is rounded as well: position 0.5 gives 128 here, not
        // 127.5. The two-stop flag is set yet has no effect, as 0.25 gives 64 rather than the
        // curved 52.
        const auto precise = gradient_color_precise(g, p, true, false, false);
        EXPECT_EQ(precise[0], v) << p;
    }
}

// Positions before the first stop and after the last take that stop's colour, with no
// extrapolation. The stops sit at 0.2 and 0.8 so that there is a stretch outside them to test.
TEST(GradientColor, EndsTakeTheEndStopColours) {
    const LayerStyleGradient g = make_gradient({{0.2f, red}, {0.8f, blue}});
    for (const float p : {-1.0f, 0.0f, 0.2f}) {
        EXPECT_EQ(gradient_color(g, p, true, true), red) << p;
    }
    for (const float p : {0.8f, 1.0f, 3.0f}) {
        EXPECT_EQ(gradient_color(g, p, true, true), blue) << p;
    }
}

TEST(GradientColor, ClassicTwoStopSmoothnessFollowsTheTwoStopFlag) {
    const LayerStyleGradient g = black_to_white();
    // Flag clear: linear 63.75; flag set: the Catmull-Rom value 51.796875.
    EXPECT_EQ(gradient_color(g, 0.25f, false, false), gray(64));
    // With the outer neighbours repeated, the curve runs over 0, 0, 255, 255. At t = 0.25 that is
    // half of 63.75 + 47.8125 − 7.96875, which makes 51.796875.
    EXPECT_EQ(gradient_color(g, 0.25f, true, false), gray(52));
    // The flags differ between the two functions. The byte function takes two-stop and ease; the
    // precise one takes two-stop, linear output and then ease.
    EXPECT_DOUBLE_EQ(gradient_color_precise(g, 0.25f, true, false, false)[0], 51.796875);
    EXPECT_DOUBLE_EQ(gradient_color_precise(g, 0.25f, false, false, false)[0], 63.75);
    // Smoothness 0 keeps segments straight whatever the flag.
    EXPECT_EQ(gradient_color(black_to_white(GradientInterpolationMethod::classic, 0), 0.25f, true, false),
              gray(64));
}

TEST(GradientColor, CoincidentStopsMakeAHardEdge) {
    const LayerStyleGradient g = make_gradient({{0.0f, black}, {0.5f, red}, {0.5f, blue}, {1.0f, white}});
    // At the shared location itself the segment that ends there wins, so the earlier of the two
    // coincident stops gives the colour. The later one takes over just past it.
    EXPECT_EQ(gradient_color(g, 0.5f, true, false), red);
    // Just after the edge: the blue-to-white segment at t = 0.02, blended with
    // red before it (hand computed: 0.25, 2.70, 257.4).
    EXPECT_EQ(gradient_color(g, 0.51f, true, false), (RgbColor{0, 3, 255}));
}

TEST(GradientColor, MidpointWarpsTheSegment) {
    // Midpoint 0.25: the fraction 0.25 maps to 0.5, 0.625 to 0.75.
    const LayerStyleGradient g = make_gradient({{0.0f, black}, {1.0f, white, 0.25f}});
    EXPECT_EQ(gradient_color(g, 0.25f, false, false), gray(128));  // 127.5
    EXPECT_EQ(gradient_color(g, 0.625f, false, false), gray(191));  // 191.25

    // 0.5 leaves the segment linear; 0 behaves as 0.0001.
    const LayerStyleGradient half = make_gradient({{0.0f, black}, {1.0f, white, 0.5f}});
    // A midpoint of 0 would put a zero divisor in the lower half of the warp. It is raised to
    // 0.0001, so this gradient and the next must agree at each sampled position.
    const LayerStyleGradient zero = make_gradient({{0.0f, black}, {1.0f, white, 0.0f}});
    const LayerStyleGradient tiny = make_gradient({{0.0f, black}, {1.0f, white, 0.0001f}});
    for (int i = 0; i <= 20; ++i) {
        const float p = static_cast<float>(i) / 20.0f;
        // The classic value is narrowed to single precision before rounding.
        const auto expected = static_cast<std::uint8_t>(std::lround(static_cast<float>(p * 255.0)));
        // The two-stop flag is clear, so the segment is straight and a centred midpoint must add
        // nothing to it. Position 0.25 gives 63.75, which rounds to 64.
        EXPECT_EQ(gradient_color(half, p, false, false), gray(expected)) << p;
        EXPECT_EQ(gradient_color(zero, p, false, false), gradient_color(tiny, p, false, false)) << p;
    }
}

TEST(GradientColor, MethodsOnBlackToWhite) {
    // A row names a method, a position and both flags; black to white keeps the channels equal, so
    // one byte describes the result. The values are rounded after encoding. For grays, linear
    // light is the cube of Oklab lightness, so lightness 0.5 gives 0.125, which encodes to 99.09
    // and rounds to 99.
    struct Case {
        GradientInterpolationMethod method;
        float position;
        bool two_stop;
        // Easing bends the fraction with the same curve the classic method uses: 0.25 becomes
        // 51.796875 / 255 = 0.203125. With just two stops it takes effect only when the two-stop
        // flag is set too.
        bool ease;
        std::uint8_t expected;
    };
    using M = GradientInterpolationMethod;
    const std::vector<Case> cases = {
        // Linear light 0.5 encodes to 187.516.
        {M::linear, 0.5f, false, false, 188},
        // Eased t = 0.203125 (k = 1) encodes to 124.45; uneased 0.25 to 136.96.
        {M::linear, 0.25f, true, true, 124},
        {M::linear, 0.25f, false, true, 137},  // exactly two stops and no two-stop flag: no easing
        {M::linear, 0.25f, true, false, 137},
        // Oklab lightness 0.5 is linear 0.125, encoded 99.09.
        {M::perceptual, 0.5f, false, false, 99},
        // The smooth Oklab curve: 27.66, 99.09, 181.60.
        {M::smooth, 0.25f, false, false, 28},
        {M::smooth, 0.5f, false, false, 99},
        {M::smooth, 0.75f, false, false, 182},
        // Classic ignores the ease flag.
        {M::classic, 0.25f, true, true, 52},
    };
    for (const Case& c : cases) {
        const LayerStyleGradient g = black_to_white(c.method);
        EXPECT_EQ(gradient_color(g, c.position, c.two_stop, c.ease), gray(c.expected))
            << static_cast<int>(c.method) << " at " << c.position;
    }
}

// Each stop holds its colour until the next one starts, and its own location already belongs to
// it. The last stop sits at 1.0, so blue appears at that single position.
TEST(GradientColor, StripesTakeTheLastStopAtOrBeforeThePosition) {
    const LayerStyleGradient g =
        make_gradient({{0.0f, red}, {0.5f, green}, {1.0f, blue}}, GradientInterpolationMethod::stripes);
    const std::vector<std::pair<float, RgbColor>> cases = {
        {0.0f, red}, {0.49f, red}, {0.5f, green}, {0.99f, green}, {1.0f, blue}};
    for (const auto& [p, c] : cases) {
        EXPECT_EQ(gradient_color(g, p, true, false), c) << p;
        const auto precise = gradient_color_precise(g, p, true, false, false);
        // Stripes copy a stop's bytes without interpolating, so the doubles are whole numbers and
        // can be compared exactly.
        EXPECT_EQ(precise, (std::array<double, 3>{double(c.r), double(c.g), double(c.b)})) << p;
    }
}

// Stops out of order, a NaN midpoint, a NaN location and a NaN position must still yield numbers.
// What colour they yield is left open; the test pins only that no channel is NaN and that the
// opacity stays within 0..1.
TEST(GradientColor, UnsortedOrOddInputsStayInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<LayerStyleGradient> gradients = {
        make_gradient({{0.9f, red}, {0.1f, blue}, {0.5f, green}}),
        make_gradient({{0.0f, red}, {0.3f, blue, nan}, {1.0f, green}}),
        make_gradient({{0.0f, red}, {nan, blue}, {1.0f, green}}),
        make_gradient({{0.0f, red}, {0.6f, blue, nan}, {1.0f, green}}, GradientInterpolationMethod::smooth),
    };
    for (const LayerStyleGradient& g : gradients) {
        for (const float p : {nan, 0.0f, 0.2f, 0.5f, 0.7f, 1.0f}) {
            (void)gradient_color(g, p, true, true);
            const auto v = gradient_color_precise(g, p, true, true, true);
            for (const double c : v) {
                EXPECT_FALSE(std::isnan(c));
            }
            const float a = gradient_stop_opacity(g, p, true);
            // Both comparisons are false for NaN, so this rejects NaN as well as values out of
            // range.
            EXPECT_TRUE(a >= 0.0f && a <= 1.0f);
        }
    }
}

TEST(GradientColorPrecise, RoundsToTheByteColour) {
    // Over a three-stop gradient with an off-centre midpoint, the unrounded
    // value is within half a step of the byte colour for every method.
    using M = GradientInterpolationMethod;
    for (const M method : {M::classic, M::linear, M::smooth, M::perceptual, M::stripes}) {
        const LayerStyleGradient g =
            make_gradient({{0.1f, {10, 200, 30}}, {0.4f, {250, 20, 90}, 0.3f}, {0.9f, {40, 60, 240}}}, method);
        for (int i = 0; i <= 100; ++i) {
            const float p = static_cast<float>(i) / 100.0f;
            const RgbColor c = gradient_color(g, p, true, true);
            // Linear output must be off and easing on to match the byte call above; with other
            // flags the two would describe different curves.
            const auto v = gradient_color_precise(g, p, true, false, true);
            // Rounding moves a value by at most 0.5, and the extra 1e-6 absorbs floating point
            // error where a value lies right at a half.
            EXPECT_NEAR(v[0], c.r, 0.5 + 1e-6) << static_cast<int>(method) << " at " << p;
            EXPECT_NEAR(v[1], c.g, 0.5 + 1e-6) << static_cast<int>(method) << " at " << p;
            EXPECT_NEAR(v[2], c.b, 0.5 + 1e-6) << static_cast<int>(method) << " at " << p;
        }
    }
}

// Linear output changes where the interpolation happens, not just how the result is expressed.
// Classic decodes the stop colours first and then interpolates between them.
TEST(GradientColorPrecise, LinearOutputDecodesTheStopValues) {
    const LayerStyleGradient g = make_gradient({{0.0f, black}, {1.0f, gray(128)}});
    const double decoded = 255.0 * std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4);  // 55.044
    EXPECT_NEAR(gradient_color_precise(g, 1.0f, false, true, false)[0], decoded, 1e-9);
    // A quarter of the decoded stop is about 13.76. Interpolating first and decoding the resulting
    // 32 would give only about 3.7, so the order of the two steps is visible here.
    EXPECT_NEAR(gradient_color_precise(g, 0.25f, false, true, false)[0], decoded * 0.25, 1e-9);
    EXPECT_NEAR(gradient_color_precise(g, 0.25f, false, false, false)[0], 32.0, 1e-9);

    // Linear method, linear output: interpolated in linear light without encoding.
    LayerStyleGradient linear = g;
    // The linear method interpolates light for either output, so its encoded result is the
    // encoding of the linear one. Classic would instead give 64, half of the stop's byte value.
    linear.interpolation = GradientInterpolationMethod::linear;
    EXPECT_NEAR(gradient_color_precise(linear, 0.5f, false, true, false)[1], decoded * 0.5, 1e-9);
    const double encoded = 255.0 * (1.055 * std::pow(decoded * 0.5 / 255.0, 1.0 / 2.4) - 0.055);
    EXPECT_NEAR(gradient_color_precise(linear, 0.5f, false, false, false)[1], encoded, 1e-9);

    // Smooth method, linear output: the curve's linear light.
    const LayerStyleGradient smooth = black_to_white(GradientInterpolationMethod::smooth);
    // Oklab lightness 0.5 is linear 0.125, and 0.125 · 255 = 31.875. The encoded output below is
    // the same light after the transfer curve.
    EXPECT_NEAR(gradient_color_precise(smooth, 0.5f, false, true, false)[0], 31.875, 1e-4);
    EXPECT_NEAR(gradient_color_precise(smooth, 0.5f, false, false, false)[0], 99.086, 1e-3);
}

// Linear output keeps values above 255 but none below 0, while encoded output is limited on both
// sides. Anyone adding a clamp to the linear path would lose the range that this test looks for.
TEST(GradientColorPrecise, ClassicOvershootIsClampedPerOutput) {
    // Red 0, 200, 255, 0 overshoots to 266.5 and green 255, 55, 0, 255 to
    // -11.5 between the middle stops; in linear light red reaches 259.2.
    const LayerStyleGradient g = make_gradient(
        {{0.0f, {0, 255, 0}}, {0.25f, {200, 55, 0}}, {0.5f, {255, 0, 0}}, {0.75f, {0, 255, 0}}});
    // Each extreme starts at the far end of its range, so the final checks can pass only if the
    // samples really reached the limits.
    double encoded_red = 0.0;
    double linear_red = 0.0;
    double encoded_green = 255.0;
    double linear_green = 255.0;
    for (int i = 0; i <= 200; ++i) {
        const float p = static_cast<float>(i) / 200.0f;
        const auto e = gradient_color_precise(g, p, true, false, false);
        const auto l = gradient_color_precise(g, p, true, true, false);
        encoded_red = std::max(encoded_red, e[0]);
        linear_red = std::max(linear_red, l[0]);
        encoded_green = std::min(encoded_green, e[1]);
        linear_green = std::min(linear_green, l[1]);
        const RgbColor c = gradient_color(g, p, true, false);
        // The byte colour comes from the same limited curve, so it may differ from the encoded
        // value by rounding alone.
        EXPECT_NEAR(c.r, std::min(e[0], 255.0), 0.5 + 1e-6);
    }
    EXPECT_EQ(encoded_red, 255.0);
    // The peak is about 259.2, so passing 259 shows that red was not cut off at 255.
    EXPECT_GT(linear_red, 259.0);
    EXPECT_EQ(encoded_green, 0.0);
    EXPECT_EQ(linear_green, 0.0);
}

TEST(GradientStopOpacity, FollowsItsStops) {
    using M = GradientInterpolationMethod;
    const std::vector<GradientAlphaStop> fade = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    struct Case {
        std::vector<GradientAlphaStop> stops;
        M method;
        // Blends between the straight segment and the curve in proportion to 4096. At 2048 the
        // fade gives the mean of 0.75 and 0.796875, which is 0.7734375.
        std::uint16_t smoothness;
        // Turns the curve on for the classic method. The smooth method bends regardless: its rows
        // pass false and still expect 0.225 at 0.25, where a straight line would give 0.25.
        bool smooth;
        float position;
        // For stripes this is the opacity of the last stop at or before the position, so 0.4
        // already gives 0.2 and 0.99 has not yet reached the stop at 1. An empty list gives full
        // opacity.
        float expected;
    };
    const std::vector<Case> cases = {
        {{}, M::classic, 4096, true, 0.3f, 1.0f},
        {fade, M::classic, 4096, false, 0.25f, 0.75f},
        // Catmull-Rom over 1, 1, 0, 0 at t = 0.25.
        {fade, M::classic, 4096, true, 0.25f, 0.796875f},
        {fade, M::classic, 0, true, 0.25f, 0.75f},
        {fade, M::classic, 2048, true, 0.25f, 0.7734375f},
        {{{0.2f, 0.3f}, {0.8f, 0.9f}}, M::classic, 4096, true, 0.1f, 0.3f},
        {{{0.2f, 0.3f}, {0.8f, 0.9f}}, M::classic, 4096, true, 0.9f, 0.9f},
        // Midpoint 0.25 maps the fraction 0.25 to 0.5.
        {{{0.0f, 1.0f}, {1.0f, 0.0f, 0.25f}}, M::classic, 0, true, 0.25f, 0.5f},
        // Hermite through knots (0, 0), (0.5, 0.5), (1, 1), end tangent 0.6.
        {{{0.0f, 0.0f}, {1.0f, 1.0f}}, M::smooth, 4096, false, 0.25f, 0.225f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f, 0.3f}}, M::smooth, 4096, false, 0.1f, 0.82f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f, 0.3f}}, M::smooth, 4096, false, 0.3f, 0.356578947f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f, 0.3f}}, M::smooth, 4096, false, 0.5f, 0.345007581f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f, 0.3f}}, M::smooth, 4096, false, 0.9f, 0.750340136f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f}}, M::stripes, 4096, true, 0.4f, 0.2f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f}}, M::stripes, 4096, true, 0.39f, 1.0f},
        {{{0.0f, 1.0f}, {0.4f, 0.2f}, {1.0f, 0.8f}}, M::stripes, 4096, true, 0.99f, 0.2f},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const LayerStyleGradient g = with_opacities(c.stops, c.method, c.smoothness);
        // The index is reported because the rows carry no names; count from zero in the table to
        // find a failing one.
        EXPECT_NEAR(gradient_stop_opacity(g, c.position, c.smooth), c.expected, 1e-6) << "case " << i;
    }
}

TEST(GradientStopOpacity, SmoothnessOvershootIsClamped) {
    // The stops alternate between the two limits, so a curve that strayed beyond a stop would
    // leave 0..1 at once. The bounds below are inclusive because the stops themselves sit on them.
    const LayerStyleGradient g =
        with_opacities({{0.0f, 1.0f}, {0.33f, 0.0f}, {0.66f, 1.0f}, {1.0f, 0.0f}});
    for (int i = 0; i <= 100; ++i) {
        const float a = gradient_stop_opacity(g, static_cast<float>(i) / 100.0f, true);
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, 1.0f);
    }
}

TEST(GradientDither, OffsetsDependOnlyOnThePixel) {
    LayerStyleGradient g = black_to_white();
    const RgbColor mid = gray(100);
    // With dither off the colour passes through untouched, although (5, 7) has an offset of 2 once
    // it is on.
    EXPECT_EQ(apply_gradient_dither(g, mid, 5, 7), mid);

    g.dither = true;
    // SplitMix64 offsets computed by hand.
    const std::vector<std::tuple<int, int, int>> cases = {
        {0, 0, 2}, {1, 0, -1}, {0, 1, 1}, {5, 7, 2}, {-1, -1, 2}, {1000, -3, -1}};
    // The fixed offsets make the pattern repeatable: the same pixel gets the same shift in each
    // run. Negative coordinates are included because they must hash to a defined result too.
    for (const auto& [x, y, offset] : cases) {
        EXPECT_EQ(apply_gradient_dither(g, mid, x, y), gray(static_cast<std::uint8_t>(100 + offset)))
            << x << "," << y;
    }

    std::set<int> seen;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Subtraction promotes the byte to int, so an offset of −1 is stored as −1 and does
            // not wrap to 255.
            seen.insert(apply_gradient_dither(g, mid, x, y).r - 100);
            const RgbColor low = apply_gradient_dither(g, black, x, y);
            const RgbColor high = apply_gradient_dither(g, white, x, y);
            // The sum is clamped to a byte. An offset of −1 on black must stay 0 and 2 on white
            // must stay 255; wrapping would turn them into 255 and 1 and fail these limits.
            EXPECT_LE(low.r, 2);
            EXPECT_GE(high.r, 254);
            // Green and blue move by the same amount, so dither changes brightness without adding
            // coloured specks.
            EXPECT_EQ(apply_gradient_dither(g, {10, 20, 30}, x, y).g - 20,
                      apply_gradient_dither(g, {10, 20, 30}, x, y).b - 30);
        }
    }
    // Comparing the whole set shows that 256 pixels produce each of the four offsets and no other.
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2}));

    // The dithered colour is the uneased colour plus the same offset.
    LayerStyleGradient lin = black_to_white(GradientInterpolationMethod::linear);
    lin.dither = true;
    // The linear method gives 137 at 0.25 without easing and 124 with it, so 139 shows both that
    // no easing was applied and that pixel (5, 7) got its offset of 2.
    EXPECT_EQ(gradient_color_dithered(lin, 0.25f, 5, 7, true), gray(137 + 2));
}

// One pixel of one geometry. The rectangle is not stored, since the test derives its side from the
// basis.
struct PositionCase {
    const char* what;
    LayerStyleGradientType type;
    float angle;
    float scale;
    bool reverse;
    // A percentage, not pixels. The offset row moves the gradient by 10 pixels, so t = 0.5 falls
    // on column 60 instead of 50.
    float offset_x;
    GradientSpanBasis basis;
    int x;
    int y;
    // Scale stretches the span about the centre. With scale 2 the half length 50 becomes 100, so
    // column 75 lies 25 / 200 beyond the middle: 0.5 + 0.125 = 0.625. Reverse is applied last, as
    // 1 − t.
    float expected;
};

TEST(GradientPosition, TableOfGeometries) {
    using T = LayerStyleGradientType;
    constexpr auto P = GradientSpanBasis::projected_extent;
    constexpr auto C = GradientSpanBasis::chord;
    // Rows cover each type, then the same types under the chord basis. Angle gradients start to
    // the right and turn clockwise on screen: right 0, below 0.25, left 0.5, above 0.75. A diamond
    // adds the horizontal and vertical distances, so 10 + 10 over 50 gives 0.4. A type outside the
    // enumeration yields 0, or 1 when reversed.
    const std::vector<PositionCase> cases = {
        // Projected extent over {0, 0, 101, 101}: pixel centres 0.5 to 100.5,
        // centre (50.5, 50.5), R = 50.
        {"linear 0 left", T::linear, 0.0f, 1.0f, false, 0.0f, P, 0, 10, 0.0f},
        {"linear 0 quarter", T::linear, 0.0f, 1.0f, false, 0.0f, P, 25, 10, 0.25f},
        {"linear 0 right", T::linear, 0.0f, 1.0f, false, 0.0f, P, 99, 10, 0.99f},
        {"linear 0 last column", T::linear, 0.0f, 1.0f, false, 0.0f, P, 100, 10, 1.0f},
        {"linear 0 beyond", T::linear, 0.0f, 1.0f, false, 0.0f, P, 150, 10, 1.0f},
        {"linear 0 before", T::linear, 0.0f, 1.0f, false, 0.0f, P, -10, 10, 0.0f},
        {"linear 0 reverse", T::linear, 0.0f, 1.0f, true, 0.0f, P, 25, 10, 0.75f},
        {"linear 90 runs upward", T::linear, 90.0f, 1.0f, false, 0.0f, P, 10, 99, 0.01f},
        {"linear 90 bottom", T::linear, 90.0f, 1.0f, false, 0.0f, P, 10, 100, 0.0f},
        {"linear 90 top", T::linear, 90.0f, 1.0f, false, 0.0f, P, 10, 0, 1.0f},
        {"linear offset", T::linear, 0.0f, 1.0f, false, 10.0f, P, 60, 10, 0.5f},
        {"linear scale 2", T::linear, 0.0f, 2.0f, false, 0.0f, P, 75, 10, 0.625f},
        {"shape burst as linear", T::shape_burst, 0.0f, 1.0f, false, 0.0f, P, 25, 10, 0.25f},
        {"radial centre", T::radial, 90.0f, 1.0f, false, 0.0f, P, 50, 50, 0.0f},
        {"radial half", T::radial, 90.0f, 1.0f, false, 0.0f, P, 75, 50, 0.5f},
        {"radial reverse", T::radial, 90.0f, 1.0f, true, 0.0f, P, 60, 50, 0.8f},
        {"radial outside", T::radial, 90.0f, 1.0f, false, 0.0f, P, 0, 0, 1.0f},
        {"angle centre", T::angle, 0.0f, 1.0f, false, 0.0f, P, 50, 50, 0.25f},
        {"angle centre 90", T::angle, 90.0f, 1.0f, false, 0.0f, P, 50, 50, 0.25f},
        {"angle right", T::angle, 0.0f, 1.0f, false, 0.0f, P, 60, 50, 0.0f},
        {"angle below", T::angle, 0.0f, 1.0f, false, 0.0f, P, 50, 60, 0.25f},
        {"angle above", T::angle, 0.0f, 1.0f, false, 0.0f, P, 50, 40, 0.75f},
        {"angle left", T::angle, 0.0f, 1.0f, false, 0.0f, P, 40, 50, 0.5f},
        {"reflected", T::reflected, 0.0f, 1.0f, false, 0.0f, P, 25, 50, 0.5f},
        {"diamond", T::diamond, 0.0f, 1.0f, false, 0.0f, P, 60, 60, 0.4f},
        {"unknown type", static_cast<T>(9), 0.0f, 1.0f, false, 0.0f, P, 25, 50, 0.0f},
        {"unknown type reversed", static_cast<T>(9), 0.0f, 1.0f, true, 0.0f, P, 25, 50, 1.0f},
        // Chord exact path: pixel corners, S = (0, 50), E = (100, 50).
        {"chord linear 0", T::linear, 0.0f, 1.0f, false, 0.0f, C, 50, 3, 0.5f},
        {"chord linear 0 start", T::linear, 0.0f, 1.0f, false, 0.0f, C, 0, 3, 0.0f},
        {"chord linear 0 quarter", T::linear, 0.0f, 1.0f, false, 0.0f, C, 25, 3, 0.25f},
        // At 90° the single-precision cosine skews D to (-1, -100).
        {"chord linear 90", T::linear, 90.0f, 1.0f, false, 0.0f, C, 50, 50, 5000.0f / 10001.0f},
        {"chord linear 90 bottom", T::linear, 90.0f, 1.0f, false, 0.0f, C, 50, 100, 0.0f},
        {"chord radial", T::radial, 0.0f, 1.0f, false, 0.0f, C, 75, 50, 0.5f},
        {"chord radial down", T::radial, 0.0f, 1.0f, false, 0.0f, C, 50, 75, 0.5f},
        {"chord reflected", T::reflected, 0.0f, 1.0f, false, 0.0f, C, 25, 50, 0.5f},
        // Chord general path: scale 0.5 gives R = 25 about centre (50, 50).
        {"chord general", T::linear, 0.0f, 0.5f, false, 0.0f, C, 60, 50, 0.7f},
        {"chord general start", T::linear, 0.0f, 0.5f, false, 0.0f, C, 25, 50, 0.0f},
        // Angle and diamond take pixel centres even with the chord basis.
        {"chord angle", T::angle, 0.0f, 1.0f, false, 0.0f, C, 50, 50, 0.125f},
        {"chord diamond", T::diamond, 0.0f, 1.0f, false, 0.0f, C, 54, 54, 0.18f},
    };
    for (const PositionCase& c : cases) {
        LayerStyleGradient g;
        g.type = c.type;
        g.angle_degrees = c.angle;
        g.scale = c.scale;
        g.reverse = c.reverse;
        g.offset_x_percent = c.offset_x;
        // Both sides make the span exactly 100, which keeps the expected values round. The first
        // and last pixel centres of 101 pixels are 100 apart, while the chord basis measures its
        // linear case from corner to corner and needs 100 pixels.
        const int side = c.basis == P ? 101 : 100;
        EXPECT_NEAR(gradient_position(g, {0, 0, side, side}, c.x, c.y, c.basis), c.expected, 1e-5) << c.what;
    }
}

// A layer effect's gradient reaches both end colours on the outermost rows
// and columns, for even sizes as for odd ones.
TEST(GradientPosition, LayerEffectsReachBothEndsAcrossTheReference) {
    // A direction together with the two pixels that must hold its end colours, given relative to
    // the square's origin.
    struct Along {
        float angle;
        int x0, y0, x1, y1;  // the pixels where t is 0 and 1, in a side × side square at (7, 3)
    };
    // Even sides have no centre pixel and odd ones do, so both are needed. Side 2 is the extreme
    // case, where each row consists of nothing but end pixels.
    for (const int side : {2, 10, 11, 100, 101}) {
        const int last = side - 1;
        // Angles turn counter-clockwise on screen, so 90 runs from the bottom row to the top. The
        // row 5 % side stays inside the square even for side 2, where it becomes row 1.
        const Along directions[] = {
            {0.0f, 0, 0, last, 0},       {90.0f, 0, last, 0, 0},    {180.0f, last, 5 % side, 0, 5 % side},
            {270.0f, 0, 0, 0, last},     {45.0f, 0, last, last, 0}, {-45.0f, 0, 0, last, last},
        };
        for (const Along& a : directions) {
            for (const bool reverse : {false, true}) {
                SCOPED_TRACE(testing::Message() << "side " << side << ", angle " << a.angle << ", reverse "
                                                << reverse);
                LayerStyleGradient g;
                g.angle_degrees = a.angle;
                g.reverse = reverse;
                // Placed away from the origin, so a position computed from absolute coordinates
                // would fail. The lambda below adds the same 7 and 3.
                const Rect reference{7, 3, side, side};
                const auto t = [&](int x, int y) {
                    return gradient_position(g, reference, 7 + x, 3 + y, GradientSpanBasis::projected_extent);
                };
                // For side 10 the pixel centres reach 4.5 from the middle on either side, and the
                // half length is 4.5 as well, so the first column gives exactly 0. A half length
                // of 5 would give 0.05 instead.
                EXPECT_NEAR(t(a.x0, a.y0), reverse ? 1.0f : 0.0f, 1e-5);
                EXPECT_NEAR(t(a.x1, a.y1), reverse ? 0.0f : 1.0f, 1e-5);
                // Symmetric about the centre: opposite pixels add up to 1.
                EXPECT_NEAR(t(1 % side, 0) + t(last - 1 % side, last), 1.0f, 1e-5);
            }
        }
    }
}

TEST(GradientPosition, ScaleBelowTheFloorBehavesAsTheFloor) {
    for (const auto basis : {GradientSpanBasis::projected_extent, GradientSpanBasis::chord}) {
        for (const auto type : {LayerStyleGradientType::linear, LayerStyleGradientType::radial}) {
            LayerStyleGradient floor_scale;
            floor_scale.type = type;
            floor_scale.scale = 0.01f;
            floor_scale.offset_x_percent = 3.0f;  // keeps the chord on the general path
            // Below the floor, at zero and negative: a scale used unclamped would collapse the
            // span or turn it round.
            for (const float s : {0.001f, 0.0f, -5.0f}) {
                LayerStyleGradient g = floor_scale;
                g.scale = s;
                for (int x = 0; x < 600; x += 7) {
                    // Exact equality is intended. Once the scale is raised to 0.01 both calls do
                    // the same arithmetic, so any difference means the floor was applied too late
                    // or not at all.
                    EXPECT_EQ(gradient_position(g, {0, 0, 600, 400}, x, 200, basis),
                              gradient_position(floor_scale, {0, 0, 600, 400}, x, 200, basis));
                }
            }
        }
    }
}

TEST(GradientPosition, OddGeometryStaysInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {nan, inf, -inf}) {
        // The index picks which field receives the odd value: 0 the angle, 1 the scale, 2 the
        // horizontal offset. The other two keep their defaults, so a failure points to one field.
        for (int field = 0; field < 3; ++field) {
            LayerStyleGradient g;
            (field == 0 ? g.angle_degrees : field == 1 ? g.scale : g.offset_x_percent) = v;
            for (const auto basis : {GradientSpanBasis::projected_extent, GradientSpanBasis::chord}) {
                const float t = gradient_position(g, {0, 0, 10, 10}, 3, 3, basis);
                // Written as two comparisons inside one check because NaN fails both, so a NaN
                // position cannot slip through.
                EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
            }
        }
    }
    // An empty rectangle still gives a span of at least one pixel.
    const float t = gradient_position(LayerStyleGradient{}, {5, 5, 0, 0}, 5, 5, GradientSpanBasis::chord);
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
}

TEST(NativeGradientSegment, TableOfSegments) {
    struct Case {
        // The segment runs from p1 to p2. The outer values p0 and p3 only shape the curve at its
        // two ends, and drop out when smoothness is 0.
        double p0, p1, p2, p3;
        // Clamped to 0..1 before use, so −1 gives p1 and 2 gives p2. The midpoint then warps it:
        // 0.25 with midpoint 0.25 becomes 0.5, half of 255.
        float t, midpoint;
        std::uint16_t smoothness;
        // The result is held between p1 and p2 whichever is larger. In the row ending in −500 the
        // neighbour drags the curve to 117.9, which is cut to 100, while the straight version
        // gives 90.
        double expected;
    };
    const std::vector<Case> cases = {
        {0, 0, 255, 255, 0.25f, 0.5f, 4096, 51.796875},
        {0, 0, 255, 255, 0.25f, 0.5f, 0, 63.75},
        {0, 0, 255, 255, -1.0f, 0.5f, 4096, 0.0},
        {0, 0, 255, 255, 2.0f, 0.5f, 4096, 255.0},
        {0, 0, 255, 255, 0.25f, 0.25f, 0, 127.5},
        // Catmull-Rom overshoots to 117.9 here; the result stays within 0..100.
        {0, 0, 100, -500, 0.9f, 0.5f, 4096, 100.0},
        {0, 0, 100, -500, 0.9f, 0.5f, 0, 90.0},
        // Falling segments clamp to the same span.
        {1000, 100, 0, 0, 0.5f, 0.5f, 0, 50.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_NEAR(native_gradient_segment(c.p0, c.p1, c.p2, c.p3, c.t, c.midpoint, c.smoothness), c.expected,
                    1e-4)
            << "case " << i;
    }
}

// Compares against the noise functions themselves rather than fixed numbers, so it proves the
// dispatch on the form and would not notice a change to the noise table.
TEST(GradientNoiseForm, EvaluatesThroughTheNoiseTable) {
    LayerStyleGradient g;
    g.definition.form = GradientForm::noise;
    g.definition.noise.seed = 12345;
    g.definition.noise.transparency = true;
    g.definition.color_stops = {{0.0f, red}, {1.0f, red}};  // ignored by the noise form
    for (int i = 0; i <= 20; ++i) {
        const float p = static_cast<float>(i) / 20.0f;
        const RgbColor c = gradient_color(g, p, true, false);
        EXPECT_EQ(c, noise_gradient_color(g.definition.noise, p));
        const auto precise = gradient_color_precise(g, p, true, false, false);
        // Noise colours are whole bytes even on the precise path, so the doubles must match
        // exactly.
        EXPECT_EQ(precise, (std::array<double, 3>{double(c.r), double(c.g), double(c.b)}));
        // Opacity comes from the noise settings as well. The empty alpha stop list, which would
        // otherwise mean fully opaque, is not consulted.
        EXPECT_EQ(gradient_stop_opacity(g, p, true), noise_gradient_opacity(g.definition.noise, p));
    }
}

}  // namespace
}  // namespace velmor
