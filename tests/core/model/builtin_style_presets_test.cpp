/*
 * Checks the table of layer style presets and the styles built from it. A uuid leads to a row for
 * the metadata, or to a LayerStyle value for the recipe, and the tests follow both ways. Some
 * tests look at chosen recipes in detail, while others walk the whole table to check rules on
 * pattern use and on the global light. Pattern ids found in a style are looked up again in the
 * pattern tables, which ties the two catalogues together.
 */
#include "core/model/builtin_style_presets.h"

#include <gtest/gtest.h>

#include "core/model/builtin_pattern_presets.h"
#include "core/model/pattern_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace velmor {
namespace {

// Returns the ids in the order in which the collector appends them. The Stamped Steel check
// compares whole vectors, so that order matters there.
std::vector<std::string> pattern_ids(const LayerStyle& style) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(style, ids);
    return ids;
}

TEST(BuiltinStylePresets, TheCatalogueHasItsThirtyNineRows) {
    const auto rows = builtin_style_presets();
    // Stops the test on a wrong count, since front() and back() below need a table that is not
    // empty.
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_STREQ(rows.front().name, "Adventure");
    EXPECT_STREQ(rows.back().name, "Cracked Desert");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char expected[64];
        // The row number, counted from 1, appears twice in the uuid as two lower-case hex digits.
        // Index 26 is row 27, or 1b, which gives 57a1e500-001b-4c6d-8f2a-9b3d4e55c01b. Inserting
        // or moving a row therefore breaks the uuids after it.
        std::snprintf(expected, sizeof expected, "57a1e500-00%02zx-4c6d-8f2a-9b3d4e55c0%02zx", i + 1, i + 1);
        EXPECT_STREQ(rows[i].uuid, expected);
        EXPECT_EQ(rows[i].generation, i >= 26 ? 2 : 1) << rows[i].name;
        const std::string folder = rows[i].folder;
        // The position alone decides the folder: 20 rows of Text, 6 of Basics and 13 of Materials.
        // The second generation begins at the same index as Materials.
        EXPECT_EQ(folder, i < 20 ? "Text" : i < 26 ? "Basics" : "Materials") << rows[i].name;
        // Compares addresses, so the lookup has to return the table's own row and not a copy.
        EXPECT_EQ(find_builtin_style_preset(rows[i].uuid), &rows[i]);
    }
}

TEST(BuiltinStylePresets, LookupsAreExact) {
    const BuiltinStylePreset* soft = find_builtin_style_preset("57a1e500-0015-4c6d-8f2a-9b3d4e55c015");
    ASSERT_NE(soft, nullptr);
    EXPECT_STREQ(soft->name, "Soft Shadow");
    EXPECT_STREQ(soft->folder, "Basics");
    EXPECT_EQ(soft->generation, 1);
    std::string upper = "57a1e500-0015-4c6d-8f2a-9b3d4e55c015";
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(find_builtin_style_preset(upper), nullptr);
    EXPECT_EQ(find_builtin_style_preset("57a1e500-0015-4c6d-8f2a-9b3d4e55c01"), nullptr);
    // An unknown uuid gives a style with no effects but with both flags still on, so callers get a
    // neutral style and no error.
    const LayerStyle unknown = builtin_style_preset_style("nope");
    EXPECT_TRUE(unknown.drop_shadows.empty() && unknown.bevels.empty() && unknown.strokes.empty());
    EXPECT_TRUE(unknown.effects_visible);
    EXPECT_TRUE(unknown.blend_clipped_elements);
}

TEST(BuiltinStylePresets, RecipesHoldTheirValues) {
    const LayerStyle arcade = builtin_style_preset_style("57a1e500-0005-4c6d-8f2a-9b3d4e55c005");
    // The count is asserted before the elements are indexed. The order is part of the recipe: the
    // cyan shadow at distance 4 comes first, the magenta one at 8 second.
    ASSERT_EQ(arcade.drop_shadows.size(), 2u);
    EXPECT_EQ(arcade.drop_shadows[0].color, (RgbColor{0x00, 0xE5, 0xFF}));
    EXPECT_EQ(arcade.drop_shadows[0].distance, 4.0f);
    EXPECT_EQ(arcade.drop_shadows[1].color, (RgbColor{0xFF, 0x2B, 0xD6}));
    EXPECT_EQ(arcade.drop_shadows[1].distance, 8.0f);
    for (const LayerDropShadow& shadow : arcade.drop_shadows) {
        EXPECT_EQ(shadow.blend_mode, BlendMode::normal);
        EXPECT_EQ(shadow.opacity, 1.0f);
        EXPECT_EQ(shadow.angle_degrees, 135.0f);
        EXPECT_EQ(shadow.size, 0.0f);
        EXPECT_TRUE(shadow.enabled);
    }
    const LayerStyle comic = builtin_style_preset_style("57a1e500-000d-4c6d-8f2a-9b3d4e55c00d");
    ASSERT_EQ(comic.strokes.size(), 2u);
    EXPECT_EQ(comic.strokes[0].position, LayerStrokePosition::inside);
    EXPECT_EQ(comic.strokes[1].size, 6.0f);

    const LayerStyle chrome = builtin_style_preset_style("57a1e500-0006-4c6d-8f2a-9b3d4e55c006");
    ASSERT_EQ(chrome.bevels.size(), 1u);
    EXPECT_EQ(chrome.bevels[0].gloss_contour.name, "Ring");
    ASSERT_EQ(chrome.bevels[0].gloss_contour.points.size(), 3u);
    EXPECT_TRUE(chrome.bevels[0].gloss_anti_aliased);
    ASSERT_EQ(chrome.gradient_fills.size(), 1u);
    const GradientDefinition& g = chrome.gradient_fills[0].gradient.definition;
    ASSERT_EQ(g.color_stops.size(), 5u);
    // EXPECT_FLOAT_EQ allows a few units in the last place, as 0.52 and 0.12 have no exact binary
    // form. Stop 2 has a midpoint of its own, while stop 1 sits at 0.5.
    EXPECT_FLOAT_EQ(g.color_stops[2].location, 0.52f);
    EXPECT_FLOAT_EQ(g.color_stops[2].midpoint, 0.12f);
    EXPECT_FLOAT_EQ(g.color_stops[1].midpoint, 0.5f);
    ASSERT_EQ(g.alpha_stops.size(), 2u);
    EXPECT_EQ(g.alpha_stops[1].location, 1.0f);

    const LayerStyle royal = builtin_style_preset_style("57a1e500-0011-4c6d-8f2a-9b3d4e55c011");
    ASSERT_EQ(royal.strokes.size(), 1u);
    EXPECT_TRUE(royal.strokes[0].uses_gradient);
    EXPECT_EQ(royal.strokes[0].gradient.definition.color_stops.size(), 3u);

    const LayerStyle oak = builtin_style_preset_style("57a1e500-001b-4c6d-8f2a-9b3d4e55c01b");
    ASSERT_EQ(oak.bevels.size(), 1u);
    EXPECT_FLOAT_EQ(oak.bevels[0].depth, 1.8f);
    EXPECT_TRUE(oak.bevels[0].texture.enabled);
    EXPECT_FLOAT_EQ(oak.bevels[0].texture.scale, 0.35f);
    EXPECT_FLOAT_EQ(oak.pattern_overlays[0].scale, 0.5f);
    EXPECT_EQ(oak.strokes[0].color, (RgbColor{0x4A, 0x2E, 0x14}));

    // Changes one returned style and fetches the recipe again. The second fetch still has distance
    // 5, so callers may edit their result without touching what later calls return.
    LayerStyle first = builtin_style_preset_style("57a1e500-001b-4c6d-8f2a-9b3d4e55c01b");
    first.drop_shadows[0].distance = 99;
    EXPECT_EQ(builtin_style_preset_style("57a1e500-001b-4c6d-8f2a-9b3d4e55c01b").drop_shadows[0].distance, 5.0f);
}

TEST(BuiltinStylePresets, OnlyTheMaterialsAndStampedSteelNamePatterns) {
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        const std::vector<std::string> ids = pattern_ids(builtin_style_preset_style(row.uuid));
        const std::string name = row.name;
        // This name has to be tested first, because both later branches would fail it: one wants
        // no ids at all, the other accepts the id ending in b009 under the name Riveted Steel
        // alone.
        if (name == "Stamped Steel") {
            EXPECT_EQ(ids, (std::vector<std::string>{"c4a11e00-0008-4b1d-9c3e-7a7c9e55b008",
                                                     "c4a11e00-0009-4b1d-9c3e-7a7c9e55b009"}));
        } else if (std::string(row.folder) != "Materials") {
            EXPECT_TRUE(ids.empty()) << name;
        } else {
            ASSERT_FALSE(ids.empty()) << name;
            for (const std::string& id : ids) {
                // In a Materials row the ids must come from the photo table. The one exception is
                // this generated pattern, which is tied to a single row by name.
                const bool generated = id == "c4a11e00-0009-4b1d-9c3e-7a7c9e55b009";
                EXPECT_TRUE(generated ? name == "Riveted Steel" : find_photo_pattern_preset(id) != nullptr)
                    << name << " " << id;
            }
        }
        // A recipe's patterns are all built-in ones.
        for (const std::string& id : ids) {
            EXPECT_TRUE(find_photo_pattern_preset(id) != nullptr || find_builtin_pattern_preset(id) != nullptr) << id;
        }
    }
}

TEST(BuiltinStylePresets, NoTextStyleFollowsTheGlobalLight) {
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        LayerStyle style = builtin_style_preset_style(row.uuid);
        // apply_global_light changes the style in place, so a copy is kept for comparison.
        const LayerStyle before = style;
        // The loop covers the whole table, not just the Text folder. A shadow that followed the
        // light would lose its own angle, such as the 135 degrees of the fifth row, which matches
        // neither number given here.
        style.apply_global_light(GlobalLight{30, 60});
        for (std::size_t i = 0; i < style.drop_shadows.size(); ++i) {
            EXPECT_EQ(style.drop_shadows[i].angle_degrees, before.drop_shadows[i].angle_degrees) << row.name;
        }
        for (std::size_t i = 0; i < style.bevels.size(); ++i) {
            EXPECT_EQ(style.bevels[i].altitude_degrees, 30.0f) << row.name;
        }
    }
}

}  // namespace
}  // namespace velmor
