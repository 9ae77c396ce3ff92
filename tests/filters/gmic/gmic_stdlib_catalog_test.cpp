// The catalog over the standard library of the linked G'MIC, narrowed as the
// program narrows it.

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"

#include "filters/gmic/gmic_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

// Filters that evaluate a text as a command or formula, or insert it unquoted
// into a command line, or write or read a path: never offered.
const char* const kRemoved[] = {
    "fx_apply_multiscale", "fx_custom_transform", "fx_custom_deformation", "fx_conformal_maps",
    "fx_transform_polar",  "fx_blend",            "fx_blend_fade",         "fx_spatial_transition",
    "fx_convolve",         "fx_morphological",    "fx_pack",               "fx_custom_gradient",
    "fx_apply_haldclut",   "fx_input_565",        "fx_upscale_smart",      "fx_mandelbrot",
    "fx_transition3d",     "fx_animate_elevation3d", "fx_animate_extrude3d", "fx_animate_imageobject3d",
    "fx_animate_pencilbw", "fx_animate_stencilbw", "fx_animate_cartoon",   "fx_animate_edges",
    "fx_animate_lissajous", "fx_animate_rodilius", "fx_animate_glow",     "fx_newton_fractal",
};

// Runs on the whole library before the allow-list or the path rule narrows it, so a failure here
// points at the parsing and not at the narrowing.
TEST(GmicStandardCatalog, IdsAreUniqueAndInLibraryOrder) {
    const Catalog all = parse_catalog(test::gmic_standard_library_text());
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(all.errors.empty()) << all.errors.front();
    // A floor, not an exact count. Without it the loop below would pass on a catalog that holds
    // nothing.
    EXPECT_GT(all.filters.size(), 300u);
    std::set<std::string> seen;
    for (const Filter& filter : all.filters) {
        // insert() reports false in second when the id is already in the set, so a repeated id
        // fails here and is named.
        EXPECT_TRUE(seen.insert(filter.id).second) << filter.id;
        EXPECT_FALSE(filter.command.empty());
        EXPECT_NE(filter.command, "_none_");
    }
    EXPECT_NE(all.find("fx_smooth_anisotropic#2"), nullptr);
    EXPECT_EQ(all.find("_none_"), nullptr);
}

// Builds the expected list from the full catalog by applying the two narrowing rules by hand, then
// compares it with what the loader's own steps return.
TEST(GmicStandardCatalog, HoldsExactlyTheAllowedFiltersThisLibraryHas) {
    const Catalog all = parse_catalog(test::gmic_standard_library_text());
    const std::vector<std::string> allowed = parse_allowlist(test::gmic_allowlist_text());
    std::vector<std::string> expected;
    // Walking the library, not the allow-list, puts the expected ids in library order. The order
    // of lines in the allow-list therefore has no effect on the result.
    for (const Filter& filter : all.filters) {
        if (std::find(allowed.begin(), allowed.end(), filter.id) != allowed.end() && !filter_touches_paths(filter)) {
            expected.push_back(filter.id);
        }
    }
    const Catalog offered = test::offered_gmic_catalog();
    std::vector<std::string> got;
    for (const Filter& filter : offered.filters) {
        got.push_back(filter.id);
        EXPECT_FALSE(filter_touches_paths(filter)) << filter.id;
    }
    // Comparing the vectors whole catches a missing id, an extra one and a changed order alike.
    EXPECT_EQ(got, expected);
    for (const char* id : kRemoved) {
        // The allow-list is checked apart from the offered catalog: an id that the library lacks,
        // or that the path rule drops, would be absent from the catalog even if someone had listed
        // it.
        EXPECT_EQ(std::find(allowed.begin(), allowed.end(), id), allowed.end()) << id;
        EXPECT_EQ(offered.find(id), nullptr) << id;
    }
    // Ids this library lacks stay on the list and are skipped.
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), "fx_blur_gaussian"), allowed.end());
    EXPECT_EQ(all.find("fx_blur_gaussian"), nullptr);
    // An id with a # suffix has to survive the narrowing with its suffix intact.
    EXPECT_NE(offered.find("fx_smooth_anisotropic#2"), nullptr);
    // A filter the list allows but that takes a file is dropped by the rule.
    ASSERT_NE(all.find("fx_asciiart"), nullptr);
    EXPECT_TRUE(filter_touches_paths(*all.find("fx_asciiart")));
    EXPECT_EQ(offered.find("fx_asciiart"), nullptr);
}

TEST(GmicStandardCatalog, KnownDefaults) {
    const Catalog offered = test::offered_gmic_catalog();
    const Filter* vignette = offered.find("fx_vignette");
    ASSERT_NE(vignette, nullptr);
    // Takes the first colour parameter by type, so the test doesn't depend on its name or
    // position.
    const auto color = std::find_if(vignette->parameters.begin(), vignette->parameters.end(),
                                    [](const Parameter& p) { return p.type == ParameterType::Color; });
    ASSERT_NE(color, vignette->parameters.end());
    // Defaults are kept as text, here four components with the alpha last, which agrees with
    // has_alpha below.
    EXPECT_EQ(color->default_value, "0,0,0,255");
    EXPECT_TRUE(color->has_alpha);

    const Filter* posterize = offered.find("fx_posterize");
    ASSERT_NE(posterize, nullptr);
    const auto colors = std::find_if(posterize->parameters.begin(), posterize->parameters.end(),
                                     [](const Parameter& p) { return p.name == "Colors"; });
    ASSERT_NE(colors, posterize->parameters.end());
    EXPECT_EQ(colors->type, ParameterType::Int);
    EXPECT_EQ(colors->default_value, "12");
    // The bounds are compared as numbers, unlike the default above. Exact equality is sound
    // because 2 and 32 have exact binary forms.
    EXPECT_EQ(colors->minimum, 2.0);
    EXPECT_EQ(colors->maximum, 32.0);
}

}  // namespace
}  // namespace velmor::gmic
