// Layer effects drawn by the compositor: small documents flattened at 8, 16
// and 32 bits against the effects' formulas, with masks, fill 0, clipping,
// groups, strips and a caching provider.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/sample_access.h"
#include "render/bevel_emboss.h"
#include "render/compositor.h"
#include "render/render_tree.h"
#include "render/soft_masks.h"
#include "render/stroke_effect.h"
#include "render/stroke_masks.h"
#include "support/layer_fixtures.h"

namespace velmor::render_detail {
namespace {

// Canvas width and height for the documents built by document_of. The probe tables index straight
// into the flattened pixels and Flat::at makes no check of its own, so probe coordinates have to
// stay within 0..39.
constexpr int kSide = 40;

// Colour is stored straight, not multiplied by alpha: a white fill with a = 128 still holds 255 in
// its colour bytes. The expected values worked out from kHalf rely on this.
PixelBuffer solid(int w, int h, RgbColor c, std::uint8_t a = 255) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.pixel(x, y);
            q[0] = c.r;
            q[1] = c.g;
            q[2] = c.b;
            q[3] = a;
        }
    }
    return p;
}

// A white opaque 10 × 10 square at (10, 10).
Layer square(std::uint64_t id = 1) { return test::placed_layer(id, solid(10, 10, {255, 255, 255}), 10, 10); }

// Size 0 and full opacity give a hard-edged shadow, so a probe is either pure red or clear. The
// angle points towards the light and the shadow falls the other way: 90 moves it straight down, 0
// moves it left, and 120 at distance 10 moves it by (5, 8.66), rounded to (5, 9). layer_conceals
// stays at its default, which the fill 0 cases depend on.
LayerDropShadow red_shadow(float angle, float distance) {
    LayerDropShadow s;
    s.enabled = true;
    s.blend_mode = BlendMode::normal;
    s.color = {255, 0, 0};
    s.opacity = 1.0f;
    s.angle_degrees = angle;
    s.distance = distance;
    s.size = 0.0f;
    return s;
}

// Opacity and blend mode keep their defaults. The probes expect the stroke's colour unmixed, so
// those defaults have to stay normal and fully opaque.
LayerStroke stroke_of(float size, LayerStrokePosition position, RgbColor color) {
    LayerStroke s;
    s.enabled = true;
    s.size = size;
    s.position = position;
    s.color = color;
    return s;
}

// Straight colour on the 0..255 scale in the document's domain, alpha 0..1.
struct Sample {
    float r, g, b, a;
};

// Keeps the flattened pixels together with what is needed to decode them. The domain matters only
// when deep is set; the 8-bit branch of at() never reads it.
struct Flat {
    PixelBuffer pixels;
    DeepDomain domain = DeepDomain::display;
    bool deep = false;

    // Brings the three depths to one scale so that a single expected Sample serves them all:
    // colour stays on 0..255 and alpha is divided down to 0..1. An alpha byte of 128 reads as
    // 0.502.
    [[nodiscard]] Sample at(int x, int y) const {
        if (!deep) {
            const std::uint8_t* p = pixels.pixel(x, y);
            return {float(p[0]), float(p[1]), float(p[2]), float(p[3]) / 255.0f};
        }
        // load_rgba_row takes the row before the column, the reverse of pixel(x, y). It delivers
        // alpha on the 0..255 scale too, hence the division on return.
        std::array<float, 4> v{};
        load_rgba_row(pixels, y, x, 1, domain, v);
        return {v[0], v[1], v[2], v[3] / 255.0f};
    }
};

// Chooses the compositor entry point by depth, so a table of cases runs through both the 8-bit
// path and the deep one. A 32-bit result is read as linear and is not converted for display; the
// expected mixes such as 127.5 therefore describe arithmetic done in the document's own domain.
Flat flatten(const Document& document) {
    const BitDepth depth = document.format().depth;
    if (depth == BitDepth::u8) {
        return {composite_document_rgba8(document, {0, 0, document.width(), document.height()}),
                DeepDomain::display, false};
    }
    return {Compositor{}.flatten_rgba_deep(document),
            depth == BitDepth::f32 ? DeepDomain::linear : DeepDomain::display, true};
}

// Layers are added in list order, the first one lowest. A backdrop must therefore come before the
// layer that blends with it, and a clipped layer after its base.
Document document_of(BitDepth depth, std::vector<Layer> layers) {
    Document document(kSide, kSide, PixelFormat{ColorMode::rgb, depth, 3});
    for (Layer& l : layers) {
        document.add_layer(std::move(l));
    }
    return document;
}

std::string text(const Sample& s) {
    return std::to_string(s.r) + "," + std::to_string(s.g) + "," + std::to_string(s.b) + " a " +
           std::to_string(s.a);
}

struct Probe {
    int x, y;
    Sample want;
};

// The layers come from a function and not a stored list, because run_cases builds a new document
// for each depth and document_of moves the layers out of the vector it receives. Fresh layers also
// keep one depth's render from influencing the next.
struct EffectCase {
    const char* name;
    std::function<std::vector<Layer>()> layers;
    std::vector<Probe> probes;
};

// Only the alpha of this value is compared: expect_sample skips colour when the wanted alpha is 0,
// so its black makes no claim about the bytes of a clear pixel.
constexpr Sample kClear{0, 0, 0, 0};
constexpr Sample kRed{255, 0, 0, 1};
constexpr Sample kWhite{255, 255, 255, 1};

// Colour within one level (8-bit rounding), alpha within 1/255; colour is
// not compared where nothing is drawn.
void expect_sample(const Sample& got, const Sample& want, const std::string& where) {
    // The extra 0.01 keeps a difference of exactly one level from failing through float rounding.
    // A wanted 127.5 can be stored at 8 bits only as 127 or 128, half a level away, and passes
    // either way.
    EXPECT_NEAR(got.a, want.a, 1.01f / 255.0f) << where << " got " << text(got);
    if (want.a > 0.0f) {
        EXPECT_NEAR(got.r, want.r, 1.01f) << where << " got " << text(got);
        EXPECT_NEAR(got.g, want.g, 1.01f) << where << " got " << text(got);
        EXPECT_NEAR(got.b, want.b, 1.01f) << where << " got " << text(got);
    }
}

// Flattens a case once per depth and reads its probes from that one result. The checks are
// EXPECTs, so a failing probe does not stop the rest, and the label carries case, depth and
// position to tell the failures apart.
void run_cases(const std::vector<EffectCase>& cases) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        for (const EffectCase& c : cases) {
            const Flat flat = flatten(document_of(depth, c.layers()));
            for (const Probe& p : c.probes) {
                expect_sample(flat.at(p.x, p.y), p.want,
                              std::string(c.name) + " at " + std::to_string(static_cast<int>(depth)) + " bits (" +
                                  std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            }
        }
    }
}

// Hides the document's columns left of x = 15.
LayerMask left_hiding_mask() {
    LayerMask mask;
    // The bounds cover the whole canvas, so mask coordinates equal document coordinates. Of the
    // square's columns 10..19, the mask hides 10..14 and leaves 15..19 showing.
    mask.bounds = {0, 0, kSide, kSide};
    mask.pixels = PixelBuffer(kSide, kSide, PixelFormat::gray8());
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            *mask.pixels.pixel(x, y) = x < 15 ? 0 : 255;
        }
    }
    return mask;
}

// Coverage of an alpha byte of 128, about 0.50196, so slightly more than a half. Writing 0.5 in
// its place would shift the expected values by a part of a level.
constexpr float kHalf = 128.0f / 255.0f;
constexpr float kHalfOver = kHalf + kHalf * (1.0f - kHalf);

TEST(LayerEffectsRender, ShadowsAndGlowsAtEveryDepth) {
    // The expected glow alpha one pixel out at size 4 comes from the shared falloff function, so
    // the last case checks where the glow lies and how it is composited, not the shape of the
    // curve. The 0 matches the glow's spread, which that case leaves at its default.
    const float glow_one_out = layer_style_falloff_alpha(1.0f, 4.0f, 0.0f);
    const std::vector<EffectCase> cases = {
        {"drop shadow at 90 degrees falls straight down",
         [] {
             Layer l = square();
             // The square covers rows 10..19, so at distance 10 its shadow covers rows 20..29 in
             // the same columns. Row 31 and columns 9 and 21 lie just beyond it and must stay
             // clear.
             l.layer_style().drop_shadows.push_back(red_shadow(90.0f, 10.0f));
             return std::vector<Layer>{l};
         },
         {{15, 25, kRed}, {15, 15, kWhite}, {15, 31, kClear}, {21, 25, kClear}, {9, 25, kClear}}},
        {"drop shadow at 120 degrees falls to the lower right (5, 9)",
         [] {
             Layer l = square();
             // Moved by (5, 9), the shadow covers columns 15..24 and rows 19..28. The probe at
             // (24, 28) is its last corner pixel; (14, 25) and (22, 29) are one pixel past its
             // left and bottom edges.
             l.layer_style().drop_shadows.push_back(red_shadow(120.0f, 10.0f));
             return std::vector<Layer>{l};
         },
         {{22, 25, kRed}, {24, 28, kRed}, {14, 25, kClear}, {22, 29, kClear}}},
        {"fill 0 with the layer concealing removes the shadow under it",
         [] {
             Layer l = square();
             // Fill 0 hides the layer's own pixels, but its shape still cuts the shadow. The
             // shadow covers rows 14..23 and the layer 10..19, so row 16 is removed and row 22,
             // below the layer, stays red.
             l.set_fill_opacity(0.0f);
             l.layer_style().drop_shadows.push_back(red_shadow(90.0f, 4.0f));
             return std::vector<Layer>{l};
         },
         {{15, 16, kClear}, {15, 22, kRed}}},
        {"fill 0 without concealing shows the shadow under the layer",
         [] {
             Layer l = square();
             l.set_fill_opacity(0.0f);
             LayerDropShadow s = red_shadow(90.0f, 4.0f);
             // Same geometry as the case above. With concealing off the shadow survives at row 16,
             // where the invisible layer would otherwise have cut it.
             s.layer_conceals = false;
             l.layer_style().drop_shadows.push_back(s);
             return std::vector<Layer>{l};
         },
         {{15, 16, kRed}, {15, 22, kRed}}},
        {"a half-transparent layer over its concealed shadow keeps the shadow at full strength",
         [] {
             Layer l = test::placed_layer(1, solid(10, 10, {255, 255, 255}, 128), 10, 10);
             l.layer_style().drop_shadows.push_back(red_shadow(90.0f, 4.0f));
             return std::vector<Layer>{l};
         },
         // The shadow of alpha k is drawn at k; the layer covers it at k.
         {{15, 16, {255, 255.0f * kHalf / kHalfOver, 255.0f * kHalf / kHalfOver, kHalfOver}}}},
        {"effects switched off draw nothing",
         [] {
             Layer l = square();
             l.layer_style().drop_shadows.push_back(red_shadow(90.0f, 10.0f));
             // The shadow itself is still enabled; the style's overall switch has to win over the
             // switch of the single effect.
             l.layer_style().effects_visible = false;
             return std::vector<Layer>{l};
         },
         {{15, 25, kClear}}},
        {"the mask shapes the shadow's source unless it hides effects",
         [] {
             Layer l = square();
             l.set_mask(left_hiding_mask());
             // The mask leaves columns 15..19 as the source, which angle 0 carries ten pixels left
             // to 5..9. An unmasked source would reach 0..9, so the clear pixel at column 3 shows
             // that the mask was applied before the shift.
             l.layer_style().drop_shadows.push_back(red_shadow(0.0f, 10.0f));
             return std::vector<Layer>{l};
         },
         {{7, 15, kRed}, {3, 15, kClear}, {12, 15, kClear}, {17, 15, kWhite}}},
        {"a mask that hides effects cuts the shadow's output",
         [] {
             Layer l = square();
             l.set_mask(left_hiding_mask());
             // Now the mask cuts the finished shadow and not its source. A shadow ten pixels left
             // of the square lies wholly left of column 15, so nothing of it is left, column 7
             // included, while the visible content at column 17 is untouched.
             l.layer_style().layer_mask_hides_effects = true;
             l.layer_style().drop_shadows.push_back(red_shadow(0.0f, 10.0f));
             return std::vector<Layer>{l};
         },
         {{7, 15, kClear}, {3, 15, kClear}, {17, 15, kWhite}}},
        {"an outer glow of size 0 draws nothing, even with a spread",
         [] {
             Layer l = square();
             LayerOuterGlow g;
             g.enabled = true;
             g.opacity = 1.0f;
             g.size = 0.0f;
             g.spread = 50.0f;
             l.layer_style().outer_glows.push_back(g);
             return std::vector<Layer>{l};
         },
         {{9, 15, kClear}, {15, 15, kWhite}}},
        {"a precise outer glow falls off outside and is hidden under the opaque layer",
         [] {
             Layer l = square();
             LayerOuterGlow g;
             g.enabled = true;
             g.opacity = 1.0f;
             g.blend_mode = BlendMode::normal;
             g.color = {0, 0, 255};
             // Column 9 is one pixel outside the square and takes the alpha computed above. Column
             // 4 is six pixels out, beyond the size of 4, and must be clear.
             g.size = 4.0f;
             g.technique = LayerGlowTechnique::precise;
             l.layer_style().outer_glows.push_back(g);
             return std::vector<Layer>{l};
         },
         {{9, 15, {0, 0, 255, glow_one_out}}, {15, 15, kWhite}, {4, 15, kClear}}},
    };
    run_cases(cases);
}

TEST(LayerEffectsRender, InteriorEffectsFoldIntoTheLayerAtEveryDepth) {
    const std::vector<EffectCase> cases = {
        {"a colour overlay at opacity 0.5",
         [] {
             Layer l = square();
             LayerColorOverlay o;
             o.enabled = true;
             o.color = {255, 0, 0};
             // Half red over white: green and blue drop to 255 × 0.5 = 127.5 while red stays at
             // 255. The alpha remains 1 because an overlay recolours the layer and adds no
             // coverage.
             o.opacity = 0.5f;
             l.layer_style().color_overlays.push_back(o);
             return std::vector<Layer>{l};
         },
         {{15, 15, {255, 127.5f, 127.5f, 1}}, {5, 5, kClear}}},
        {"an inner shadow from above darkens the top rows",
         [] {
             Layer l = square();
             LayerInnerShadow s;
             s.enabled = true;
             s.blend_mode = BlendMode::normal;
             s.opacity = 1.0f;
             s.angle_degrees = 90.0f;
             // The shadow's edge moves three rows down into the square, so rows 10..12 turn black
             // and row 13 is the first white one. Size 0 leaves no soft row in between. The colour
             // is not set here, so the default must be black.
             s.distance = 3.0f;
             s.size = 0.0f;
             l.layer_style().inner_shadows.push_back(s);
             return std::vector<Layer>{l};
         },
         {{15, 10, {0, 0, 0, 1}}, {15, 12, {0, 0, 0, 1}}, {15, 13, kWhite}, {15, 19, kWhite}}},
        {"a precise inner glow of size 9 is 0.5 five pixels in",
         [] {
             Layer l = test::placed_layer(1, solid(24, 24, {255, 255, 255}), 8, 8);
             LayerInnerGlow g;
             g.enabled = true;
             g.blend_mode = BlendMode::normal;
             g.color = {255, 0, 0};
             g.opacity = 1.0f;
             g.technique = LayerGlowTechnique::precise;
             // The square starts at column 8, whose edge distance is 1, so column 12 is at
             // distance 5 and the strength is (10 − 5) / 10 = 0.5. Half red over white gives
             // 127.5. The centre is at distance 13, where the strength has reached 0.
             g.size = 9.0f;
             g.range = 50.0f;
             l.layer_style().inner_glows.push_back(g);
             return std::vector<Layer>{l};
         },
         {{12, 20, {255, 127.5f, 127.5f, 1}}, {20, 20, kWhite}}},
        {"a pattern overlay whose pattern the store lacks leaves the layer",
         [] {
             Layer l = square();
             LayerPatternOverlay p;
             p.enabled = true;
             p.pattern_id = "missing";
             l.layer_style().pattern_overlays.push_back(p);
             return std::vector<Layer>{l};
         },
         {{15, 15, kWhite}}},
        {"a multiply layer at fill 1 multiplies the backdrop before its shadow and covers the shadow",
         [] {
             Layer back = test::placed_layer(1, solid(kSide, kSide, {255, 255, 255}));
             Layer l = test::placed_layer(2, solid(10, 10, {255, 0, 255}), 10, 10, BlendMode::multiply);
             // At distance 0 the red shadow lies exactly under the magenta layer. Had the layer
             // multiplied over that shadow the result would be red, (255, 0, 255) × (255, 0, 0);
             // the expected magenta shows that it multiplied with the white backdrop alone.
             l.layer_style().drop_shadows.push_back(red_shadow(90.0f, 0.0f));
             return std::vector<Layer>{back, l};
         },
         {{15, 15, {255, 0, 255, 1}}}},
        {"at fill 0.99 it multiplies over its shadow",
         [] {
             Layer back = test::placed_layer(1, solid(kSide, kSide, {255, 255, 255}));
             Layer l = test::placed_layer(2, solid(10, 10, {255, 0, 255}), 10, 10, BlendMode::multiply);
             // Any fill below 1 changes the order: the shadow is drawn first and the layer
             // multiplies over it, which gives red. The remaining 1 % moves no channel here, since
             // the shadow itself is red.
             l.set_fill_opacity(0.99f);
             LayerDropShadow s = red_shadow(90.0f, 0.0f);
             // Concealing has to be off, or the layer's shape would cut the shadow away before the
             // multiply could meet it.
             s.layer_conceals = false;
             l.layer_style().drop_shadows.push_back(s);
             return std::vector<Layer>{back, l};
         },
         {{15, 15, kRed}}},
        {"a group's style draws the shadow of its flattened content",
         [] {
             Layer group(5, "group", LayerKind::group);
             // The group has no pixels of its own, so the shadow takes its shape from the child:
             // rows 10..19 moved down to 20..29.
             group.children().push_back(square(6));
             group.layer_style().drop_shadows.push_back(red_shadow(90.0f, 10.0f));
             return std::vector<Layer>{group};
         },
         {{15, 25, kRed}, {15, 15, kWhite}}},
        {"a pass-through group's style draws around and over its children",
         [] {
             Layer group(5, "group", LayerKind::group);
             // A pass-through group blends its children straight into the backdrop, yet its style
             // still needs their joint shape. The outside stroke takes rows 8 and 9, the overlay
             // turns the white child green, and row 6 lies beyond the stroke.
             group.set_blend_mode(BlendMode::pass_through);
             group.children().push_back(square(6));
             group.layer_style().drop_shadows.push_back(red_shadow(90.0f, 10.0f));
             group.layer_style().strokes.push_back(stroke_of(2.0f, LayerStrokePosition::outside, {0, 0, 255}));
             LayerColorOverlay green;
             green.enabled = true;
             green.color = {0, 255, 0};
             group.layer_style().color_overlays.push_back(green);
             return std::vector<Layer>{group};
         },
         {{15, 25, kRed}, {15, 8, {0, 0, 255, 1}}, {15, 15, {0, 255, 0, 1}}, {15, 6, kClear}}},
    };
    run_cases(cases);
}

// Opacity and blend mode stay at their defaults, and the tests expect the result to be pure red.
// They differ only in how much of the layer's shape the overlay covers.
LayerColorOverlay red_overlay() {
    LayerColorOverlay o;
    o.enabled = true;
    o.color = {255, 0, 0};
    return o;
}

// Where the layer's colour cannot take them (fill below 1, blend-if), the
// interior effects are passes of their own over the composited layer.
TEST(LayerEffectsRender, InteriorPassesWhereFoldingCannot) {
    const std::vector<EffectCase> cases = {
        {"a colour overlay at fill 0.5 replaces the colour where the layer is opaque",
         [] {
             Layer l = square();
             // The content alone would be white at alpha 0.5. The overlay is not scaled by fill,
             // so it covers at alpha 1 and no white remains. Columns 9 and 20 check that it does
             // not spill past the square.
             l.set_fill_opacity(0.5f);
             l.layer_style().color_overlays.push_back(red_overlay());
             return std::vector<Layer>{l};
         },
         {{15, 15, kRed}, {10, 19, kRed}, {9, 15, kClear}, {20, 15, kClear}}},
        {"at fill 0 the overlay is drawn at the layer's coverage",
         [] {
             Layer l = test::placed_layer(1, solid(10, 10, {255, 255, 255}, 128), 10, 10);
             // Fill 0 removes the content altogether, but the byte alpha of 128 still counts as
             // shape. The overlay is therefore drawn at 128 / 255 and not at full strength.
             l.set_fill_opacity(0.0f);
             l.layer_style().color_overlays.push_back(red_overlay());
             return std::vector<Layer>{l};
         },
         {{15, 15, {255, 0, 0, kHalf}}, {9, 15, kClear}}},
        {"a gradient transparent everywhere leaves the layer",
         [] {
             Layer l = square();
             l.set_fill_opacity(0.5f);
             LayerGradientFill g;
             g.enabled = true;
             // Both alpha stops have opacity 0, so the gradient is clear along its whole length
             // and the content at fill 0.5 must come through unchanged. The gradient's colours
             // must leave no trace.
             g.gradient.definition.alpha_stops = {{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
             l.layer_style().gradient_fills.push_back(g);
             return std::vector<Layer>{l};
         },
         {{15, 15, {255, 255, 255, 0.5f}}}},
        {"a pattern the store lacks draws nothing",
         [] {
             Layer l = square();
             l.set_fill_opacity(0.5f);
             LayerPatternOverlay p;
             p.enabled = true;
             p.pattern_id = "missing";
             l.layer_style().pattern_overlays.push_back(p);
             return std::vector<Layer>{l};
         },
         {{15, 15, {255, 255, 255, 0.5f}}}},
        {"an inner shadow at fill 0 darkens the top rows only",
         [] {
             Layer l = square();
             // With the content gone, the black rows 10..12 get their alpha from the shadow pass
             // alone, and below them the square stays clear.
             l.set_fill_opacity(0.0f);
             LayerInnerShadow s;
             s.enabled = true;
             s.blend_mode = BlendMode::normal;
             s.opacity = 1.0f;
             s.angle_degrees = 90.0f;
             s.distance = 3.0f;
             s.size = 0.0f;
             l.layer_style().inner_shadows.push_back(s);
             return std::vector<Layer>{l};
         },
         {{15, 11, {0, 0, 0, 1}}, {15, 14, kClear}}},
        {"an inner glow with a gradient takes its alpha from the stops at 1 - strength",
         [] {
             Layer l = test::placed_layer(1, solid(24, 24, {255, 255, 255}), 8, 8);
             l.set_fill_opacity(0.0f);
             LayerInnerGlow g;
             g.enabled = true;
             g.blend_mode = BlendMode::normal;
             g.opacity = 1.0f;
             g.technique = LayerGlowTechnique::precise;
             g.size = 9.0f;
             g.range = 50.0f;
             LayerStyleGradient gradient;
             gradient.definition.color_stops = {{0.0f, {255, 0, 0}, 0.5f}, {1.0f, {255, 0, 0}, 0.5f}};
             // Opaque where the strength is 0.5 (position 0.5), clear at the edge and the centre.
             gradient.definition.alpha_stops = {{0.0f, 0.0f, 0.5f}, {0.5f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
             // At (12, 20) the strength is 0.5, so the gradient is read at 1 − 0.5 and gives alpha
             // 1; multiplying by the strength as well would leave 0.5. At the centre the strength
             // is 0, the position is 1, and the last stop makes it clear.
             g.gradient = gradient;
             l.layer_style().inner_glows.push_back(g);
             return std::vector<Layer>{l};
         },
         {{12, 20, kRed}, {20, 20, kClear}}},
    };
    run_cases(cases);
}

TEST(LayerEffectsRender, AStrokeKnockoutOfZeroProtectsThePixelFromInteriorPasses) {
    const Layer l = square();
    PixelBuffer out(kSide, kSide, PixelFormat::rgba8());
    Rgba8PixelBufferTarget target(out, 0, 0);
    StrokeKnockoutPlane knockout;
    // A one-pixel plane with factor 0 at (15, 15). The neighbour at (16, 15) lies outside the
    // plane's rectangle and must be drawn as though there were no knockout.
    knockout.rect = {15, 15, 1, 1};
    knockout.plane = {0.0f};
    const Rect region{0, 0, kSide, kSide};
    const Rect bounds{10, 10, 10, 10};
    // The effect functions are called directly and the layer itself is never drawn, so whatever
    // appears in the buffer comes from the two interior passes.
    render_color_overlay(target, l, l.pixels(), region, bounds, red_overlay(), std::nullopt, &knockout);
    LayerInnerShadow shadow;
    shadow.enabled = true;
    shadow.size = 0.0f;
    shadow.distance = 20.0f;  // the whole square in shadow
    shadow.opacity = 1.0f;
    render_inner_shadow(target, l, l.pixels(), region, bounds, shadow, std::nullopt, nullptr, 0, &knockout);
    // Beside it the red overlay, then the shadow multiplied over it in black.
    EXPECT_EQ(out.pixel(15, 15)[3], 0);
    EXPECT_EQ(out.pixel(16, 15)[0], 0);
    EXPECT_EQ(out.pixel(16, 15)[3], 255);
    // A second buffer takes the overlay without the shadow. It shows that the neighbour was red at
    // 255 first, so the 0 read above is the shadow's multiply and not an overlay that failed to
    // draw.
    PixelBuffer overlay_only(kSide, kSide, PixelFormat::rgba8());
    Rgba8PixelBufferTarget second(overlay_only, 0, 0);
    render_color_overlay(second, l, l.pixels(), region, bounds, red_overlay(), std::nullopt, &knockout);
    EXPECT_EQ(overlay_only.pixel(16, 15)[0], 255);
    EXPECT_EQ(overlay_only.pixel(15, 15)[3], 0);
}

TEST(LayerEffectsRender, StrokesAtEveryDepth) {
    constexpr Sample kBlue{0, 0, 255, 1};
    const std::vector<EffectCase> cases = {
        {"an outside stroke of size 3 rings the square",
         [] {
             Layer l = square();
             // Three pixels outside the square are rows 7..9, with row 6 the first clear one.
             // Column 20 checks the right side, and the corner pixel at (10, 10) that the stroke
             // does not reach inwards.
             l.layer_style().strokes.push_back(stroke_of(3.0f, LayerStrokePosition::outside, {255, 0, 0}));
             return std::vector<Layer>{l};
         },
         {{15, 9, kRed}, {15, 7, kRed}, {15, 6, kClear}, {20, 15, kRed}, {15, 15, kWhite}, {10, 10, kWhite}}},
        {"an inside stroke of size 2 stays inside",
         [] {
             Layer l = square();
             l.layer_style().strokes.push_back(stroke_of(2.0f, LayerStrokePosition::inside, {255, 0, 0}));
             return std::vector<Layer>{l};
         },
         {{15, 10, kRed}, {15, 11, kRed}, {15, 12, kWhite}, {15, 9, kClear}}},
        {"a centred stroke of size 4 takes two pixels each side",
         [] {
             Layer l = square();
             // The width is split evenly: rows 8 and 9 outside the edge, rows 10 and 11 inside it.
             // Rows 7 and 12 are the first ones untouched.
             l.layer_style().strokes.push_back(stroke_of(4.0f, LayerStrokePosition::center, {255, 0, 0}));
             return std::vector<Layer>{l};
         },
         {{15, 8, kRed}, {15, 11, kRed}, {15, 7, kClear}, {15, 12, kWhite}}},
        {"the first stroke of the list lies on top and knocks the later one out",
         [] {
             Layer l = square();
             l.layer_style().strokes.push_back(stroke_of(2.0f, LayerStrokePosition::outside, {0, 0, 255}));
             // The red stroke alone would fill rows 6..9. The blue one, earlier in the list, owns
             // rows 8 and 9, so red shows only in 6 and 7, and row 5 is clear.
             l.layer_style().strokes.push_back(stroke_of(4.0f, LayerStrokePosition::outside, {255, 0, 0}));
             return std::vector<Layer>{l};
         },
         {{15, 8, kBlue}, {15, 9, kBlue}, {15, 7, kRed}, {15, 5, kClear}}},
        {"at fill 0 the stroke is drawn without the content",
         [] {
             Layer l = square();
             l.set_fill_opacity(0.0f);
             l.layer_style().strokes.push_back(stroke_of(2.0f, LayerStrokePosition::inside, {255, 0, 0}));
             return std::vector<Layer>{l};
         },
         {{15, 10, kRed}, {15, 15, kClear}}},
        {"a half-opaque inside stroke over the content knocks the content out beneath it",
         [] {
             Layer l = square();
             LayerStroke s = stroke_of(2.0f, LayerStrokePosition::inside, {255, 0, 0});
             // Plain compositing of half red over the white content would give (255, 127.5, 127.5)
             // at alpha 1. Because the content is knocked out under the stroke, the pixel keeps
             // pure red at alpha 0.5.
             s.opacity = 0.5f;
             l.layer_style().strokes.push_back(s);
             return std::vector<Layer>{l};
         },
         {{15, 10, {255, 0, 0, 0.5f}}, {15, 15, kWhite}}},
    };
    run_cases(cases);
}

// Sets no more than the size. The tests below depend on the defaults for the rest: an inner bevel,
// lit from the upper left, with both highlight and shadow visible.
LayerBevelEmboss inner_bevel(float size) {
    LayerBevelEmboss b;
    b.enabled = true;
    b.size = size;
    return b;
}

// A mid-grey 20 × 20 square at (10, 10) carrying `bevel`, flattened at `depth`.
Flat bevelled(const LayerBevelEmboss& bevel, BitDepth depth = BitDepth::u8) {
    // Mid-grey leaves room to move both ways, so a highlight and a shadow can each be measured.
    // The square covers 10..29 on both axes. Passing a default LayerBevelEmboss gives the plain
    // reference through the same path.
    Layer l = test::placed_layer(1, solid(20, 20, {128, 128, 128}), 10, 10);
    l.layer_style().bevels.push_back(bevel);
    return flatten(document_of(depth, {l}));
}

// Compares the raw bytes of the whole image without decoding them, so both images must have been
// flattened at the same depth for the answer to mean anything.
bool same_flat(const Flat& a, const Flat& b) { return std::ranges::equal(a.pixels.data(), b.pixels.data()); }

TEST(LayerEffectsRender, BevelLightsTheEdgeTowardsTheLightAtEveryDepth) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        // Light from the upper left (120 degrees): the top edge is lit, the bottom edge shaded.
        const Flat flat = bevelled(inner_bevel(4.0f), depth);
        const Flat plain = bevelled(LayerBevelEmboss{}, depth);
        // A margin of ten levels keeps rounding from passing as a lit edge. The centre pixel
        // checked below is far further from the edges than the size of 4, so it lies on flat
        // ground and has to match the plain layer.
        EXPECT_GT(flat.at(20, 10).g, plain.at(20, 10).g + 10.0f) << static_cast<int>(depth);
        EXPECT_LT(flat.at(20, 29).g, plain.at(20, 29).g - 10.0f) << static_cast<int>(depth);
        EXPECT_NEAR(flat.at(20, 20).g, plain.at(20, 20).g, 0.01f) << static_cast<int>(depth);
        EXPECT_FLOAT_EQ(flat.at(5, 5).a, 0.0f);  // an inner bevel stays inside
    }
}

TEST(LayerEffectsRender, BevelCasesThatDrawNothingOrTheSame) {
    const Flat plain = bevelled(LayerBevelEmboss{});
    LayerBevelEmboss none = inner_bevel(4.0f);
    none.highlight_opacity = 0.0f;
    none.shadow_opacity = 0.0f;
    EXPECT_TRUE(same_flat(bevelled(none), plain));
    LayerBevelEmboss stroke_emboss = inner_bevel(4.0f);
    // This style shapes the layer's stroke, and bevelled() adds none, so there is nothing to
    // emboss and the output must match byte for byte.
    stroke_emboss.style = BevelEmbossStyleKind::stroke_emboss;
    EXPECT_TRUE(same_flat(bevelled(stroke_emboss), plain));
    // Only shadows: nothing lighter than the layer.
    LayerBevelEmboss shadows = inner_bevel(4.0f);
    shadows.highlight_opacity = 0.0f;
    const Flat dark = bevelled(shadows);
    // Row 10 is the edge facing the light. Without a highlight it keeps the plain value, while row
    // 29 on the far side still darkens.
    EXPECT_FLOAT_EQ(dark.at(20, 10).g, plain.at(20, 10).g);
    EXPECT_LT(dark.at(20, 29).g, plain.at(20, 29).g);
    // From straight above, flat areas and the slopes' lit side stay; depth is capped at 10.
    LayerBevelEmboss above = inner_bevel(4.0f);
    above.altitude_degrees = 90.0f;
    const Flat top = bevelled(above);
    EXPECT_FLOAT_EQ(top.at(20, 20).g, plain.at(20, 20).g);
    LayerBevelEmboss deep = inner_bevel(4.0f);
    deep.depth = 10.0f;
    LayerBevelEmboss deeper = deep;
    deeper.depth = 20.0f;
    EXPECT_TRUE(same_flat(bevelled(deep), bevelled(deeper)));
    // Outer bevels, embosses and softened or chiselled bevels draw outside or soften, never fail.
    for (const BevelEmbossStyleKind style : {BevelEmbossStyleKind::outer_bevel, BevelEmbossStyleKind::emboss,
                                             BevelEmbossStyleKind::pillow_emboss}) {
        for (const BevelTechnique technique :
             {BevelTechnique::smooth, BevelTechnique::chisel_hard, BevelTechnique::chisel_soft}) {
            LayerBevelEmboss b = inner_bevel(5.0f);
            b.style = style;
            b.technique = technique;
            b.soften = 3.0f;
            const Flat f = bevelled(b);
            // Column 8 is two pixels left of the square and within the size of 5. Alpha above 0
            // there means the effect drew beyond the layer's own coverage, which an inner bevel
            // does not do.
            EXPECT_GT(f.at(8, 20).a, 0.0f) << static_cast<int>(style) << " " << static_cast<int>(technique);
        }
    }
}

// Light from the upper left: an emboss lights the rise just above the top
// edge; a pillow emboss lights its outer part from the opposite side, so
// that rise is shaded, while inside both light the top edge.
TEST(LayerEffectsRender, PillowEmbossLightsItsOuterPartFromTheOtherSide) {
    LayerBevelEmboss emboss = inner_bevel(6.0f);
    emboss.style = BevelEmbossStyleKind::emboss;
    LayerBevelEmboss pillow = emboss;
    pillow.style = BevelEmbossStyleKind::pillow_emboss;
    const Flat e = bevelled(emboss);
    const Flat p = bevelled(pillow);
    const Flat plain = bevelled(LayerBevelEmboss{});
    // The alpha is asserted first because the colour of a clear pixel means nothing. Row 9 is just
    // outside the square, so what is read there is the effect's own light or dark colour and none
    // of the grey.
    ASSERT_GT(e.at(20, 9).a, 0.0f);
    ASSERT_GT(p.at(20, 9).a, 0.0f);
    EXPECT_GT(e.at(20, 9).r, 200.0f) << text(e.at(20, 9));
    EXPECT_LT(p.at(20, 9).r, 50.0f) << text(p.at(20, 9));
    EXPECT_GT(e.at(20, 10).g, plain.at(20, 10).g);
    EXPECT_GT(p.at(20, 10).g, plain.at(20, 10).g);
}

TEST(LayerEffectsRender, BevelKernels) {
    // Pairs of soften and expected peak. Below half a pixel there is no blur (0), the smallest
    // real blur is 2, sizes in between are rounded (5.4 gives 5), and large ones are held at 16.
    const std::vector<std::pair<float, int>> peaks = {{0.4f, 0}, {1.0f, 2}, {2.0f, 2}, {3.0f, 3}, {5.4f, 5},
                                                      {30.0f, 16}};
    for (const auto& [soften, peak] : peaks) {
        EXPECT_EQ(bevel_soften_tent_peak(soften), peak) << soften;
    }
    const std::vector<float> plane = {1, 2, 3, 4, 5, 6};
    // A peak of 1 is a single weight and returns the plane as it was; a peak of 0 is no kernel at
    // all and returns an empty plane.
    EXPECT_EQ(blur_bevel_shading_plane(plane, 3, 2, 1), plane);
    EXPECT_TRUE(blur_bevel_shading_plane(plane, 3, 2, 0).empty());
    EXPECT_TRUE(blur_bevel_shading_plane(plane, 3, 2, 2).empty());  // 3 − 4 + 2 = 1 wide, 0 high
    std::vector<float> impulse(25, 0.0f);
    impulse[12] = 1.0f;
    // Peak 2 has weights 1, 2, 1 over 4 on each axis. Only positions where the whole kernel fits
    // are returned, so 5 × 5 shrinks to 5 − 4 + 2 = 3 on a side: nine values, with the impulse at
    // index 4.
    const std::vector<float> tent = blur_bevel_shading_plane(impulse, 5, 5, 2);
    ASSERT_EQ(tent.size(), 9u);
    EXPECT_FLOAT_EQ(tent[4], 0.25f);   // (2/4)²
    EXPECT_FLOAT_EQ(tent[0], 0.0625f);  // (1/4)²
    // Depth below 1 % and a linear contour: the relief is still scaled by size.
    LayerBevelEmboss b = inner_bevel(4.0f);
    EXPECT_FLOAT_EQ(bevel_contour_slope_gain(b), 1.0f);
    b.contour.enabled = true;
    b.contour.range = 0.25f;
    // The gain is the inverse of the range, 1 / 0.25 = 4. Without an enabled contour it is 1. For
    // an outer bevel the contour remaps the height instead, so the gain returns to 1.
    EXPECT_FLOAT_EQ(bevel_contour_slope_gain(b), 4.0f);
    b.style = BevelEmbossStyleKind::outer_bevel;
    EXPECT_TRUE(bevel_contour_remaps_height(b));
    EXPECT_FLOAT_EQ(bevel_contour_slope_gain(b), 1.0f);
}

// A base with a colour overlay and a layer clipped to its left half.
std::vector<Layer> clipped_run(bool blend_clipped, bool blend_interior) {
    Layer base = square(1);
    LayerColorOverlay o;
    o.enabled = true;
    o.color = {255, 0, 0};
    base.layer_style().color_overlays.push_back(o);
    // These two flags alone decide whether the red overlay lies above or below the clipped green
    // layer. Both are set explicitly so that the cases do not depend on the defaults.
    base.layer_style().blend_clipped_elements = blend_clipped;
    base.layer_style().blend_interior_elements = blend_interior;
    Layer clipped = test::placed_layer(2, solid(5, 10, {0, 255, 0}), 10, 10);
    // The clipped layer covers columns 10..14 and has to come directly after its base in the list.
    // A probe at column 12 meets both layers, and one at column 17 meets the base only.
    clipped.set_clipped(true);
    return {base, clipped};
}

TEST(LayerEffectsRender, ClippedLayersLieOverOrUnderTheBasesOverlay) {
    const std::vector<EffectCase> cases = {
        {"clipped elements blend with the overlay: it covers them",
         [] { return clipped_run(true, false); },
         {{12, 15, kRed}, {17, 15, kRed}, {25, 15, kClear}}},
        {"folded under the clipped layers", [] { return clipped_run(false, true); },
         {{12, 15, {0, 255, 0, 1}}, {17, 15, kRed}, {25, 15, kClear}}},
    };
    run_cases(cases);
}

TEST(LayerEffectsRender, PatternOverlayRepeatsItsTile) {
    Document document = document_of(BitDepth::u8, {square()});
    PatternResource tile;
    tile.id = "tile";
    tile.pixels = PixelBuffer(2, 1, PixelFormat::rgba8());
    const std::array<std::uint8_t, 8> bytes{0, 0, 255, 255, 0, 255, 0, 255};
    // The tile is one row of two pixels, blue then green, as eight bytes in RGBA order. Being one
    // pixel high, it gives the same colours on each row it covers.
    std::copy(bytes.begin(), bytes.end(), tile.pixels.data().begin());
    document.metadata().pattern_store.patterns.push_back(tile);
    LayerPatternOverlay p;
    p.enabled = true;
    p.pattern_id = "tile";
    // Unlinked, the tile is laid out from the document's origin. Column 10 takes tile column 10
    // mod 2 = 0, which is blue, and column 11 takes the green one.
    p.link_with_layer = false;
    document.layers()[0].layer_style().pattern_overlays.push_back(p);
    const Flat flat = flatten(document);
    for (int x = 10; x < 20; ++x) {
        const Sample s = flat.at(x, 15);
        const Sample want = x % 2 == 0 ? Sample{0, 0, 255, 1} : Sample{0, 255, 0, 1};
        expect_sample(s, want, "column " + std::to_string(x));
    }
}

// Caches every entry it is offered under its layer, kind and instance index.
class CachingProvider final : public StyleMaskProvider {
public:
    bool full_domain_allowed(const Layer&, Rect) const override { return true; }
    using Key = std::tuple<std::uint64_t, StyleMaskKind, unsigned>;

    // The rectangles are ignored, so an entry stored during one strip is handed back for any later
    // strip. That only works when the entry covers the whole area, which full_domain_allowed
    // permits. A miss returns null, and the returned shared pointer keeps an entry alive after the
    // lock is released.
    std::shared_ptr<const StyleMaskEntry> fetch(const Layer& layer, StyleMaskKind kind, unsigned index, Rect, Rect,
                                                std::optional<Rect>) override {
        const std::lock_guard lock(mutex);
        const auto found = entries.find({layer.id(), kind, index});
        return found == entries.end() ? nullptr : found->second;
    }
    void store(const Layer& layer, StyleMaskKind kind, unsigned index, Rect, Rect, std::optional<Rect>,
               std::shared_ptr<const StyleMaskEntry> entry) override {
        const std::lock_guard lock(mutex);
        // Counted before the null check, so an offer without an entry still raises the count even
        // though nothing is cached. A final count of 1 therefore means that one single offer was
        // made.
        ++stores[{layer.id(), kind, index}];
        if (entry) {
            entries[{layer.id(), kind, index}] = std::move(entry);
        }
    }
    bool group_masks_windowed(const Layer&) const override { return false; }
    std::optional<GroupSilhouetteBase> group_silhouette_base(const Layer&, Rect) override { return std::nullopt; }

    std::mutex mutex;
    std::map<Key, std::shared_ptr<const StyleMaskEntry>> entries;
    std::map<Key, int> stores;
};

// One layer with every effect of this part, soft sizes, noise and a mask.
Document styled_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(test::placed_layer(1, solid(width, height, {40, 90, 160})));
    Layer l = test::placed_layer(2, test::noise_rgba8(width / 2, height / 2, 3), width / 5, height / 6,
                                 BlendMode::screen);
    // A reference into l, so the effects pushed below change the layer itself. They must be
    // complete before l is cloned into the group and moved into the document.
    LayerStyle& style = l.layer_style();
    LayerDropShadow shadow = red_shadow(120.0f, 9.0f);
    shadow.size = 7.0f;
    shadow.spread = 20.0f;
    // Noise has to depend on the position in the document and not on the strip being drawn;
    // otherwise the strip comparison below would fail.
    shadow.noise = 30.0f;
    style.drop_shadows.push_back(shadow);
    // push_back stored a copy, so changing the same variable makes a second shadow that differs
    // only in these settings. The strokes and bevels below are varied in the same way.
    shadow.continuous = true;
    shadow.fade = 40.0f;
    style.drop_shadows.push_back(shadow);
    shadow.angle_degrees = 160.0f;  // mostly sideways
    style.drop_shadows.push_back(shadow);
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = 6.0f;
    glow.noise = 20.0f;
    style.outer_glows.push_back(glow);
    LayerInnerGlow inner;
    inner.enabled = true;
    inner.size = 5.0f;
    style.inner_glows.push_back(inner);
    LayerInnerShadow inner_shadow;
    inner_shadow.enabled = true;
    inner_shadow.size = 4.0f;
    inner_shadow.noise = 50.0f;
    style.inner_shadows.push_back(inner_shadow);
    LayerSatin satin;
    satin.enabled = true;
    style.satins.push_back(satin);
    LayerColorOverlay overlay;
    overlay.enabled = true;
    overlay.opacity = 0.3f;
    overlay.blend_mode = BlendMode::color_burn;
    style.color_overlays.push_back(overlay);
    LayerStroke stroke = stroke_of(3.5f, LayerStrokePosition::center, {10, 200, 90});
    stroke.opacity = 0.7f;
    style.strokes.push_back(stroke);
    stroke.position = LayerStrokePosition::outside;
    stroke.uses_gradient = true;
    stroke.gradient.type = LayerStyleGradientType::shape_burst;
    style.strokes.push_back(stroke);
    LayerBevelEmboss bevel;
    bevel.enabled = true;
    bevel.size = 6.0f;
    bevel.soften = 2.0f;
    bevel.texture.enabled = true;
    bevel.texture.pattern_id = "dots";
    style.bevels.push_back(bevel);
    // Here the layer does have strokes, so this second bevel has something to shape and is given
    // an entry of its own at index 1.
    bevel.style = BevelEmbossStyleKind::stroke_emboss;
    bevel.soften = 0.0f;
    style.bevels.push_back(bevel);
    LayerGradientFill gradient;
    gradient.enabled = true;
    gradient.opacity = 0.4f;
    gradient.gradient.dither = true;
    style.gradient_fills.push_back(gradient);
    LayerPatternOverlay pattern;
    pattern.enabled = true;
    pattern.opacity = 0.5f;
    pattern.scale = 0.2f;
    pattern.pattern_id = "dots";
    style.pattern_overlays.push_back(pattern);
    PatternResource dots;
    dots.id = "dots";
    dots.pixels = test::noise_rgba8(16, 16, 5);
    document.metadata().pattern_store.patterns.push_back(dots);
    LayerMask mask;
    mask.bounds = {0, 0, width, height};
    mask.pixels = PixelBuffer(width, height, PixelFormat::gray8());
    // The value wraps at 256, giving many levels along with sudden jumps: x = 36, y = 1 gives 255,
    // while x = 37, y = 0 gives 259, which wraps to 3.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *mask.pixels.pixel(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
        }
    }
    l.set_mask(mask);
    // The same layer in a pass-through group at half opacity, with a layer clipped to it.
    Layer group(7, "group", LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    group.set_opacity(0.5f);
    // Cloned after the style and mask are set, so the member carries both. It needs an id of its
    // own because the caching provider keys its entries by layer id; sharing id 2 would mix the
    // two layers' masks.
    Layer member = l.clone_with_id(8);
    member.set_bounds({l.bounds().x + width / 4, l.bounds().y + height / 3, l.bounds().width, l.bounds().height});
    group.children().push_back(member);
    group.layer_style().drop_shadows.push_back(red_shadow(45.0f, 6.0f));
    group.layer_style().strokes.push_back(stroke_of(2.0f, LayerStrokePosition::outside, {250, 250, 0}));
    Layer clipped = test::placed_layer(9, test::noise_rgba8(width / 3, height / 3, 11), width / 4, height / 4,
                                       BlendMode::multiply);
    clipped.set_clipped(true);
    // l is moved only now because the clone and its bounds read from it above. The clipped layer
    // must follow it at once, or it would be clipped to something else.
    document.add_layer(std::move(l));
    document.add_layer(std::move(clipped));
    document.add_layer(std::move(group));
    return document;
}

bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
    return std::ranges::equal(a.data(), b.data());
}

// The last strip is cut to what is left: 90 rows at 64 a strip give 64 and 26. rows must be
// positive, since the loop advances by it.
std::vector<Rect> strips_of(Rect area, int rows) {
    std::vector<Rect> strips;
    for (int y = area.y; y < area.y + area.height; y += rows) {
        strips.push_back({area.x, y, area.width, std::min(rows, area.y + area.height - y)});
    }
    return strips;
}

TEST(LayerEffectsRender, StripsOneThreadAndACachingProviderGiveTheSameBytes) {
    const Document document = styled_document(120, 90);
    const Rect area{0, 0, 120, 90};
    // The reference is the whole area as one strip on one thread. Exact byte equality is asked
    // for, not a tolerance, because any difference between strips would show as a seam.
    const PixelBuffer one = composite_document_rgba8(document, area, {area}, 1);
    for (const int rows : {1, 7, 64}) {
        const PixelBuffer strips = composite_document_rgba8(document, area, strips_of(area, rows), 4);
        EXPECT_TRUE(same_bytes(strips, one)) << rows << " rows a strip";
    }
    CachingProvider provider;
    // The first pass fills the provider as the strips go by, and the second finds the stored
    // entries waiting. Both must match a render made without any provider.
    for (int pass = 0; pass < 2; ++pass) {
        PixelBuffer out(area.width, area.height, PixelFormat::rgba8());
        for (const Rect& strip : strips_of(area, 13)) {
            Rgba8PixelBufferTarget target(out, 0, 0);
            // The null pointer is cast because the parameter's type depends on the target; a bare
            // nullptr would give template deduction nothing to work with.
            composite_layers(target, document.layers(), strip, nullptr, true, &provider,
                             &document.metadata().pattern_store,
                             static_cast<const KnockoutBackdropFor<Rgba8PixelBufferTarget>*>(nullptr));
        }
        EXPECT_TRUE(same_bytes(out, one)) << "pass " << pass;
    }
    // Two equal shadows are kept apart, each built once.
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::drop_shadow, 0}]), 1);
    // The inner parentheses keep the commas within the braces from splitting the macro's
    // arguments. A key that was never offered reads as 0 and fails the check. With two passes of
    // seven strips each, a count of 1 shows that the entry was reused.
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::drop_shadow, 1}]), 1);
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::outer_glow, 0}]), 1);
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::inner_glow, 0}]), 1);
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::stroke, 1}]), 1);
    EXPECT_EQ((provider.stores[{2, StyleMaskKind::bevel_emboss, 1}]), 1);
}

// Folded at fill 1, a black normal satin of strength v leaves 255 (1 − v);
// at fill 0 it is drawn as a pass of its own at alpha v, unscaled by fill.
TEST(LayerEffectsRender, SatinsFoldAtFullFillAndArePassesOtherwise) {
    for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        const auto render = [depth](float fill) {
            Layer l = test::placed_layer(1, solid(20, 20, {255, 255, 255}), 10, 10);
            l.set_fill_opacity(fill);
            LayerSatin satin;
            satin.enabled = true;
            satin.blend_mode = BlendMode::normal;
            satin.opacity = 1.0f;
            satin.distance = 4.0f;
            satin.size = 3.0f;
            l.layer_style().satins.push_back(satin);
            return flatten(document_of(depth, {l}));
        };
        const Flat folded = render(1.0f);
        const Flat pass = render(0.0f);
        // Counts pixels where the satin is stronger than a half. Without this, a satin that drew
        // nothing would satisfy the comparisons below, as v = 0 simply expects white.
        int strong = 0;
        for (int y = 10; y < 30; ++y) {
            for (int x = 10; x < 30; ++x) {
                const Sample f = folded.at(x, y);
                const Sample p = pass.at(x, y);
                ASSERT_NEAR(f.a, 1.0f, 1e-6f);
                const float v = p.a;
                strong += v > 0.5f ? 1 : 0;
                // The pass gives v directly as its alpha, and black at v over white leaves the
                // rest: v = 0.6 expects 102. The tolerance is wider than one level because the
                // 8-bit renders round both values.
                const float want = 255.0f * (1.0f - v);
                ASSERT_NEAR(f.g, want, 1.6f) << x << "," << y << " at " << static_cast<int>(depth);
                // Where the satin is almost clear, the colour of the pass carries too little
                // weight to be worth checking.
                if (v > 0.01f) {
                    ASSERT_NEAR(p.g, 0.0f, 1.01f) << x << "," << y;
                }
            }
        }
        EXPECT_GT(strong, 20);
    }
}

TEST(LayerEffectsRender, StrokeMarginsReachAndKnockout) {
    const Layer l = square();
    const Rect region{-50, -50, 200, 200};
    // The margin is the size rounded up plus one pixel: 0.5 gives 1 + 1, 3.0 gives 3 + 1 and 3.2
    // gives 4 + 1. The region is large enough that it never clips the rectangle.
    for (const auto& [size, margin] : std::vector<std::pair<float, int>>{{0.5f, 2}, {3.0f, 4}, {3.2f, 5}}) {
        const LayerStroke s = stroke_of(size, LayerStrokePosition::outside, {0, 0, 0});
        const auto p = prepare_stroke_render(l, l.pixels(), region, l.bounds(), s, std::nullopt, nullptr, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mask_rect, outset_rect(l.bounds(), margin)) << size;
        EXPECT_EQ(p->active, outset_rect(l.bounds(), margin)) << size;
    }
    const LayerStroke inside = stroke_of(3.0f, LayerStrokePosition::inside, {0, 0, 0});
    const auto in = prepare_stroke_render(l, l.pixels(), region, l.bounds(), inside, std::nullopt, nullptr, 0);
    ASSERT_TRUE(in);
    // An inside stroke cannot draw beyond the layer, so its active area is the bounds without any
    // margin.
    EXPECT_EQ(in->active, l.bounds());
    // Opaque, normal, full opacity: the draw alpha is 1 where it covers, so the content under it goes.
    EXPECT_TRUE(stroke_knockout_is_identity(inside, l));
    // Column 10 is in the three-pixel stroke and the content there is removed fully. Column 15 is
    // the sixth one in, past the stroke, and the content is kept whole.
    EXPECT_FLOAT_EQ(stroke_knockout_factor(*in, l, 10, 15, std::nullopt), 0.0f);
    EXPECT_FLOAT_EQ(stroke_knockout_factor(*in, l, 15, 15, std::nullopt), 1.0f);
    LayerStroke half = inside;
    half.opacity = 0.5f;
    EXPECT_FALSE(stroke_knockout_is_identity(half, l));
    const auto h = prepare_stroke_render(l, l.pixels(), region, l.bounds(), half, std::nullopt, nullptr, 0);
    ASSERT_TRUE(h);
    EXPECT_FLOAT_EQ(stroke_knockout_factor(*h, l, 10, 15, std::nullopt), 0.0f);  // (1 − 1) / (1 − 0.5)
    EXPECT_FLOAT_EQ(stroke_stack_knockout_factor(*h, l, 10, 15, std::nullopt), 0.0f);
    // Nothing for size 0 or a region the stroke cannot reach.
    EXPECT_FALSE(prepare_stroke_render(l, l.pixels(), region, l.bounds(), stroke_of(0.0f, LayerStrokePosition::outside, {}),
                                       std::nullopt, nullptr, 0));
    // The region starts at 30 while the square ends at 19, so the stroke has nothing to draw and
    // no preparation is returned.
    EXPECT_FALSE(prepare_stroke_render(l, l.pixels(), {30, 30, 5, 5}, l.bounds(), inside, std::nullopt, nullptr, 0));
    // The kernel refuses a window of negative area with the vector's length error.
    EXPECT_THROW((void)stroke_alpha_mask(l.pixels(), l, l.bounds(), {0, 0, -4, 3}, 2.0f, LayerStrokePosition::outside,
                                         std::nullopt, true, nullptr, nullptr),
                 std::length_error);
}

TEST(LayerEffectsRender, ShapeBurstReverseSamplesTheOtherEnd) {
    LayerStyleGradient g;
    g.definition.color_stops = {{0.0f, {0, 0, 0}, 0.5f}, {1.0f, {255, 255, 255}, 0.5f}};
    g.definition.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.2f, 0.5f}};
    LayerStyleGradient reversed = g;
    reversed.reverse = true;
    // Reversing reads position 0.2 at 1 − 0.2 = 0.8. The other arguments are the same on both
    // sides, so only the position can make a difference.
    EXPECT_EQ(shape_burst_stroke_color(reversed, 0.2f, 5.0f, 3, 4), shape_burst_stroke_color(g, 0.8f, 5.0f, 3, 4));
    EXPECT_FLOAT_EQ(shape_burst_stroke_opacity(reversed, 0.2f, 5.0f), shape_burst_stroke_opacity(g, 0.8f, 5.0f));
    // Guards the two equalities above, which a function returning one constant colour would also
    // satisfy. Black to white has to be darker at 0.2 than at 0.8.
    EXPECT_LT(shape_burst_stroke_color(g, 0.2f, 5.0f, 3, 4).r, shape_burst_stroke_color(g, 0.8f, 5.0f, 3, 4).r);
}

// A group's stroke underlay goes only under its partly transparent pixels.
TEST(LayerEffectsRender, GroupStrokeUnderlayLeavesOpaqueAndClearPixels) {
    PixelBuffer sil = solid(6, 6, {255, 255, 255});
    for (int y = 0; y < 6; ++y) {
        // Silhouette column 0 lies at document column 10, so in the result x = 10 is the
        // half-covered column, x = 12 is opaque and x = 8 is outside the group.
        sil.pixel(0, y)[3] = 128;  // a half-covered left column
    }
    Layer group(3, "group", LayerKind::group);
    const Rect bounds{10, 10, 6, 6};
    const LayerStroke s = stroke_of(2.0f, LayerStrokePosition::outside, {255, 0, 0});
    const auto p = prepare_stroke_render(group, sil, {0, 0, kSide, kSide}, bounds, s, std::nullopt, nullptr, 0);
    ASSERT_TRUE(p);
    // The underlay is meant for partly covered pixels, so the mask must have recorded some, or the
    // checks below would have nothing to look at.
    ASSERT_TRUE(p->mask->has_split_pixels);
    PixelBuffer out(kSide, kSide, PixelFormat::rgba8());
    Rgba8PixelBufferTarget target(out, 0, 0);
    render_group_stroke_underlay(target, group, sil, bounds, std::vector{*p}, std::nullopt);
    EXPECT_GT(out.pixel(10, 12)[3], 0);
    EXPECT_EQ(out.pixel(10, 12)[0], 255);
    EXPECT_EQ(out.pixel(12, 12)[3], 0);  // opaque group pixel
    EXPECT_EQ(out.pixel(8, 12)[3], 0);   // outside the group: the stroke itself draws there
}

TEST(LayerEffectsRender, TwoEqualShadowsAreBothDrawn) {
    Layer l = square();
    LayerDropShadow s = red_shadow(90.0f, 10.0f);
    s.opacity = 0.5f;
    // Equal settings must not be merged into one effect. Two shadows at 0.5 composite to 0.5 + 0.5
    // × 0.5 = 0.75, whereas a single one would give 0.5.
    l.layer_style().drop_shadows = {s, s};
    const Flat flat = flatten(document_of(BitDepth::u8, {l}));
    expect_sample(flat.at(15, 25), {255, 0, 0, 0.75f}, "two shadows");
}

TEST(LayerEffectsRender, HugeSizesAndDistancesFromFilesStayBounded) {
    Layer l = square();
    // Converting a float as large as 1e30 to int is undefined in C++, so such values have to be
    // limited before they become pixel offsets or buffer sizes.
    LayerDropShadow s = red_shadow(90.0f, 1e30f);
    s.size = 1e30f;
    s.spread = 1e30f;
    l.layer_style().drop_shadows.push_back(s);
    LayerSatin satin;
    satin.enabled = true;
    satin.size = 1e30f;
    satin.distance = -1e30f;
    l.layer_style().satins.push_back(satin);
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = std::numeric_limits<float>::infinity();
    // Every ordered comparison with NaN is false, so a limit built from comparisons has to be
    // written with that in mind. The infinite size beside it tests the upper limit.
    glow.range = std::numeric_limits<float>::quiet_NaN();
    l.layer_style().outer_glows.push_back(glow);
    // The shadow lies 30000 pixels down, far outside; the render finishes.
    const Flat flat = flatten(document_of(BitDepth::u8, {l}));
    // The content must still be drawn despite the extreme effects; reaching this line also shows
    // that no mask grew out of proportion or threw.
    EXPECT_GT(flat.at(15, 15).a, 0.0f);
}

}  // namespace
}  // namespace velmor::render_detail
