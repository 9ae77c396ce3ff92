/*
 * Builds layer styles from code. Small helpers turn compact arguments, packed 0xRRGGBB colours and
 * percentages, into enabled effect structs, and a recipe without parameters pushes those structs
 * into the lists of a LayerStyle. A constant table ties a uuid, name, folder and generation to a
 * pointer to the recipe. The public functions read that table in two ways: the listing and the
 * find hand out a copy without the recipe column, and the style lookup runs the recipe, so a style
 * is made at the moment it is asked for.
 */
#include "core/model/builtin_style_presets.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace velmor {

namespace {

using B = BlendMode;

// Splits a packed 0xRRGGBB value by shifting and keeping the low eight bits of each result:
// 0xC98A2B gives red 201, green 138 and blue 43. Bits above the lowest 24 fall away in the first
// cast.
constexpr RgbColor hex(std::uint32_t rgb) {
    return RgbColor{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb)};
}

// The recipes write percentages and the effect structs hold fractions, so 85 becomes 0.85. There
// is no clamping, and bevel depths rely on that: 220 becomes 2.2.
float pct(float percent) { return percent / 100.0f; }

// Shorthand for one colour stop in a recipe's brace list. The member order is part of the
// notation: {0x1F2A33, 52, 12} is colour, location and midpoint, and a pair such as {0x7A3B10, 0}
// keeps the default midpoint.
struct Stop {
    std::uint32_t color;
    float location;  // percent
    // A percentage as well; the default of 50 is stored as 0.5 by gradient().
    float midpoint = 50.0f;
};

// Converts the stops in the order given, without sorting or checking them, so a recipe has to list
// them by rising location. The list is read completely before the call returns, which matters
// because an initializer_list does not own its elements beyond the calling expression.
LayerStyleGradient gradient(std::initializer_list<Stop> stops) {
    LayerStyleGradient g;
    for (const Stop& s : stops) {
        GradientColorStop stop;
        stop.location = pct(s.location);
        stop.color = hex(s.color);
        stop.midpoint = pct(s.midpoint);
        g.definition.color_stops.push_back(stop);
    }
    // Both alpha stops are fully opaque, one at each end, so transparency in a gradient effect
    // comes from the effect's own opacity. These values are already fractions and must not go
    // through pct().
    g.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return g;
}

// Makes a drop shadow in which the opacity alone is converted from a percentage. Angle, distance,
// spread and size are stored as given, so a spread of 8 stays 8 and does not become 0.08. Members
// not assigned here keep the struct's defaults, which therefore form part of each preset that uses
// the helper.
LayerDropShadow drop(B mode, std::uint32_t color, float opacity, float angle, float distance, float spread,
                     float size) {
    LayerDropShadow e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.angle_degrees = angle;
    e.distance = distance;
    e.spread = spread;
    e.size = size;
    return e;
}

// Takes its arguments in the order of drop(), with choke in the place of spread. The last four are
// plain floats in a row, so swapping two of them compiles without a warning and changes the look.
LayerInnerShadow inner_shadow(B mode, std::uint32_t color, float opacity, float angle, float distance, float choke,
                              float size) {
    LayerInnerShadow e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.angle_degrees = angle;
    e.distance = distance;
    e.choke = choke;
    e.size = size;
    return e;
}

// A glow has no direction, so opacity is followed directly by spread and size: 85, 8, 16 means
// opacity 0.85, spread 8 and size 16.
LayerOuterGlow outer_glow(B mode, std::uint32_t color, float opacity, float spread, float size) {
    LayerOuterGlow e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.spread = spread;
    e.size = size;
    return e;
}

// Mirrors outer_glow() with choke instead of spread. The recipes all pass a choke of 0 and vary
// the colour, opacity and size.
LayerInnerGlow inner_glow(B mode, std::uint32_t color, float opacity, float choke, float size) {
    LayerInnerGlow e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.choke = choke;
    e.size = size;
    return e;
}

// The recipes use this with normal blending at 100 percent, which replaces the layer's own colour
// entirely and makes the result independent of the text or shape colour beneath.
LayerColorOverlay color_overlay(B mode, std::uint32_t color, float opacity) {
    LayerColorOverlay e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    return e;
}

// Sets the blend mode, the opacity and the colours, and nothing about how the gradient is laid
// over the layer. That comes from the struct's defaults, so altering those defaults alters every
// gradient preset.
LayerGradientFill gradient_fill(B mode, float opacity, std::initializer_list<Stop> stops) {
    LayerGradientFill e;
    e.enabled = true;
    e.blend_mode = mode;
    e.opacity = pct(opacity);
    e.gradient = gradient(stops);
    return e;
}

// Stores a reference to a pattern, not its pixels. Nothing here checks that the id exists, so a
// mistyped id goes unnoticed at this point. The scale is a percentage: 50 is stored as 0.5.
LayerPatternOverlay pattern_overlay(B mode, float opacity, const char* name, const char* id, float scale) {
    LayerPatternOverlay e;
    e.enabled = true;
    e.blend_mode = mode;
    e.opacity = pct(opacity);
    e.pattern_name = name;
    e.pattern_id = id;
    e.scale = pct(scale);
    return e;
}

// Strokes lie outside the contour unless the caller says otherwise; style_comic_pow and
// style_leather_stamp pass inside for one of theirs.
LayerStroke stroke(B mode, std::uint32_t color, float opacity, float size,
                   LayerStrokePosition position = LayerStrokePosition::outside) {
    LayerStroke e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.size = size;
    e.position = position;
    return e;
}

// Every built-in bevel is a smooth inner bevel, highlight screen, shadow multiply.
LayerBevelEmboss bevel(float depth, float size, float soften, std::uint32_t highlight, float highlight_opacity,
                       std::uint32_t shadow, float shadow_opacity) {
    // Depth is a percentage (150 becomes 1.5), while size and soften are stored unscaled. The
    // style, technique and both blend modes are fixed here, so a recipe that needs others must
    // change the returned struct, as style_chrome_bumper does for the gloss contour.
    LayerBevelEmboss e;
    e.enabled = true;
    e.style = BevelEmbossStyleKind::inner_bevel;
    e.technique = BevelTechnique::smooth;
    e.depth = pct(depth);
    e.size = size;
    e.soften = soften;
    e.highlight_blend_mode = B::screen;
    e.highlight_color = hex(highlight);
    e.highlight_opacity = pct(highlight_opacity);
    e.shadow_blend_mode = B::multiply;
    e.shadow_color = hex(shadow);
    e.shadow_opacity = pct(shadow_opacity);
    return e;
}

// Takes a finished bevel by value, adds a texture and returns it, so that a recipe can wrap a
// bevel() call in place. The depth here goes to the texture and leaves the bevel's own depth
// alone.
LayerBevelEmboss textured(LayerBevelEmboss e, const char* name, const char* id, float scale, float depth) {
    e.texture.enabled = true;
    e.texture.pattern_name = name;
    e.texture.pattern_id = id;
    e.texture.scale = pct(scale);
    e.texture.depth = pct(depth);
    return e;
}

LayerSatin satin(B mode, std::uint32_t color, float opacity, float angle, float distance, float size) {
    LayerSatin e;
    e.enabled = true;
    e.blend_mode = mode;
    e.color = hex(color);
    e.opacity = pct(opacity);
    e.angle_degrees = angle;
    e.distance = distance;
    e.size = size;
    // Fixed for the built-in satins; no argument reaches it, so a recipe wanting the opposite has
    // to reset it on the returned struct.
    e.invert = true;
    return e;
}

// Pattern ids must be written exactly as in the pattern table, lower case included, because
// find_builtin_pattern_preset compares byte for byte. kBumps serves the bevel textures of two
// steel styles, so changing it affects both.
constexpr const char* kBrushedMetal = "c4a11e00-0008-4b1d-9c3e-7a7c9e55b008";
constexpr const char* kBumps = "c4a11e00-0009-4b1d-9c3e-7a7c9e55b009";

// ---------------------------------------------------------------- Text

LayerStyle style_adventure() {
    // Each kind of effect has a list of its own, so the order of the push_back calls between kinds
    // has no effect on the result. Order counts just where one recipe pushes two effects of the
    // same kind.
    LayerStyle s;
    // A size of 0 leaves the shadow unblurred: a hard-edged copy shifted by 7 instead of a soft
    // halo.
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 90, 120, 7, 0, 0));
    s.gradient_fills.push_back(
        gradient_fill(B::normal, 100, {{0x7A3B10, 0}, {0xC98A2B, 45}, {0xF4D478, 78}, {0xFFF2B8, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x3A1F0A, 100, 3));
    s.bevels.push_back(bevel(150, 3, 0, 0xFFFFFF, 60, 0x40260A, 60));
    return s;
}

LayerStyle style_hack_the_gibson() {
    LayerStyle s;
    // The outer glow repeats the overlay's green so that the letter seems to give off the light,
    // and the paler inner glow brightens the edge through screen.
    s.outer_glows.push_back(outer_glow(B::screen, 0x00FF41, 85, 8, 16));
    s.inner_glows.push_back(inner_glow(B::screen, 0xC8FFC8, 60, 0, 4));
    s.color_overlays.push_back(color_overlay(B::normal, 0x00FF41, 100));
    return s;
}

LayerStyle style_a_galaxy_far_away() {
    LayerStyle s;
    s.color_overlays.push_back(color_overlay(B::normal, 0xFFE81F, 100));
    s.strokes.push_back(stroke(B::normal, 0x000000, 100, 3));
    return s;
}

LayerStyle style_neon_nights() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0xFF40BE, 90, 10, 24));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFD6F0, 75, 0, 6));
    s.color_overlays.push_back(color_overlay(B::normal, 0xFF48C4, 100));
    return s;
}

LayerStyle style_arcade_cabinet() {
    LayerStyle s;
    // Two opaque, unblurred shadows in the same direction, cyan at distance 4 and magenta at 8.
    // They overlap, so their order in the list decides which one covers the other; do not swap
    // them casually.
    s.drop_shadows.push_back(drop(B::normal, 0x00E5FF, 100, 135, 4, 0, 0));
    s.drop_shadows.push_back(drop(B::normal, 0xFF2BD6, 100, 135, 8, 0, 0));
    s.color_overlays.push_back(color_overlay(B::normal, 0xFFFFFF, 100));
    return s;
}

LayerStyle style_chrome_bumper() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 60, 120, 5, 0, 8));
    // The stops at 42 and 52 put a light tan next to a near-black, and the change happens within a
    // tenth of the gradient. That abrupt step reads as the horizon reflected in chrome. The 12 is
    // that stop's midpoint, stored as 0.12.
    s.gradient_fills.push_back(gradient_fill(
        B::normal, 100, {{0x7C5A2E, 0}, {0xD8C9A3, 42}, {0x1F2A33, 52, 12}, {0x8FB4CC, 78}, {0xDFEAF2, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x1B222B, 100, 2));
    LayerBevelEmboss b = bevel(200, 5, 0, 0xFFFFFF, 85, 0x000000, 70);
    // The contour is looked up by id and may be absent; the bevel then keeps its default gloss
    // contour and the style is still complete.
    if (const ContourPreset* ring = find_builtin_contour_preset("contour.ring")) {
        b.gloss_contour = ring->contour;
    }
    b.gloss_anti_aliased = true;
    s.bevels.push_back(std::move(b));
    return s;
}

LayerStyle style_liquid_gold() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 55, 120, 5, 0, 7));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFDC78, 45, 0, 6));
    s.gradient_fills.push_back(
        gradient_fill(B::normal, 100, {{0x8A5A0E, 0}, {0xE8B93C, 50}, {0xFFE08A, 80}, {0xFFF6C9, 100}}));
    // The deepest and widest bevel of the set, depth 2.2 and size 8, which gives the metal its
    // rounded, poured look.
    s.bevels.push_back(bevel(220, 8, 0, 0xFFFFFF, 80, 0x4A2F05, 75));
    return s;
}

LayerStyle style_ice_cold() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0x78C8FF, 60, 0, 12));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFFFFF, 70, 0, 5));
    s.gradient_fills.push_back(gradient_fill(B::normal, 100, {{0x4AA6D8, 0}, {0xB2E2F8, 55}, {0xEEFAFF, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x9FD9F2, 100, 2));
    s.bevels.push_back(bevel(140, 4, 0, 0xFFFFFF, 75, 0x265A80, 50));
    return s;
}

LayerStyle style_molten_core() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0xFF7800, 80, 6, 18));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFE678, 60, 0, 5));
    // Runs from bright at 0 to dark at 100, the reverse of the other fiery and metallic gradients
    // here such as Adventure and Liquid Gold. Reordering the stops to match them would turn the
    // effect upside down.
    s.gradient_fills.push_back(
        gradient_fill(B::normal, 100, {{0xFFDF5E, 0}, {0xFF8A00, 40}, {0xE03000, 75}, {0x8A0D00, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x5A1004, 100, 2));
    return s;
}

LayerStyle style_toxic_ooze() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0x6EFF28, 70, 0, 14));
    s.gradient_fills.push_back(gradient_fill(B::normal, 100, {{0x1F7A08, 0}, {0x5EC411, 60}, {0xC8FF3C, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x143C08, 100, 3));
    // The satin arguments after the opacity are angle 19, distance 8 and size 10, all stored
    // unscaled. Screen makes the pale green lighten the gradient beneath.
    s.satins.push_back(satin(B::screen, 0xE6FF96, 50, 19, 8, 10));
    return s;
}

LayerStyle style_midnight_horror() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 90, 120, 6, 0, 0));
    // Uses the angle and distance of the drop shadow but a size of 8, so the shading inside the
    // letter is blurred while the shadow behind it is hard.
    s.inner_shadows.push_back(inner_shadow(B::multiply, 0x000000, 85, 120, 6, 0, 8));
    s.color_overlays.push_back(color_overlay(B::normal, 0x8F0F0F, 100));
    return s;
}

LayerStyle style_wanted_poster() {
    LayerStyle s;
    // Normal blending is needed for this tan shadow: it paints the tan itself, whereas multiply
    // could only darken what lies behind.
    s.drop_shadows.push_back(drop(B::normal, 0xC4A46E, 100, 120, 5, 0, 0));
    s.color_overlays.push_back(color_overlay(B::normal, 0x784212, 100));
    s.strokes.push_back(stroke(B::normal, 0x3A1E08, 100, 3));
    return s;
}

LayerStyle style_comic_pow() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 90, 128, 7, 0, 0));
    s.color_overlays.push_back(color_overlay(B::normal, 0xFFCD00, 100));
    // The red stroke reaches 3 inwards and the white one 6 outwards from the same contour, so they
    // meet without overlapping and form a band 9 wide.
    s.strokes.push_back(stroke(B::normal, 0xE2062C, 100, 3, LayerStrokePosition::inside));
    s.strokes.push_back(stroke(B::normal, 0xFFFFFF, 100, 6, LayerStrokePosition::outside));
    return s;
}

LayerStyle style_bubble_pop() {
    LayerStyle s;
    // The shadow is tinted pink instead of black, and at 40 percent it stays light enough to suit
    // the pastel fill.
    s.drop_shadows.push_back(drop(B::multiply, 0xE93C8C, 40, 120, 4, 0, 6));
    s.gradient_fills.push_back(gradient_fill(B::normal, 100, {{0xFF5AA8, 0}, {0xFF8AC2, 60}, {0xFFD1E8, 100}}));
    s.strokes.push_back(stroke(B::normal, 0xFFFFFF, 100, 3));
    s.bevels.push_back(bevel(180, 7, 0, 0xFFFFFF, 80, 0x961E5A, 55));
    s.satins.push_back(satin(B::screen, 0xFFFFFF, 35, 19, 6, 12));
    return s;
}

LayerStyle style_saturday_cartoon() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 50, 120, 6, 0, 6));
    s.color_overlays.push_back(color_overlay(B::normal, 0xFF961A, 100));
    s.strokes.push_back(stroke(B::normal, 0xFFFFFF, 100, 5));
    return s;
}

LayerStyle style_space_cadet() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0x00E5FF, 65, 4, 10));
    // Blue at 48 drops to near-black at 52, a step of 4 percent of the length, sharper than the
    // one in style_chrome_bumper. The midpoint 10 is stored as 0.1.
    s.gradient_fills.push_back(
        gradient_fill(B::normal, 100, {{0x0D2036, 0}, {0x3B74A8, 48}, {0x0B1A2C, 52, 10}, {0x5FB6E8, 100}}));
    s.strokes.push_back(stroke(B::normal, 0x081422, 100, 2));
    return s;
}

LayerStyle style_royal_decree() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 60, 120, 5, 0, 8));
    s.gradient_fills.push_back(gradient_fill(B::normal, 100, {{0x3A1050, 0}, {0x7A2FA0, 50}, {0xB878D8, 100}}));
    LayerStroke gold = stroke(B::normal, 0x000000, 100, 3);
    // Once the stroke uses a gradient, the black passed to stroke() no longer determines its look.
    // The gradient goes from dark gold to light gold at 50 and back to the same dark gold, so both
    // of its ends match.
    gold.uses_gradient = true;
    gold.gradient = gradient({{0x8A5A0E, 0}, {0xF2CF5C, 50}, {0x8A5A0E, 100}});
    s.strokes.push_back(std::move(gold));
    return s;
}

LayerStyle style_stamped_steel() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 60, 120, 4, 0, 5));
    s.pattern_overlays.push_back(pattern_overlay(B::normal, 100, "Brushed Metal", kBrushedMetal, 100));
    s.strokes.push_back(stroke(B::normal, 0x1E2228, 100, 2));
    // Two patterns with separate jobs: the overlay supplies the visible metal surface, and this
    // one shapes the relief inside the bevel at half depth.
    s.bevels.push_back(textured(bevel(160, 5, 0, 0xFFFFFF, 75, 0x14181E, 65), "Bumps", kBumps, 100, 50));
    return s;
}

LayerStyle style_honey_drip() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x78460A, 50, 120, 4, 0, 6));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFC85A, 50, 0, 5));
    s.gradient_fills.push_back(gradient_fill(B::normal, 100, {{0x7A4A08, 0}, {0xD8912A, 50}, {0xFFD980, 100}}));
    s.bevels.push_back(bevel(120, 3, 0, 0xFFFFFF, 60, 0x6E3E08, 50));
    s.satins.push_back(satin(B::screen, 0xFFF0B4, 50, 19, 10, 12));
    return s;
}

LayerStyle style_blueprint() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0xC8E6FF, 55, 0, 9));
    s.color_overlays.push_back(color_overlay(B::normal, 0xFFFFFF, 100));
    // White on white: at 85 percent the stroke is slightly weaker than the overlay, so the outline
    // still differs from the letter.
    s.strokes.push_back(stroke(B::normal, 0xFFFFFF, 85, 2));
    return s;
}

// ---------------------------------------------------------------- Basics

LayerStyle style_soft_shadow() {
    LayerStyle s;
    // None of the Basics recipes contains an overlay or a fill, so the layer's own colours stay
    // visible under these effects. Adding one would turn an everyday effect into a recolouring.
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 55, 120, 6, 0, 10));
    return s;
}

LayerStyle style_sticker_outline() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 45, 120, 4, 0, 6));
    s.strokes.push_back(stroke(B::normal, 0xFFFFFF, 100, 6));
    return s;
}

LayerStyle style_simple_emboss() {
    LayerStyle s;
    // The plain reference bevel: depth 100 percent, stored as 1.0, with highlight and shadow
    // equally strong at 0.75.
    s.bevels.push_back(bevel(100, 5, 0, 0xFFFFFF, 75, 0x000000, 75));
    return s;
}

LayerStyle style_warm_glow() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0xFFD682, 80, 4, 16));
    return s;
}

LayerStyle style_neon_edge() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0x40FFBE, 80, 0, 12));
    // Has the glow's colour, so the hard line and its halo read as one light source.
    s.strokes.push_back(stroke(B::normal, 0x40FFBE, 100, 2));
    return s;
}

LayerStyle style_letterpress() {
    LayerStyle s;
    // White has to be painted with normal blending, since multiplying by white changes nothing.
    // The thin light edge outside and the dark inner shadow at the same angle together make the
    // letter look pressed in.
    s.drop_shadows.push_back(drop(B::normal, 0xFFFFFF, 80, 120, 1, 0, 0));
    s.inner_shadows.push_back(inner_shadow(B::multiply, 0x000000, 60, 120, 2, 0, 3));
    return s;
}

// ---------------------------------------------------------------- Materials

LayerStyle style_carved_oak() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x1E1208, 55, 120, 5, 0, 6));
    // Each Materials recipe has one pattern overlay like this, in normal mode at 100 percent and
    // scale 0.5. It covers the layer's own colour, and the other effects add edges, light and
    // depth.
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Oak Veneer", "f0705a00-0003-4c8b-9e3d-2a5b6c77e003", 50));
    s.strokes.push_back(stroke(B::normal, 0x4A2E14, 100, 2));
    // The bark pattern affects the relief alone, at scale 0.35 and depth 0.35; the grain the user
    // sees comes from the oak overlay.
    s.bevels.push_back(textured(bevel(180, 5, 0, 0xFFF4DC, 70, 0x38220E, 70), "Tree Bark",
                                "f0705a00-0007-4c8b-9e3d-2a5b6c77e007", 35, 35));
    return s;
}

LayerStyle style_walnut_gloss() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 50, 120, 4, 0, 6));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Dark Walnut", "f0705a00-0002-4c8b-9e3d-2a5b6c77e002", 50));
    s.bevels.push_back(bevel(150, 4, 0, 0xFFF0D6, 75, 0x180C04, 70));
    // A weak, warm satin at 30 percent supplies the varnish sheen that sets this style apart from
    // the matt wood styles.
    s.satins.push_back(satin(B::screen, 0xFFECC8, 30, 19, 8, 12));
    return s;
}

LayerStyle style_weathered_sign() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 75, 120, 5, 0, 0));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Old Planks", "f0705a00-0005-4c8b-9e3d-2a5b6c77e005", 50));
    s.strokes.push_back(stroke(B::normal, 0x281A0C, 100, 3));
    s.bevels.push_back(bevel(120, 3, 0, 0xF0E4CD, 60, 0x20160C, 65));
    return s;
}

LayerStyle style_driftwood() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x141618, 45, 120, 4, 0, 7));
    // There is no bevel in this recipe, so the pale inner glow is what lifts the edge of the wood.
    s.inner_glows.push_back(inner_glow(B::screen, 0xE6E1D2, 40, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Weathered Wood", "f0705a00-0004-4c8b-9e3d-2a5b6c77e004", 50));
    s.strokes.push_back(stroke(B::normal, 0x5A5852, 100, 2));
    return s;
}

LayerStyle style_timber_grain() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 55, 120, 5, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Fine Wood Grain", "f0705a00-0001-4c8b-9e3d-2a5b6c77e001", 50));
    s.strokes.push_back(stroke(B::normal, 0x301E0C, 100, 2));
    s.bevels.push_back(bevel(150, 4, 0, 0xFAE8C8, 65, 0x1A1006, 70));
    return s;
}

LayerStyle style_marble_monument() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 50, 120, 5, 0, 8));
    // The inner shadow darkens the rim that the bevel then lights, so the two have to be tuned
    // together.
    s.inner_shadows.push_back(inner_shadow(B::multiply, 0x1E1E22, 50, 120, 3, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Weathered Marble", "f0705a00-0008-4c8b-9e3d-2a5b6c77e008", 50));
    s.strokes.push_back(stroke(B::normal, 0x46464A, 100, 2));
    s.bevels.push_back(bevel(160, 6, 0, 0xFFFFFF, 70, 0x28282C, 65));
    return s;
}

LayerStyle style_slate_etched() {
    LayerStyle s;
    // Works like style_letterpress: a one-unit light edge in normal mode and an inner shadow, here
    // with grey so that the edge suits the stone.
    s.drop_shadows.push_back(drop(B::normal, 0xC4C8CE, 70, 120, 1, 0, 0));
    s.inner_shadows.push_back(inner_shadow(B::multiply, 0x000000, 70, 120, 2, 0, 3));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Slate Slabs", "f0705a00-0009-4c8b-9e3d-2a5b6c77e009", 50));
    return s;
}

LayerStyle style_granite_bold() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 70, 120, 6, 0, 0));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Granite Blocks", "f0705a00-000a-4c8b-9e3d-2a5b6c77e00a", 50));
    s.bevels.push_back(bevel(200, 7, 0, 0xEBEBEB, 70, 0x121214, 75));
    return s;
}

LayerStyle style_rust_bucket() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x140804, 60, 120, 5, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Coarse Rust", "f0705a00-000c-4c8b-9e3d-2a5b6c77e00c", 50));
    s.strokes.push_back(stroke(B::normal, 0x2E140A, 100, 2));
    s.bevels.push_back(bevel(140, 4, 0, 0xFFD6AA, 60, 0x1E0C06, 70));
    return s;
}

LayerStyle style_riveted_steel() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x000000, 60, 120, 4, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Steel Plate", "f0705a00-000d-4c8b-9e3d-2a5b6c77e00d", 50));
    s.strokes.push_back(stroke(B::normal, 0x181C22, 100, 2));
    // Shares its bevel depth, size and soften with style_stamped_steel, but the bumps are
    // shallower, 0.4 against 0.5.
    s.bevels.push_back(textured(bevel(160, 5, 0, 0xF0F6FC, 75, 0x0C1016, 70), "Bumps", kBumps, 100, 40));
    return s;
}

LayerStyle style_leather_stamp() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x180C06, 35, 120, 3, 0, 4));
    s.inner_shadows.push_back(inner_shadow(B::multiply, 0x1E0E06, 75, 120, 3, 0, 5));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Brown Leather", "f0705a00-000e-4c8b-9e3d-2a5b6c77e00e", 50));
    // Drawn inside so that the outline does not widen the letter, in keeping with a shape pressed
    // into leather.
    s.strokes.push_back(stroke(B::normal, 0x341C0E, 100, 2, LayerStrokePosition::inside));
    return s;
}

LayerStyle style_frost_drift() {
    LayerStyle s;
    s.outer_glows.push_back(outer_glow(B::screen, 0xAAD7FF, 60, 0, 12));
    s.inner_glows.push_back(inner_glow(B::screen, 0xFFFFFF, 60, 0, 5));
    // The one-line form of the same overlay; the bevel below uses a light blue shadow at 40
    // percent so that the snow does not turn grey.
    s.pattern_overlays.push_back(pattern_overlay(B::normal, 100, "Snow", "f0705a00-0012-4c8b-9e3d-2a5b6c77e012", 50));
    s.bevels.push_back(bevel(120, 3, 0, 0xFFFFFF, 70, 0x78A0C8, 40));
    return s;
}

LayerStyle style_cracked_desert() {
    LayerStyle s;
    s.drop_shadows.push_back(drop(B::multiply, 0x3C1E0A, 60, 120, 5, 0, 6));
    s.pattern_overlays.push_back(
        pattern_overlay(B::normal, 100, "Cracked Earth", "f0705a00-0013-4c8b-9e3d-2a5b6c77e013", 50));
    s.strokes.push_back(stroke(B::normal, 0x604022, 100, 2));
    s.bevels.push_back(bevel(130, 3, 0, 0xFFF0D2, 60, 0x3C2410, 65));
    return s;
}

// One preset with its recipe. A plain function pointer lets the table be constexpr, and it must
// not be null because builtin_style_preset_style calls it without a check.
struct Row {
    const char* uuid;
    const char* name;
    const char* folder;
    // 1 for the Text and Basics rows and 2 for Materials. A row with a higher number also needs
    // kBuiltinStylePresetsVersion raised, since that constant states the newest generation.
    std::int32_t generation;
    LayerStyle (*recipe)();
};

// Has to equal the number of rows: 20 Text, 6 Basics and 13 Materials. A surplus row fails to
// compile, but a missing one compiles and leaves a trailing row of null pointers, which the
// lookups would then read.
constexpr std::size_t kRowCount = 39;

// The row order is the order callers receive. Uuids must be unique because the lookups stop at the
// first match. Their second group counts the rows in hexadecimal: the tenth row has 000a and the
// last, the 39th, has 0027.
constexpr std::array<Row, kRowCount> kBuiltinStylePresets{{
    {"57a1e500-0001-4c6d-8f2a-9b3d4e55c001", "Adventure", "Text", 1, style_adventure},
    {"57a1e500-0002-4c6d-8f2a-9b3d4e55c002", "Hack the Gibson", "Text", 1, style_hack_the_gibson},
    {"57a1e500-0003-4c6d-8f2a-9b3d4e55c003", "A Galaxy Far Away", "Text", 1, style_a_galaxy_far_away},
    {"57a1e500-0004-4c6d-8f2a-9b3d4e55c004", "Neon Nights", "Text", 1, style_neon_nights},
    {"57a1e500-0005-4c6d-8f2a-9b3d4e55c005", "Arcade Cabinet", "Text", 1, style_arcade_cabinet},
    {"57a1e500-0006-4c6d-8f2a-9b3d4e55c006", "Chrome Bumper", "Text", 1, style_chrome_bumper},
    {"57a1e500-0007-4c6d-8f2a-9b3d4e55c007", "Liquid Gold", "Text", 1, style_liquid_gold},
    {"57a1e500-0008-4c6d-8f2a-9b3d4e55c008", "Ice Cold", "Text", 1, style_ice_cold},
    {"57a1e500-0009-4c6d-8f2a-9b3d4e55c009", "Molten Core", "Text", 1, style_molten_core},
    {"57a1e500-000a-4c6d-8f2a-9b3d4e55c00a", "Toxic Ooze", "Text", 1, style_toxic_ooze},
    {"57a1e500-000b-4c6d-8f2a-9b3d4e55c00b", "Midnight Horror", "Text", 1, style_midnight_horror},
    {"57a1e500-000c-4c6d-8f2a-9b3d4e55c00c", "Wanted Poster", "Text", 1, style_wanted_poster},
    {"57a1e500-000d-4c6d-8f2a-9b3d4e55c00d", "Comic Pow", "Text", 1, style_comic_pow},
    {"57a1e500-000e-4c6d-8f2a-9b3d4e55c00e", "Bubble Pop", "Text", 1, style_bubble_pop},
    {"57a1e500-000f-4c6d-8f2a-9b3d4e55c00f", "Saturday Cartoon", "Text", 1, style_saturday_cartoon},
    {"57a1e500-0010-4c6d-8f2a-9b3d4e55c010", "Space Cadet", "Text", 1, style_space_cadet},
    {"57a1e500-0011-4c6d-8f2a-9b3d4e55c011", "Royal Decree", "Text", 1, style_royal_decree},
    {"57a1e500-0012-4c6d-8f2a-9b3d4e55c012", "Stamped Steel", "Text", 1, style_stamped_steel},
    {"57a1e500-0013-4c6d-8f2a-9b3d4e55c013", "Honey Drip", "Text", 1, style_honey_drip},
    {"57a1e500-0014-4c6d-8f2a-9b3d4e55c014", "Blueprint", "Text", 1, style_blueprint},
    {"57a1e500-0015-4c6d-8f2a-9b3d4e55c015", "Soft Shadow", "Basics", 1, style_soft_shadow},
    {"57a1e500-0016-4c6d-8f2a-9b3d4e55c016", "Sticker Outline", "Basics", 1, style_sticker_outline},
    {"57a1e500-0017-4c6d-8f2a-9b3d4e55c017", "Simple Emboss", "Basics", 1, style_simple_emboss},
    {"57a1e500-0018-4c6d-8f2a-9b3d4e55c018", "Warm Glow", "Basics", 1, style_warm_glow},
    {"57a1e500-0019-4c6d-8f2a-9b3d4e55c019", "Neon Edge", "Basics", 1, style_neon_edge},
    {"57a1e500-001a-4c6d-8f2a-9b3d4e55c01a", "Letterpress", "Basics", 1, style_letterpress},
    {"57a1e500-001b-4c6d-8f2a-9b3d4e55c01b", "Carved Oak", "Materials", 2, style_carved_oak},
    {"57a1e500-001c-4c6d-8f2a-9b3d4e55c01c", "Walnut Gloss", "Materials", 2, style_walnut_gloss},
    {"57a1e500-001d-4c6d-8f2a-9b3d4e55c01d", "Weathered Sign", "Materials", 2, style_weathered_sign},
    {"57a1e500-001e-4c6d-8f2a-9b3d4e55c01e", "Driftwood", "Materials", 2, style_driftwood},
    {"57a1e500-001f-4c6d-8f2a-9b3d4e55c01f", "Timber Grain", "Materials", 2, style_timber_grain},
    {"57a1e500-0020-4c6d-8f2a-9b3d4e55c020", "Marble Monument", "Materials", 2, style_marble_monument},
    {"57a1e500-0021-4c6d-8f2a-9b3d4e55c021", "Slate Etched", "Materials", 2, style_slate_etched},
    {"57a1e500-0022-4c6d-8f2a-9b3d4e55c022", "Granite Bold", "Materials", 2, style_granite_bold},
    {"57a1e500-0023-4c6d-8f2a-9b3d4e55c023", "Rust Bucket", "Materials", 2, style_rust_bucket},
    {"57a1e500-0024-4c6d-8f2a-9b3d4e55c024", "Riveted Steel", "Materials", 2, style_riveted_steel},
    {"57a1e500-0025-4c6d-8f2a-9b3d4e55c025", "Leather Stamp", "Materials", 2, style_leather_stamp},
    {"57a1e500-0026-4c6d-8f2a-9b3d4e55c026", "Frost Drift", "Materials", 2, style_frost_drift},
    {"57a1e500-0027-4c6d-8f2a-9b3d4e55c027", "Cracked Desert", "Materials", 2, style_cracked_desert},
}};

// Copies the public columns into a static table on the first call; the language guarantees that
// concurrent first calls run the initialiser once. Since the table is never rebuilt, spans and row
// pointers taken from it stay valid while the program runs.
const std::array<BuiltinStylePreset, kRowCount>& build_preset_table() {
    static const std::array<BuiltinStylePreset, kRowCount> table = [] {
        std::array<BuiltinStylePreset, kRowCount> rows{};
        for (std::size_t i = 0; i < kRowCount; ++i) {
            const Row& row = kBuiltinStylePresets[i];
            // Copies pointers to string literals, not text, and leaves out the recipe, which the
            // public struct has no member for.
            rows[i] = BuiltinStylePreset{row.uuid, row.name, row.folder, row.generation};
        }
        return rows;
    }();
    return table;
}

}  // namespace

std::span<const BuiltinStylePreset> builtin_style_presets() { return build_preset_table(); }

// A linear scan, cheap enough for 39 rows. The result points into the static table, so the caller
// must not free it.
const BuiltinStylePreset* find_builtin_style_preset(std::string_view uuid) {
    for (const BuiltinStylePreset& row : build_preset_table()) {
        // The comparison covers length and bytes, so a prefix or an upper-case spelling does not
        // match.
        if (uuid == row.uuid) {
            return &row;
        }
    }
    return nullptr;
}

// Searches the private table, because the public rows carry no recipe. The recipe runs again on
// each call, so callers may edit the returned style without affecting later ones.
LayerStyle builtin_style_preset_style(std::string_view uuid) {
    for (const Row& row : kBuiltinStylePresets) {
        if (uuid == row.uuid) {
            return row.recipe();
        }
    }
    // A default style does not tell the caller that the uuid was unknown; use
    // find_builtin_style_preset first where that matters.
    return LayerStyle{};
}

}  // namespace velmor
