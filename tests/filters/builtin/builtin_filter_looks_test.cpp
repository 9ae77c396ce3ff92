/*
 * Pins the built-in looks, which are ready-made filter recipes, against a registry filled with the
 * built-in filters. The looks come from one shared list, and lookup by id hands back pointers into
 * it. Steps are compared with what the registry itself would produce, either by normalizing them
 * or by asking for a filter's defaults, so a changed default shows up here as a mismatch. The last
 * tests scale a recipe to an image size and run the recipes on real pixels.
 */
#include "filters/builtin/builtin_filter_looks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "filters/builtin/builtin_filter_registration.h"

namespace velmor {
namespace {

// The static local is filled on the first call and then shared as const by the tests, so the
// filters are registered once per process. A second registration into the same registry would
// throw.
const FilterRegistry& registry() {
    static const FilterRegistry filled = [] {
        FilterRegistry made;
        register_builtin_filters(made);
        return made;
    }();
    return filled;
}

// Uses at(), so a parameter the step does not hold throws and fails the test instead of being
// inserted as an empty value.
const FilterParameterValue& parameter(const FilterRecipeEntry& entry, const char* name) {
    return entry.invocation.parameters.at(name);
}

TEST(BuiltinFilterLooks, TwentyLooksInOrderEachFoundOnlyByItsExactId) {
    const std::vector<BuiltinFilterLook>& looks = builtin_filter_looks();
    ASSERT_EQ(looks.size(), 20U);
    // Compares addresses, not contents: two calls must return the same vector, which is what lets
    // lookups hand out lasting pointers into it.
    EXPECT_EQ(&looks, &builtin_filter_looks());
    EXPECT_EQ(looks.front().id, "velmor.looks.warm_film");
    EXPECT_EQ(looks.front().name, "Warm Film");
    EXPECT_EQ(looks[3].id, "velmor.looks.bold_black_and_white");
    EXPECT_EQ(looks.back().id, "velmor.looks.miniature");
    EXPECT_EQ(looks.back().description, "A narrow band of focus and bright color that makes scenes look like models.");
    for (const BuiltinFilterLook& look : looks) {
        EXPECT_TRUE(look.id.starts_with("velmor.looks.")) << look.id;
        EXPECT_EQ(find_builtin_filter_look(look.id), &look);
    }
    for (const char* other :
         {"velmor.looks.Warm_Film", "velmor.looks.", "", "velmor.looks.warm_film ", "velmor.filters.sepia"}) {
        EXPECT_EQ(find_builtin_filter_look(other), nullptr) << other;
    }
}

TEST(BuiltinFilterLooks, EveryStepHoldsItsFiltersFullNormalizedParameters) {
    std::size_t steps = 0;
    for (const BuiltinFilterLook& look : builtin_filter_looks()) {
        EXPECT_TRUE(registry().supports(look.recipe)) << look.id;
        for (const FilterRecipeEntry& entry : look.recipe.entries) {
            ++steps;
            EXPECT_TRUE(entry.enabled);
            EXPECT_TRUE(entry.invocation.filter_id.starts_with("velmor.filters.")) << look.id;
            EXPECT_EQ(entry.invocation.foreground, (RgbColor{0, 0, 0}));
            EXPECT_EQ(entry.invocation.background, (RgbColor{255, 255, 255}));
            // Normalizing a stored step must give back the same invocation. That holds only if the
            // look already carries the complete parameter set with values in range, so a new step
            // has to be stored in that form.
            const std::optional<FilterInvocation> normalized = registry().normalize(entry.invocation);
            ASSERT_TRUE(normalized) << look.id << " " << entry.invocation.filter_id;
            EXPECT_EQ(*normalized, entry.invocation) << look.id << " " << entry.invocation.filter_id;
        }
    }
    // The total over the whole list is pinned, so adding or removing a step in any look means
    // changing this number too.
    EXPECT_EQ(steps, 69U);

    // Silver Contrast: desaturate at its default amount in overlay at 0.85, then at 35.
    const BuiltinFilterLook* silver = find_builtin_filter_look("velmor.looks.silver_contrast");
    ASSERT_NE(silver, nullptr);
    ASSERT_EQ(silver->recipe.entries.size(), 2U);
    const FilterInvocation defaults = registry().default_invocation("velmor.filters.desaturate", {}, {255, 255, 255});
    EXPECT_EQ(parameter(silver->recipe.entries[0], "amount"), defaults.parameters.at("amount"));
    EXPECT_EQ(silver->recipe.entries[0].opacity, 0.85);
    EXPECT_EQ(silver->recipe.entries[0].blend_mode, BlendMode::overlay);
    // The integer type is spelled out because a parameter value also remembers its type; 35 held
    // as a real would be a different value.
    EXPECT_EQ(parameter(silver->recipe.entries[1], "amount"), FilterParameterValue{std::int64_t{35}});
    // A step naming contrast alone takes the default brightness; choices and flags as given.
    const BuiltinFilterLook* bold = find_builtin_filter_look("velmor.looks.bold_black_and_white");
    const FilterInvocation contrast =
        registry().default_invocation("velmor.filters.brightness_contrast", {}, {255, 255, 255});
    EXPECT_EQ(parameter(bold->recipe.entries[1], "brightness"), contrast.parameters.at("brightness"));
    EXPECT_EQ(parameter(bold->recipe.entries[1], "contrast"), FilterParameterValue{std::int64_t{35}});
    EXPECT_EQ(bold->recipe.entries[2].blend_mode, BlendMode::soft_light);
    const FilterRecipeEntry& noise = find_builtin_filter_look("velmor.looks.watercolor")->recipe.entries[5];
    EXPECT_EQ(parameter(noise, "distribution"), FilterParameterValue{std::string("gaussian")});
    EXPECT_EQ(parameter(noise, "monochromatic"), FilterParameterValue{true});
}

TEST(BuiltinFilterLooks, RecipesScaleByTheLongestSideOverFourThousand) {
    const BuiltinFilterLook& glow = *find_builtin_filter_look("velmor.looks.dreamy_glow");
    const std::optional<FilterRecipe> same = builtin_look_recipe_for_size(registry(), glow, 4000, 3000);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, glow.recipe);
    // The longer side counts whichever way the image is turned: max(2000, 3000) / 4000 = 0.75, and
    // a radius of 30 becomes 22.5.
    const std::optional<FilterRecipe> smaller = builtin_look_recipe_for_size(registry(), glow, 2000, 3000);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(*smaller, *registry().scale(glow.recipe, 0.75));
    EXPECT_EQ(parameter(smaller->entries[0], "radius"), FilterParameterValue{22.5});
    // With no positive side there is nothing to scale by, so the result has no value.
    EXPECT_FALSE(builtin_look_recipe_for_size(registry(), glow, 0, 0));
    EXPECT_FALSE(builtin_look_recipe_for_size(registry(), glow, -5, 0));
}

TEST(BuiltinFilterLooks, EveryLookRunsThroughTheRegistry) {
    PixelBuffer source(12, 9, PixelFormat::rgba8());
    std::uint8_t* bytes = source.data().data();
    // Alpha is opaque throughout while the colour bytes wrap through varied values (7, 36, 65 for
    // the first pixel), giving each look something to change.
    for (std::size_t i = 0; i < source.byte_size(); ++i) {
        bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 29 + 7);
    }
    for (const BuiltinFilterLook& look : builtin_filter_looks()) {
        ASSERT_TRUE(builtin_look_recipe_for_size(registry(), look, 12, 9)) << look.id;
        // As authored: scaled to 12 pixels some sizes round to nothing.
        PixelBuffer pixels = source;
        // The registry writes into the buffer it is given, hence a fresh copy of the source for
        // each look.
        registry().apply(look.recipe, pixels);
        EXPECT_EQ(pixels.format(), source.format()) << look.id;
        EXPECT_NE(std::vector<std::uint8_t>(pixels.data().begin(), pixels.data().end()),
                  std::vector<std::uint8_t>(source.data().begin(), source.data().end()))
            << look.id;
    }
}

}  // namespace
}  // namespace velmor
