/*
 * Draws small layers onto several kinds of target through one wrapper and compares the resulting
 * colours and alphas with hand-computed values. Tables vary one layer property at a time, and the
 * 8-bit table runs on both the row target and the one-pixel target. Further tests cover overrides,
 * clip content, knockout, isolated clip groups, deep targets and profiling. The last test draws
 * random layers through the row path and through a per-pixel reference, starting from equal state,
 * and demands identical bytes and coverage.
 */
#include "render/pixel_layer_compositing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/blend_maths_other.h"
#include "core/vector/vector_content.h"

namespace velmor::render_detail {
namespace {

// A one-row layer of `width` pixels of one colour at (x, 0).
Layer solid_layer(RgbColor color, std::uint8_t alpha = 255, int width = 1, int x = 0) {
    // The pixels start at column 0 of their own buffer, and x only moves the bounds. Colour is
    // stored unmultiplied next to alpha, so solid_layer({200, 50, 0}, 128) still holds a red of
    // 200.
    PixelBuffer pixels(width, 1, PixelFormat::rgba8());
    for (int i = 0; i < width; ++i) {
        std::uint8_t* p = pixels.pixel(i, 0);
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        p[3] = alpha;
    }
    Layer layer(42, "layer", std::move(pixels));
    layer.set_bounds({x, 0, width, 1});
    return layer;
}

PixelBuffer filled_rgb8(int width, int height, RgbColor color) {
    PixelBuffer buffer(width, height, PixelFormat::rgb8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = buffer.pixel(x, y);
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
        }
    }
    return buffer;
}

// Draws `layer` with the default arguments of a plain render.
template <class Target>
void draw(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides = nullptr,
          bool strict = true, const ClipRunContent* clip = nullptr,
          const CompositeSnapshotT<target_color_t<Target>>* knockout_backdrop = nullptr, bool knockout = false) {
    // The second of the three null pointers in a row is the snapshot used for the underlying
    // blend-if range, so a test that needs one calls composite_pixel_layer directly. Knockout
    // takes two arguments: the flag turns it on, and a null backdrop then reveals transparency.
    composite_pixel_layer(target, layer, window, overrides, strict, nullptr, nullptr, nullptr, false, clip,
                          knockout_backdrop, knockout);
}

// Channel 0 is the gray range. The four thresholds are a ramp up followed by a ramp down: {100,
// 100, 255, 255} cuts values below 100, {0, 0, 150, 150} cuts those above 150, and a default range
// lets everything through.
LayerBlendIf gray_range(BlendIfThresholds own, BlendIfThresholds under) {
    LayerBlendIf blend_if;
    blend_if.channels[0].this_layer = own;
    blend_if.channels[0].underlying_layer = under;
    return blend_if;
}

// The layer comes from a function, so it is built when its case runs, and the EXPECT calls inside
// some of the functions report during the test. The backdrop alpha is handed to the target and is
// not stored in the RGB buffer.
struct PixelCase {
    const char* name;
    RgbColor backdrop;
    float backdrop_alpha;
    std::function<Layer()> make;
    RgbColor expected;
    float expected_alpha;
};

TEST(PixelLayerCompositingTest, EightBitTable) {
    const RgbColor gray{100, 100, 100};
    const std::vector<PixelCase> cases = {
        {"normal", gray, 1.0f, [] { return solid_layer({200, 50, 0}); }, {200, 50, 0}, 1.0f},
        {"opacity", gray, 1.0f,
         [] {
             Layer l = solid_layer({200, 50, 0});
             // Halfway between source and backdrop: (200 + 100) / 2 = 150, (50 + 100) / 2 = 75 and
             // (0 + 100) / 2 = 50.
             l.set_opacity(0.5f);
             return l;
         },
         {150, 75, 50}, 1.0f},
        {"fill opacity", gray, 1.0f,
         [] {
             Layer l = solid_layer({200, 50, 0});
             // In normal mode the fill opacity works like the layer opacity, so the result equals
             // that of the previous case. The special fill case further down shows a mode where
             // the two differ.
             l.set_fill_opacity(0.5f);
             return l;
         },
         {150, 75, 50}, 1.0f},
        // a = 128 / 255: 200a + 100(1 - a) = 150.2, 50a + 100(1 - a) = 74.9, 100(1 - a) = 49.8.
        {"content alpha", gray, 1.0f, [] { return solid_layer({200, 50, 0}, 128); }, {150, 75, 50}, 1.0f},
        {"over nothing", gray, 0.0f, [] { return solid_layer({200, 50, 0}, 128); }, {200, 50, 0}, 128.0f / 255.0f},
        // ⌊s·b / 255⌋: 128 · 100 / 255 = 50.2.
        {"multiply", gray, 1.0f,
         [] {
             Layer l = solid_layer({255, 0, 128});
             l.set_blend_mode(BlendMode::multiply);
             return l;
         },
         {100, 0, 50}, 1.0f},
        // 255 − ⌊(255 − s)(255 − b) / 255⌋: 255 − ⌊155 · 155 / 255⌋ = 161.
        {"screen", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 100});
             l.set_blend_mode(BlendMode::screen);
             return l;
         },
         {100, 255, 161}, 1.0f},
        {"raster mask", {0, 0, 0}, 1.0f,
         [] {
             Layer l = solid_layer({255, 255, 255});
             LayerMask mask;
             mask.bounds = {0, 0, 1, 1};
             mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
             // White at coverage 128 / 255 over opaque black leaves 128.
             mask.pixels.clear(128);
             l.set_mask(mask);
             return l;
         },
         {128, 128, 128}, 1.0f},
        {"raster mask default colour", gray, 1.0f,
         [] {
             Layer l = solid_layer({255, 255, 255});
             LayerMask mask;
             // The mask lies away from the drawn pixel, so the default colour decides there, and 0
             // hides the layer.
             mask.bounds = {5, 5, 1, 1};
             mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
             mask.default_color = 0;
             l.set_mask(mask);
             return l;
         },
         gray, 1.0f},
        {"inverted empty vector mask hides", gray, 1.0f,
         [] {
             Layer l = solid_layer({255, 255, 255});
             LayerVectorMask mask;
             // The mask has no path, and with the inversion set it gives no coverage, so the
             // backdrop stays as it was.
             mask.inverted = true;
             l.set_vector_mask(mask);
             return l;
         },
         gray, 1.0f},
        // Special fill: the source faded to black by the fill, then linear dodge: 100 + 200, 50 + 200, 0 + 200.
        {"special fill", {200, 200, 200}, 1.0f,
         [] {
             Layer l = solid_layer({200, 100, 0});
             l.set_blend_mode(BlendMode::linear_dodge);
             // The first channel becomes 100 + 200 = 300 and is clamped to 255, while the second
             // stays in range at 250.
             l.set_fill_opacity(0.5f);
             return l;
         },
         {255, 250, 200}, 1.0f},
        // The same mode under opacity mixes the full dodge (255, 255, 200) by half: 227.5 rounds up.
        {"linear dodge at half opacity", {200, 200, 200}, 1.0f,
         [] {
             Layer l = solid_layer({200, 100, 0});
             l.set_blend_mode(BlendMode::linear_dodge);
             l.set_opacity(0.5f);
             return l;
         },
         {228, 228, 200}, 1.0f},
        {"blend-if cuts dark pixels", gray, 1.0f,
         [] {
             Layer l = solid_layer({50, 50, 50});
             // Gray 50 is under the lower threshold of 100, so the pixel gets no coverage. The
             // setter reports whether it accepted the ranges, and the test checks that too.
             EXPECT_TRUE(l.set_blend_if(gray_range({100, 100, 255, 255}, {}), false));
             return l;
         },
         gray, 1.0f},
        {"blend-if keeps bright pixels", gray, 1.0f,
         [] {
             Layer l = solid_layer({200, 200, 200});
             EXPECT_TRUE(l.set_blend_if(gray_range({100, 100, 255, 255}, {}), false));
             return l;
         },
         {200, 200, 200}, 1.0f},
        // Gray 100 on the ramp 0..200: ⌊255 · 101 / 201⌋ = 128, so 100 · 128 / 255 = 50.2.
        {"blend-if ramp", {0, 0, 0}, 1.0f,
         [] {
             Layer l = solid_layer({100, 100, 100});
             EXPECT_TRUE(l.set_blend_if(gray_range({0, 200, 255, 255}, {}), false));
             return l;
         },
         {50, 50, 50}, 1.0f},
        {"blend-if underlying cuts", {200, 200, 200}, 1.0f,
         [] {
             Layer l = solid_layer({10, 20, 30});
             // The backdrop's gray of 200 is above 150, so the layer is cut although its own
             // colour is inside its range.
             EXPECT_TRUE(l.set_blend_if(gray_range({}, {0, 0, 150, 150}), false));
             return l;
         },
         {200, 200, 200}, 1.0f},
        {"blend-if underlying keeps", gray, 1.0f,
         [] {
             Layer l = solid_layer({10, 20, 30});
             EXPECT_TRUE(l.set_blend_if(gray_range({}, {0, 0, 150, 150}), false));
             return l;
         },
         {10, 20, 30}, 1.0f},
        // Red keeps its premultiplied 200 · 0.5 once the alpha reaches 1.
        {"channel restriction", {200, 10, 10}, 0.5f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             // The mask has one bit per channel: 1 protects red, 2 protects green, and 7 covers
             // all three. A protected channel keeps the backdrop, while the others are drawn as
             // usual.
             l.set_restricted_channels(1);
             return l;
         },
         {100, 255, 0}, 1.0f},
        {"all channels restricted", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             l.set_restricted_channels(7);
             return l;
         },
         gray, 1.0f},
        {"unsupported restriction ignored", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             l.set_restricted_channels(7);
             // The flag overrides the stored mask: the same value 7 that blocked all drawing in
             // the previous case now has no effect.
             l.set_channel_restriction_unsupported();
             return l;
         },
         {0, 255, 0}, 1.0f},
        {"hidden", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             l.set_visible(false);
             return l;
         },
         gray, 1.0f},
        {"zero opacity", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             l.set_opacity(0.0f);
             return l;
         },
         gray, 1.0f},
        {"dissolve at full opacity", gray, 1.0f,
         [] {
             Layer l = solid_layer({0, 255, 0});
             // At full coverage dissolve drops no pixel, so the result does not depend on its
             // pattern.
             l.set_blend_mode(BlendMode::dissolve);
             return l;
         },
         {0, 255, 0}, 1.0f},
    };
    for (const PixelCase& c : cases) {
        const Layer layer = c.make();
        // Both paths must give the same answer, so one expected value serves for the two. The
        // buffer is filled again for each path, because drawing changes it.
        for (int path = 0; path < 2; ++path) {
            // Path 0 has the row member, path 1 only one-pixel operations.
            PixelBuffer buffer = filled_rgb8(1, 1, c.backdrop);
            CompositeSample8 got;
            if (path == 0) {
                Rgb8PixelBufferTarget target(buffer, c.backdrop_alpha, 0, 0);
                draw(target, layer, {0, 0, 1, 1});
                // The sampled colour is not multiplied by alpha: in the "over nothing" case it is
                // still (200, 50, 0) while alpha is 128 / 255.
                got = target.sample_color(0, 0);
            } else {
                Rgb8PerPixelTarget target(buffer, c.backdrop_alpha);
                draw(target, layer, {0, 0, 1, 1});
                got = target.sample_color(0, 0);
            }
            EXPECT_EQ(got.color, c.expected) << c.name << " path " << path << ": " << int(got.color.r) << ","
                                             << int(got.color.g) << "," << int(got.color.b);
            EXPECT_FLOAT_EQ(got.alpha, c.expected_alpha) << c.name << " path " << path;
        }
    }
}

TEST(PixelLayerCompositingTest, KindsOtherThanPixelAndGroupDrawNothing) {
    // These kinds are not drawn even when an override supplies readable RGBA pixels, so the layer
    // kind decides and not the lack of pixels.
    for (const LayerKind kind : {LayerKind::text, LayerKind::vector, LayerKind::smart_object, LayerKind::adjustment}) {
        Layer layer(1, "l", kind);
        layer.set_bounds({0, 0, 1, 1});
        PixelBuffer buffer = filled_rgb8(1, 1, {1, 2, 3});
        Rgb8PixelBufferTarget target(buffer, 1.0f, 0, 0);
        // The buffer needs a name of its own, because the override stores only a pointer and the
        // temporary layer is gone after this statement.
        const PixelBuffer pixels = solid_layer({200, 0, 0}).pixels();
        const LayerBoundsOverrides overrides{{1, {0, 0, 1, 1}, &pixels, std::nullopt, std::nullopt}};
        draw(target, layer, {0, 0, 1, 1}, &overrides);
        EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{1, 2, 3})) << static_cast<int>(kind);
    }
}

TEST(PixelLayerCompositingTest, UnreadablePixels) {
    Layer gray(1, "gray", PixelBuffer(2, 2, PixelFormat::gray8()));
    Layer deep(2, "deep", PixelBuffer(2, 2, {ColorMode::rgb, BitDepth::u16, 4}));
    PixelBuffer buffer(2, 2, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(buffer, 0.0f, 0, 0);
    for (const Layer* layer : {&gray, &deep}) {
        // A try block is used instead of EXPECT_THROW because the message is compared as well.
        try {
            draw(target, *layer, {0, 0, 2, 2});
            ADD_FAILURE() << layer->name() << " did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "The starter compositor currently supports RGB/RGBA 8-bit layers only");
        }
        // With strict set to false the same layer is skipped instead of raising an error.
        EXPECT_NO_THROW(draw(target, *layer, {0, 0, 2, 2}, nullptr, false));
    }
    // Neither the throwing calls nor the lenient ones may leave any coverage behind on the four
    // pixels.
    EXPECT_EQ(target.coverage, std::vector<float>(4, 0.0f));

    IsolatedClipGroupTargetDeep deep_target({0, 0, 2, 2}, false, DeepDomain::display);
    // A deep target accepts 16-bit RGBA, yet still refuses a single gray channel.
    EXPECT_THROW(draw(deep_target, gray, {0, 0, 2, 2}), std::invalid_argument);
    EXPECT_NO_THROW(draw(deep_target, deep, {0, 0, 2, 2}));
}

TEST(PixelLayerCompositingTest, OverridesReplaceBoundsPixelsMaskAndVisibility) {
    // Overrides are matched by layer id, so the helper's id is replaced by the 7 that the entries
    // use.
    Layer layer = solid_layer({200, 0, 0}, 255, 1, 0).clone_with_id(7);
    LayerMask mask;
    mask.bounds = {0, 0, 1, 1};
    mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());  // hides its one pixel
    mask.default_color = 255;
    layer.set_mask(mask);
    const PixelBuffer moved = solid_layer({0, 0, 200}, 255, 3).pixels();

    struct Case {
        const char* name;
        LayerBoundsOverride entry;
        bool hidden_layer;
        std::vector<RgbColor> expected;
    };
    const RgbColor k{};
    const RgbColor red{200, 0, 0};
    const RgbColor blue{0, 0, 200};
    // In the first case the mask moves to x = 3, so the pixel at 0 gets the default 255 and stays
    // red. In the second the mask remains at x = 0, clear of the new pixels at 1 to 3. In the
    // third the mask moves to x = 1 and hides the first blue pixel. The last two show that the
    // visibility in the entry wins over the layer's own flag.
    const Case cases[] = {
        {"mask moved off the pixel", {7, {0, 0, 1, 1}, nullptr, Rect{3, 0, 1, 1}, std::nullopt}, false, {red, k, k, k}},
        {"new pixels and place, mask at its own bounds", {7, {1, 0, 3, 1}, &moved, std::nullopt, std::nullopt}, false,
         {k, blue, blue, blue}},
        {"new pixels, mask moved with them", {7, {1, 0, 3, 1}, &moved, Rect{1, 0, 1, 1}, std::nullopt}, false,
         {k, k, blue, blue}},
        {"shown by the override", {7, {0, 0, 1, 1}, nullptr, Rect{9, 9, 1, 1}, true}, true, {red, k, k, k}},
        {"hidden by the override", {7, {0, 0, 1, 1}, nullptr, Rect{9, 9, 1, 1}, false}, false, {k, k, k, k}},
    };
    for (const Case& c : cases) {
        Layer l = layer;
        l.set_visible(!c.hidden_layer);
        // A second entry with the same id asks for the layer to be hidden. It must have no effect,
        // since the first match is the one used; otherwise the visible cases would come out black.
        const LayerBoundsOverrides overrides{c.entry, {7, {}, nullptr, std::nullopt, false}};
        PixelBuffer buffer(4, 1, PixelFormat::rgb8());
        Rgb8PixelBufferTarget target(buffer, 1.0f, 0, 0);
        draw(target, l, {0, 0, 4, 1}, &overrides);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.sample_color(x, 0).color, c.expected[static_cast<std::size_t>(x)]) << c.name << " x=" << x;
        }
    }
}

TEST(PixelLayerCompositingTest, ClipContentReplacesThePixels) {
    const Layer layer = solid_layer({200, 0, 0}, 255, 2);
    PixelBuffer content(3, 1, PixelFormat::rgba8());
    for (int x = 0; x < 3; ++x) {
        std::uint8_t* p = content.pixel(x, 0);
        p[1] = 90;
        p[3] = 255;
    }
    // The content covers x = -1 to 1, so its origin differs from the layer's. Layer pixels 0 and 1
    // must read content columns 1 and 2, and the layer's own red must not show.
    const ClipRunContent clip{&content, {-1, 0, 3, 1}, false};
    PixelBuffer buffer(3, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(buffer, 0.0f, 0, 0);
    draw(target, layer, {0, 0, 3, 1}, nullptr, true, &clip);
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{0, 90, 0}));
    EXPECT_EQ(target.sample_color(1, 0).color, (RgbColor{0, 90, 0}));
    EXPECT_FLOAT_EQ(target.sample_color(2, 0).alpha, 0.0f) << "only the layer's own bounds are drawn";
}

TEST(PixelLayerCompositingTest, NestedChannelRestrictionsAddUp) {
    PixelBuffer buffer = filled_rgb8(1, 1, {200, 10, 10});
    Rgb8PixelBufferTarget base(buffer, 1.0f, 0, 0);
    ChannelRestrictedTarget<Rgb8PixelBufferTarget> restricted(base, 1);
    Layer layer = solid_layer({0, 255, 255});
    // The wrapper protects red and the layer adds green, so 1 | 2 = 3 leaves only blue to be
    // drawn: 10 becomes 255 there, while 200 and 10 remain.
    layer.set_restricted_channels(2);
    draw(restricted, layer, {0, 0, 1, 1});
    EXPECT_EQ(base.sample_color(0, 0).color, (RgbColor{200, 10, 255}));
    EXPECT_EQ(restricted.restricted, 1) << "the layer's restriction is gone after the call";
}

TEST(PixelLayerCompositingTest, KnockoutRevealsTheBackdrop) {
    // Multiply over the gray target gives ⌊200 · 100 / 255⌋ = 78; revealed
    // white or transparency leaves the layer's own colour.
    PixelBuffer white_buffer = filled_rgb8(2, 1, {255, 255, 255});
    const Rgb8PixelBufferTarget white(white_buffer, 1.0f, 0, 0);
    // The snapshot is made from a separate white target, so it can differ from the gray that the
    // layer is drawn onto.
    const CompositeSnapshotT<RgbColor> backdrop(white, {0, 0, 2, 1});

    struct Case {
        const char* name;
        bool knockout;
        const CompositeSnapshotT<RgbColor>* backdrop;
        float opacity;
        RgbColor expected;
        float expected_alpha;
    };
    // For the half-coverage case the other channels follow the same steps as red: 153 - 77.5 =
    // 75.5 gives 76, and 128 - 77.5 = 50.5 gives 51.
    const Case cases[] = {
        {"no knockout", false, nullptr, 1.0f, {78, 19, 0}, 1.0f},
        {"to transparency", true, nullptr, 1.0f, {200, 50, 0}, 1.0f},
        {"to white", true, &backdrop, 1.0f, {200, 50, 0}, 1.0f},
        // Over white at half opacity the multiply gives (228, 153, 128); the
        // fade then keeps half of the removed gray: 228 + (100 − 255) / 2 = 150.5.
        {"half coverage to white", true, &backdrop, 0.5f, {151, 76, 51}, 1.0f},
    };
    for (const Case& c : cases) {
        Layer layer = solid_layer({200, 50, 0}, 255, 2);
        layer.set_blend_mode(BlendMode::multiply);
        layer.set_opacity(c.opacity);
        PixelBuffer buffer = filled_rgb8(2, 1, {100, 100, 100});
        Rgb8PixelBufferTarget target(buffer, 1.0f, 0, 0);
        draw(target, layer, {0, 0, 2, 1}, nullptr, true, nullptr, c.backdrop, c.knockout);
        // Both columns must agree, which checks that the backdrop is read correctly beyond the
        // first pixel.
        for (int x = 0; x < 2; ++x) {
            const CompositeSample8 s = target.sample_color(x, 0);
            EXPECT_EQ(s.color, c.expected) << c.name << ": " << int(s.color.r) << "," << int(s.color.g) << ","
                                           << int(s.color.b);
            EXPECT_FLOAT_EQ(s.alpha, c.expected_alpha) << c.name;
        }
    }
}

TEST(PixelLayerCompositingTest, DissolveDrawsWholePixels) {
    constexpr int kSize = 64;
    PixelBuffer pixels(kSize, kSize, PixelFormat::rgb8());
    pixels.clear(255);
    Layer layer(1, "dissolve", pixels);
    layer.set_blend_mode(BlendMode::dissolve);
    layer.set_opacity(0.5f);
    PixelBuffer buffer(kSize, kSize, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(buffer, 1.0f, 0, 0);
    draw(target, layer, {0, 0, kSize, kSize});
    int drawn = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The expected pattern comes from dissolve_coverage at the same position and opacity,
            // so the test requires the compositor to use that function with target coordinates and
            // seed 0. A kept pixel is fully white, not a half mix.
            const bool kept = dissolve_coverage(x, y, 0.5f, 0) > 0.0f;
            EXPECT_EQ(target.sample_color(x, y).color, kept ? (RgbColor{255, 255, 255}) : (RgbColor{0, 0, 0}));
            drawn += kept ? 1 : 0;
        }
    }
    // Of 4096 pixels between 1639 and 2456 must be drawn. Without this bound a pattern that kept
    // all or none would still agree with itself above.
    EXPECT_GT(drawn, kSize * kSize * 4 / 10);
    EXPECT_LT(drawn, kSize * kSize * 6 / 10);
}

TEST(PixelLayerCompositingTest, AsepriteCelLayersUseTheIntegerRule) {
    Layer layer = solid_layer({200, 100, 50}, 201, 1);
    // The metadata entry alone switches the layer to the integer rule, and the next check confirms
    // that it is recognised.
    layer.metadata()[kAsepriteCelBlend] = "1";
    layer.set_opacity(0.5f);
    ASSERT_TRUE(uses_aseprite_cel_blend(layer));
    PixelBuffer buffer(1, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(buffer, 0.0f, 0, 0);
    draw(target, layer, {0, 0, 1, 1});
    // The cel alpha is 201 · 0.5 = 100.5, rounded to 101, over nothing.
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{200, 100, 50}));
    EXPECT_FLOAT_EQ(target.sample_color(0, 0).alpha, 101.0f / 255.0f);

    // On a clipping target the alpha stays unrounded: 201 / 255 * 0.5 is about 0.3941, against 101
    // / 255, about 0.3961, under the integer rule.
    IsolatedClipGroupTarget8 clipping({0, 0, 1, 1}, true, DeepDomain::display);
    draw(clipping, layer, {0, 0, 1, 1});
    EXPECT_FLOAT_EQ(clipping.sample_color(0, 0).alpha, 201.0f / 255.0f * 0.5f) << "not on clipping targets";
}

TEST(PixelLayerCompositingTest, IsolatedClipTargetsRecordTheirBase) {
    Layer layer = solid_layer({10, 20, 30}, 255, 2);
    // Fill opacity enters the recorded base coverage, which gives the 0.5 expected below, even
    // though blend-if then removes the drawn pixels.
    layer.set_fill_opacity(0.5f);
    EXPECT_TRUE(layer.set_blend_if(gray_range({100, 100, 255, 255}, {}), false));  // cuts every pixel
    IsolatedClipGroupTarget8 target({0, 0, 2, 1}, true, DeepDomain::display);
    draw(target, layer, {0, 0, 2, 1});
    EXPECT_EQ(target.base_coverage, (std::vector<float>{0.5f, 0.5f})) << "recorded before blend-if";
    EXPECT_EQ(target.alpha, (std::vector<float>{0.0f, 0.0f}));

    // With the base marked as drawn, later layers are clipped to the recorded coverage. The opaque
    // red layer therefore reaches alpha 0 and 0.5, and it must not overwrite the base values.
    target.base_drawn = true;
    target.base_coverage = {0.0f, 0.5f};
    Layer clipped = solid_layer({200, 0, 0}, 255, 2);
    draw(target, clipped, {0, 0, 2, 1});
    EXPECT_EQ(target.alpha, (std::vector<float>{0.0f, 0.5f}));
    EXPECT_EQ(target.base_coverage, (std::vector<float>{0.0f, 0.5f}));
}

TEST(PixelLayerCompositingTest, DeepTargets) {
    PixelBuffer pixels(1, 1, {ColorMode::rgb, BitDepth::u16, 4});
    // Multiplying by 257 spreads a byte over the 16-bit range: 255 * 257 = 65535. The 200 stored
    // here loads back as exactly 200.0.
    const std::uint16_t samples[4] = {200 * 257, 100 * 257, 50 * 257, 65535};
    std::memcpy(pixels.pixel(0, 0), samples, sizeof samples);
    Layer layer(1, "deep", pixels);
    layer.set_opacity(0.5f);

    IsolatedClipGroupTargetDeep display({0, 0, 1, 1}, false, DeepDomain::display);
    draw(display, layer, {0, 0, 1, 1});
    // Deep colours use a 0 to 255 scale and stay unmultiplied, so the half opacity appears only in
    // alpha.
    EXPECT_EQ(display.colors[0], (DeepRgb{200.0f, 100.0f, 50.0f}));
    EXPECT_FLOAT_EQ(display.alpha[0], 0.5f);

    Layer bytes = solid_layer({255, 0, 128});
    IsolatedClipGroupTargetDeep linear({0, 0, 1, 1}, false, DeepDomain::linear);
    draw(linear, bytes, {0, 0, 1, 1});
    EXPECT_FLOAT_EQ(linear.colors[0][0], 255.0f);
    EXPECT_FLOAT_EQ(linear.colors[0][1], 0.0f);
    // In the linear domain the ends 0 and 255 stay fixed and the middle moves: sRGB 128 decodes to
    // about 0.216, and 0.216 * 255 is about 55.
    EXPECT_NEAR(linear.colors[0][2], 55.0f, 0.2f);
    EXPECT_FLOAT_EQ(linear.alpha[0], 1.0f);
}

// Deep targets run the same rule without rounding: 16-bit sources of
// byte × 257 load as the bytes themselves.
TEST(PixelLayerCompositingTest, DeepTable) {
    struct Case {
        const char* name;
        // Unlike the 8-bit table, the setup changes a layer that already exists, because the deep
        // cases all share the source colour (200, 50, 0).
        std::function<void(Layer&)> setup;
        DeepRgb backdrop;
        float backdrop_alpha;
        DeepRgb expected;
        float expected_alpha;
    };
    const DeepRgb gray{100.0f, 100.0f, 100.0f};
    // Multiply keeps its fraction here: 200 * 100 / 255 = 78.43, where the 8-bit rule gives 78. In
    // the channel case red is protected and becomes 200 * 0.5 = 100 when the alpha grows from 0.5
    // to 1.
    const std::vector<Case> cases = {
        {"opacity", [](Layer& l) { l.set_opacity(0.5f); }, gray, 1.0f, {150.0f, 75.0f, 50.0f}, 1.0f},
        {"fill", [](Layer& l) { l.set_fill_opacity(0.5f); }, gray, 1.0f, {150.0f, 75.0f, 50.0f}, 1.0f},
        {"multiply", [](Layer& l) { l.set_blend_mode(BlendMode::multiply); }, gray, 1.0f,
         {200.0f * 100.0f / 255.0f, 50.0f * 100.0f / 255.0f, 0.0f}, 1.0f},
        {"blend-if cut", [](Layer& l) { EXPECT_TRUE(l.set_blend_if(gray_range({210, 210, 255, 255}, {}), false)); },
         gray, 1.0f, gray, 1.0f},
        {"blend-if underlying cut",
         [](Layer& l) { EXPECT_TRUE(l.set_blend_if(gray_range({}, {0, 0, 90, 90}), false)); }, gray, 1.0f, gray, 1.0f},
        {"channel restriction", [](Layer& l) { l.set_restricted_channels(1); }, {200.0f, 10.0f, 10.0f}, 0.5f,
         {100.0f, 50.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        PixelBuffer pixels(1, 1, {ColorMode::rgb, BitDepth::u16, 3});
        const std::uint16_t samples[3] = {200 * 257, 50 * 257, 0};
        std::memcpy(pixels.pixel(0, 0), samples, sizeof samples);
        Layer layer(1, "deep", pixels);
        c.setup(layer);
        IsolatedClipGroupTargetDeep target({0, 0, 1, 1}, false, DeepDomain::display);
        // The backdrop is written straight into the target's colour and alpha arrays, so no
        // earlier draw can round it.
        target.colors[0] = c.backdrop;
        target.alpha[0] = c.backdrop_alpha;
        draw(target, layer, {0, 0, 1, 1});
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(target.colors[0][k], c.expected[k], 1e-3f) << c.name << " channel " << k;
        }
        EXPECT_FLOAT_EQ(target.alpha[0], c.expected_alpha) << c.name;
    }
}

TEST(PixelLayerCompositingTest, GivenUnderlyingSnapshotFeedsBlendIf) {
    PixelBuffer parent_pixels = filled_rgb8(1, 1, {200, 200, 200});
    const Rgb8PixelBufferTarget parent(parent_pixels, 1.0f, 0, 0);
    const CompositeSnapshotT<RgbColor> under(parent, {0, 0, 1, 1});
    Layer layer = solid_layer({10, 20, 30});
    ASSERT_TRUE(layer.set_blend_if(gray_range({}, {0, 0, 150, 150}), false));

    IsolatedClipGroupTarget8 empty({0, 0, 1, 1}, false, DeepDomain::display);
    // The parent's gray of 200 exceeds the limit of 150. The isolated target is empty itself, so
    // the cut can only come from the snapshot passed here.
    composite_pixel_layer(empty, layer, {0, 0, 1, 1}, nullptr, true, nullptr, &under, nullptr, false, nullptr, nullptr,
                          false);
    EXPECT_FLOAT_EQ(empty.alpha[0], 0.0f) << "cut by the colour below the isolated target";
    IsolatedClipGroupTarget8 alone({0, 0, 1, 1}, false, DeepDomain::display);
    draw(alone, layer, {0, 0, 1, 1});
    EXPECT_FLOAT_EQ(alone.alpha[0], 1.0f) << "nothing below: the underlying range passes";
}

TEST(PixelLayerCompositingTest, GroupMasksScaleTheLayer) {
    Layer group(5, "group", LayerKind::group);
    LayerMask mask;
    mask.bounds = {0, 0, 1, 1};
    mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
    mask.pixels.clear(128);
    group.set_mask(mask);
    PixelBuffer buffer = filled_rgb8(1, 1, {0, 0, 0});
    Rgb8PixelBufferTarget base(buffer, 1.0f, 0, 0);
    GroupMaskedTarget<Rgb8PixelBufferTarget> masked(base);
    // The mask is attached to the wrapper and not to the layer: white drawn through coverage 128 /
    // 255 over black gives 128. The entry refers to the group by pointer, so the group must
    // outlive the draw.
    masked.push_mask({&group, std::nullopt}, {0, 0, 1, 1});
    draw(masked, solid_layer({255, 255, 255}), {0, 0, 1, 1});
    EXPECT_EQ(base.sample_color(0, 0).color, (RgbColor{128, 128, 128}));
}

// Profiling is opt-in: the plain targets work without this method, while a target that has it is
// told about each pass. The method is const, so the list it appends to has to be mutable.
struct ProfiledTarget : Rgb8PerPixelTarget {
    using Rgb8PerPixelTarget::Rgb8PerPixelTarget;
    mutable std::vector<std::string> steps;
    void profile_compositor_step(const char* step, const Layer&, Rect, double) const { steps.emplace_back(step); }
};

TEST(PixelLayerCompositingTest, ContentPassIsReportedToProfilingTargets) {
    PixelBuffer buffer(1, 1, PixelFormat::rgb8());
    ProfiledTarget target(buffer, 0.0f);
    draw(target, solid_layer({1, 2, 3}), {0, 0, 1, 1});
    // A plain pixel layer reports a single step, and the colour check after it shows that
    // profiling does not change the drawing.
    EXPECT_EQ(target.steps, (std::vector<std::string>{"base_pixels"}));
    EXPECT_EQ(target.sample_color(0, 0).color, (RgbColor{1, 2, 3}));
}

// The row path must give the per-pixel rule's bytes: draw the same random
// layer through composite_pixel_layer (rows) and through the reference pass.
TEST(PixelLayerCompositingTest, RowPathMatchesPerPixelReference) {
    // A fixed seed repeats the same trials on each run with a given standard library, so the trial
    // number in a failure message is enough to find the case again.
    std::mt19937 random(7);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // The widths sit just below, at and above 16, with one long row added. Each is used in 40 of
    // the 240 trials.
    const int widths[] = {1, 7, 15, 16, 17, 301};
    for (int trial = 0; trial < 240; ++trial) {
        const int width = widths[trial % 6];
        const int height = pick(1, 3);
        const std::uint16_t channels = pick(0, 1) ? 4 : 3;
        PixelBuffer pixels(width, height, {ColorMode::rgb, BitDepth::u8, channels});
        for (std::uint8_t& b : pixels.data()) {
            b = static_cast<std::uint8_t>(pick(0, 255));
        }
        Layer layer(3, "random", pixels);
        // The bounds may start left of or above the target, so the drawn part often begins inside
        // the source rows.
        const Rect bounds{pick(-20, 20), pick(-1, 1), width, height};
        layer.set_bounds(bounds);
        BlendMode mode = static_cast<BlendMode>(pick(1, kBlendModeCount - 1));
        // Dissolve is replaced by normal here; its pixel pattern has its own test above.
        if (mode == BlendMode::dissolve) {
            mode = BlendMode::normal;
        }
        layer.set_blend_mode(mode);
        layer.set_opacity(pick(1, 100) / 100.0f);
        if (pick(0, 1)) {
            LayerMask mask;
            // Shifting the mask by up to three pixels leaves some layer columns outside it, so the
            // default colour is used in the same row as real mask values.
            mask.bounds = {bounds.x + pick(-3, 3), bounds.y, width, height};
            mask.pixels = PixelBuffer(width, height, PixelFormat::gray8());
            for (std::uint8_t& b : mask.pixels.data()) {
                b = static_cast<std::uint8_t>(pick(0, 255));
            }
            mask.default_color = static_cast<std::uint8_t>(pick(0, 1) * 255);
            mask.density = static_cast<std::uint8_t>(pick(0, 255));
            layer.set_mask(mask);
        }
        const Rect area_bounds{0, 0, 40, 3};
        const Rect window{pick(-5, 10), 0, pick(1, 60), 3};
        PixelBuffer backdrop(40, 3, PixelFormat::rgb8());
        for (std::uint8_t& b : backdrop.data()) {
            b = static_cast<std::uint8_t>(pick(0, 255));
        }
        std::vector<float> coverage(120);
        std::vector<float> base(120);
        for (std::size_t i = 0; i < coverage.size(); ++i) {
            // Exact zeros are drawn on purpose about a fifth of the time, so that pixels with
            // nothing below them appear next to partly covered ones.
            coverage[i] = pick(0, 4) == 0 ? 0.0f : pick(0, 100) / 100.0f;
            base[i] = pick(0, 3) == 0 ? 0.0f : pick(1, 100) / 100.0f;
        }

        // The layer can miss the window completely. The area is then empty, and neither the mask
        // plane nor the reference draw is attempted.
        const Rect area = intersect_rect(window, bounds);
        // The pass keeps only a raw pointer into this vector, so it is declared outside the block
        // that fills it and must live through the reference calls.
        std::vector<float> plane;
        PixelLayerPass<RgbColor> pass;
        pass.area = area;
        pass.opacity = layer.opacity();
        pass.mode = mode;
        if (layer.mask() && !area.empty()) {
            plane = build_mask_coverage_plane(layer, area, std::nullopt);
            pass.mask_plane = plane.data();
        }
        // The same prepared pass serves both target types, since the lambda is generic. It calls
        // the one-pixel routine directly and so bypasses the row path under test.
        const auto reference = [&](auto& target) {
            if (!area.empty()) {
                composite_content_per_pixel(target, pass, ContentFold{}, pixels, bounds);
            }
        };

        {
            PixelBuffer a = backdrop;
            PixelBuffer b = backdrop;
            Rgb8PixelBufferTarget rows(a, 0.0f, 0, 0);
            Rgb8PixelBufferTarget per_pixel(b, 0.0f, 0, 0);
            rows.coverage = coverage;
            per_pixel.coverage = coverage;
            draw(rows, layer, window);
            reference(per_pixel);
            // Bytes are compared exactly, with no tolerance. ASSERT ends the test at the first
            // mismatch, so the message names the earliest failing trial.
            ASSERT_EQ(a.const_bytes(), b.const_bytes()) << "trial " << trial << " mode " << int(mode);
            ASSERT_EQ(rows.coverage, per_pixel.coverage) << "trial " << trial;
        }
        // Both states of a clip group are tried: false records the base coverage while drawing,
        // and true clips the layer to the coverage already present.
        for (const bool base_drawn : {false, true}) {
            IsolatedClipGroupTarget8 rows(area_bounds, true, DeepDomain::display);
            rows.alpha = coverage;
            rows.base_coverage = base;
            rows.base_drawn = base_drawn;
            for (int i = 0; i < 120; ++i) {
                const std::uint8_t* p = backdrop.const_bytes().data() + i * 3;
                rows.colors[static_cast<std::size_t>(i)] = {p[0], p[1], p[2]};
            }
            // The copy is made after the state is filled and before anything is drawn, so the two
            // targets start out identical.
            IsolatedClipGroupTarget8 per_pixel = rows;
            draw(rows, layer, window);
            reference(per_pixel);
            // The comparison counts three bytes for each colour, so it relies on RgbColor being
            // tightly packed.
            ASSERT_EQ(std::memcmp(rows.colors.data(), per_pixel.colors.data(), rows.colors.size() * 3), 0)
                << "trial " << trial << " base drawn " << base_drawn;
            ASSERT_EQ(rows.alpha, per_pixel.alpha) << "trial " << trial << " base drawn " << base_drawn;
            ASSERT_EQ(rows.base_coverage, per_pixel.base_coverage) << "trial " << trial;
        }
    }
}

}  // namespace
}  // namespace velmor::render_detail
