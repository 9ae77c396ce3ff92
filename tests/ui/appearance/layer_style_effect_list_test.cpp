/*
 * Exercises the table of operations that lets one piece of code edit different vectors of effects
 * in a LayerStyle, along with the helpers that name and grow those lists. A LayerStyleEffectKind
 * picks the table, or null where the kind has no list; its functions then work on a style passed
 * in and return the row to select. The stroke table stands for the list kinds here. Strokes are
 * told apart by size, so a list of sizes shows which record was copied, kept or dropped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/appearance/layer_style_dialog.h"

namespace velmor::ui {
namespace {

// Strokes start disabled unless asked otherwise, so an enabled copy in a test shows that the
// operation itself switched it on.
LayerStyle strokes_of(std::vector<float> sizes, bool enabled = false) {
    LayerStyle style;
    for (float size : sizes) {
        LayerStroke stroke;
        stroke.size = size;
        stroke.enabled = enabled;
        style.strokes.push_back(stroke);
    }
    return style;
}

std::vector<float> sizes(const LayerStyle& style) {
    std::vector<float> out;
    for (const LayerStroke& stroke : style.strokes) {
        out.push_back(stroke.size);
    }
    return out;
}

// An index of -1 falls back to instance 0. Contour and texture hang off the bevel, so their path
// stays at bevels.0 even for index 5. Object names count from one and leave the first bare: index
// 2 gives the suffix 3, while 0 and -1 give none.
TEST(LayerStyleEffectList, PrefixesAndNumberedNames) {
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::none, -1), "");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::drop_shadow, -1), "drop_shadows.0");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::stroke, 2), "strokes.2");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::gradient_overlay, 1), "gradient_fills.1");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::bevel_emboss, 0), "bevels.0");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::bevel_contour, 5), "bevels.0.contour");
    EXPECT_EQ(effect_property_prefix(LayerStyleEffectKind::bevel_texture, 0), "bevels.0.texture");
    EXPECT_EQ(numbered_object_name("layerStyleInnerGlowCategoryCheck", 0), "layerStyleInnerGlowCategoryCheck");
    EXPECT_EQ(numbered_object_name("layerStyleInnerGlowCategoryCheck", 2), "layerStyleInnerGlowCategoryCheck3");
    EXPECT_EQ(numbered_object_name("base", -1), "base");
}

TEST(LayerStyleEffectList, OnlyTheNineListKindsHaveInstanceOperations) {
    for (int kind = 0; kind <= 12; ++kind) {
        // Kinds 0, 1, 11 and 12 must yield null, so a caller has to test the pointer before using
        // it for an arbitrary kind.
        EXPECT_EQ(effect_vector_ops_for_kind(static_cast<LayerStyleEffectKind>(kind)) != nullptr,
                  kind >= 2 && kind <= 10)
            << kind;
    }
}

TEST(LayerStyleEffectList, AddDuplicatesAfterTheIndexSwitchedOnAndRemoveSelectsTheNeighbour) {
    const EffectVectorOps& ops = *effect_vector_ops_for_kind(LayerStyleEffectKind::stroke);
    // The index names the record to copy, and the copy lands one past it: index 1 of {3, 7} puts a
    // second 7 at 2. Index 9 acts like the last record. Negative indexes copy the first record but
    // report position 0 instead of 1.
    const struct {
        std::vector<float> before;
        int index;
        int position;
        std::vector<float> after;
    } adds[] = {
        {{}, 0, 0, {LayerStroke{}.size}},  // the default record
        {{3, 7}, 1, 2, {3, 7, 7}},
        {{3, 7}, 0, 1, {3, 3, 7}},
        {{3, 7}, -1, 0, {3, 3, 7}},
        {{3, 7}, -5, 0, {3, 3, 7}},
        {{3, 7}, 9, 2, {3, 7, 7}},
    };
    for (const auto& c : adds) {
        LayerStyle style = strokes_of(c.before);
        EXPECT_EQ(ops.add_instance(style, c.index), c.position) << c.index;
        EXPECT_EQ(sizes(style), c.after) << c.index;
        EXPECT_TRUE(style.strokes[static_cast<std::size_t>(c.position)].enabled) << c.index;
        EXPECT_EQ(ops.count(style), c.after.size());
    }
    // Selection stays at the removed index, where the next record now sits, and steps back when
    // the last one goes: removing 2 of {1, 2, 3} selects 1. An index past the end removes nothing
    // and selects the last record; an empty list gives 0.
    const struct {
        std::vector<float> before;
        int index;
        int select;
        std::vector<float> after;
    } removes[] = {
        {{1, 2, 3}, 1, 1, {1, 3}},
        {{1, 2, 3}, 2, 1, {1, 2}},
        {{1}, 0, 0, {}},
        {{1, 2}, 5, 1, {1, 2}},
        {{}, 0, 0, {}},
    };
    for (const auto& c : removes) {
        LayerStyle style = strokes_of(c.before);
        EXPECT_EQ(ops.remove_instance(style, c.index), c.select) << c.index;
        EXPECT_EQ(sizes(style), c.after) << c.index;
    }
}

TEST(LayerStyleEffectList, ReplayedAddsCopyTheTargetsOwnInstanceOrPadWithDisabledDefaults) {
    const EffectVectorOps& ops = *effect_vector_ops_for_kind(LayerStyleEffectKind::stroke);
    // The target lacks instance 2: three disabled defaults, then the source's instance 2 switched on.
    LayerStyle target;
    // Padding fills 0 to 2 so that instance 2 exists, then the copy goes after it at 3, just as a
    // direct add would place it.
    ops.replay_add_instance(target, strokes_of({1, 2, 9}), 2);
    ASSERT_EQ(target.strokes.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(target.strokes[static_cast<std::size_t>(i)].enabled);
    }
    EXPECT_EQ(target.strokes[3].size, 9.0F);
    EXPECT_TRUE(target.strokes[3].enabled);
    // The source list was empty: one enabled default at 0.
    LayerStyle other;
    ops.replay_add_instance(other, LayerStyle{}, 0);
    ASSERT_EQ(other.strokes.size(), 1u);
    EXPECT_TRUE(other.strokes[0].enabled);
    // A target with its own instance copies that one.
    LayerStyle own = strokes_of({4, 5});
    // The target's 5 is duplicated, not the source's 2, so replaying an add keeps the target's own
    // settings.
    ops.replay_add_instance(own, strokes_of({1, 2}), 1);
    EXPECT_EQ(sizes(own), (std::vector<float>{4, 5, 5}));
}

TEST(LayerStyleEffectList, EnsureEffectGrowsWithDefaults) {
    std::vector<LayerDropShadow> list;
    // Index 3 on an empty list needs four records. The result refers into the vector, so later
    // growth can invalidate it.
    LayerDropShadow& fourth = ensure_effect(list, 3, &default_effect_record<LayerDropShadow>);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(&fourth, &list[3]);
    EXPECT_TRUE(list[0].enabled);
    // A negative index resolves to the first record.
    EXPECT_EQ(&ensure_effect(list, -1, &default_effect_record<LayerDropShadow>), &list[0]);
}

}  // namespace
}  // namespace velmor::ui
