/*
 * Tests how the registry stores filter definitions and how it checks, completes and scales the
 * invocations and recipes that refer to them. Definitions go in through register_filter;
 * default_invocation, normalize, supports and scale then work from the parameter list of the
 * matching catalogued filter. Registration, apply and default_invocation report errors by throwing
 * std::invalid_argument, while normalize and scale return an empty optional. Most tables list only
 * the differences from the defaults, and the loops lay them over the default parameters before
 * comparing.
 */
#include "filters/filter_registry.h"

#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {
namespace {

using test::boolean_parameter;
using test::catalogued_filter;
using test::choice_parameter;
using test::integer_parameter;
using test::invocation_of;
using test::real_parameter;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Registration refuses a filter without an implementation, so the sample filters need one. These
// tests never run it.
void no_op(const FilterRegistry&, const FilterInvocation&, PixelBuffer&, const FilterProgress*) {}

// One filter with a parameter of every kind and bound shape.
FilterRegistry sample_registry() {
    // The final true marks a pixel length, which scale multiplies; "level" and "angle" go without
    // it and must stay unchanged.
    FilterParameterDefinition radius = real_parameter("radius", 2.0, 0.1, 1000.0, true);
    // Sets "radius" apart from "ratio", which has the same bounds but refuses an integer.
    radius.accepts_integer = true;
    FilterRegistry registry;
    registry.register_filter(catalogued_filter(
        "test.sample",
        {
            integer_parameter("count", 5, 1.0, 500.0, true),
            real_parameter("ratio", 2.0, 0.1, 1000.0, true),
            radius,
            boolean_parameter("flag", false),
            choice_parameter("mode", "soft", {"soft", "hard"}),
            integer_parameter("level", 0, -2.5, 7.5),
            integer_parameter("free", 0, std::nullopt, std::nullopt, true),
            real_parameter("angle", 0.0, std::nullopt, std::nullopt),
        },
        no_op));
    // The default "x" is not among the options, as there are none, and registration accepts that.
    FilterDefinition empty_choice = catalogued_filter("test.empty_choice", {choice_parameter("mode", "x", {})}, no_op);
    registry.register_filter(std::move(empty_choice));
    FilterParameterDefinition odd = integer_parameter("odd", 0, std::nullopt, std::nullopt);
    // Gives the parameter a kind that normalize does not know, to reach its refusal of such
    // values.
    odd.kind = static_cast<FilterParameterKind>(7);
    registry.register_filter(catalogued_filter("test.odd_kind", {odd}, no_op));
    return registry;
}

TEST(FilterRegistryRegistration, RefusesBadDefinitionsInOrder) {
    FilterRegistry registry;
    // Lacks both an id and an implementation, so the message shows that the id is checked first.
    FilterDefinition nothing;
    try {
        registry.register_filter(nothing);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Filter identifier cannot be empty");
    }
    FilterDefinition no_implementation;
    no_implementation.id = "velmor.filters.invert";
    try {
        registry.register_filter(no_implementation);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Filter implementation cannot be empty");
    }
    FilterDefinition invert = no_implementation;
    // A default_apply alone counts as an implementation; no catalog entry is needed to register.
    invert.default_apply = [](PixelBuffer&) {};
    invert.display_name = "first";
    registry.register_filter(invert);
    // Changes the local definition after it was registered. The registry keeps its own copy, so
    // the stored name must still be "first" at the end, and the refused duplicate must not replace
    // it.
    invert.display_name = "second";
    try {
        registry.register_filter(invert);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Filter identifier is already registered");
    }
    ASSERT_EQ(registry.filters().size(), 1u);
    EXPECT_EQ(registry.filters()[0].display_name, "first");
}

TEST(FilterRegistryLookup, MatchesWholeIdsAndKeepsOrder) {
    FilterRegistry registry;
    int applied = 0;
    // The ids are deliberately not in alphabetical order, so a registry that sorted them would
    // fail the checks below.
    for (const char* id : {"velmor.filters.z", "velmor.filters.a", "velmor.filters.m"}) {
        FilterDefinition d;
        d.id = id;
        d.default_apply = [&applied](PixelBuffer&) { ++applied; };
        registry.register_filter(d);
    }
    ASSERT_EQ(registry.filters().size(), 3u);
    EXPECT_EQ(registry.filters()[0].id, "velmor.filters.z");
    EXPECT_EQ(registry.filters()[1].id, "velmor.filters.a");
    EXPECT_EQ(registry.filters()[2].id, "velmor.filters.m");

    // Comparing addresses shows that find returns the stored definition itself and not a copy.
    EXPECT_EQ(registry.find("velmor.filters.a"), &registry.filters()[1]);
    for (const char* miss : {"velmor.filters.A", "Velmor.filters.a", "velmor.filters.a ", "velmor.filters.", "a", ""}) {
        EXPECT_EQ(registry.find(miss), nullptr) << miss;
    }
    // The view holds 18 characters: the 16 of a registered id, a NUL and an x. A comparison that
    // stopped at the NUL would wrongly match.
    EXPECT_EQ(registry.find(std::string_view("velmor.filters.a\0x", 18)), nullptr);

    PixelBuffer pixels(1, 1, PixelFormat::rgba8());
    registry.apply("velmor.filters.m", pixels);
    // All three filters share this counter, so 1 means that one filter ran, and it ran once.
    EXPECT_EQ(applied, 1);
    try {
        // For an unknown id apply throws, where find returns a null pointer.
        registry.apply("velmor.filters.M", pixels);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown filter identifier");
    }
}

TEST(FilterRegistryDefaults, BuildsTheDefaultInvocation) {
    FilterRegistry registry;
    // Two parameters share the name "n", with defaults 3 and 7, to fix which of them ends up in
    // the map.
    FilterDefinition twice = catalogued_filter(
        "test.twice", {integer_parameter("n", 3, 0.0, 9.0), integer_parameter("n", 7, 0.0, 9.0)}, no_op);
    twice.catalog.schema_version = 4;
    registry.register_filter(twice);
    // Registered but without catalog data, so it can be applied while no invocation can be built
    // for it.
    FilterDefinition plain;
    plain.id = "test.uncatalogued";
    plain.default_apply = [](PixelBuffer&) {};
    registry.register_filter(plain);

    const FilterInvocation invocation = registry.default_invocation("test.twice", {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(invocation.filter_id, "test.twice");
    EXPECT_EQ(invocation.schema_version, 4);
    EXPECT_EQ(invocation.foreground, (RgbColor{1, 2, 3}));
    EXPECT_EQ(invocation.background, (RgbColor{4, 5, 6}));
    EXPECT_TRUE(invocation.guide_paths.empty());
    EXPECT_EQ(invocation.parameters, (FilterParameterMap{{"n", std::int64_t{3}}}));  // the first default stays

    // Both ids must give the same message, so a caller cannot tell a filter without a catalog from
    // one that does not exist.
    for (const char* id : {"test.uncatalogued", "test.missing"}) {
        try {
            (void)registry.default_invocation(id, {}, {});
            FAIL() << id;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unknown or uncatalogued filter identifier");
        }
        // The same two ids make normalize return empty instead of throwing.
        EXPECT_FALSE(registry.normalize(invocation_of(id)));
    }
}

TEST(FilterRegistryNormalize, ClampsConvertsAndRefuses) {
    const FilterRegistry registry = sample_registry();
    const FilterParameterMap defaults = registry.default_invocation("test.sample", {}, {}).parameters;
    struct Case {
        const char* what;
        FilterParameterMap given;
        std::optional<FilterParameterMap> changes;  // none: refused
    };
    // 2^63 − 1 has no exact double and would round to 2^63, so an unbounded integer has to pass
    // through without a detour over floating point.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // Wrong kinds and non-finite numbers refuse the invocation, while finite numbers out of range
    // are clamped. Bounds of −2.5 … 7.5 on an integer act as −2 … 7, so a clamped value never
    // leaves them. An integer given for "radius" is stored as a real, 3 as 3.0, and is clamped
    // after that, so 0 becomes 0.1.
    const Case cases[] = {
        {"no parameters", {}, FilterParameterMap{}},
        {"integer below the minimum", {{"count", std::int64_t{0}}}, FilterParameterMap{{"count", std::int64_t{1}}}},
        {"integer above the maximum", {{"count", std::int64_t{501}}}, FilterParameterMap{{"count", std::int64_t{500}}}},
        {"integer within", {{"count", std::int64_t{42}}}, FilterParameterMap{{"count", std::int64_t{42}}}},
        {"fractional bounds: ceiling", {{"level", std::int64_t{-3}}}, FilterParameterMap{{"level", std::int64_t{-2}}}},
        {"fractional bounds: floor", {{"level", std::int64_t{8}}}, FilterParameterMap{{"level", std::int64_t{7}}}},
        {"unbounded integer", {{"free", big}}, FilterParameterMap{{"free", big}}},
        {"integer given as a real", {{"count", 3.0}}, std::nullopt},
        {"integer given as text", {{"count", std::string("3")}}, std::nullopt},
        {"real below the minimum", {{"ratio", -5.0}}, FilterParameterMap{{"ratio", 0.1}}},
        {"real above the maximum", {{"ratio", 1e9}}, FilterParameterMap{{"ratio", 1000.0}}},
        {"real given as an integer", {{"ratio", std::int64_t{3}}}, std::nullopt},
        {"real that accepts an integer", {{"radius", std::int64_t{3}}}, FilterParameterMap{{"radius", 3.0}}},
        {"accepted integer clamped", {{"radius", std::int64_t{0}}}, FilterParameterMap{{"radius", 0.1}}},
        {"NaN", {{"ratio", kNaN}}, std::nullopt},
        {"NaN where integers pass", {{"radius", kNaN}}, std::nullopt},
        {"infinity", {{"radius", kInf}}, std::nullopt},
        {"unbounded real infinity", {{"angle", -kInf}}, std::nullopt},
        {"unbounded real", {{"angle", -1e300}}, FilterParameterMap{{"angle", -1e300}}},
        {"boolean", {{"flag", true}}, FilterParameterMap{{"flag", true}}},
        {"boolean given as an integer", {{"flag", std::int64_t{1}}}, std::nullopt},
        {"choice", {{"mode", std::string("hard")}}, FilterParameterMap{{"mode", std::string("hard")}}},
        {"choice differing in case", {{"mode", std::string("Hard")}}, std::nullopt},
        {"choice abbreviated", {{"mode", std::string("har")}}, std::nullopt},
        {"choice given as a boolean", {{"mode", true}}, std::nullopt},
        {"unknown names dropped", {{"Count", std::int64_t{9}}, {"extra", 1.0}}, FilterParameterMap{}},
        {"one bad value refuses all", {{"count", std::int64_t{9}}, {"ratio", kNaN}}, std::nullopt},
    };
    for (const Case& c : cases) {
        FilterInvocation invocation = invocation_of("test.sample", c.given);
        // Colours and guide paths are set to recognisable values because normalize must carry them
        // through unchanged.
        invocation.foreground = {9, 8, 7};
        invocation.guide_paths = {{{1.0, 2.0}, {3.0, 4.0}}};
        const std::optional<FilterInvocation> normalized = registry.normalize(invocation);
        // supports must agree with normalize in every case, refused ones included.
        EXPECT_EQ(registry.supports(invocation), normalized.has_value()) << c.what;
        if (!c.changes) {
            EXPECT_FALSE(normalized) << c.what;
            continue;
        }
        ASSERT_TRUE(normalized) << c.what;
        // A normalized invocation holds a value for each parameter of the filter, so the expected
        // map starts from the defaults, not from what was given.
        FilterParameterMap expected = defaults;
        for (const auto& [name, value] : *c.changes) {
            expected[name] = value;
        }
        EXPECT_EQ(normalized->parameters, expected) << c.what;
        EXPECT_EQ(normalized->foreground, (RgbColor{9, 8, 7})) << c.what;
        EXPECT_EQ(normalized->guide_paths, invocation.guide_paths) << c.what;
        // A second pass over clamped and converted values must change nothing; this would fail if,
        // say, 3.0 for "radius" were refused.
        EXPECT_EQ(registry.normalize(*normalized), normalized) << c.what << ": not idempotent";
    }
}

TEST(FilterRegistryNormalize, RefusesOtherSchemasAndBadCatalogs) {
    const FilterRegistry registry = sample_registry();
    FilterInvocation newer = registry.default_invocation("test.sample", {}, {});
    // Only the version differs from a valid invocation, so the refusal can have no other cause.
    newer.schema_version = 2;
    EXPECT_FALSE(registry.normalize(newer));

    // A choice without options refuses every value, its own default too.
    EXPECT_TRUE(registry.normalize(invocation_of("test.empty_choice")));
    // The same "x" passes as a default when the parameter is left out, but is refused once it is
    // given, because given values are checked against the options.
    EXPECT_FALSE(registry.normalize(invocation_of("test.empty_choice", {{"mode", std::string("x")}})));
    // A parameter of an unknown kind refuses every invocation that carries it.
    EXPECT_TRUE(registry.normalize(invocation_of("test.odd_kind")));
    EXPECT_FALSE(registry.normalize(invocation_of("test.odd_kind", {{"odd", std::int64_t{1}}})));
}

TEST(FilterRegistryScale, MultipliesPixelLengthsAndGuides) {
    const FilterRegistry registry = sample_registry();
    struct Case {
        const char* what;
        FilterParameterMap given;
        double factor;
        std::optional<FilterParameterMap> expected_changes;
    };
    // Scaling also reaches pixel lengths left at their defaults, so most rows list them: at 0.5
    // the count of 5 becomes 2.5 and rounds to 3, and ratio and radius go from 2.0 to 1.0. "free"
    // defaults to 0 and needs no entry. Rounding comes before clamping: 1 · 0.25 rounds to 0 and
    // is raised to 1. For "free", 2^62 · 2 = 2^63 is one too large and becomes 2^63 − 1, whereas
    // doubling 2^63 − 1 is refused.
    const Case cases[] = {
        {"half rounds away from zero", {{"count", std::int64_t{3}}}, 0.5, FilterParameterMap{{"count", std::int64_t{2}},
                                                                                          {"ratio", 1.0}, {"radius", 1.0}}},
        {"raised to the minimum", {{"count", std::int64_t{1}}}, 0.25, FilterParameterMap{{"count", std::int64_t{1}},
                                                                                       {"ratio", 0.5}, {"radius", 0.5}}},
        {"clamped to the maximum", {{"count", std::int64_t{400}}}, 2.0,
         FilterParameterMap{{"count", std::int64_t{500}}, {"ratio", 4.0}, {"radius", 4.0}}},
        {"negative halves away from zero", {{"free", std::int64_t{-5}}}, 0.5,
         FilterParameterMap{{"count", std::int64_t{3}}, {"free", std::int64_t{-3}}, {"ratio", 1.0}, {"radius", 1.0}}},
        {"beyond 2^63", {{"free", std::numeric_limits<std::int64_t>::max()}}, 2.0, std::nullopt},
        {"2^63 itself saturates", {{"free", std::int64_t{1} << 62}}, 2.0,
         FilterParameterMap{{"count", std::int64_t{10}}, {"free", std::numeric_limits<std::int64_t>::max()},
                            {"ratio", 4.0}, {"radius", 4.0}}},
        {"not normalizable", {{"count", 2.0}}, 2.0, std::nullopt},
    };
    const FilterParameterMap defaults = registry.default_invocation("test.sample", {}, {}).parameters;
    for (const Case& c : cases) {
        FilterInvocation invocation = invocation_of("test.sample", c.given);
        // Guide points are neither rounded nor clamped, and the empty second path has to survive.
        // The factors used here are powers of two, so the products are exact and can be compared
        // with ==.
        invocation.guide_paths = {{{2.0, -4.0}, {10.0, 0.5}}, {}};
        const std::optional<FilterInvocation> scaled = registry.scale(invocation, c.factor);
        if (!c.expected_changes) {
            EXPECT_FALSE(scaled) << c.what;
            continue;
        }
        ASSERT_TRUE(scaled) << c.what;
        FilterParameterMap expected = defaults;
        for (const auto& [name, value] : *c.expected_changes) {
            expected[name] = value;
        }
        EXPECT_EQ(scaled->parameters, expected) << c.what;
        const std::vector<FilterGuidePath> guides = {
            {{2.0 * c.factor, -4.0 * c.factor}, {10.0 * c.factor, 0.5 * c.factor}}, {}};
        EXPECT_EQ(scaled->guide_paths, guides) << c.what;
    }
    // Parameters that are not pixel lengths stay; so do booleans and choices.
    const std::optional<FilterInvocation> scaled =
        registry.scale(invocation_of("test.sample", {{"level", std::int64_t{4}}, {"angle", 30.0}}), 3.0);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->parameters.at("level"), FilterParameterValue(std::int64_t{4}));
    EXPECT_EQ(scaled->parameters.at("angle"), FilterParameterValue(30.0));
    // "mode" was not given, so its presence shows that scale returns a normalized invocation with
    // defaults filled in.
    EXPECT_EQ(scaled->parameters.at("mode"), FilterParameterValue(std::string("soft")));

    // A factor has to be finite and above zero; −0.0 compares equal to zero and is refused with
    // it.
    for (const double factor : {0.0, -1.0, kInf, kNaN, -0.0}) {
        EXPECT_FALSE(registry.scale(invocation_of("test.sample"), factor)) << factor;
        // An empty recipe has nothing to scale, yet a bad factor must still be refused.
        EXPECT_FALSE(registry.scale(FilterRecipe{}, factor)) << factor;
    }
}

TEST(FilterRegistryRecipes, RecipeTestAndScale) {
    const FilterRegistry registry = sample_registry();
    const FilterInvocation good = invocation_of("test.sample", {{"count", std::int64_t{4}}});
    // Wraps a single entry in a recipe, so the outcome of a case depends on that entry alone.
    const auto recipe_of = [](FilterRecipeEntry entry) { return FilterRecipe{{std::move(entry)}}; };
    EXPECT_TRUE(registry.supports(FilterRecipe{}));
    struct Case {
        const char* what;
        FilterRecipeEntry entry;
        bool supported;
    };
    // Opacity may run from 0 to 1 with both ends included, and NaN is refused. Being disabled
    // excuses nothing: a bad blend mode, opacity or invocation still makes the whole recipe
    // unsupported.
    const Case cases[] = {
        {"normal", {good, true, 1.0, BlendMode::normal}, true},
        {"lighter color, opacity 0", {good, true, 0.0, BlendMode::lighter_color}, true},
        {"pass-through", {good, true, 1.0, BlendMode::pass_through}, false},
        {"dissolve, disabled", {good, false, 1.0, BlendMode::dissolve}, false},
        {"opacity just above 1, disabled", {good, false, 1.0000001, BlendMode::normal}, false},
        {"negative opacity", {good, true, -0.1, BlendMode::normal}, false},
        {"NaN opacity", {good, true, kNaN, BlendMode::normal}, false},
        {"bad invocation, disabled", {invocation_of("test.sample", {{"count", 1.5}}), false, 1.0, BlendMode::normal},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.supports(recipe_of(c.entry)), c.supported) << c.what;
        // Factor 2 takes the count from 4 to 8, well inside its bounds, so scale can fail here
        // only where supports does.
        EXPECT_EQ(registry.scale(recipe_of(c.entry), 2.0).has_value(), c.supported) << c.what;
    }

    // The two entries differ in enabled, opacity and blend mode, none of which is a length.
    // Opacity 0.25 must stay 0.25 at factor 2.
    const FilterRecipe recipe{{{good, false, 0.25, BlendMode::screen}, {good, true, 0.75, BlendMode::normal}}};
    const std::optional<FilterRecipe> scaled = registry.scale(recipe, 2.0);
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->entries.size(), 2u);
    EXPECT_FALSE(scaled->entries[0].enabled);
    EXPECT_EQ(scaled->entries[0].opacity, 0.25);
    EXPECT_EQ(scaled->entries[0].blend_mode, BlendMode::screen);
    for (const FilterRecipeEntry& entry : scaled->entries) {  // disabled entries scale too
        // Each entry must match the same invocation scaled on its own, here with count 8, ratio
        // 4.0 and radius 4.0.
        EXPECT_EQ(entry.invocation, *registry.scale(good, 2.0));
    }
    // One entry that does not scale rejects the recipe.
    const FilterRecipe overflowing{
        {{good}, {invocation_of("test.sample", {{"free", std::numeric_limits<std::int64_t>::max()}})}}};
    // The second entry is valid until it is scaled, as "free" has no bounds, but four times 2^63 −
    // 1 does not fit. The result is empty even though the first entry would scale.
    EXPECT_FALSE(registry.scale(overflowing, 4.0));
}

}  // namespace
}  // namespace velmor
