/*
 * Pins the results of blend functions that work on unit values, on bytes and on whole cels, and of
 * the predicate that decides whether a layer gets cel blending. The colour tests pass a source
 * first and a backdrop second, then compare with values worked out by hand, including what comes
 * back for a mode the function does not handle. The predicate test starts from a layer that is
 * accepted and changes a single property at a time. The tests share no mutable state, so their
 * order does not matter.
 */
#include "core/color/blend_maths_other.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor {

namespace {

// The cast lets a table hold modes as stored numbers and lets a test pass a value that has no
// enumerator, such as 99.
BlendMode mode_of(int value) { return static_cast<BlendMode>(value); }

// Compares channel by channel with EXPECT, so one wrong channel does not hide the other two. The
// tolerance of 1e-9 suits double arithmetic with a few steps; a result with more rounding in it
// needs its own check.
void expect_unit_near(const UnitRgb& got, const UnitRgb& expected) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], expected[c], 1e-9) << "channel " << c;
    }
}

TEST(BlendMathsOtherTest, GimpUnitClampsAndIgnoresOtherModes) {
    // Multiply is not among the modes handled here, so the backdrop plays no part and the source
    // comes back clamped to 0..1, just as for the unknown value 99 below.
    expect_unit_near(gimp_blend_unit({1.5, -0.5, 0.25}, {0.1, 0.2, 0.3}, BlendMode::multiply),
                     {1.0, 0.0, 0.25});
    expect_unit_near(gimp_blend_unit({1.5, -0.5, 0.25}, {0.1, 0.2, 0.3}, mode_of(99)),
                     {1.0, 0.0, 0.25});
    // The backdrop is clamped before the blend: a gray source keeps it.
    expect_unit_near(gimp_blend_unit({0.5, 0.5, 0.5}, {2.0, 0.5, -1.0}, BlendMode::hsv_hue),
                     {1.0, 0.5, 0.0});
}

TEST(BlendMathsOtherTest, GimpUnitModes) {
    // hsv-hue of a source of hue 4 (blue) onto a backdrop with S 0.5, V 0.8
    expect_unit_near(gimp_blend_unit({0.0, 0.0, 1.0}, {0.8, 0.4, 0.4}, BlendMode::hsv_hue),
                     {0.4, 0.4, 0.8});
    // hsv-saturation: backdrop hue 0 and V 0.8, source S 0.25
    expect_unit_near(gimp_blend_unit({0.8, 0.6, 0.6}, {0.8, 0.4, 0.4}, BlendMode::hsv_saturation),
                     {0.8, 0.6, 0.6});
    // hsl-color onto a backdrop of lightness 0.75: q = 0.75 + 1 − 0.75 = 1, p = 0.5
    expect_unit_near(gimp_blend_unit({0.0, 1.0, 0.0}, {0.5, 1.0, 1.0}, BlendMode::hsl_color),
                     {0.5, 1.0, 0.5});
    // linear-divide by black: 1 where the backdrop is above 0, else 0
    expect_unit_near(gimp_blend_unit({0.0, 0.0, 0.0}, {0.3, 0.0, 1.0}, BlendMode::linear_divide),
                     {1.0, 0.0, 1.0});
    // luminance over black
    expect_unit_near(gimp_blend_unit({0.7, 0.2, 0.9}, {0.0, 0.0, 0.0}, BlendMode::luminance),
                     {0.0, 0.0, 0.0});
    // lch-hue of a colour without chroma keeps the backdrop
    expect_unit_near(gimp_blend_unit({0.3, 0.3, 0.3}, {0.9, 0.1, 0.4}, BlendMode::lch_hue),
                     {0.9, 0.1, 0.4});
    // lch-lightness of white onto gray gives white
    const UnitRgb white = gimp_blend_unit({1.0, 1.0, 1.0}, {0.5, 0.5, 0.5}, BlendMode::lch_lightness);
    // The trip to LCh and back is not exact, so white is held to 1e-6 here instead of the 1e-9 of
    // expect_unit_near.
    for (double v : white) {
        EXPECT_NEAR(v, 1.0, 1e-6);
    }
}

TEST(BlendMathsOtherTest, KritaUnit) {
    // One row: stored mode number, source s, backdrop b and the expected unit result.
    struct Case {
        int mode;
        float s;
        float b;
        float expected;
    };
    // Some rows traced: mode 53 averages, (0.2 + 0.6)/2 = 0.4; mode 54 is the harmonic mean,
    // 2/(1/0.25 + 1/0.5) = 1/3, with 0 when the source is 0; mode 52 is √(0.25·1) = 0.5. Rows with
    // s = 1 or b = 0 sit where a formula would divide by zero, as in mode 55, where a white source
    // gives 0 over black and 1 over anything brighter.
    const Case cases[] = {
        {53, 1.0f, 1.0f, 1.0f},        // allanon reaches 1 on floats
        {53, 0.2f, 0.6f, 0.4f},
        {54, 0.0f, 0.5f, 0.0f},        {54, 0.5f, 0.5f, 0.5f},
        {54, 0.25f, 0.5f, 1.0f / 3.0f},
        {55, 1.0f, 0.0f, 0.0f},        {55, 1.0f, 0.01f, 1.0f},
        {55, 0.75f, 0.25f, 0.5f},      {55, 0.25f, 0.5f, 0.25f},
        {57, 1.0f, 0.0f, 1.0f},        {57, 0.0f, 1.0f, 1.0f},
        {52, 0.25f, 1.0f, 0.5f},       {50, 0.25f, 1.0f, 0.5f},
        {51, 0.0f, 0.0f, 0.0f},        {51, 0.5f, 0.0f, 1.0f},
        {51, 0.5f, 0.5f, 0.5f},
        {56, 0.0f, 0.0f, 0.0f},        {56, 0.5f, 0.5f, 0.5f},
        {49, 0.0f, 0.5f, 0.25f},
        // inputs are clamped first
        {53, 2.0f, -1.0f, 0.5f},       {52, -3.0f, 1.0f, 0.0f},
        // not a Krita mode: the clamped source
        {1, 1.5f, 0.2f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(krita_blend_unit(c.s, c.b, mode_of(c.mode)), c.expected, 1e-6)
            << "mode " << c.mode << " s " << c.s << " b " << c.b;
    }
}

// The byte version has guards of its own. Parallel returns 0 when either input is 0, where the
// harmonic mean would divide by zero. Allanon of white over white gives 254, not 255: a weight of
// 127/255 on the sum 510 yields 254, while the float version above reaches 1.
TEST(BlendMathsOtherTest, KritaChannel8Guards) {
    EXPECT_EQ(krita_blend_channel8(255, 255, BlendMode::parallel), 255);
    EXPECT_EQ(krita_blend_channel8(0, 200, BlendMode::parallel), 0);
    EXPECT_EQ(krita_blend_channel8(200, 0, BlendMode::parallel), 0);
    EXPECT_EQ(krita_blend_channel8(255, 255, BlendMode::allanon), 254);
    EXPECT_EQ(krita_blend_channel8(255, 1, BlendMode::hard_overlay), 255);
    EXPECT_EQ(krita_blend_channel8(255, 0, BlendMode::hard_overlay), 0);
    // A white source must give 255 over every backdrop. The counter is an int because a byte would
    // wrap before reaching 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(krita_blend_channel8(255, static_cast<std::uint8_t>(b), BlendMode::easy_dodge), 255);
    }
    // Screen is not a Krita mode, so the source byte is returned as it is and the backdrop 45 is
    // ignored.
    EXPECT_EQ(krita_blend_channel8(123, 45, BlendMode::screen), 123);
}

TEST(BlendMathsOtherTest, AsepriteCelShortcuts) {
    const RgbColor s{200, 100, 0};
    const RgbColor d{0, 100, 200};
    // The arguments after the colours are source alpha, then backdrop alpha. Source alpha 0 keeps
    // the backdrop with its alpha 77; backdrop alpha 0 gives the source unblended with its alpha
    // 66, even under multiply; an opaque normal source replaces colour and alpha alike.
    EXPECT_EQ(composite_aseprite_cel(s, d, 0, 77, BlendMode::multiply),
              (std::array<std::uint8_t, 4>{0, 100, 200, 77}));
    EXPECT_EQ(composite_aseprite_cel(s, d, 66, 0, BlendMode::multiply),
              (std::array<std::uint8_t, 4>{200, 100, 0, 66}));
    EXPECT_EQ(composite_aseprite_cel(s, d, 255, 10, BlendMode::normal),
              (std::array<std::uint8_t, 4>{200, 100, 0, 255}));
}

TEST(BlendMathsOtherTest, AsepriteCelArithmetic) {
    // Worked by hand with DIV255 and truncating divisions.
    EXPECT_EQ(composite_aseprite_cel({200, 100, 0}, {0, 100, 200}, 128, 255, BlendMode::normal),
              (std::array<std::uint8_t, 4>{100, 100, 100, 255}));
    EXPECT_EQ(composite_aseprite_cel({128, 255, 0}, {128, 128, 128}, 255, 255, BlendMode::multiply),
              (std::array<std::uint8_t, 4>{64, 128, 0, 255}));
    // Half over half: t = DIV255(128·128) = 64, Ra = 192; normal blend B = s.
    // red: o = r = 200·128/192 = 133, T = 133, result 133 + DIV255(0) = 133
    EXPECT_EQ(composite_aseprite_cel({200, 0, 0}, {0, 0, 0}, 128, 128, BlendMode::normal),
              (std::array<std::uint8_t, 4>{133, 0, 0, 192}));
}

// For the color case the source has luminosity 0.3·100 + 0.59·150 + 0.11·200 = 140.5 and the
// backdrop 120, so each channel moves by −20.5: 100 becomes 79.5 and is stored as 79. Rounding
// instead of truncating would give 80.
TEST(BlendMathsOtherTest, AsepriteComponentColour) {
    // color: SetLum(src, Lum(dst)) lands on halves, which truncate.
    EXPECT_EQ(aseprite_component_color({100, 150, 200}, {120, 120, 120}, BlendMode::color),
              (std::array<std::uint8_t, 3>{79, 129, 179}));
    // luminosity: the backdrop shifted to luminosity 90/255, clipped at its minimum,
    // (0, 148.18, 23.40) truncated
    EXPECT_EQ(aseprite_component_color({90, 90, 90}, {10, 200, 40}, BlendMode::luminosity),
              (std::array<std::uint8_t, 3>{0, 148, 23}));
    // hue of a gray source: SetSat gives black, then the backdrop's luminosity 123.4
    EXPECT_EQ(aseprite_component_color({128, 128, 128}, {200, 100, 40}, BlendMode::hue),
              (std::array<std::uint8_t, 3>{123, 123, 123}));
    // A mode that is not one of the component modes returns the source unchanged.
    EXPECT_EQ(aseprite_component_color({1, 2, 3}, {4, 5, 6}, BlendMode::multiply),
              (std::array<std::uint8_t, 3>{1, 2, 3}));
}

// Builds the baseline that the predicate accepts: 8-bit RGBA pixels and the cel marker in the
// metadata. Each case below takes a fresh one, so no change leaks into the next.
Layer aseprite_layer() {
    Layer layer(1, "cel", PixelBuffer(2, 2, PixelFormat::rgba8()));
    layer.metadata()[kAsepriteCelBlend] = "";
    return layer;
}

TEST(BlendMathsOtherTest, UsesAsepriteCelBlend) {
    EXPECT_TRUE(uses_aseprite_cel_blend(aseprite_layer()));

    Layer unmarked(2, "plain", PixelBuffer(2, 2, PixelFormat::rgba8()));
    EXPECT_FALSE(uses_aseprite_cel_blend(unmarked));

    Layer fill = aseprite_layer();
    // Fill opacity has to be full; even 0.99 is enough to refuse.
    fill.set_fill_opacity(0.99f);
    EXPECT_FALSE(uses_aseprite_cel_blend(fill));

    for (int v = -1; v < 60; ++v) {
        Layer moded = aseprite_layer();
        moded.set_blend_mode(mode_of(v));
        // Accepted are the stored values 1 to 11 and 14 to 21. The loop runs from −1 to 59 so that
        // pass-through (0), linear burn (12), pin light (13), the later modes and values outside
        // the enum are all seen to be refused.
        const bool fits = (v >= 1 && v <= 11) || (v >= 14 && v <= 21);
        EXPECT_EQ(uses_aseprite_cel_blend(moded), fits) << "mode " << v;
    }

    Layer deep = aseprite_layer();
    // Keeps four channels and changes the depth to 16 bits, so depth alone causes the refusal. The
    // next case does the reverse: 8 bits, but no alpha channel.
    deep.set_pixels(PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    EXPECT_FALSE(uses_aseprite_cel_blend(deep));

    Layer rgb = aseprite_layer();
    rgb.set_pixels(PixelBuffer(2, 2, PixelFormat::rgb8()));
    EXPECT_FALSE(uses_aseprite_cel_blend(rgb));

    Layer clipped = aseprite_layer();
    clipped.set_clipped(true);
    EXPECT_FALSE(uses_aseprite_cel_blend(clipped));

    Layer restricted = aseprite_layer();
    restricted.set_restricted_channels(2);
    EXPECT_FALSE(uses_aseprite_cel_blend(restricted));

    Layer ranges = aseprite_layer();
    ranges.raw_psd_blending_ranges() = {0, 0, 255, 255};
    EXPECT_FALSE(uses_aseprite_cel_blend(ranges));

    Layer masked = aseprite_layer();
    LayerMask mask;
    // The mask spans the whole 2×2 layer, so it is having a mask that refuses, not a mask that
    // covers only a part.
    mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    mask.bounds = Rect{0, 0, 2, 2};
    masked.set_mask(mask);
    EXPECT_FALSE(uses_aseprite_cel_blend(masked));
}

}  // namespace
}  // namespace velmor
