/*
 * Checks the sparse tile map that holds per-pixel stroke values: which 64 by 64 tile a coordinate
 * belongs to, how many tiles a reservation creates and which pixels count as touched. Reserving
 * must come before cursor access, because a cursor throws outside reserved tiles; touch instead
 * makes the pixel available by itself. A touched pixel starts at zero, and clear drops values and
 * tiles together.
 */
#include "ui/canvas/stroke_pixel_map.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmor::ui {
namespace {

TEST(StrokePixelMapTest, TilesAreKeyedByArithmeticShifts) {
    StrokePixelMap<float> map;
    EXPECT_EQ(map.tile_at(0, 0, false), nullptr);
    auto* origin = map.tile_at(0, 0, true);
    auto* before = map.tile_at(-1, -1, true);
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(origin, before);
    EXPECT_EQ(map.tile_at(63, 63, false), origin);
    EXPECT_EQ(map.tile_at(-64, -64, false), before);
    EXPECT_EQ(map.tile_at(64, 0, false), nullptr);
    // The column sits in the low 32 bits and the row above it: x -1 is column -1, y 64 is row 1.
    EXPECT_EQ(StrokePixelMap<float>::tile_key(-1, 0), 0xffffffffull);
    EXPECT_EQ(StrokePixelMap<float>::tile_key(0, 64), 1ull << 32);
    EXPECT_EQ(map.tile_count(), 2u);
}

TEST(StrokePixelMapTest, ReservationCoversTheHalfOpenRectangle) {
    struct Case {
        int x0, y0, x1, y1;
        std::size_t tiles;
    };
    // The end coordinates are exclusive: in the last case x runs from -130 to -129, wholly in
    // column -3, so one tile.
    const Case cases[] = {
        {0, 0, 0, 10, 0}, {5, 5, 5, 5, 0}, {10, 10, 0, 0, 0}, {0, 0, 64, 64, 1},
        {0, 0, 65, 64, 2}, {-1, -1, 1, 1, 4}, {-130, 0, -128, 1, 1},
    };
    for (const Case& c : cases) {
        StrokePixelMap<float> map;
        map.reserve_tiles(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(map.tile_count(), c.tiles) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(StrokePixelMapTest, CursorsTouchPixelsOfReservedTilesOnly) {
    StrokePixelMap<float> map;
    map.reserve_tiles(0, 0, 10, 10);
    StrokePixelMap<float>::Cursor cursor(map);
    EXPECT_EQ(map.touched_value(3, 4), nullptr);
    float* value = cursor(3, 4);
    EXPECT_EQ(*value, 0.0f);
    *value = 0.75f;
    EXPECT_EQ(*cursor(3, 4), 0.75f);
    ASSERT_NE(map.touched_value(3, 4), nullptr);
    EXPECT_EQ(*map.touched_value(3, 4), 0.75f);
    const auto entries = map.reserved_tile_entries(3, 4);
    // There is one 64-bit mask per tile row: pixel (3, 4) is bit 3 of word 4.
    EXPECT_EQ(entries.touched[4], 1ull << 3);
    EXPECT_THROW((void)cursor(100, 0), std::out_of_range);
    EXPECT_THROW((void)map.reserved_tile_entries(-1, 0), std::out_of_range);
}

TEST(StrokePixelMapTest, TouchStartsAtZeroAndClearForgetsEverything) {
    StrokePixelMap<unsigned char> map;
    map.touch(-5, 7) = 200;
    EXPECT_EQ(map.touch(-5, 7), 200);
    EXPECT_EQ(map.touch(-6, 7), 0);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.tile_at(-5, 7, false), nullptr);
    EXPECT_EQ(map.touched_value(-5, 7), nullptr);
}

}  // namespace
}  // namespace velmor::ui
