/*
 * Checks the effects drawn inside a layer's shape: inner shadows, inner glows, and colour,
 * gradient and pattern overlays, along with the choice of the alpha source they work from. An
 * effect is first prepared for a rectangle, which yields nothing if it cannot draw, and the
 * prepared list is then folded into a base colour one pixel at a time. The layers are opaque
 * rectangles, so the only edges are those of their bounds and distances can be counted by hand.
 */
#include "render/interior_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/model/layer_bounds.h"
#include "core/vector/vector_content.h"
#include "render/effect_sources.h"

namespace velmor::render_detail {
namespace {

// The alpha is 255 throughout, so any darkening or glow near a border comes from the effect and
// not from the layer's own shape.
Layer opaque_layer(Rect bounds) {
    PixelBuffer p(bounds.width, bounds.height, PixelFormat::rgba8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            std::uint8_t* px = p.pixel(x, y);
            px[0] = 255;
            px[1] = 255;
            px[2] = 255;
            px[3] = 255;
        }
    }
    Layer layer(31, "inner", std::move(p));
    layer.set_bounds(bounds);
    return layer;
}

TEST(InnerEffects, LightOffsetsFollowTheAngle) {
    // The offset points away from the light, with y growing downwards: dx = -cos 120° × 10 = 5 and
    // dy = sin 120° × 10 = 8.66, rounded to 9.
    const EffectOffset lower_right = effect_light_offset(120.0f, 10.0f);
    EXPECT_EQ(lower_right.dx, 5);
    EXPECT_EQ(lower_right.dy, 9);
    const EffectOffset down = effect_light_offset(90.0f, 10.0f);
    EXPECT_EQ(down.dx, 0);
    EXPECT_EQ(down.dy, 10);
    // Distances beyond the compositor's range are held to it.
    EXPECT_EQ(effect_light_offset(180.0f, 1e12f).dx, 30000);
}

TEST(InnerEffects, InnerShadowDarkensTheEdgeTowardsTheLight) {
    const Rect bounds{0, 0, 20, 20};
    const Layer layer = opaque_layer(bounds);
    LayerInnerShadow shadow;
    shadow.enabled = true;
    shadow.opacity = 1.0f;
    shadow.blend_mode = BlendMode::normal;
    shadow.angle_degrees = 90.0f;  // light from above: the shadow under the top edge
    shadow.distance = 3.0f;
    // Without blur the shadow has a hard edge, so the folded colours can be compared exactly
    // instead of within a tolerance.
    shadow.size = 0.0f;
    const auto prepared =
        prepare_inner_shadow(layer, layer.pixels(), bounds, bounds, shadow, std::nullopt, nullptr, 0);
    ASSERT_TRUE(prepared);
    const std::vector<PreparedInnerShadow> shadows{*prepared};
    const ByteRgb white{255, 255, 255};
    // An offset of 3 downwards shades rows 0 to 2. Row 1 is therefore black, while the middle and
    // the row near the bottom edge stay white.
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 1), (ByteRgb{0, 0, 0}));
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 10), white);
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 18), white);
    const DeepRgb deep = fold_prepared_inner_shadows(DeepRgb{255.0f, 255.0f, 255.0f}, shadows, 10, 1,
                                                     DeepDomain::display);
    EXPECT_FLOAT_EQ(deep[0], 0.0f);
    // Disabled or transparent: nothing prepared.
    shadow.opacity = 0.0f;
    // An enabled shadow with opacity 0 cannot change a pixel, so no mask is built for it.
    EXPECT_FALSE(prepare_inner_shadow(layer, layer.pixels(), bounds, bounds, shadow, std::nullopt, nullptr, 0));
}

TEST(InnerEffects, InnerGlowLightsTheEdgeAndHugeSizesStayBounded) {
    const Rect bounds{0, 0, 24, 24};
    const Layer layer = opaque_layer(bounds);
    LayerInnerGlow glow;
    glow.enabled = true;
    glow.opacity = 1.0f;
    glow.blend_mode = BlendMode::normal;
    glow.color = RgbColor{255, 0, 0};
    glow.technique = LayerGlowTechnique::precise;
    glow.size = 9.0f;
    glow.range = 50.0f;
    const auto prepared = prepare_inner_glow(layer, layer.pixels(), bounds, bounds, glow, std::nullopt, nullptr, 0);
    ASSERT_TRUE(prepared);
    // The mask reaches past the requested rectangle by the size plus 2, here 9 + 2 = 11 on every
    // side.
    EXPECT_EQ(prepared->mask_rect, outset_rect(bounds, 11));
    // Five pixels in from the left edge (soft edge distance 5): strength 0.5.
    EXPECT_FLOAT_EQ(prepared_mask_value(prepared->mask.get(), prepared->mask_rect, 4, 12), 0.5f);
    const ByteRgb folded = fold_prepared_inner_glows(ByteRgb{255, 255, 255}, std::vector{*prepared}, 4, 12);
    EXPECT_EQ(folded[0], 255);
    // Red at 0.5 over white leaves 255 × 0.5 = 127.5 in green, so the tolerance of 1 covers
    // rounding either way.
    EXPECT_NEAR(folded[1], 128, 1);
    glow.technique = LayerGlowTechnique::softer;
    // Converting a float this large to int is undefined in C++, and a mask of that size could not
    // be allocated, so the size has to be limited first.
    glow.size = 1e30f;
    const auto huge = prepare_inner_glow(layer, layer.pixels(), bounds, {0, 0, 4, 4}, glow, std::nullopt, nullptr, 0);
    ASSERT_TRUE(huge);
    // The margin is that of size 1000 plus 2, and it is added to the requested 4 pixels, not to
    // the layer's 24.
    EXPECT_EQ(huge->mask_rect.width, 4 + 2 * 1002);
}


TEST(InteriorOverlays, PreparedInKindOrderAndSkippedWhenTheyCannotDraw) {
    const Rect bounds{0, 0, 4, 4};
    const Layer layer = opaque_layer(bounds);
    PatternStore store;
    PatternResource tile;
    tile.id = "green";
    tile.pixels = PixelBuffer(1, 1, PixelFormat::rgba8());
    const std::uint8_t green[4] = {0, 255, 0, 255};
    std::copy(green, green + 4, tile.pixels.data().begin());
    store.patterns.push_back(tile);
    PatternResource empty;
    empty.id = "empty";
    // This resource exists in the store but has no pixels, which is a different case from an id
    // that is not found.
    store.patterns.push_back(empty);

    LayerStyle style;
    LayerColorOverlay colour;
    colour.enabled = true;
    colour.color = {0, 0, 255};
    colour.opacity = 0.5f;
    style.color_overlays = {colour};
    colour.opacity = 0.0f;  // exactly 0: not prepared
    // The list holds copies, so lowering the opacity here leaves the first overlay at 0.5.
    style.color_overlays.push_back(colour);
    LayerGradientFill gradient;
    gradient.enabled = true;
    style.gradient_fills = {gradient};
    gradient.enabled = false;
    style.gradient_fills.push_back(gradient);
    LayerPatternOverlay pattern;
    pattern.enabled = true;
    // Of these three patterns just the first can draw: the second has no resource and the third no
    // pixels.
    for (const char* id : {"green", "missing", "empty"}) {
        pattern.pattern_id = id;
        style.pattern_overlays.push_back(pattern);
    }

    const auto prepared = prepare_interior_overlays(layer, style, layer.pixels(), bounds, &store);
    // Seven overlays were listed and three can draw. They come out in the order of folding,
    // pattern first and colour last, although the style was filled the other way round.
    ASSERT_EQ(prepared.size(), 3u);
    EXPECT_EQ(prepared[0].kind, PreparedInteriorOverlay::pattern);
    EXPECT_EQ(prepared[1].kind, PreparedInteriorOverlay::gradient_fill);
    EXPECT_EQ(prepared[1].paint_bounds, bounds);
    EXPECT_EQ(prepared[2].kind, PreparedInteriorOverlay::color_fill);
    // Without a store no pattern overlay is prepared.
    EXPECT_EQ(prepare_interior_overlays(layer, style, layer.pixels(), bounds, nullptr).size(), 2u);

    // Only the missing pattern: nothing prepared, colours unchanged.
    LayerStyle missing;
    pattern.pattern_id = "missing";
    missing.pattern_overlays = {pattern};
    const auto none = prepare_interior_overlays(layer, missing, layer.pixels(), bounds, &store);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(fold_interior_overlays(ByteRgb{9, 8, 7}, none, 1, 1), (ByteRgb{9, 8, 7}));

    // The pattern, then the gradient (a grey ramp, fully opaque), then half blue.
    const ByteRgb folded = fold_interior_overlays(ByteRgb{255, 255, 255}, prepared, 0, 1);
    // The gradient settings are those of the prepared overlay, since only the enabled flag was
    // changed after it was copied into the style.
    const float t = gradient_position(gradient.gradient, bounds, 0, 1, GradientSpanBasis::projected_extent);
    const RgbColor ramp = gradient_color_dithered(gradient.gradient, t, 0, 1, false);
    // The opaque ramp hides the green pattern completely, so the expected value mixes half blue
    // with the ramp alone.
    const ByteRgb expected = composite_blended_rgb({0, 0, 255}, to_byte_rgb(ramp), BlendMode::normal, 0.5f, 1.0f);
    EXPECT_EQ(folded, expected);
}

TEST(InteriorOverlays, GradientStopOpacityZeroLeavesThePixel) {
    const Rect bounds{0, 0, 4, 1};
    const Layer layer = opaque_layer(bounds);
    LayerStyle style;
    LayerGradientFill fill;
    fill.enabled = true;
    fill.gradient.definition.alpha_stops = {{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
    style.gradient_fills = {fill};
    const auto prepared = prepare_interior_overlays(layer, style, layer.pixels(), bounds, nullptr);
    // The overlay is prepared in spite of its transparent stops, because their opacity is looked
    // up per pixel while folding. The fold must then return the base colour unchanged.
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(fold_interior_overlays(ByteRgb{1, 2, 3}, prepared, 2, 0), (ByteRgb{1, 2, 3}));
    const DeepRgb deep = fold_interior_overlays(DeepRgb{1.0f, 2.0f, 3.0f}, prepared, 2, 0, DeepDomain::linear);
    EXPECT_EQ(deep, (DeepRgb{1.0f, 2.0f, 3.0f}));
}

TEST(EffectSources, MatteAndOutputMasks) {
    Layer layer = opaque_layer({0, 0, 2, 2});
    const PixelBuffer other(2, 2, PixelFormat::rgba8());
    // Addresses are compared because the question is which buffer is chosen; the contents could be
    // equal in several of them.
    EXPECT_EQ(&effect_matte_source_for_render(layer, other), &other);
    EXPECT_EQ(&effect_matte_source_for_render(layer, layer.pixels()), &layer.pixels());
    VectorShapeContent shape;
    shape.effect_matte = PixelBuffer(2, 2, PixelFormat::rgba8());
    layer.set_vector_shape(shape);
    const Layer& shaped = layer;
    EXPECT_EQ(&effect_matte_source_for_render(shaped, shaped.pixels()), &shaped.vector_shape()->effect_matte);
    // The shape's matte stands in for the layer's own pixels and for nothing else: a caller
    // passing a different buffer gets that buffer back.
    EXPECT_EQ(&effect_matte_source_for_render(shaped, other), &other);
    shape.effect_matte = PixelBuffer(3, 2, PixelFormat::rgba8());  // another size: not used
    layer.set_vector_shape(shape);
    EXPECT_EQ(&effect_matte_source_for_render(shaped, shaped.pixels()), &shaped.pixels());

    EXPECT_FALSE(layer_mask_clips_effect_output(layer));
    layer.layer_style().layer_mask_hides_effects = true;
    EXPECT_FALSE(layer_mask_clips_effect_output(layer));  // no mask
    LayerMask mask;
    mask.bounds = {0, 0, 2, 2};
    mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    layer.set_mask(mask);
    // Three things are needed together: the style flag, a mask, and that mask not being disabled.
    // The checks around this one take them away in turn.
    EXPECT_TRUE(layer_mask_clips_effect_output(layer));
    mask.disabled = true;
    layer.set_mask(mask);
    EXPECT_FALSE(layer_mask_clips_effect_output(layer));
}

}  // namespace
}  // namespace velmor::render_detail
