/*
 * Pins the default values of the layer effect records and the behaviour of the style that holds
 * them in lists. The defaults are checked on freshly built records; the later tests append records
 * to the lists and ask whether the style is empty, how many effects it has and whether it follows
 * the global light. Applying a global light rewrites angles in place in the records that ask for
 * it, and the last test shows that copies of a style share nothing that can be changed.
 */
#include "core/model/layer_style.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmor {
namespace {

// The name alone does not make a contour linear: a curve called "Linear" that carries points of
// its own fails this check.
bool is_linear_contour(const StyleContour& contour) {
    return contour.name == "Linear" && contour.points.empty();
}

TEST(LayerStyleTest, DefaultStyle) {
    const LayerStyle style;
    EXPECT_FALSE(style.source_global_light.has_value());
    EXPECT_TRUE(style.effects_visible);
    EXPECT_FALSE(style.layer_mask_hides_effects);
    EXPECT_FALSE(style.vector_mask_hides_effects);
    EXPECT_FALSE(style.blend_interior_elements);
    EXPECT_TRUE(style.blend_clipped_elements);
    // A style without records is empty even though its effects are switched visible; the two are
    // independent.
    EXPECT_TRUE(style.empty());
    EXPECT_EQ(style.effect_count(), 0u);
    EXPECT_FALSE(style.uses_global_light());

    const GlobalLight light;
    // The same 120 and 30 degrees return as the default shadow and bevel angles and the bevel
    // altitude below, so a default record looks the same whether or not it follows a default
    // light.
    EXPECT_EQ(light.angle_degrees, 120);
    EXPECT_EQ(light.altitude_degrees, 30);
}

TEST(LayerStyleTest, ShadowAndGlowDefaults) {
    const LayerDropShadow drop;
    // Records start switched off, so appending one does not draw anything until its flag is set.
    EXPECT_FALSE(drop.enabled);
    EXPECT_EQ(drop.blend_mode, BlendMode::multiply);
    EXPECT_EQ(drop.color, (RgbColor{0, 0, 0}));
    // Comparing floats exactly is fine here, since 0.75 and the other defaults have exact binary
    // forms.
    EXPECT_EQ(drop.opacity, 0.75f);
    EXPECT_EQ(drop.angle_degrees, 120.0f);
    EXPECT_EQ(drop.distance, 5.0f);
    EXPECT_EQ(drop.spread, 0.0f);
    EXPECT_EQ(drop.size, 5.0f);
    EXPECT_TRUE(drop.layer_conceals);
    EXPECT_FALSE(drop.use_global_light);
    EXPECT_FALSE(drop.continuous);
    EXPECT_EQ(drop.fade, 0.0f);
    EXPECT_TRUE(is_linear_contour(drop.contour));
    EXPECT_FALSE(drop.anti_aliased);
    EXPECT_EQ(drop.noise, 0.0f);

    const LayerInnerShadow inner;
    EXPECT_EQ(inner.blend_mode, BlendMode::multiply);
    EXPECT_EQ(inner.opacity, 0.75f);
    EXPECT_EQ(inner.angle_degrees, 120.0f);
    EXPECT_EQ(inner.distance, 5.0f);
    EXPECT_EQ(inner.choke, 0.0f);
    EXPECT_EQ(inner.size, 5.0f);
    EXPECT_FALSE(inner.use_global_light);
    EXPECT_TRUE(is_linear_contour(inner.contour));

    const LayerOuterGlow outer;
    const LayerInnerGlow inner_glow;
    // The two glows differ in their default blend mode, normal outside and screen inside, while
    // colour, opacity, size and range agree.
    EXPECT_EQ(outer.blend_mode, BlendMode::normal);
    EXPECT_EQ(inner_glow.blend_mode, BlendMode::screen);
    for (const RgbColor& c : {outer.color, inner_glow.color}) {
        EXPECT_EQ(c, (RgbColor{255, 255, 190}));
    }
    EXPECT_EQ(outer.range, 50.0f);
    EXPECT_EQ(inner_glow.range, 50.0f);
    EXPECT_EQ(outer.opacity, 0.75f);
    EXPECT_EQ(inner_glow.opacity, 0.75f);
    EXPECT_EQ(outer.size, 5.0f);
    EXPECT_EQ(inner_glow.size, 5.0f);
    EXPECT_EQ(outer.technique, LayerGlowTechnique::softer);
    EXPECT_EQ(inner_glow.technique, LayerGlowTechnique::softer);
    EXPECT_EQ(inner_glow.source, LayerInnerGlowSource::edge);
    EXPECT_FALSE(outer.gradient.has_value());
    EXPECT_FALSE(inner_glow.gradient.has_value());
    EXPECT_TRUE(is_linear_contour(outer.contour));
    EXPECT_TRUE(is_linear_contour(inner_glow.contour));

    const LayerSatin satin;
    EXPECT_EQ(satin.blend_mode, BlendMode::multiply);
    EXPECT_EQ(satin.opacity, 0.5f);
    // Satin has its own angle of 19 degrees, and applying a global light leaves it alone, unlike
    // the shadows and the bevel.
    EXPECT_EQ(satin.angle_degrees, 19.0f);
    EXPECT_EQ(satin.distance, 11.0f);
    EXPECT_EQ(satin.size, 14.0f);
    EXPECT_TRUE(satin.invert);
    EXPECT_TRUE(is_linear_contour(satin.contour));
}

TEST(LayerStyleTest, FillStrokeAndBevelDefaults) {
    const LayerColorOverlay overlay;
    EXPECT_EQ(overlay.blend_mode, BlendMode::normal);
    EXPECT_EQ(overlay.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(overlay.opacity, 1.0f);

    const LayerGradientFill fill;
    EXPECT_EQ(fill.blend_mode, BlendMode::normal);
    EXPECT_EQ(fill.opacity, 1.0f);
    // Compared with a default gradient instead of spelled-out values, so this line stays true if
    // the gradient's own defaults change.
    EXPECT_EQ(fill.gradient, LayerStyleGradient{});

    const LayerPatternOverlay pattern;
    EXPECT_EQ(pattern.scale, 1.0f);
    EXPECT_TRUE(pattern.pattern_name.empty());
    EXPECT_TRUE(pattern.pattern_id.empty());
    // Linked to the layer by default, as is the bevel texture further down.
    EXPECT_TRUE(pattern.link_with_layer);
    EXPECT_EQ(pattern.angle_degrees, 0.0f);

    const LayerStroke stroke;
    EXPECT_EQ(stroke.blend_mode, BlendMode::normal);
    EXPECT_EQ(stroke.color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(stroke.size, 3.0f);
    EXPECT_EQ(stroke.position, LayerStrokePosition::outside);
    EXPECT_FALSE(stroke.uses_gradient);
    EXPECT_FALSE(stroke.overprint);
    EXPECT_EQ(stroke.gradient, LayerStyleGradient{});

    const LayerBevelEmboss bevel;
    // A bevel carries two colours with their own blend modes: white screened for the highlight and
    // black multiplied for the shadow.
    EXPECT_EQ(bevel.highlight_blend_mode, BlendMode::screen);
    EXPECT_EQ(bevel.highlight_color, (RgbColor{255, 255, 255}));
    EXPECT_EQ(bevel.highlight_opacity, 0.75f);
    EXPECT_EQ(bevel.shadow_blend_mode, BlendMode::multiply);
    EXPECT_EQ(bevel.shadow_color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(bevel.shadow_opacity, 0.75f);
    EXPECT_EQ(bevel.angle_degrees, 120.0f);
    EXPECT_EQ(bevel.altitude_degrees, 30.0f);
    EXPECT_EQ(bevel.depth, 1.0f);
    EXPECT_EQ(bevel.size, 5.0f);
    EXPECT_TRUE(bevel.direction_up);
    EXPECT_EQ(bevel.style, BevelEmbossStyleKind::inner_bevel);
    EXPECT_EQ(bevel.technique, BevelTechnique::smooth);
    EXPECT_EQ(bevel.soften, 0.0f);
    EXPECT_TRUE(is_linear_contour(bevel.gloss_contour));
    // The bevel's contour and texture are nested records with their own switches, both off, so
    // enabling the bevel does not enable them.
    EXPECT_FALSE(bevel.contour.enabled);
    EXPECT_TRUE(is_linear_contour(bevel.contour.contour));
    EXPECT_EQ(bevel.contour.range, 0.5f);
    EXPECT_FALSE(bevel.texture.enabled);
    EXPECT_EQ(bevel.texture.scale, 1.0f);
    EXPECT_EQ(bevel.texture.depth, 1.0f);
    EXPECT_FALSE(bevel.texture.invert);
    EXPECT_TRUE(bevel.texture.link_with_layer);
}

TEST(LayerStyleTest, EnumerationValues) {
    // One enumerator of each type is pinned to its number, which catches a reordering or an
    // insertion before it.
    EXPECT_EQ(static_cast<int>(LayerGlowTechnique::precise), 1);
    EXPECT_EQ(static_cast<int>(LayerInnerGlowSource::center), 0);
    EXPECT_EQ(static_cast<int>(BevelEmbossStyleKind::stroke_emboss), 4);
    EXPECT_EQ(static_cast<int>(BevelTechnique::chisel_soft), 2);
    EXPECT_EQ(static_cast<int>(LayerStrokePosition::center), 2);
    // Checked when the test is compiled, so a change of the underlying type stops the build
    // instead of failing a run.
    static_assert(sizeof(LayerGlowTechnique) == 4 && sizeof(LayerInnerGlowSource) == 4 &&
                  sizeof(BevelEmbossStyleKind) == 4 && sizeof(BevelTechnique) == 4 &&
                  sizeof(LayerStrokePosition) == 4);
}

// Each list in turn: one disabled record leaves the style empty but counted,
// enabling it makes the style non-empty.
TEST(LayerStyleTest, EmptyAndCountOverEveryList) {
    using Adder = std::function<void(LayerStyle&, bool enabled)>;
    // emplace_back returns a reference to the new record, so each adder appends a default record
    // and sets its flag in place. A list added to the style needs an adder here, and the total at
    // the end of the test changes with it.
    const std::vector<Adder> adders = {
        [](LayerStyle& s, bool e) { s.drop_shadows.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.inner_shadows.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.outer_glows.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.inner_glows.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.color_overlays.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.gradient_fills.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.pattern_overlays.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.strokes.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.bevels.emplace_back().enabled = e; },
        [](LayerStyle& s, bool e) { s.satins.emplace_back().enabled = e; },
    };
    LayerStyle all;
    for (std::size_t i = 0; i < adders.size(); ++i) {
        SCOPED_TRACE(i);
        LayerStyle style;
        adders[i](style, false);
        EXPECT_TRUE(style.empty());
        EXPECT_EQ(style.effect_count(), 1u);
        // Goes behind the disabled record in the same list, so a check that looks at the first
        // record alone would still call the style empty.
        adders[i](style, true);
        EXPECT_FALSE(style.empty());
        EXPECT_EQ(style.effect_count(), 2u);
        style.effects_visible = false;  // not looked at
        EXPECT_FALSE(style.empty());

        // Two disabled records for each of the ten lists give the total of 20 below, while the
        // style still counts as empty.
        adders[i](all, false);
        adders[i](all, false);
    }
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(all.effect_count(), 20u);
}

TEST(LayerStyleTest, UsesGlobalLight) {
    struct Case {
        const char* what;
        std::function<void(LayerStyle&)> setup;
        bool uses;
    };
    // A record counts by its own flag even when it is disabled, as the bevel row shows, and a
    // follower behind other records must be found too. Effects that are enabled but do not follow
    // the light give false.
    const Case cases[] = {
        {"drop shadow", [](LayerStyle& s) { s.drop_shadows.emplace_back().use_global_light = true; }, true},
        {"inner shadow", [](LayerStyle& s) { s.inner_shadows.emplace_back().use_global_light = true; }, true},
        {"disabled bevel", [](LayerStyle& s) { s.bevels.emplace_back().use_global_light = true; }, true},
        {"second drop shadow",
         [](LayerStyle& s) {
             s.drop_shadows.emplace_back().enabled = true;
             s.drop_shadows.emplace_back().use_global_light = true;
         },
         true},
        {"nothing follows",
         [](LayerStyle& s) {
             s.drop_shadows.emplace_back().enabled = true;
             s.bevels.emplace_back();
             s.satins.emplace_back().enabled = true;
             s.outer_glows.emplace_back().enabled = true;
         },
         false},
    };
    for (const Case& c : cases) {
        LayerStyle style;
        c.setup(style);
        EXPECT_EQ(style.uses_global_light(), c.uses) << c.what;
    }
}

TEST(LayerStyleTest, ApplyGlobalLight) {
    LayerStyle style;
    // In each pair the first record follows the light and the second keeps a value of its own, so
    // one call shows both outcomes.
    style.drop_shadows.resize(2);
    style.drop_shadows[0].use_global_light = true;
    style.drop_shadows[1].angle_degrees = 45.0f;
    style.inner_shadows.resize(2);
    style.inner_shadows[0].use_global_light = true;
    style.inner_shadows[0].enabled = true;
    style.inner_shadows[1].angle_degrees = -30.0f;
    style.bevels.resize(2);
    style.bevels[0].use_global_light = true;  // disabled, follows anyway
    style.bevels[1].altitude_degrees = 10.0f;
    style.satins.emplace_back();
    // Different from the light applied below, to show that applying a light does not overwrite the
    // one recorded from the source.
    style.source_global_light = GlobalLight{100, 20};

    style.apply_global_light(GlobalLight{90, 45});

    EXPECT_EQ(style.drop_shadows[0].angle_degrees, 90.0f);
    EXPECT_EQ(style.drop_shadows[1].angle_degrees, 45.0f);
    EXPECT_EQ(style.inner_shadows[0].angle_degrees, 90.0f);
    EXPECT_EQ(style.inner_shadows[1].angle_degrees, -30.0f);
    EXPECT_EQ(style.bevels[0].angle_degrees, 90.0f);
    // Bevels take the altitude as well as the angle.
    EXPECT_EQ(style.bevels[0].altitude_degrees, 45.0f);
    EXPECT_FALSE(style.bevels[0].enabled);
    // This bevel does not follow the light, so it keeps the default angle of 120 next to its own
    // altitude of 10.
    EXPECT_EQ(style.bevels[1].angle_degrees, 120.0f);
    EXPECT_EQ(style.bevels[1].altitude_degrees, 10.0f);
    EXPECT_EQ(style.satins[0].angle_degrees, 19.0f);
    EXPECT_EQ(style.source_global_light, (GlobalLight{100, 20}));

    // The follow flags remain set after the first call, so a second light applies again. The angle
    // -170 is stored as given, not wrapped to 190, and an altitude of 0 is a real value, not a
    // missing one.
    style.apply_global_light(GlobalLight{-170, 0});
    EXPECT_EQ(style.drop_shadows[0].angle_degrees, -170.0f);
    EXPECT_EQ(style.bevels[0].altitude_degrees, 0.0f);
}

TEST(LayerStyleTest, CopiesAreIndependentAndKeepOrder) {
    LayerStyle source;
    for (int i = 0; i < 3; ++i) {
        // The reference is used before the next append to the same list, which could move the
        // records and leave it dangling.
        LayerStroke& stroke = source.strokes.emplace_back();
        stroke.size = static_cast<float>(i + 1);
        LayerOuterGlow& glow = source.outer_glows.emplace_back();
        glow.gradient = LayerStyleGradient{};
        // The angles 0, 10 and 20 tell the glows apart, so the loop below would notice a changed
        // order.
        glow.gradient->angle_degrees = static_cast<float>(10 * i);
    }
    source.drop_shadows.emplace_back().contour = {"Ring", {{0, 0}, {128, 255}, {255, 0}}};
    source.source_global_light = GlobalLight{60, 15};

    LayerStyle copy = source;
    ASSERT_EQ(copy.strokes.size(), 3u);
    ASSERT_EQ(copy.outer_glows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.strokes[i].size, static_cast<float>(i + 1));
        EXPECT_EQ(copy.outer_glows[i].gradient->angle_degrees, static_cast<float>(10 * i));
    }
    EXPECT_EQ(copy.drop_shadows[0].contour.points.size(), 3u);
    EXPECT_EQ(copy.source_global_light, (GlobalLight{60, 15}));

    // The changes reach different depths: a plain field, the list itself, an optional gradient and
    // the points inside a contour. A shallow copy at one of these levels would show up in the
    // source.
    copy.strokes[0].size = 99.0f;
    copy.strokes.pop_back();
    copy.outer_glows[1].gradient.reset();
    copy.drop_shadows[0].contour.points.clear();
    EXPECT_EQ(source.strokes.size(), 3u);
    EXPECT_EQ(source.strokes[0].size, 1.0f);
    EXPECT_TRUE(source.outer_glows[1].gradient.has_value());
    EXPECT_EQ(source.drop_shadows[0].contour.points.size(), 3u);

    const LayerStyle moved = std::move(copy);
    // Two strokes, because the copy had already lost its last one before the move.
    EXPECT_EQ(moved.strokes.size(), 2u);
    EXPECT_EQ(moved.strokes[0].size, 99.0f);
}

}  // namespace
}  // namespace velmor
