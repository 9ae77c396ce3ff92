/*
 * Checks the library text that ships in the resources and the catalog derived from it. The first
 * test parses the full text again and uses that as the reference for which filters exist and in
 * what order; the second feeds the same text to an engine and runs one filter, which shows that it
 * holds working commands as well as descriptions.
 */
#include "ui/gmic/gmic_library.h"

#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_engine.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace velmor::ui {
namespace {

TEST(GmicLibrary, LoadsOnceFromTheResources) {
    // The first call of all loads the library.
    EXPECT_TRUE(gmic_filters_available());
    EXPECT_TRUE(gmic_filters_available());
    const GmicLibrary& library = gmic_library();
    EXPECT_EQ(&library, &gmic_library());
    EXPECT_GT(library.standard_library.size(), 1000000u);
    EXPECT_NE(library.standard_library.find("#@gui "), std::string::npos);
    EXPECT_TRUE(library.catalog.errors.empty());
    // Allowed and present, in library order, never a filter that takes a path.
    const gmic::Catalog all = gmic::parse_catalog(library.standard_library);
    // Holds the position of the last filter found in the full catalog. Positions may never go
    // down, which proves library order without listing the filters.
    std::size_t previous = 0;
    for (const gmic::Filter& filter : library.catalog.filters) {
        EXPECT_FALSE(gmic::filter_touches_paths(filter)) << filter.id;
        std::size_t index = 0;
        while (index < all.filters.size() && all.filters[index].id != filter.id) {
            ++index;
        }
        ASSERT_LT(index, all.filters.size()) << filter.id;
        EXPECT_GE(index, previous) << filter.id;
        previous = index;
    }
    EXPECT_GT(library.catalog.filters.size(), 250u);
    EXPECT_NE(library.catalog.find("fx_smooth_anisotropic#2"), nullptr);
    EXPECT_EQ(library.catalog.find("fx_custom_transform"), nullptr);
}

TEST(GmicLibrary, TheLoadedTextRunsFilters) {
    const gmic::Engine engine(gmic_library().standard_library);
    std::vector<gmic::Image> images{gmic::make_image(8, 8, 3, 100.0f)};
    const gmic::Filter* filter = gmic_library().catalog.find("fx_sepia");
    ASSERT_NE(filter, nullptr);
    // No values are passed, so the run must succeed without them.
    const gmic::RunResult result = engine.run(gmic::command_line(*filter, {}, false), images, nullptr);
    EXPECT_TRUE(result.ok) << result.error;
}

}  // namespace
}  // namespace velmor::ui
