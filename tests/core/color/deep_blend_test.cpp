/*
 * Tests float RGB blending, where channels use a 0..255 scale, are never rounded and may lie
 * outside that range. The tests climb from blending two plain colours, through mixing the blend
 * with the backdrop by alpha, to the special fill path, which returns a colour together with its
 * alpha. Expected values are either worked by hand or follow from identities, such as a zero fill
 * leaving the backdrop alone. The domain matters throughout because some modes clamp in display
 * and not in linear. The tests share only constants and small helpers, so they can run in any
 * order.
 */
#include "core/color/deep_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmor {
namespace {

// Does no range check, which lets the channel table pass 200 and reach the result for an unlisted
// mode.
BlendMode mode_of(int value) { return static_cast<BlendMode>(value); }

DeepRgb gray(float v) { return {v, v, v}; }

// A tolerance of 0 demands exact equality; the callers use it where the result should be one of
// the inputs, or zero, with no arithmetic error allowed.
void expect_deep_near(const DeepRgb& got, const DeepRgb& expected, float tolerance) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
    }
}

// One row for a separable mode. Because each channel is blended on its own, a single source value
// s and backdrop value b, spread over three equal channels, describe the whole case.
struct ChannelCase {
    int mode;
    DeepDomain domain;
    float s;
    float b;
    // On the 0..255 scale. Mode 21 with s 64 and b 128 gives 128 / 64 · 255 = 510 in linear, while
    // display stops at 255. With s 0 the divisor bottoms out at 1/65535, so linear gives 128 ·
    // 65535 = 8388480 instead of infinity.
    float expected;
};

constexpr DeepDomain D = DeepDomain::display;
constexpr DeepDomain L = DeepDomain::linear;

// Worked by hand from the deep formulas (r · 255, nothing rounded).
const ChannelCase kChannelCases[] = {
    // unclamped group
    {1, D, -20.0f, 100.0f, -20.0f}, {1, L, 1000.0f, 0.0f, 1000.0f}, {0, D, 300.0f, 1.0f, 300.0f},
    {27, L, 7.5f, 1.0f, 7.5f},
    {2, L, 300.0f, 300.0f, 352.94118f}, {2, D, 127.5f, 127.5f, 63.75f},
    {5, L, 300.0f, 400.0f, 300.0f}, {6, L, -5.0f, -9.0f, -5.0f},
    {11, L, 100.0f, 400.0f, 300.0f}, {20, L, 100.0f, 400.0f, 300.0f}, {20, L, 400.0f, 100.0f, 0.0f},
    {19, L, 200.0f, 200.0f, 400.0f}, {19, D, 200.0f, 200.0f, 255.0f},
    {21, L, 0.0f, 128.0f, 8388480.0f}, {21, D, 0.0f, 128.0f, 255.0f},
    {21, L, 64.0f, 128.0f, 510.0f}, {21, D, 64.0f, 128.0f, 255.0f}, {21, D, 128.0f, 64.0f, 127.5f},
    {21, L, 10.0f, 0.0f, 0.0f}, {21, L, 10.0f, -4.0f, 0.0f},
    // clamped group
    {3, L, 300.0f, 100.0f, 255.0f}, {3, D, 127.5f, 127.5f, 191.25f},
    {4, D, 51.0f, 102.0f, 40.8f}, {4, D, 51.0f, 204.0f, 173.4f},
    {7, D, 255.0f, 0.0f, 0.0f}, {7, D, 300.0f, 10.0f, 255.0f}, {7, D, 127.5f, 63.75f, 127.5f},
    {8, D, 0.0f, 255.0f, 255.0f}, {8, D, 0.0f, 254.0f, 0.0f}, {8, D, 127.5f, 191.25f, 127.5f},
    {9, D, 204.0f, 51.0f, 173.4f}, {10, D, 0.0f, 127.5f, 63.75f},
    {12, D, 204.0f, 153.0f, 102.0f}, {12, D, 51.0f, 51.0f, 0.0f},
    {13, D, 255.0f, 0.0f, 255.0f}, {13, D, 51.0f, 204.0f, 102.0f}, {13, D, 204.0f, 51.0f, 153.0f},
    {16, D, 127.5f, 127.5f, 127.5f}, {16, L, 510.0f, 0.0f, 255.0f},
    {22, D, 0.0f, 255.0f, 0.0f}, {22, D, 255.0f, 0.0f, 255.0f}, {22, D, 63.75f, 191.25f, 127.5f},
    {22, D, 191.25f, 63.75f, 127.5f},
    {23, D, 255.0f, 0.0f, 255.0f}, {23, D, 63.75f, 63.75f, 0.0f}, {23, D, 191.25f, 63.75f, 191.25f},
    {24, D, 127.5f, 127.5f, 0.0f}, {24, D, 153.0f, 127.5f, 255.0f}, {24, D, 0.0f, 255.0f, 0.0f},
    {28, D, 255.0f, 0.0f, 255.0f}, {28, D, 127.5f, 127.5f, 127.5f},
    {29, D, 0.0f, 255.0f, 255.0f}, {29, D, 127.5f, 127.5f, 127.5f},
    {30, D, 0.0f, 0.0f, 0.0f}, {30, D, 255.0f, 0.0f, 255.0f}, {30, D, 204.0f, 204.0f, 102.0f},
    {31, D, 170.0f, 204.0f, 102.0f}, {31, L, 300.0f, 0.0f, 255.0f},
    {32, D, 51.0f, 204.0f, 255.0f}, {32, D, 102.0f, 51.0f, 76.5f},
    {33, D, 51.0f, 204.0f, 127.5f}, {33, D, 51.0f, 51.0f, 0.0f},
    {53, D, 255.0f, 255.0f, 255.0f}, {57, D, 255.0f, 0.0f, 255.0f}, {55, D, 255.0f, 0.0f, 0.0f},
    {54, L, 510.0f, 63.75f, 102.0f},
    // out of range: the clamped source
    {200, L, 400.0f, 3.0f, 255.0f},
};

TEST(DeepBlendTest, SeparableModes) {
    for (const ChannelCase& c : kChannelCases) {
        // The domain is a scoped enumeration, which has no stream output of its own, hence the
        // cast to int.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " domain "
                                        << static_cast<int>(c.domain) << " s " << c.s << " b "
                                        << c.b);
        const DeepRgb r = blend_rgb_deep(gray(c.s), gray(c.b), mode_of(c.mode), c.domain);
        // The relative part is for the huge quotient: at 8388480 it allows about 8.4, where
        // neighbouring floats are already 0.5 apart. Near 100 the absolute 1e-3 dominates, and it
        // alone covers an expected 0.
        expect_deep_near(r, gray(c.expected), std::abs(c.expected) * 1e-6f + 1e-3f);
    }
}

// These modes mix the channels through luminosity and saturation, so a gray pair cannot describe
// them and each case spells out full colours. In the first, the backdrop has luminosity 244.5 and
// saturation 50; red reduced to (50, 0, 0) has luminosity 15, and adding the missing 229.5 to each
// channel gives the expected triple.
TEST(DeepBlendTest, WholeColourModes) {
    // Hue of a saturated colour over a bright backdrop: SetLum gives
    // (279.5, 229.5, 229.5); only the display domain clips it.
    expect_deep_near(blend_rgb_deep({255, 0, 0}, {250, 250, 200}, BlendMode::hue, L),
                     {279.5f, 229.5f, 229.5f}, 1e-3f);
    // Clipping pulls the channels towards luminosity 244.5 by (255 − 244.5) / (279.5 − 244.5) =
    // 0.3. Red lands on 255 and the others on 244.5 − 15 · 0.3 = 240, so the luminosity survives
    // the clip.
    expect_deep_near(blend_rgb_deep({255, 0, 0}, {250, 250, 200}, BlendMode::hue, D),
                     {255.0f, 240.0f, 240.0f}, 1e-3f);
    // Color onto gray, display domain: as the 8-bit path before rounding.
    expect_deep_near(blend_rgb_deep({255, 0, 0}, {128, 128, 128}, BlendMode::color, D),
                     {255.0f, 73.571426f, 73.571426f}, 1e-3f);
    // Luminosity: SetLum(backdrop, Lum(source)), no clipping needed.
    expect_deep_near(blend_rgb_deep({100, 100, 100}, {50, 50, 50}, BlendMode::luminosity, L),
                     {100.0f, 100.0f, 100.0f}, 1e-3f);
    // Saturation of a gray source: a gray of the backdrop's luminosity 123.4.
    expect_deep_near(blend_rgb_deep({128, 128, 128}, {200, 100, 40}, BlendMode::saturation, D),
                     gray(123.4f), 1e-3f);

    // Darker / lighter colour on raw values: L(300, 0, 0) = 90 < 100.
    expect_deep_near(blend_rgb_deep({300, 0, 0}, gray(100), BlendMode::darker_color, L),
                     {300, 0, 0}, 0.0f);
    // The whole colour is chosen by luminosity, not channel by channel: gray 100 wins although the
    // source's red is 300. The result is an untouched input, so the tolerance is 0.
    expect_deep_near(blend_rgb_deep({300, 0, 0}, gray(100), BlendMode::lighter_color, L),
                     gray(100), 0.0f);
    // A tie returns the backdrop.
    expect_deep_near(blend_rgb_deep(gray(50), gray(50), BlendMode::darker_color, D), gray(50),
                     0.0f);
}

TEST(DeepBlendTest, GimpModesInBothDomains) {
    // Three different channels give the backdrop a definite hue and saturation, so a mode that
    // lost either would show.
    const DeepRgb backdrop = {200, 100, 50};
    for (DeepDomain domain : {D, L}) {
        // A gray source keeps the backdrop under hsv-hue; in the linear domain
        // it went through encode and decode.
        expect_deep_near(blend_rgb_deep(gray(128), backdrop, BlendMode::hsv_hue, domain), backdrop,
                         1e-3f);
        // White is 1.0 after scaling, the neutral factor for a product, so the backdrop must
        // return unchanged apart from conversion error.
        expect_deep_near(blend_rgb_deep(gray(255), backdrop, BlendMode::linear_multiply, domain),
                         backdrop, 1e-3f);
        // Inputs are clamped to 0..1 first.
        expect_deep_near(blend_rgb_deep(gray(0), {600, 0, -5}, BlendMode::linear_divide, domain),
                         {255, 0, 0}, 1e-3f);
    }
    // linear-addition works on linear light in both domains: display 128 is
    // 0.2158605 linear, twice that encodes to 0.6795…; a linear-domain 55.04
    // is the same colour.
    const DeepRgb display_sum = blend_rgb_deep(gray(128), gray(128), BlendMode::linear_addition, D);
    // Decoded in double and narrowed once, so the linear input is the same colour as display 128,
    // about 55.04 on the 0..255 scale.
    const float linear_128 = static_cast<float>(srgb_decode(128.0 / 255.0) * 255.0);
    const DeepRgb linear_sum =
        blend_rgb_deep(gray(linear_128), gray(linear_128), BlendMode::linear_addition, L);
    // In the linear domain the sum needs no transfer curve, so it is simply twice the input, about
    // 110.08.
    EXPECT_NEAR(linear_sum[0], 2.0f * linear_128, 1e-3f);
    // In the display domain both inputs are decoded, added and encoded again. Adding the display
    // values directly would give 256 instead.
    EXPECT_NEAR(display_sum[0], srgb_encode(2.0 * srgb_decode(128.0 / 255.0)) * 255.0, 1e-3);
}

// The two numbers after the mode are the source alpha and the backdrop alpha. The source has one
// channel above 255 and one below 0, so clamping anywhere along the way would show.
TEST(DeepBlendTest, CompositeBlendedRgbDeep) {
    const DeepRgb s = {300, 100, -10};
    const DeepRgb b = {100, 100, 100};
    // With both alphas 0 the output alpha is 0 too, and the colour must be exactly zero rather
    // than the outcome of dividing by it.
    expect_deep_near(composite_blended_rgb_deep(s, b, BlendMode::multiply, 0, 0, L), gray(0), 0.0f);
    // Without a backdrop there is nothing to multiply with, so the source comes back unblended,
    // with its 300 and −10 intact.
    expect_deep_near(composite_blended_rgb_deep(s, b, BlendMode::multiply, 1, 0, L), s, 1e-4f);
    expect_deep_near(composite_blended_rgb_deep(s, b, BlendMode::multiply, 0, 1, L), b, 1e-4f);
    // Half over opaque: (B + b) / 2 with B = s·b / 255.
    expect_deep_near(composite_blended_rgb_deep(s, b, BlendMode::multiply, 0.5f, 1, L),
                     {(300.0f * 100.0f / 255.0f + 100.0f) / 2.0f, (100.0f * 100.0f / 255.0f + 100.0f) / 2.0f,
                      (-10.0f * 100.0f / 255.0f + 100.0f) / 2.0f},
                     1e-3f);
    // Normal, half over half: αo = 0.75, (2s + b) / 3, unclamped.
    expect_deep_near(composite_blended_rgb_deep(s, b, BlendMode::normal, 0.5f, 0.5f, D),
                     {700.0f / 3.0f, 100.0f, 80.0f / 3.0f}, 1e-3f);
}

// The modes that both zero-fill and formula tests draw on for the special fill path. A mode added
// here is checked at zero fill in both domains.
const BlendMode kSpecialModes[] = {BlendMode::color_dodge, BlendMode::color_burn,
                                   BlendMode::difference,  BlendMode::linear_burn,
                                   BlendMode::linear_dodge, BlendMode::vivid_light,
                                   BlendMode::linear_light, BlendMode::hard_mix};

TEST(DeepBlendTest, SpecialFillAtZeroFillKeepsTheBackdrop) {
    for (DeepDomain domain : {D, L}) {
        for (BlendMode mode : kSpecialModes) {
            // The source and backdrop grids include 0 and 255, where dodge, burn and vivid light
            // meet zero divisors; the backdrop values 1 and 254 sit just beside those ends.
            for (float s : {0.0f, 40.0f, 127.5f, 200.0f, 255.0f}) {
                for (float b : {0.0f, 1.0f, 99.0f, 254.0f, 255.0f}) {
                    // After the mode come opacity, fill, mask and backdrop alpha. The channels are
                    // derived differently from s and b, so each colour exercises three separate
                    // pairs and a swapped channel would be noticed.
                    const auto [colour, alpha] = composite_special_fill_rgb_deep(
                        {s, 255 - s, s / 3}, {b, 255 - b, b / 2}, mode, 1, 0, 1, 1, domain);
                    SCOPED_TRACE(testing::Message() << "mode " << blend_mode_value(mode) << " s "
                                                    << s << " b " << b);
                    expect_deep_near(colour, {b, 255 - b, b / 2}, 1e-3f);
                    // Compared exactly: over an opaque backdrop the alpha has to stay 1, not
                    // merely close to it.
                    EXPECT_EQ(alpha, 1.0f);
                }
            }
        }
    }
}

TEST(DeepBlendTest, SpecialFillFormulas) {
    // Opacity, mask and backdrop alpha are all 1 in these rows, so the expected value is the fill
    // formula alone.
    struct Case {
        int mode;
        float s;
        float b;
        float fill;
        // Linear light follows b + fill · (2s − 255): 100 + 0.5 · 145 = 172.5. Difference first
        // moves its source towards black, 200 · 0.5 = 100, then gives |100 − 30| = 70. Burn moves
        // its source towards white instead, so for both modes a fill of 0 has no effect.
        float expected;
    };
    const Case cases[] = {
        // hard mix with F capped at 0.999: (0.5 − 0.999·0.4) / 0.001 clamps to 1
        {24, 153.0f, 127.5f, 1.0f, 255.0f},
        {24, 127.5f, 127.5f, 0.5f, 127.5f},  // (0.5 − 0.25) / 0.5
        // linear light on raw values, no −1 step
        {23, 200.0f, 100.0f, 0.5f, 172.5f}, {23, 255.0f, 0.0f, 1.0f, 255.0f},
        {23, 0.0f, 100.0f, 1.0f, 0.0f},
        // vivid light
        {22, 191.25f, 63.75f, 1.0f, 127.5f}, {22, 0.0f, 191.25f, 0.5f, 127.5f},
        {22, 255.0f, 0.0f, 1.0f, 255.0f}, {22, 0.0f, 255.0f, 1.0f, 0.0f},
        // the others blend the moved source: colour burn of (127.5 − 255)·0.5 + 255
        {8, 127.5f, 191.25f, 0.5f, 255.0f * (1.0f - 0.25f / 0.75f)},
        {7, 127.5f, 63.75f, 1.0f, 127.5f},
        {11, 200.0f, 30.0f, 0.5f, 70.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " s " << c.s << " b " << c.b
                                        << " fill " << c.fill);
        const auto [colour, alpha] = composite_special_fill_rgb_deep(
            gray(c.s), gray(c.b), mode_of(c.mode), 1, c.fill, 1, 1, D);
        expect_deep_near(colour, gray(c.expected), 1e-3f);
        EXPECT_EQ(alpha, 1.0f);
    }
}

TEST(DeepBlendTest, SpecialFillCompositing) {
    // Transparent backdrop: the source at alpha w = fill · opacity · mask.
    auto r = composite_special_fill_rgb_deep({300, 10, 0}, gray(0), BlendMode::linear_dodge, 1,
                                             0.5f, 1, 0, L);
    // Linear dodge has no backdrop to add to at alpha 0, so the colour is the source itself, 300
    // included; the fill shows only in the alpha.
    expect_deep_near(r.first, {300, 10, 0}, 1e-3f);
    EXPECT_FLOAT_EQ(r.second, 0.5f);
    // Opacity 0.5 over opaque: halfway between P = 150 and b = 50.
    r = composite_special_fill_rgb_deep(gray(200), gray(50), BlendMode::difference, 0.5f, 1, 1, 1,
                                        D);
    expect_deep_near(r.first, gray(100), 1e-3f);
    EXPECT_FLOAT_EQ(r.second, 1.0f);
    // Mask and backdrop alpha are both 0, so nothing is left to show: colour and alpha must be
    // exactly 0, with no division by the zero alpha.
    r = composite_special_fill_rgb_deep(gray(200), gray(50), BlendMode::difference, 1, 1, 0, 0, D);
    expect_deep_near(r.first, gray(0), 0.0f);
    EXPECT_EQ(r.second, 0.0f);
}

}  // namespace
}  // namespace velmor
