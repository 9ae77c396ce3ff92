/*
 * Composites small hand-built layer lists and compares colour and coverage with values worked out
 * by hand. Lists run from bottom to top, so a clipped layer stands after its base. Most tests go
 * through render, which makes an RGB8 target one pixel high, fills it if a backdrop is given, runs
 * composite_layers and samples the result. The builders take and return layers by value, so calls
 * nest into trees. Two tests go round render: one composites into a float target and the other
 * asks for a group's silhouette.
 */
#include "render/render_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "render/compositing_target.h"

namespace velmor::render_detail {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGreen{0, 255, 0};
constexpr RgbColor kBlue{0, 0, 255};
constexpr RgbColor kYellow{255, 255, 0};

// The counter is shared by all tests in the program run, so ids are unique but depend on which
// tests ran before. No expectation may rest on a particular id.
std::uint64_t next_id() {
    static std::uint64_t id = 1;
    return id++;
}

// A layer of one colour over `bounds`; `channels` 3 gives an opaque RGB8 buffer.
Layer solid(Rect bounds, RgbColor c, std::uint8_t alpha = 255, int channels = 4) {
    PixelBuffer p(bounds.width, bounds.height, channels == 3 ? PixelFormat::rgb8() : PixelFormat::rgba8());
    // Bytes are indexed as tightly packed rows, pixel i starting at i * channels, which relies on
    // a buffer without row padding.
    std::uint8_t* d = p.data().data();
    for (int i = 0; i < bounds.width * bounds.height; ++i) {
        d[i * channels] = c.r;
        d[i * channels + 1] = c.g;
        d[i * channels + 2] = c.b;
        // A three-channel buffer has no alpha byte, so the alpha argument has no effect there.
        if (channels == 4) {
            d[i * 4 + 3] = alpha;
        }
    }
    Layer layer(next_id(), "solid", std::move(p));
    // The buffer carries a size but no position; the bounds place it in the document.
    layer.set_bounds(bounds);
    return layer;
}

// The first child is the bottom one. The default mode lets children blend with what lies below the
// group, while BlendMode::normal merges them on their own first, and many cases turn on that
// difference.
Layer group(std::vector<Layer> children, BlendMode mode = BlendMode::pass_through) {
    Layer g(next_id(), "group", LayerKind::group);
    g.set_blend_mode(mode);
    for (Layer& child : children) {
        g.add_child(std::move(child));
    }
    return g;
}

Layer clipped(Layer layer) {
    layer.set_clipped(true);
    return layer;
}

Layer with_opacity(Layer layer, float opacity) {
    layer.set_opacity(opacity);
    return layer;
}

// Mode 1 is shallow and 2 is deep, as the pass-through group cases below show.
Layer knocking_out(Layer layer, std::uint8_t mode) {
    set_layer_knockout(layer, mode);
    // Fill 0: the layer only reveals its backdrop.
    layer.set_fill_opacity(0.0f);
    return layer;
}

// Both vectors hold one entry per x, from left to right. An untouched pixel reads as black with
// coverage 0, so coverage is what tells it from painted black.
struct Rendered {
    std::vector<Rgb> colors;
    std::vector<float> coverage;
};

// Composites the list over a w × 1 target, optionally filled with an opaque colour first.
Rendered render(const std::vector<Layer>& layers, int w, std::optional<RgbColor> backdrop = std::nullopt) {
    PixelBuffer pixels(w, 1, PixelFormat::rgb8());
    Rgb8PixelBufferTarget target(pixels, 0.0f, 0, 0);
    // Stored at full alpha, so with a backdrop the coverage is 1 before the list is drawn and the
    // colour alone shows what the layers did.
    if (backdrop) {
        for (int x = 0; x < w; ++x) {
            target.store_color(x, 0, *backdrop, 1.0f);
        }
    }
    composite_layers(target, layers, {0, 0, w, 1}, nullptr, true, nullptr, nullptr, nullptr);
    Rendered out;
    for (int x = 0; x < w; ++x) {
        const auto s = target.sample_color(x, 0);
        out.colors.push_back({s.color.r, s.color.g, s.color.b});
        out.coverage.push_back(s.alpha);
    }
    return out;
}

// Colors and coverage need one entry per pixel of the target. The clipping test takes its target
// width from the length of colors, while the other tables use a width of 1.
struct Case {
    const char* name;
    std::vector<Layer> layers;
    std::optional<RgbColor> backdrop;
    std::vector<Rgb> colors;
    std::vector<float> coverage;
};

std::vector<Case> clipping_cases() {
    std::vector<Case> cases;
    // The green layer spans x 0 and 1 but its base covers just x 0, so pixel 1 stays unpainted.
    cases.push_back({"run confined to its base",
                     {solid({0, 0, 1, 1}, kBlue), clipped(solid({0, 0, 2, 1}, kGreen))},
                     std::nullopt,
                     {{0, 255, 0}, {0, 0, 0}},
                     {1.0f, 0.0f}});
    // The clipped layer rises to the base's coverage 128/255 and no further.
    cases.push_back({"partial base",
                     {solid({0, 0, 1, 1}, kBlue, 128), clipped(solid({0, 0, 2, 1}, kGreen))},
                     std::nullopt,
                     {{0, 255, 0}, {0, 0, 0}},
                     {128.0f / 255.0f, 0.0f}});
    Layer hidden = solid({0, 0, 1, 1}, kBlue);
    hidden.set_visible(false);
    // The run goes with its base: green does not fall through to the red backdrop as if it were
    // unclipped.
    cases.push_back({"hidden base hides the run",
                     {std::move(hidden), clipped(solid({0, 0, 1, 1}, kGreen))},
                     kRed,
                     {{255, 0, 0}},
                     {1.0f}});
    // Opacity 0 has to act like a hidden base. The base's pixels are still there, so a check on
    // visibility alone would let the run through.
    Layer transparent = solid({0, 0, 1, 1}, kBlue);
    transparent.set_opacity(0.0f);
    cases.push_back({"zero opacity base hides the run",
                     {std::move(transparent), clipped(solid({0, 0, 1, 1}, kGreen))},
                     kRed,
                     {{255, 0, 0}},
                     {1.0f}});
    // Bare layers of these kinds paint nothing and do not serve as a base either, so the green
    // layer draws unclipped over both pixels. A hidden pixel base differs: it suppresses its run.
    for (const LayerKind kind : {LayerKind::text, LayerKind::vector, LayerKind::smart_object, LayerKind::adjustment}) {
        cases.push_back({"clipped to a layer that is not drawn",
                         {Layer(next_id(), "other", kind), clipped(solid({0, 0, 2, 1}, kGreen))},
                         std::nullopt,
                         {{0, 255, 0}, {0, 255, 0}},
                         {1.0f, 1.0f}});
    }
    // Groups ignore the clipped flag, so green also reaches x 1, where the blue layer has no
    // pixels.
    cases.push_back({"clipped group draws unclipped",
                     {solid({0, 0, 1, 1}, kBlue), clipped(group({solid({0, 0, 2, 1}, kGreen)}, BlendMode::normal))},
                     std::nullopt,
                     {{0, 255, 0}, {0, 255, 0}},
                     {1.0f, 1.0f}});
    // The group becomes the base for what follows, replacing the blue layer. It covers just x 1,
    // so green appears there and x 0 keeps its blue.
    cases.push_back({"layers clip to a clipped group",
                     {solid({0, 0, 1, 1}, kBlue), clipped(group({solid({1, 0, 1, 1}, kRed)}, BlendMode::normal)),
                      clipped(solid({0, 0, 2, 1}, kGreen))},
                     std::nullopt,
                     {{0, 0, 255}, {0, 255, 0}},
                     {1.0f, 1.0f}});
    // There is no base beneath it, so the flag is ignored instead of hiding the layer.
    cases.push_back({"clipped layer at the bottom draws unclipped",
                     {clipped(solid({0, 0, 2, 1}, kGreen))},
                     std::nullopt,
                     {{0, 255, 0}, {0, 255, 0}},
                     {1.0f, 1.0f}});
    // The pass-through base multiplies red by gray 128 where it covers; the
    // half green then lands on that: 128 × 0.5 = 64, 255 × 0.5 = 127.5.
    Layer gray = solid({0, 0, 1, 1}, {128, 128, 128});
    gray.set_blend_mode(BlendMode::multiply);
    // At x 1 the group has no coverage, so the clipped green is cut away there and the red
    // backdrop survives unchanged.
    cases.push_back({"pass-through base reproduces its effect on the backdrop",
                     {group({std::move(gray)}), clipped(solid({0, 0, 2, 1}, kGreen, 128))},
                     kRed,
                     {{64, 128, 0}, {255, 0, 0}},
                     {1.0f, 1.0f}});
    return cases;
}

TEST(RenderTreeTest, ClippingRuns) {
    for (Case& c : clipping_cases()) {
        SCOPED_TRACE(c.name);
        const Rendered r = render(c.layers, static_cast<int>(c.colors.size()), c.backdrop);
        EXPECT_EQ(r.colors, c.colors);
        // These are exact float comparisons. A fraction such as 128/255 must come back bit for
        // bit, so an extra rounding step on the coverage path makes this fail.
        EXPECT_EQ(r.coverage, c.coverage);
    }
}

TEST(RenderTreeTest, KnockoutRevealsItsBackdrop) {
    std::vector<Case> cases;
    // The control case: the same opaque green without knockout simply covers what is below it.
    cases.push_back({"no knockout", {solid({0, 0, 1, 1}, kBlue), solid({0, 0, 1, 1}, kGreen, 255)}, kRed,
                     {{0, 255, 0}}, {1.0f}});
    // An opaque RGB bottom layer is what the list's knockout reveals.
    cases.push_back({"opaque bottom layer",
                     {solid({0, 0, 1, 1}, kRed, 255, 3), solid({0, 0, 1, 1}, kBlue),
                      knocking_out(solid({0, 0, 1, 1}, kGreen), 1)},
                     std::nullopt,
                     {{255, 0, 0}},
                     {1.0f}});
    // The bottom layer is RGBA8 here, and although its pixels are opaque it does not count as the
    // backdrop. The knockout therefore goes down to the yellow that the target held before the
    // list.
    cases.push_back({"target before the list",
                     {solid({0, 0, 1, 1}, kBlue), knocking_out(solid({0, 0, 1, 1}, kGreen), 2)},
                     kYellow,
                     {{255, 255, 0}},
                     {1.0f}});
    // Shallow reveals the backdrop where the pass-through group began, deep
    // the bottom of the stack.
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
        std::vector<Layer> layers;
        layers.push_back(solid({0, 0, 1, 1}, kRed, 255, 3));
        layers.push_back(solid({0, 0, 1, 1}, kBlue));
        // Yellow vanishes in both modes. Shallow then shows blue, the top of the stack when the
        // group began, and deep shows red, the opaque RGB8 layer at the bottom.
        layers.push_back(group({solid({0, 0, 1, 1}, kYellow), knocking_out(solid({0, 0, 1, 1}, kGreen), mode)}));
        cases.push_back({mode == 1 ? "shallow in a pass-through group" : "deep in a pass-through group",
                         std::move(layers),
                         std::nullopt,
                         {mode == 1 ? Rgb{0, 0, 255} : Rgb{255, 0, 0}},
                         {1.0f}});
    }
    // Inside an isolated group knockout reveals transparency.
    cases.push_back({"isolated group",
                     {solid({0, 0, 1, 1}, kBlue),
                      group({solid({0, 0, 1, 1}, kYellow), knocking_out(solid({0, 0, 1, 1}, kGreen), 1)},
                            BlendMode::normal)},
                     std::nullopt,
                     {{0, 0, 255}},
                     {1.0f}});
    // Without blend-clipped-elements a clipped layer's knockout does nothing.
    Layer base = solid({0, 0, 1, 1}, kBlue);
    base.layer_style().blend_clipped_elements = false;
    // The green layer has fill 0 and paints nothing of its own, so the yellow clipped beneath it
    // is what stays visible.
    cases.push_back({"clipped knockout ignored",
                     {std::move(base), clipped(solid({0, 0, 1, 1}, kYellow)),
                      clipped(knocking_out(solid({0, 0, 1, 1}, kGreen), 1))},
                     kRed,
                     {{255, 255, 0}},
                     {1.0f}});
    // With it a clipped knockout reveals the run's base.
    cases.push_back({"clipped knockout reveals the base",
                     {solid({0, 0, 1, 1}, kBlue), clipped(solid({0, 0, 1, 1}, kYellow)),
                      clipped(knocking_out(solid({0, 0, 1, 1}, kGreen), 1))},
                     kRed,
                     {{0, 0, 255}},
                     {1.0f}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered r = render(c.layers, 1, c.backdrop);
        EXPECT_EQ(r.colors, c.colors);
        EXPECT_EQ(r.coverage, c.coverage);
    }
}

TEST(RenderTreeTest, GroupsByKind) {
    std::vector<Case> cases;
    Layer filled = group({solid({0, 0, 1, 1}, kBlue)});
    // Half of 255 is 127.5, so red and blue both round up to 128.
    filled.set_fill_opacity(0.5f);
    // Fill below 1 isolates the group: blue at 0.5 over red.
    cases.push_back({"pass-through with fill 0.5", {std::move(filled)}, kRed, {{128, 0, 128}}, {1.0f}});
    Layer all_restricted = group({solid({0, 0, 1, 1}, kBlue)}, BlendMode::normal);
    // The mask is a set of bits: 7 holds back all three colour channels, so the opaque blue
    // changes nothing.
    all_restricted.set_restricted_channels(7);
    cases.push_back({"all channels restricted", {std::move(all_restricted)}, kRed, {{255, 0, 0}}, {1.0f}});
    Layer red_kept = group({solid({0, 0, 1, 1}, kGreen)}, BlendMode::normal);
    // With red held back, the backdrop's 255 stays in that channel while green and blue come from
    // the layer as 255 and 0, which makes yellow.
    red_kept.set_restricted_channels(1);
    cases.push_back({"red restricted", {std::move(red_kept)}, kRed, {{255, 255, 0}}, {1.0f}});
    // A bare adjustment layer passes through the compositor without changing the backdrop.
    Layer adjustment(next_id(), "adjustment", LayerKind::adjustment);
    cases.push_back({"adjustment layer", {std::move(adjustment)}, kRed, {{255, 0, 0}}, {1.0f}});
    // A group at opacity 0.5 in normal mode is merged as one layer.
    cases.push_back({"isolated group opacity",
                     {with_opacity(group({solid({0, 0, 1, 1}, kBlue), solid({0, 0, 1, 1}, kGreen, 128)},
                                         BlendMode::normal),
                                   0.5f)},
                     kRed,
                     // Inside: green 128/255 over blue → (0, 128, 127); then half over red.
                     {{128, 64, 64}},
                     {1.0f}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered r = render(c.layers, 1, c.backdrop);
        EXPECT_EQ(r.colors, c.colors);
        EXPECT_EQ(r.coverage, c.coverage);
    }
}

TEST(RenderTreeTest, ArtboardsPaintPaperInsideTheirBoard) {
    // The child is four pixels wide and the board covers x 1 and 2, so the board has to cut it on
    // both sides.
    Layer board = group({solid({0, 0, 4, 1}, kRed, 128)}, BlendMode::normal);
    LayerArtboard artboard;
    artboard.bounds = {1, 0, 2, 1};
    artboard.background = ArtboardBackground::white;
    board.set_artboard(artboard);
    // Red at 128/255 over the white paper: 255 × 127/255 for green and blue.
    const Rendered r = render({board}, 4);
    EXPECT_EQ(r.colors, (std::vector<Rgb>{{0, 0, 0}, {255, 127, 127}, {255, 127, 127}, {0, 0, 0}}));
    // The opaque paper brings the board to full coverage although the child is half transparent.
    EXPECT_EQ(r.coverage, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f}));

    // The board now starts at x 10, beyond the four-pixel target, so neither paper nor child may
    // leave a mark.
    artboard.bounds = {10, 0, 2, 1};
    board.set_artboard(artboard);
    const Rendered missed = render({board}, 4);
    EXPECT_EQ(missed.coverage, std::vector<float>(4, 0.0f));

    artboard.bounds = {1, 0, 2, 1};
    // Without paper the child's own colour and alpha come through: pure red at 128/255, with no
    // white mixed in.
    artboard.background = ArtboardBackground::transparent;
    board.set_artboard(artboard);
    const Rendered bare = render({board}, 4);
    EXPECT_EQ(bare.colors[1], (Rgb{255, 0, 0}));
    EXPECT_FLOAT_EQ(bare.coverage[1], 128.0f / 255.0f);
    // The board cuts its children off even when it has no paper.
    EXPECT_EQ(bare.coverage[0], 0.0f);
}

TEST(RenderTreeTest, StyledClipBaseDrawsLikeThePlainPathWithoutEffectOutput) {
    // No effect is rendered yet, so a base with an enabled effect must still
    // give the run exactly as an unstyled base does.
    auto layers = [](bool styled) {
        // Alpha 200 and opacity 0.7 give a coverage of about 0.55, so the two ways of drawing have
        // to agree on fractions and their rounding, not just on 0 and 1.
        Layer base = solid({0, 0, 2, 1}, kBlue, 200);
        base.set_opacity(0.7f);
        if (styled) {
            LayerColorOverlay overlay;
            overlay.enabled = true;
            // The enabled flag marks the base as styled, while opacity 0 leaves the overlay
            // nothing to add to the colour.
            overlay.opacity = 0.0f;
            base.layer_style().color_overlays.push_back(overlay);
        }
        return std::vector<Layer>{std::move(base), clipped(solid({1, 0, 1, 1}, kGreen, 100))};
    };
    const Rendered plain = render(layers(false), 2, kRed);
    const Rendered styled = render(layers(true), 2, kRed);
    EXPECT_EQ(plain.colors, styled.colors);
    EXPECT_EQ(plain.coverage, styled.coverage);
}

TEST(RenderTreeTest, DeepTargetsRenderTheSameTree) {
    std::vector<Layer> layers;
    layers.push_back(solid({0, 0, 2, 1}, kRed));
    layers.push_back(group({solid({0, 0, 1, 1}, kBlue)}, BlendMode::normal));
    // Changes the group just appended, so this has to come before the next push_back.
    layers.back().set_opacity(0.5f);
    layers.push_back(solid({1, 0, 1, 1}, kBlue));
    // Green spans both pixels, but its base is the blue layer at x 1, so pixel 0 shows the group's
    // result alone.
    layers.push_back(clipped(solid({0, 0, 2, 1}, kGreen, 128)));
    // Holds colours as floats, so a half stays 127.5 where the RGB8 target would give 128.
    IsolatedClipGroupTargetDeep deep({0, 0, 2, 1}, false, DeepDomain::display);
    composite_layers(deep, layers, {0, 0, 2, 1}, nullptr, true, nullptr, nullptr, nullptr);
    // Blue at 0.5 over red, unrounded.
    EXPECT_EQ(deep.colors[0], (DeepRgb{127.5f, 0.0f, 127.5f}));
    // Green 128/255 clipped to opaque blue.
    EXPECT_NEAR(deep.colors[1][1], 128.0f, 1e-3f);
    // The blue that green leaves uncovered: 255 × 127/255.
    EXPECT_NEAR(deep.colors[1][2], 127.0f, 1e-3f);
    EXPECT_EQ(deep.alpha, (std::vector<float>{1.0f, 1.0f}));
}

TEST(RenderTreeTest, GroupSilhouetteIsTheIsolatedChildren) {
    Layer g = group({solid({0, 0, 1, 1}, kBlue, 128), solid({1, 0, 1, 1}, kGreen)});
    // The rectangle is one pixel wider than the children, which makes room for an uncovered pixel
    // at x 2.
    const PixelBuffer s = group_silhouette_rgb8(g, {0, 0, 3, 1}, nullptr);
    // The result has four channels despite the name. This is an ASSERT because the alpha reads
    // below index byte 3.
    ASSERT_EQ(s.format(), PixelFormat::rgba8());
    EXPECT_EQ(s.width(), 3);
    // Colour is not multiplied by alpha: blue reads 255 although its alpha is 128.
    EXPECT_EQ(s.pixel(0, 0)[2], 255);
    EXPECT_EQ(s.pixel(0, 0)[3], 128);
    EXPECT_EQ(s.pixel(1, 0)[1], 255);
    EXPECT_EQ(s.pixel(2, 0)[3], 0);
}

}  // namespace
}  // namespace velmor::render_detail
