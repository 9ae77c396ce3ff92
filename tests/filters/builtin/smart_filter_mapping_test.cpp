/*
 * Checks the translation of filter recipes into native smart filter entries. Ids pair with kinds,
 * parameters are normalized first and then converted into the settings type of that kind, and the
 * entry also takes over opacity, blend mode, colours and the enabled flag. The translation is all
 * or nothing: a recipe yields a full list of entries in order, or no value if one step cannot be
 * expressed. Most tests build one step from the registry's defaults plus a few overrides and map
 * it alone.
 */
#include "filters/builtin/smart_filter_mapping.h"

#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

using K = SmartFilterKind;

FilterRegistry builtin_registry() {
    FilterRegistry registry;
    register_builtin_filters(registry);
    return registry;
}

// Starts from the full default parameters and overwrites only those given. Overrides are stored
// unchecked, so a test can pass a value out of range and see what the mapping does with it. The
// two colours differ from each other and from black and white, so an entry that swapped or dropped
// them would be noticed.
FilterRecipeEntry step(const FilterRegistry& registry, const std::string& id, FilterParameterMap values = {},
                       bool enabled = true) {
    FilterRecipeEntry entry;
    entry.invocation = registry.default_invocation(id, RgbColor{10, 20, 30}, RgbColor{200, 210, 220});
    for (auto& [key, value] : values) {
        entry.invocation.parameters[key] = value;
    }
    entry.enabled = enabled;
    return entry;
}

// Wraps the entry in a recipe of its own, so a missing value in the result can only come from that
// entry.
std::optional<std::vector<SmartFilterEntry>> map_one(const FilterRegistry& registry, FilterRecipeEntry entry) {
    FilterRecipe recipe;
    recipe.entries.push_back(std::move(entry));
    return smart_filter_entries_from_recipe(recipe, registry);
}

TEST(SmartFilterMapping, PairsIdsAndKindsBothWaysByWholeId) {
    EXPECT_EQ(native_smart_filter_kind_for("velmor.filters.gaussian_blur"), K::gaussian_blur);
    EXPECT_EQ(native_smart_filter_kind_for("velmor.filters.pixelate"), K::mosaic);
    EXPECT_EQ(native_smart_filter_kind_for("velmor.filters.fibers"), K::fibers);
    // Sharpen and invert do exist as kinds, yet their filter ids have no native counterpart. The
    // other strings show that the match covers the whole id, prefix included.
    for (const char* none : {"velmor.filters.sharpen", "velmor.filters.invert", "velmor.filters.gaussian_blur ",
                             "gaussian_blur", ""}) {
        EXPECT_FALSE(native_smart_filter_kind_for(none)) << none;
    }
    EXPECT_EQ(native_smart_filter_command_id(K::mosaic), std::optional<std::string_view>("velmor.filters.pixelate"));
    EXPECT_FALSE(native_smart_filter_command_id(K::sharpen));
    EXPECT_FALSE(native_smart_filter_command_id(K::invert));
    // Every paired kind maps back to an id that maps to it.
    for (std::uint32_t k = 0; k <= 45; ++k) {
        // Kinds without an id are passed over, so the loop tests the round trip only where a
        // pairing exists.
        if (const auto id = native_smart_filter_command_id(static_cast<K>(k))) {
            EXPECT_EQ(native_smart_filter_kind_for(*id), static_cast<K>(k)) << k;
        }
    }
}

TEST(SmartFilterMapping, SupportedKinds) {
    // The unknown kind and a number past the supported ones must both be refused, so a raw integer
    // cast to the enum can be tested here before it is used.
    EXPECT_FALSE(native_smart_filter_kind_supported(K::unknown));
    EXPECT_FALSE(native_smart_filter_kind_supported(static_cast<K>(45)));
    EXPECT_TRUE(native_smart_filter_kind_supported(K::add_noise));
    EXPECT_TRUE(native_smart_filter_kind_supported(K::sharpen_edges));
    // In this range support depends on the table alone: a kind counts as supported exactly when it
    // has a row, so adding or removing a row changes the answer without further code.
    for (std::uint32_t k = 18; k <= 26; ++k) {
        EXPECT_EQ(native_smart_filter_kind_supported(static_cast<K>(k)),
                  smart_filter_table_row(static_cast<K>(k)) != nullptr)
            << k;
    }
}

TEST(SmartFilterMapping, GaussianBlurCopiesItsSettingsAndClampsFirst) {
    const FilterRegistry registry = builtin_registry();
    FilterRecipeEntry blur = step(registry, "velmor.filters.gaussian_blur", {{"radius", 2.5}});
    blur.opacity = 0.4;
    blur.blend_mode = BlendMode::multiply;
    const auto entries = map_one(registry, blur);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1U);
    const SmartFilterEntry& e = entries->front();
    EXPECT_EQ(e.kind, K::gaussian_blur);
    EXPECT_EQ(e.name, "Gaussian Blur...");
    EXPECT_EQ(e.descriptor_class, "GsnB");
    EXPECT_EQ(static_cast<std::uint32_t>(e.filter_id), 0x47736E42U);
    EXPECT_TRUE(e.has_options);
    EXPECT_DOUBLE_EQ(e.opacity, 0.4);
    EXPECT_EQ(e.blend_mode, BlendMode::multiply);
    EXPECT_EQ(e.foreground, (RgbColor{10, 20, 30}));
    EXPECT_EQ(e.background, (RgbColor{200, 210, 220}));
    ASSERT_TRUE(std::holds_alternative<GaussianBlurSmartFilter>(e.settings));
    EXPECT_DOUBLE_EQ(std::get<GaussianBlurSmartFilter>(e.settings).radius, 2.5);

    // Normalizing clamps before the range test: 1500 maps as 1000.
    const auto clamped = map_one(registry, step(registry, "velmor.filters.gaussian_blur", {{"radius", 1500.0}}));
    ASSERT_TRUE(clamped);
    EXPECT_DOUBLE_EQ(std::get<GaussianBlurSmartFilter>(clamped->front().settings).radius, 1000.0);
    // The seed shows the same clamping for integers: 1000000000 is one above the limit and comes
    // out as 999999999.
    const auto seed = map_one(registry, step(registry, "velmor.filters.add_noise", {{"seed", std::int64_t{1000000000}}}));
    ASSERT_TRUE(seed);
    EXPECT_EQ(std::get<AddNoiseSmartFilter>(seed->front().settings).seed, 999999999U);
}

TEST(SmartFilterMapping, EditableKindsTakeTheirSettings) {
    const FilterRegistry registry = builtin_registry();
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and cannot stand in a
    // lambda that returns an entry. After a failure the caller gets a default entry instead of
    // reading an empty optional.
    const auto one = [&](const char* id, FilterParameterMap values) {
        const auto entries = map_one(registry, step(registry, id, std::move(values)));
        EXPECT_TRUE(entries) << id;
        return entries ? entries->front() : SmartFilterEntry{};
    };
    const SmartFilterEntry unsharp =
        one("velmor.filters.unsharp_mask", {{"amount", std::int64_t{120}}, {"radius", 3.5}, {"threshold", std::int64_t{4}}});
    const auto& u = std::get<UnsharpMaskSmartFilter>(unsharp.settings);
    // Comparing tuples checks three fields at once, and the types matter: the integer amount 120
    // arrives as a real, while the threshold stays an integer.
    EXPECT_EQ(std::tuple(u.amount, u.radius, u.threshold), std::tuple(120.0, 3.5, 4));
    const SmartFilterEntry surface = one("velmor.filters.surface_blur", {});
    EXPECT_EQ(surface.descriptor_class, "surfaceBlur");
    EXPECT_EQ(surface.filter_id, 854);
    const SmartFilterEntry box = one("velmor.filters.box_blur", {{"radius", std::int64_t{7}}});
    EXPECT_EQ(box.filter_id, 843);
    EXPECT_DOUBLE_EQ(std::get<BoxBlurSmartFilter>(box.settings).radius, 7.0);
    const SmartFilterEntry dust = one("velmor.filters.dust_and_scratches", {});
    EXPECT_EQ(dust.name, "Dust && Scratches...");
    const SmartFilterEntry mosaic = one("velmor.filters.pixelate", {{"block_size", std::int64_t{9}}});
    EXPECT_EQ(std::get<MosaicSmartFilter>(mosaic.settings).cell_size, 9);
    // The sample count is turned into a quality level, 32 giving 2. Not every count has a level: 4
    // is among the refused recipes further down.
    const SmartFilterEntry radial = one("velmor.filters.radial_blur", {{"samples", std::int64_t{32}}});
    const auto& r = std::get<RadialBlurSmartFilter>(radial.settings);
    EXPECT_EQ(std::tuple(r.amount, r.quality, r.zoom), std::tuple(35, 2, false));
    const SmartFilterEntry noise =
        one("velmor.filters.add_noise", {{"distribution", std::string("gaussian")}, {"monochromatic", true}});
    const auto& n = std::get<AddNoiseSmartFilter>(noise.settings);
    EXPECT_TRUE(n.gaussian);
    EXPECT_TRUE(n.monochromatic);
    // A filter with nothing to set still maps, but its entry has no options, an empty descriptor
    // class and a monostate in place of settings.
    const SmartFilterEntry blur = one("velmor.filters.blur_more", {});
    EXPECT_EQ(blur.kind, K::blur_more);
    EXPECT_EQ(blur.name, "Blur More");
    EXPECT_EQ(blur.descriptor_class, "");
    EXPECT_FALSE(blur.has_options);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(blur.settings));
}

TEST(SmartFilterMapping, SchemaAndTableKindsConvertTheirParameters) {
    const FilterRegistry registry = builtin_registry();
    const auto trace = map_one(registry, step(registry, "velmor.filters.trace_contour",
                                              {{"level", std::int64_t{40}}, {"edge", std::string("upper")}}));
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->front().kind, K::trace_contour);
    // Choices are stored as their index, so "upper" becomes 1 behind the level of 40; the order of
    // the values follows the schema, not the parameter map.
    EXPECT_EQ(std::get<SchemaSmartFilter>(trace->front().settings).values, (std::vector<std::int32_t>{40, 1}));
    const auto solarize = map_one(registry, step(registry, "velmor.filters.solarize"));
    ASSERT_TRUE(solarize);
    EXPECT_FALSE(solarize->front().has_options);
    const auto fibers = map_one(registry, step(registry, "velmor.filters.fibers", {{"variance", std::int64_t{30}}}));
    ASSERT_TRUE(fibers);
    EXPECT_EQ(fibers->front().kind, K::fibers);
    EXPECT_EQ(fibers->front().descriptor_class, "Fbrs");
    EXPECT_EQ(fibers->front().foreground, (RgbColor{10, 20, 30}));
    const auto& values = std::get<TableSmartFilter>(fibers->front().settings).values;
    // Only variance was given. The second value, 4, is the default strength that the step took
    // from the registry.
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(values[0], SmartFilterTableValue(std::int32_t{30}));
    EXPECT_EQ(values[1], SmartFilterTableValue(std::int32_t{4}));

    // The conversions on their own: reals round half up and clamp; other
    // types and unknown choices keep the default.
    const SmartFilterSchema& schema = *find_smart_filter_schema(K::trace_contour);
    // Row by row: 2.5 rounds up to 3; -7 is raised to 0, and "Upper" with a capital is no known
    // choice, so the edge stays at 0; 900 is cut to 255, and a flag is not a choice; text is not a
    // number even when it reads "9", so the level keeps its default of 128.
    const struct {
        FilterParameterValue level;
        FilterParameterValue edge;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {2.5, std::string("lower"), {3, 0}},
        {-7.0, std::string("Upper"), {0, 0}},
        {std::int64_t{900}, true, {255, 0}},
        {std::string("9"), std::string("upper"), {128, 1}},
    };
    for (const auto& c : cases) {
        // No filter id is set, since the conversion reads nothing but the parameters and the
        // schema passed in.
        FilterInvocation invocation;
        invocation.parameters = {{"level", c.level}, {"edge", c.edge}};
        EXPECT_EQ(schema_smart_filter_from_invocation(schema, invocation).values, c.expected);
    }
    FilterInvocation wide;
    // 1e12 does not fit in 32 bits, so it has to be clamped to 64 before it is narrowed. The 0.4
    // rounds to 0 and is then raised to the lower limit of 1.
    wide.parameters = {{"variance", 1e12}, {"strength", 0.4}};
    const auto table = table_smart_filter_from_catalog_invocation(*smart_filter_table_row(K::fibers), wide);
    EXPECT_EQ(table.values[0], SmartFilterTableValue(std::int32_t{64}));
    EXPECT_EQ(table.values[1], SmartFilterTableValue(std::int32_t{1}));
}

TEST(SmartFilterMapping, RecipesWithoutAFaithfulNativeFormHaveNoValue) {
    const FilterRegistry registry = builtin_registry();
    // An empty recipe gives no value, not an empty list, so callers need not tell the two apart.
    EXPECT_FALSE(smart_filter_entries_from_recipe(FilterRecipe{}, registry));
    // The first two filters have no native kind. The others do, and are refused for one setting: a
    // sample count without a quality level, a centre moved to 40, an amount of 0, or a choice in
    // the wrong case.
    const std::pair<const char*, FilterParameterMap> refused[] = {
        {"velmor.filters.invert", {}},
        {"velmor.filters.sharpen", {}},
        {"velmor.filters.radial_blur", {{"samples", std::int64_t{4}}}},
        {"velmor.filters.radial_blur", {{"center_x", 40.0}}},
        {"velmor.filters.radial_blur", {{"amount", std::int64_t{0}}}},
        {"velmor.filters.emboss", {{"amount", std::int64_t{0}}}},
        {"velmor.filters.add_noise", {{"distribution", std::string("Gaussian")}}},
    };
    for (const auto& [id, values] : refused) {
        EXPECT_FALSE(map_one(registry, step(registry, id, values))) << id;
        // Switching a step off does not excuse it: a disabled entry must be expressible too,
        // because it would be kept in the result.
        EXPECT_FALSE(map_one(registry, step(registry, id, values, false))) << id << " disabled";
    }
    FilterRecipeEntry bad_opacity = step(registry, "velmor.filters.blur");
    // NaN fails every ordered comparison, so a range test written as "below 0 or above 1" would
    // let it through; the mapping must still refuse it.
    bad_opacity.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(map_one(registry, bad_opacity));

    // A disabled entry that maps stays, in order, with enabled false; one
    // entry without a native form takes the whole recipe down.
    FilterRecipe recipe;
    recipe.entries = {step(registry, "velmor.filters.median"), step(registry, "velmor.filters.blur", {}, false),
                      step(registry, "velmor.filters.find_edges")};
    const auto entries = smart_filter_entries_from_recipe(recipe, registry);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3U);
    EXPECT_EQ((*entries)[0].kind, K::median);
    EXPECT_EQ((*entries)[1].kind, K::blur);
    EXPECT_FALSE((*entries)[1].enabled);
    EXPECT_EQ((*entries)[2].kind, K::find_edges);
    // Added to the recipe that has just mapped, so the disabled noir step alone is what makes the
    // result lose its value.
    recipe.entries.push_back(step(registry, "velmor.filters.noir", {}, false));
    EXPECT_FALSE(smart_filter_entries_from_recipe(recipe, registry));
}

}  // namespace
}  // namespace velmor
