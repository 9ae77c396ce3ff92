/*
 * Guards the numbering of the blend modes, their script ids and the predicates that sort them into
 * families. The stored number links all three: tests cast a number to a mode, ask for its id or
 * family, and compare with a list or range written out here. Renumbering a mode therefore fails
 * even if ids and lookups still agree with each other.
 */
#include "core/color/blend_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

BlendMode mode_of(int value) { return static_cast<BlendMode>(value); }

TEST(BlendModeTest, ScriptIdsFollowTheStoredOrder) {
    // The position in the array is the stored value, so a new name belongs at the end. The fixed
    // size makes a list that is too long fail to compile.
    const char* ids[kBlendModeCount] = {
        "pass-through", "normal", "multiply", "screen", "overlay", "darken", "lighten",
        "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "linear-burn",
        "pin-light", "saturation", "luminosity", "exclusion", "hue", "color", "linear-dodge",
        "subtract", "divide", "vivid-light", "linear-light", "hard-mix", "darker-color",
        "lighter-color", "dissolve", "reflect", "glow", "negation", "xor", "grain-extract",
        "grain-merge", "hsv-hue", "hsv-saturation", "hsl-color", "hsv-value", "lch-hue",
        "lch-chroma", "lch-color", "lch-lightness", "luminance", "luma-darken-only",
        "luma-lighten-only", "linear-multiply", "linear-addition", "linear-subtract",
        "linear-divide", "soft-light-svg", "additive-subtractive", "arc-tangent",
        "geometric-mean", "allanon", "parallel", "hard-overlay", "interpolation", "easy-dodge"};
    for (int v = 0; v < kBlendModeCount; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(blend_mode_script_id(mode_of(v)), ids[v]);
        const auto back = blend_mode_from_script_id(ids[v]);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(blend_mode_value(*back), v);
    }
    // The loop reaches modes by casting numbers and would not notice an enumerator with a changed
    // value, so two are checked by name.
    EXPECT_EQ(blend_mode_value(BlendMode::easy_dodge), 57);
    EXPECT_EQ(blend_mode_value(BlendMode::xor_), 31);
}

TEST(BlendModeTest, UnknownValuesAndIdsHaveNoCounterpart) {
    EXPECT_TRUE(blend_mode_script_id(mode_of(58)).empty());
    EXPECT_TRUE(blend_mode_script_id(mode_of(-1)).empty());
    // Lookup is exact: case and trailing spaces count.
    EXPECT_FALSE(blend_mode_from_script_id("").has_value());
    EXPECT_FALSE(blend_mode_from_script_id("Normal").has_value());
    EXPECT_FALSE(blend_mode_from_script_id("normal ").has_value());
    EXPECT_FALSE(blend_mode_is_known(mode_of(58)));
    EXPECT_TRUE(blend_mode_is_known(mode_of(0)));
}

TEST(BlendModeTest, ModeSets) {
    // The loop passes both ends of the enum, so unknown values must be in no set. The ranges nest:
    // 32 to 48 adds the two grain modes to the colour models, and 28 to 57 joins the three
    // families.
    for (int v = -4; v < 70; ++v) {
        SCOPED_TRACE(v);
        const BlendMode m = mode_of(v);
        EXPECT_EQ(blend_mode_is_paint_dot_net_only(m), v >= 28 && v <= 31);
        EXPECT_EQ(blend_mode_is_gimp_color_model(m), v >= 34 && v <= 48);
        EXPECT_EQ(blend_mode_is_gimp_only(m), v >= 32 && v <= 48);
        EXPECT_EQ(blend_mode_is_krita_only(m), v >= 49 && v <= 57);
        EXPECT_EQ(blend_mode_is_non_photoshop(m), v >= 28 && v <= 57);
        const bool special = v == 7 || v == 8 || v == 11 || v == 12 || v == 19 || v == 22 ||
                             v == 23 || v == 24;
        EXPECT_EQ(blend_mode_has_special_fill(m), special);
    }
}

}  // namespace
}  // namespace velmor
