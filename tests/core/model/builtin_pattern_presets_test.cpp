/*
 * Checks two pattern tables, one of generated tiles and one of photo files, and the path from an
 * id to a table row, to a PatternResource and to tile pixels. Ids must match exactly, and the two
 * lookups must not answer for each other's table. Generated tiles are compared with known pixels
 * at chosen points and then scanned whole for size, repeatability and seams. The tests share
 * nothing but constants and two small helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>

#include "core/model/builtin_pattern_presets.h"

namespace velmor {
namespace {

constexpr std::string_view kCheckerboard = "c4a11e00-0001-4b1d-9c3e-7a7c9e55b001";
constexpr std::string_view kPolkaDots = "c4a11e00-0003-4b1d-9c3e-7a7c9e55b003";
constexpr std::string_view kGrid = "c4a11e00-0004-4b1d-9c3e-7a7c9e55b004";
constexpr std::string_view kBricks = "c4a11e00-000a-4b1d-9c3e-7a7c9e55b00a";
constexpr std::string_view kBurlap = "f0705a00-0010-4c8b-9e3d-2a5b6c77e010";

// Reads four bytes from the pixel's address, so the tile has to be 8-bit with four channels; a
// three-channel tile would give a neighbour's byte as the fourth value. The bytes widen to int so
// that a failed comparison prints numbers.
std::array<int, 4> pixel_at(const PixelBuffer& tile, int x, int y) {
    const std::uint8_t* p = tile.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::array<int, 4> gray(int v) { return {v, v, v, 255}; }

TEST(BuiltinPatternPresets, TablesHoldTheFixedRowsInOrder) {
    ASSERT_EQ(builtin_pattern_presets().size(), 12u);
    ASSERT_EQ(photo_pattern_presets().size(), 20u);
    EXPECT_EQ(builtin_pattern_presets().front().name, "Checkerboard");
    EXPECT_EQ(builtin_pattern_presets().back().name, "Basketweave");
    EXPECT_EQ(photo_pattern_presets()[15].id, kBurlap);
    EXPECT_EQ(photo_pattern_presets()[15].resource_file, "hessian_230.png");
    // One set collects the ids of both tables. It reaches 12 + 20 = 32 entries only if no id
    // repeats, within a table or between the two.
    std::set<std::string_view> ids;
    for (const auto& row : builtin_pattern_presets()) {
        EXPECT_EQ(row.id.size(), 36u);
        ids.insert(row.id);
    }
    for (const auto& row : photo_pattern_presets()) {
        EXPECT_EQ(row.id.size(), 36u);
        EXPECT_EQ(row.introduced_in, 2);
        ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), 32u);
}

TEST(BuiltinPatternPresets, LookupsAreExactAndKeepTheFamiliesApart) {
    // Both lookups run on each id, so an answer from the wrong table fails too. The misses are
    // real ids in upper case, one with a 37th character, one cut to 35, and the empty id.
    const struct {
        std::string_view id;
        bool generated;
        bool photo;
    } cases[] = {
        {kCheckerboard, true, false},
        {"C4A11E00-0001-4B1D-9C3E-7A7C9E55B001", false, false},
        {kBurlap, false, true},
        {"F0705A00-0010-4C8B-9E3D-2A5B6C77E010", false, false},
        {"c4a11e00-0001-4b1d-9c3e-7a7c9e55b0011", false, false},
        {"c4a11e00-0001-4b1d-9c3e-7a7c9e55b00", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_builtin_pattern_preset(c.id) != nullptr, c.generated) << c.id;
        EXPECT_EQ(find_photo_pattern_preset(c.id) != nullptr, c.photo) << c.id;
    }
}

TEST(BuiltinPatternPresets, UnknownIdGivesAnUnrenderableEmptyRecord) {
    // This id exists, but in the photo table, so the generated side has to treat it as unknown.
    // The result is a usable record with a zero-width buffer, not an error.
    const PatternResource resource = builtin_pattern_resource(kBurlap);
    EXPECT_TRUE(resource.id.empty());
    EXPECT_TRUE(resource.name.empty());
    EXPECT_EQ(resource.pixels.width(), 0);
    EXPECT_EQ(resource.pixels.format(), PixelFormat::rgb8());
    EXPECT_EQ(resource.origin, 1);
    EXPECT_TRUE(pattern_tile_is_unrenderable(resource.pixels));
}

TEST(BuiltinPatternPresets, ResourceCarriesTheRowAndItsTile) {
    const PatternResource resource = builtin_pattern_resource(kBricks);
    EXPECT_EQ(resource.id, kBricks);
    EXPECT_EQ(resource.name, "Bricks");
    EXPECT_EQ(resource.pixels.width(), 64);
    EXPECT_EQ(resource.pixels.height(), 32);
    EXPECT_EQ(resource.origin, 1);
}

TEST(BuiltinPatternPresets, KnownPixels) {
    // The points sit on both sides of a change. The checkerboard flips at x = 8 and flips back at
    // (8, 8). The bricks show the same colour at column 0 in the upper course and at column 16 in
    // the lower one, which pins the shift between courses.
    const struct {
        std::string_view id;
        int x, y;
        std::array<int, 4> expected;
    } cases[] = {
        {kCheckerboard, 0, 0, gray(64)}, {kCheckerboard, 8, 0, gray(192)}, {kCheckerboard, 8, 8, gray(64)},
        {kPolkaDots, 8, 8, gray(60)},    {kPolkaDots, 0, 0, gray(215)},    {kPolkaDots, 24, 24, gray(60)},
        {kGrid, 16, 5, gray(85)},        {kGrid, 5, 5, gray(205)},         {kGrid, 5, 16, gray(85)},
        {kBricks, 10, 0, {198, 193, 186, 255}}, {kBricks, 0, 5, {198, 193, 186, 255}},
        {kBricks, 16, 21, {198, 193, 186, 255}},
    };
    for (const auto& c : cases) {
        const PixelBuffer tile = generate_builtin_pattern_tile(c.id);
        EXPECT_EQ(pixel_at(tile, c.x, c.y), c.expected) << c.id << " at " << c.x << "," << c.y;
    }
}

// Across the wrap the tile changes no more than between any two neighbours
// inside it, and a brick cut by the right edge keeps one tone.
TEST(BuiltinPatternPresets, EveryTileIsOpaqueRepeatableAndSeamless) {
    for (const auto& row : builtin_pattern_presets()) {
        const PixelBuffer tile = generate_builtin_pattern_tile(row.id);
        ASSERT_FALSE(tile.empty()) << row.name;
        EXPECT_EQ(tile.format(), PixelFormat::rgba8());
        EXPECT_LE(static_cast<long>(tile.width()) * tile.height(), 16384);
        // A second call has to give the same bytes, so a tile may not depend on state left by the
        // first call.
        const PixelBuffer again = generate_builtin_pattern_tile(row.id);
        EXPECT_EQ(tile.const_bytes(), again.const_bytes()) << row.name;
        const int w = tile.width();
        const int h = tile.height();
        // Gives the largest difference over the three colour channels; alpha is left out. The
        // bytes promote to int before the subtraction, so a negative result reaches abs intact.
        const auto step = [&](int x0, int y0, int x1, int y1) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                d = std::max(d, std::abs(tile.pixel(x0, y0)[c] - tile.pixel(x1, y1)[c]));
            }
            return d;
        };
        int inner_x = 0;
        int seam_x = 0;
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(tile.pixel(0, y)[3], 255);
            // Stops one short of the edge, because the last column has no right neighbour inside
            // the tile. At width 64 the last inner pair is 62 and 63, and the pair 63 and 0 goes
            // to seam_x.
            for (int x = 0; x + 1 < w; ++x) {
                inner_x = std::max(inner_x, step(x, y, x + 1, y));
            }
            seam_x = std::max(seam_x, step(w - 1, y, 0, y));
        }
        int inner_y = 0;
        int seam_y = 0;
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y + 1 < h; ++y) {
                inner_y = std::max(inner_y, step(x, y, x, y + 1));
            }
            seam_y = std::max(seam_y, step(x, h - 1, x, 0));
        }
        EXPECT_LE(seam_x, inner_x) << row.name;
        EXPECT_LE(seam_y, inner_y) << row.name;
    }
    const PixelBuffer bricks = generate_builtin_pattern_tile(kBricks);
    // When the tile repeats, columns 63, 0, 1 and 2 are adjacent. The joint of this course is at
    // column 16, so one brick spans the edge and both samples lie on it.
    EXPECT_EQ(pixel_at(bricks, 63, 20), pixel_at(bricks, 2, 20));
}

}  // namespace
}  // namespace velmor
