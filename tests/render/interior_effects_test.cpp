#include "render/interior_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/layer_bounds.h"

namespace velmor::render_detail {
namespace {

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
    shadow.size = 0.0f;
    const auto prepared =
        prepare_inner_shadow(layer, layer.pixels(), bounds, bounds, shadow, std::nullopt, nullptr, 0);
    ASSERT_TRUE(prepared);
    const std::vector<PreparedInnerShadow> shadows{*prepared};
    const ByteRgb white{255, 255, 255};
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 1), (ByteRgb{0, 0, 0}));
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 10), white);
    EXPECT_EQ(fold_prepared_inner_shadows(white, shadows, 10, 18), white);
    const DeepRgb deep = fold_prepared_inner_shadows(DeepRgb{255.0f, 255.0f, 255.0f}, shadows, 10, 1,
                                                     DeepDomain::display);
    EXPECT_FLOAT_EQ(deep[0], 0.0f);
    // Disabled or transparent: nothing prepared.
    shadow.opacity = 0.0f;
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
    EXPECT_EQ(prepared->mask_rect, outset_rect(bounds, 11));
    // Five pixels in from the left edge (soft edge distance 5): strength 0.5.
    EXPECT_FLOAT_EQ(prepared_mask_value(prepared->mask.get(), prepared->mask_rect, 4, 12), 0.5f);
    const ByteRgb folded = fold_prepared_inner_glows(ByteRgb{255, 255, 255}, std::vector{*prepared}, 4, 12);
    EXPECT_EQ(folded[0], 255);
    EXPECT_NEAR(folded[1], 128, 1);
    glow.technique = LayerGlowTechnique::softer;
    glow.size = 1e30f;
    const auto huge = prepare_inner_glow(layer, layer.pixels(), bounds, {0, 0, 4, 4}, glow, std::nullopt, nullptr, 0);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->mask_rect.width, 4 + 2 * 1002);
}

}  // namespace
}  // namespace velmor::render_detail
