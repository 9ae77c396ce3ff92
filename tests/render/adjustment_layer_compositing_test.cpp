/*
 * Each compositing test flattens a document, adds an adjustment layer on top and flattens again,
 * then works out from the first result what the second must hold. Expected colours come from the
 * plain per-colour functions, so a failure means the compositor disagrees with them about area,
 * weight or order. The 8-bit path is read through flatten_rgb8 and the 16-bit and float paths
 * through flatten_rgba_deep. One test drives the deep clip-group target directly, stepping the
 * global pass serial by hand, and the last compares a normal flatten with a single-threaded one.
 */
#include "render/adjustment_layer_compositing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/deep_adjuster.h"
#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "render/compositor.h"
#include "render/render_tree.h"
#include "support/layer_fixtures.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

using render_detail::IsolatedClipGroupTargetDeep;

// The width is even because several tests cover exactly the left half: columns 0 to 7 change and
// columns 8 to 15 must not.
constexpr int kW = 16;
constexpr int kH = 8;

// Opaque noise: every colour channel value occurs, alpha 255.
PixelBuffer opaque_noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p = test::noise_rgba8(w, h, seed);
    std::uint8_t* d = p.data().data();
    for (int i = 0; i < w * h; ++i) {
        // Full alpha makes the backdrop opaque, so an expected colour depends on the three colour
        // channels and the layer's weight alone.
        d[i * 4 + 3] = 255;
    }
    return p;
}

// Parameters other than the kind keep their defaults; tests that need a real change set them
// afterwards.
AdjustmentSettings of_kind(AdjustmentKind kind) {
    AdjustmentSettings s;
    s.kind = kind;
    return s;
}

// Leaves bounds, mask, opacity and blend mode at the Layer defaults, so each caller changes just
// the property it tests.
Layer adjustment(std::uint64_t id, const AdjustmentSettings& settings) {
    Layer layer(id, "adjustment", LayerKind::adjustment);
    configure_adjustment_layer(layer, settings);
    return layer;
}

// Fills channel entry 0 and leaves the other entries at their defaults. Callers pass {} for the
// side that is not under test.
LayerBlendIf gray_range(BlendIfThresholds own, BlendIfThresholds under) {
    LayerBlendIf blend_if;
    blend_if.channels[0].this_layer = own;
    blend_if.channels[0].underlying_layer = under;
    return blend_if;
}

RgbColor at(const PixelBuffer& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2]};
}

// Weighted mean of the colour below (v) and the adjusted colour, where t = 1 gives the adjusted
// one. With v = 100, adjusted = 155 and t = 0.25 the sum is 38.75 + 75 = 113.75 before clamp_byte.
// Results are compared for exact equality, so regrouping these float operations could shift a
// byte.
RgbColor mixed(RgbColor v, RgbColor adjusted, float t) {
    auto channel = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(clamp_byte(static_cast<float>(b) * t + static_cast<float>(a) * (1.0f - t)));
    };
    return {channel(v.r, adjusted.r), channel(v.g, adjusted.g), channel(v.b, adjusted.b)};
}

// Comparing strings makes a failed expectation print the three channel values.
std::string text(RgbColor c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

Document with_background(int w, int h, BitDepth depth = BitDepth::u8) {
    Document document(w, h, PixelFormat{ColorMode::rgb, depth, 3});
    // The background is built from 8-bit RGBA pixels at every document depth. The fixed seed makes
    // it the same on each call, and it takes id 1, so added layers start at 2.
    document.add_layer(test::placed_layer(1, opaque_noise(w, h, 7)));
    return document;
}

// Each case: the adjustment layer over opaque noise, and the colour each
// background pixel must end with.
TEST(AdjustmentLayerCompositing, EightBitFlattenFollowsTheFormulas) {
    const AdjustmentSettings invert = of_kind(AdjustmentKind::invert);
    auto inverted = [](RgbColor c) { return RgbColor{std::uint8_t(255 - c.r), std::uint8_t(255 - c.g), std::uint8_t(255 - c.b)}; };
    // make builds a fresh layer for each run. expected receives the pixel position and the colour
    // flattened before that layer was added.
    struct Case {
        const char* name;
        std::function<Layer()> make;
        std::function<RgbColor(int x, int y, RgbColor below)> expected;
    };
    std::vector<Case> cases;
    // Most lambdas capture by reference, so invert, hue and curves must outlive the loop that runs
    // the cases; they all live in the test body.
    cases.push_back({"empty bounds adjust everything", [&] { return adjustment(2, invert); },
                     [&](int, int, RgbColor c) { return inverted(c); }});
    // The bounds keep the canvas the layer was made on; a grown canvas is adjusted all over.
    cases.push_back({"bounds do not limit the area",
                     [&] {
                         Layer l = adjustment(2, invert);
                         // The rectangle is x, y, width, height: columns 3 to 7 and rows 2 to 5.
                         // Pixels outside it must still be inverted.
                         l.set_bounds({3, 2, 5, 4});
                         return l;
                     },
                     [&](int, int, RgbColor c) { return inverted(c); }});
    cases.push_back({"a mask limits the area",
                     [&] {
                         Layer l = adjustment(2, invert);
                         l.set_bounds({3, 2, 5, 4});
                         LayerMask mask;
                         mask.pixels = PixelBuffer(5, 4, PixelFormat::gray8());
                         mask.pixels.clear(255);
                         mask.bounds = {3, 2, 5, 4};
                         // Pixels beyond the mask's own rectangle take this value, so 0 keeps the
                         // adjustment out of them, while the 255 fill applies it fully inside.
                         mask.default_color = 0;
                         l.set_mask(std::move(mask));
                         return l;
                     },
                     [&](int x, int y, RgbColor c) { return Rect{3, 2, 5, 4}.contains(x, y) ? inverted(c) : c; }});
    // The two opacities give one weight, 0.5 × 0.5 = 0.25, so a channel of 100 moves a quarter of
    // the way towards 155.
    cases.push_back({"opacity and fill multiply",
                     [&] {
                         Layer l = adjustment(2, invert);
                         l.set_opacity(0.5f);
                         l.set_fill_opacity(0.5f);
                         return l;
                     },
                     [&](int, int, RgbColor c) { return mixed(c, inverted(c), 0.25f); }});
    // For a channel of 100 the result must be the plain inverse, 155. Multiplying the adjusted
    // colour with the backdrop would give about 61.
    cases.push_back({"multiply acts as normal",
                     [&] {
                         Layer l = adjustment(2, invert);
                         l.set_blend_mode(BlendMode::multiply);
                         return l;
                     },
                     [&](int, int, RgbColor c) { return inverted(c); }});
    cases.push_back({"a half mask",
                     [&] {
                         Layer l = adjustment(2, invert);
                         LayerMask mask;
                         // This mask covers columns 0 to 7 over the full height, and the layer's
                         // bounds are left unset, so the mask alone sets the edge.
                         mask.bounds = {0, 0, kW / 2, kH};
                         mask.pixels = PixelBuffer(kW / 2, kH, PixelFormat::gray8());
                         mask.pixels.clear(255);
                         mask.default_color = 0;
                         l.set_mask(std::move(mask));
                         return l;
                     },
                     [&](int x, int, RgbColor c) { return x < kW / 2 ? inverted(c) : c; }});
    // Dark colours invert to light ones, which the this-layer range keeps.
    cases.push_back({"this-layer ranges test the adjusted colour",
                     [&] {
                         Layer l = adjustment(2, invert);
                         // The expectation guards the setup: if the range were refused, the case
                         // would run without one.
                         EXPECT_TRUE(l.set_blend_if(gray_range({128, 128, 255, 255}, {}), false));
                         return l;
                     },
                     [&](int, int, RgbColor c) {
                         // The weight is taken from the inverted colour, not the one below. A grey
                         // of 50 becomes 205, which lies in 128 to 255 and is kept; a grey of 200
                         // becomes 55, falls outside and stays 200.
                         const RgbColor d = inverted(c);
                         const float f = blend_if_source_alpha_byte(gray_range({128, 128, 255, 255}, {}), d) / 255.0f;
                         return mixed(c, d, f);
                     }});
    cases.push_back({"underlying ranges test the colour below",
                     [&] {
                         Layer l = adjustment(2, invert);
                         EXPECT_TRUE(l.set_blend_if(gray_range({}, {0, 0, 100, 100}), false));
                         return l;
                     },
                     [&](int, int, RgbColor c) {
                         // Here the weight is taken from the colour before adjustment. A grey of
                         // 50 lies in 0 to 100 and becomes 205, while a grey of 200 is left as it
                         // is.
                         const float f = blend_if_underlying_alpha_byte(gray_range({}, {0, 0, 100, 100}), c) / 255.0f;
                         return mixed(c, inverted(c), f);
                     }});
    cases.push_back({"all channels restricted",
                     [&] {
                         Layer l = adjustment(2, invert);
                         // The value is a bit mask. 7 sets the three low bits and so holds back
                         // every colour channel; the next case uses 4 alone, which holds back
                         // blue.
                         l.set_restricted_channels(7);
                         return l;
                     },
                     [&](int, int, RgbColor c) { return c; }});
    cases.push_back({"blue restricted",
                     [&] {
                         Layer l = adjustment(2, invert);
                         l.set_restricted_channels(4);
                         return l;
                     },
                     [&](int, int, RgbColor c) { return RgbColor{inverted(c).r, inverted(c).g, c.b}; }});
    cases.push_back({"hidden",
                     [&] {
                         Layer l = adjustment(2, invert);
                         l.set_visible(false);
                         return l;
                     },
                     [&](int, int, RgbColor c) { return c; }});
    // This layer has the adjustment kind but never went through configure_adjustment_layer, so
    // there are no settings to apply and the backdrop must come through unchanged.
    cases.push_back({"no adjustment metadata", [] { return Layer(2, "empty", LayerKind::adjustment); },
                     [&](int, int, RgbColor c) { return c; }});
    AdjustmentSettings hue = of_kind(AdjustmentKind::hue_saturation);
    hue.hue_saturation.hue_shift = 45;
    hue.hue_saturation.saturation_delta = 30;
    // The expected value comes from the same per-colour function the application code offers, so
    // this case checks agreement with it rather than fixed numbers.
    cases.push_back({"kinds without tables go colour by colour", [&] { return adjustment(2, hue); },
                     [&](int, int, RgbColor c) { return apply_adjustment_to_color(c, hue); }});
    AdjustmentSettings curves = of_kind(AdjustmentKind::curves);
    // None of the three points has equal coordinates, so the curve is clearly not the identity and
    // a skipped adjustment would show.
    curves.curves.rgb = {{0, 30}, {128, 90}, {255, 240}};
    cases.push_back({"curves through their tables", [&] { return adjustment(2, curves); },
                     [&](int, int, RgbColor c) { return apply_adjustment_to_color(c, curves); }});

    // Each case gets a new document, so no layer carries over. The first flatten must come before
    // add_layer, since it supplies the colour below. ASSERT_EQ leaves the whole test at the first
    // wrong pixel, so later cases do not run after a failure.
    for (const Case& c : cases) {
        Document document = with_background(kW, kH);
        const PixelBuffer before = Compositor{}.flatten_rgb8(document, nullptr);
        document.add_layer(c.make());
        const PixelBuffer after = Compositor{}.flatten_rgb8(document, nullptr);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const RgbColor want = c.expected(x, y, at(before, x, y));
                ASSERT_EQ(text(at(after, x, y)), text(want)) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(AdjustmentLayerCompositing, TransparentPixelsStayUntouched) {
    Document document(4, 1, PixelFormat::rgb8());
    // The layer is two pixels wide on a four-pixel canvas, which leaves the last two pixels
    // without content.
    document.add_layer(test::placed_layer(1, opaque_noise(2, 1, 3)));
    document.add_layer(adjustment(2, of_kind(AdjustmentKind::invert)));
    std::vector<std::uint8_t> coverage;
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
    // Inverting the empty pixel's black would give 255,255,255. It has no coverage, so it must
    // stay black, and the adjustment must not add coverage of its own.
    EXPECT_EQ(text(at(flat, 3, 0)), "0,0,0");
    EXPECT_EQ(coverage[3], 0);
    EXPECT_EQ(coverage[0], 255);
}

TEST(AdjustmentLayerCompositing, DissolveAdjustsAboutHalfThePixelsFully) {
    const int w = 64;
    const int h = 64;
    Document document = with_background(w, h);
    const PixelBuffer before = Compositor{}.flatten_rgb8(document, nullptr);
    Layer layer = adjustment(2, of_kind(AdjustmentKind::invert));
    layer.set_blend_mode(BlendMode::dissolve);
    layer.set_opacity(0.5f);
    document.add_layer(std::move(layer));
    const PixelBuffer after = Compositor{}.flatten_rgb8(document, nullptr);
    int adjusted = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const RgbColor b = at(before, x, y);
            const RgbColor a = at(after, x, y);
            const RgbColor inverted{std::uint8_t(255 - b.r), std::uint8_t(255 - b.g), std::uint8_t(255 - b.b)};
            // Dissolve must choose between the two colours and never mix them, even at half
            // opacity. No byte is its own inverse (127 gives 128), so the two permitted outcomes
            // cannot coincide.
            ASSERT_TRUE(a == b || a == inverted) << x << "," << y;
            adjusted += a == inverted && a != b ? 1 : 0;
        }
    }
    // Of 4096 pixels about 2048 should change, with 409 allowed either way.
    EXPECT_NEAR(adjusted, w * h / 2, w * h / 10);
}

TEST(AdjustmentLayerCompositing, ClippedAdjustmentChangesOnlyItsRun) {
    Document document = with_background(kW, kH);
    const PixelBuffer before = Compositor{}.flatten_rgb8(document, nullptr);
    PixelBuffer red(kW / 2, kH, PixelFormat::rgba8());
    for (int i = 0; i < kW / 2 * kH; ++i) {
        // Only red and alpha are written; green and blue rely on the new buffer starting at zero,
        // which the expected 0,255,255 below depends on.
        red.data()[static_cast<std::size_t>(i) * 4] = 255;
        red.data()[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    document.add_layer(test::placed_layer(2, std::move(red)));
    Layer clipped = adjustment(3, of_kind(AdjustmentKind::invert));
    // Clipping ties the inversion to the red layer directly beneath it, so it must not reach the
    // background in the right half.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, nullptr);
    // The checks take opposite corners of the red half, which must be inverted red, and then the
    // first and last columns beyond it, which must match the earlier flatten.
    EXPECT_EQ(text(at(flat, 0, 0)), "0,255,255");
    EXPECT_EQ(text(at(flat, kW / 2 - 1, kH - 1)), "0,255,255");
    EXPECT_EQ(text(at(flat, kW / 2, 0)), text(at(before, kW / 2, 0)));
    EXPECT_EQ(text(at(flat, kW - 1, kH - 1)), text(at(before, kW - 1, kH - 1)));
}

// Inside a pass-through group an adjustment reaches the backdrop; inside an
// isolated group only the group's own content.
TEST(AdjustmentLayerCompositing, GroupsDecideWhatAnAdjustmentSees) {
    for (const BlendMode mode : {BlendMode::pass_through, BlendMode::normal}) {
        Document document = with_background(kW, kH);
        const PixelBuffer before = Compositor{}.flatten_rgb8(document, nullptr);
        Layer group(5, "group", LayerKind::group);
        PixelBuffer green(kW / 2, kH, PixelFormat::rgba8());
        for (int i = 0; i < kW / 2 * kH; ++i) {
            green.data()[static_cast<std::size_t>(i) * 4 + 1] = 255;
            green.data()[static_cast<std::size_t>(i) * 4 + 3] = 255;
        }
        group.add_child(test::placed_layer(6, std::move(green)));
        // Added after the green layer, so it lies above it and has the green as its input in both
        // modes.
        group.add_child(adjustment(7, of_kind(AdjustmentKind::invert)));
        group.set_blend_mode(mode);
        document.add_layer(std::move(group));
        const PixelBuffer flat = Compositor{}.flatten_rgb8(document, nullptr);
        const RgbColor b = at(before, kW - 1, 0);
        const RgbColor inverted{std::uint8_t(255 - b.r), std::uint8_t(255 - b.g), std::uint8_t(255 - b.b)};
        // Green 0,255,0 inverts to 255,0,255 whichever mode the group has, because the green
        // belongs to the group itself.
        EXPECT_EQ(text(at(flat, 0, 0)), "255,0,255") << static_cast<int>(mode);
        // The last column has no green. In pass-through mode the adjustment meets the background
        // there and inverts it; in the isolated group it meets an empty pixel, so the background
        // shows through unchanged.
        EXPECT_EQ(text(at(flat, kW - 1, 0)), text(mode == BlendMode::pass_through ? inverted : b))
            << static_cast<int>(mode);
    }
}

// 16 bits in the display domain, 32 bits in linear light: the adjusted
// colour is the deep adjuster's in the document's domain.
TEST(AdjustmentLayerCompositing, DeepFlattensUseTheDeepAdjuster) {
    // Three kinds, two depths and two opacities give twelve combinations, each on a new document.
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    levels.levels.master.white_input = 128;
    AdjustmentSettings stop = of_kind(AdjustmentKind::exposure);
    stop.exposure.value = 100;
    AdjustmentSettings invert = of_kind(AdjustmentKind::invert);
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const DeepDomain domain = depth == BitDepth::f32 ? DeepDomain::linear : DeepDomain::display;
        for (const AdjustmentSettings* s : {&levels, &stop, &invert}) {
            for (const float opacity : {1.0f, 0.5f}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(depth)) + " kind " +
                             std::to_string(static_cast<int>(s->kind)) + " opacity " + std::to_string(opacity));
                Document document = with_background(kW, kH, depth);
                const PixelBuffer before = Compositor{}.flatten_rgba_deep(document);
                Layer layer = adjustment(2, *s);
                layer.set_opacity(opacity);
                document.add_layer(std::move(layer));
                const PixelBuffer after = Compositor{}.flatten_rgba_deep(document);
                // The row comparison below reads raw bytes in this format, so a change of format
                // has to stop the test first.
                ASSERT_EQ(after.format(), before.format());
                std::vector<float> below(kW * 4);
                std::vector<float> got(kW * 4);
                std::vector<float> want(kW * 4);
                for (int y = 0; y < kH; ++y) {
                    // Rows are loaded as floats in the document's own domain, with white at 255,
                    // so adjusting and mixing happen in the space the deep adjuster expects.
                    load_rgba_row(before, y, 0, kW, domain, below);
                    load_rgba_row(after, y, 0, kW, domain, got);
                    for (int x = 0; x < kW; ++x) {
                        const float* b = below.data() + x * 4;
                        const std::array<float, 3> d = apply_adjustment_deep({b[0], b[1], b[2]}, *s, domain);
                        for (int k = 0; k < 3; ++k) {
                            float v = d[k] * opacity + b[k] * (1.0f - opacity);
                            // Display values are limited to the 0 to 255 range before storing.
                            // Linear values are left alone because they may lie above white.
                            if (domain == DeepDomain::display) {
                                v = std::clamp(v, 0.0f, 255.0f);
                            }
                            want[x * 4 + k] = v;
                        }
                        // The background is opaque and an adjustment leaves alpha as it was, so
                        // full alpha is expected at either opacity.
                        want[x * 4 + 3] = 255.0f;
                    }
                    PixelBuffer expected_row(kW, 1, after.format());
                    // The expected row goes through the same store function as a real one, so both
                    // meet the same conversion to the stored depth and can be compared byte for
                    // byte, alpha included.
                    store_rgba_row(expected_row, 0, 0, kW, domain, want);
                    ASSERT_EQ(std::memcmp(expected_row.row(0).data(), after.row(y).data(), after.row(y).size()), 0)
                        << "row " << y;
                }
            }
        }
    }
    // Linear levels are not clamped: white becomes 255 × 255 / 128 on the 0..255 scale.
    Document white(1, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 3});
    PixelBuffer one(1, 1, PixelFormat::rgba8());
    one.clear(255);
    white.add_layer(test::placed_layer(1, std::move(one)));
    white.add_layer(adjustment(2, levels));
    const PixelBuffer flat = Compositor{}.flatten_rgba_deep(white);
    // The stored float has white at 1.0, so about 508 on the 0 to 255 scale is read here as 255 /
    // 128 = 1.9921875. A clamp anywhere on the way would give 1.0.
    EXPECT_NEAR(reinterpret_cast<const float*>(flat.pixel(0, 0))[0], 255.0f / 128.0f, 1e-6f);
}

// The deep target keeps its adjuster for one pass only: the same settings
// object in a new pass builds a new one.
TEST(AdjustmentLayerCompositing, DeepTargetRebuildsItsAdjusterPerPass) {
    IsolatedClipGroupTargetDeep target({0, 0, 2, 1}, false, DeepDomain::display);
    target.store_color(0, 0, {100, 100, 100}, 1.0f);
    target.store_color(1, 0, {100, 100, 100}, 1.0f);
    AdjustmentSettings settings = of_kind(AdjustmentKind::invert);
    // Stepping the serial is what marks a new pass; the target compares passes by it, not by the
    // contents of the settings.
    ++render_detail::adjustment_pass_serial;
    target.adjust_color(0, 0, settings, 1.0f);
    EXPECT_EQ(target.sample_color(0, 0).color[0], 155.0f);
    settings.kind = AdjustmentKind::posterize;  // same object, changed in place
    target.adjust_color(1, 0, settings, 1.0f);
    // The settings now say posterize, yet 100 still becomes 155 by inversion. Code that edits
    // settings in place must therefore step the serial before the change takes effect.
    EXPECT_EQ(target.sample_color(1, 0).color[0], 155.0f) << "within one pass the adjuster is kept";
    ++render_detail::adjustment_pass_serial;
    target.adjust_color(1, 0, settings, 1.0f);
    // The pixel held 155 from the step before. The old inverting adjuster would have brought it
    // back to 100, so 170 shows that posterize ran.
    EXPECT_EQ(target.sample_color(1, 0).color[0], 170.0f) << "a new pass rebuilds it";
    // Pixels without alpha are left alone.
    IsolatedClipGroupTargetDeep empty({0, 0, 1, 1}, false, DeepDomain::display);
    empty.adjust_color(0, 0, settings, 1.0f);
    EXPECT_EQ(empty.sample_color(0, 0).color[0], 0.0f);
}

TEST(AdjustmentLayerCompositing, StripsAndOneThreadGiveTheSameBytes) {
    AdjustmentSettings hue = of_kind(AdjustmentKind::hue_saturation);
    hue.hue_saturation.hue_shift = -60;
    AdjustmentSettings levels = of_kind(AdjustmentKind::levels);
    levels.levels.master = {10, 240, 120, 0, 255};
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        // The canvas has 1.1 million pixels, far more than the other tests use, to give the normal
        // flatten enough rows to divide.
        Document document = with_background(1100, 1000, depth);
        Layer dissolve = adjustment(2, of_kind(AdjustmentKind::invert));
        // The dissolve pattern has to come out the same however the rows are divided, so its
        // choice for a pixel must not depend on the order of work.
        dissolve.set_blend_mode(BlendMode::dissolve);
        dissolve.set_opacity(0.6f);
        document.add_layer(std::move(dissolve));
        Layer ranged = adjustment(3, hue);
        // The lower thresholds differ, 40 and 90, so weights between none and full occur as well.
        EXPECT_TRUE(ranged.set_blend_if(gray_range({40, 90, 255, 255}, {}), false));
        document.add_layer(std::move(ranged));
        Layer bounded = adjustment(4, levels);
        // The rectangle starts at row 300 with height 800 and so runs past the canvas's 1000 rows.
        bounded.set_bounds({100, 300, 900, 800});
        document.add_layer(std::move(bounded));
        auto flatten = [&] {
            return depth == BitDepth::u8 ? Compositor{}.flatten_rgb8(document, nullptr)
                                         : Compositor{}.flatten_rgba_deep(document);
        };
        const PixelBuffer strips = flatten();
        PixelBuffer single;
        {
            // The variable is meant for this flatten alone. The inner block ends the object's life
            // before the next depth, whose first flatten must again run without it.
            const test::ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
            single = flatten();
        }
        // std::equal reads as many bytes from the second buffer as the first one has, so the sizes
        // must match before it runs.
        ASSERT_EQ(strips.data().size(), single.data().size());
        EXPECT_TRUE(std::equal(strips.data().begin(), strips.data().end(), single.data().begin()));
    }
}

}  // namespace
}  // namespace velmor
