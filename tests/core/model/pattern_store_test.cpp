#include "core/model/pattern_store.h"

#include <gtest/gtest.h>

#include <set>

namespace velmor {
namespace {

PixelBuffer one_pixel(PixelFormat format, std::uint8_t fill) {
    PixelBuffer pixels(1, 1, format);
    pixels.clear(fill);
    return pixels;
}

TEST(PatternStore, UnrenderableTilesAreEmptyOrOneTransparentPixel) {
    struct Case {
        const char* what;
        PixelBuffer tile;
        bool unrenderable;
    };
    const Case cases[] = {
        {"no pixels", PixelBuffer(), true},
        {"zero width", PixelBuffer(0, 4, PixelFormat::rgba8()), true},
        {"one transparent pixel", one_pixel(PixelFormat::rgba8(), 0), true},
        {"one opaque pixel", one_pixel(PixelFormat::rgba8(), 255), false},
        {"one pixel without alpha", one_pixel(PixelFormat::rgb8(), 0), false},
        {"two transparent pixels", PixelBuffer(2, 1, PixelFormat::rgba8()), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern_tile_is_unrenderable(c.tile), c.unrenderable) << c.what;
    }
}

TEST(PatternStore, AdoptingAnIdTwiceKeepsTheFirst) {
    PatternStore store;
    store.adopt(PatternResource{"a", "first", one_pixel(PixelFormat::rgba8(), 1)});
    store.adopt(PatternResource{"b", "other", one_pixel(PixelFormat::rgba8(), 2)});
    store.adopt(PatternResource{"a", "second", one_pixel(PixelFormat::rgba8(), 3)});
    ASSERT_EQ(store.patterns.size(), 2u);
    EXPECT_EQ(store.find("a")->name, "first");
}

TEST(PatternStore, GeneratedIdsAreDistinctUuids) {
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const std::string id = generate_pattern_uuid();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

}  // namespace
}  // namespace velmor
