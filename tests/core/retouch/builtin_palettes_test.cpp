/*
 * Pins down the table of built-in palettes: its order, ids, names and sizes, and a selection of
 * colours compared as packed keys such as 0xAA5500. Lookup by id hands out a pointer into that
 * same table, and `keys_of` goes through this lookup to turn a palette into a list of keys for the
 * colour tests. Position matters in these lists, since entries are compared by index.
 */
#include "core/retouch/builtin_palettes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/retouch/palette_lut.h"

namespace velmor {
namespace {

TEST(BuiltinPalettes, TheTableListsThirteenPalettesInOrder) {
    struct Row {
        const char* id;
        const char* name;
        std::size_t count;
    };
    const std::vector<Row> rows{{"nes", "NES", 54},
                                {"c64", "Commodore 64", 16},
                                {"gameboy", "Game Boy", 4},
                                {"pico8", "PICO-8", 16},
                                {"cga", "CGA / EGA 16", 16},
                                {"ega64", "EGA 64", 64},
                                {"vga256", "DOS / VGA 256", 246},
                                {"zx_spectrum", "ZX Spectrum", 15},
                                {"msx", "MSX", 15},
                                {"amstrad_cpc", "Amstrad CPC", 27},
                                {"emberlight16", "Emberlight 16", 16},
                                {"emberlight32", "Emberlight 32", 32},
                                {"tobble", "Tobble Ferncastle", 256}};
    const auto presets = builtin_palette_presets();
    // Stops here if the sizes differ, because the loop indexes both lists with the same `i`.
    ASSERT_EQ(presets.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(presets[i].id, rows[i].id);
        EXPECT_STREQ(presets[i].name, rows[i].name);
        EXPECT_EQ(presets[i].colors.size(), rows[i].count) << rows[i].id;
        std::set<std::uint32_t> keys;
        for (const RgbColor c : presets[i].colors) {
            // `insert` reports false for a key already in the set, so a colour listed twice in one
            // palette fails here.
            EXPECT_TRUE(keys.insert(palette_color_key(c)).second) << rows[i].id << " repeats " << palette_color_key(c);
        }
    }
}

TEST(BuiltinPalettes, LookUpComparesTheWholeIdExactly) {
    ASSERT_NE(find_builtin_palette_preset("nes"), nullptr);
    // Compares addresses, not contents: the lookup has to return the table's own entry.
    EXPECT_EQ(find_builtin_palette_preset("nes"), &builtin_palette_presets()[0]);
    EXPECT_EQ(find_builtin_palette_preset("tobble"), &builtin_palette_presets()[12]);
    for (const char* id : {"NES", "nes ", " nes", "", "ne"}) {
        EXPECT_EQ(find_builtin_palette_preset(id), nullptr) << id;
    }
    // The explicit length of 4 keeps the NUL in the view; a comparison that stopped at the NUL
    // would find `nes`.
    EXPECT_EQ(find_builtin_palette_preset(std::string_view("nes\0", 4)), nullptr);
}

// The id must be in the table, because the lookup result is dereferenced without a null check.
[[nodiscard]] std::vector<std::uint32_t> keys_of(std::string_view id) {
    std::vector<std::uint32_t> keys;
    for (const RgbColor c : find_builtin_palette_preset(id)->colors) {
        keys.push_back(palette_color_key(c));
    }
    return keys;
}

TEST(BuiltinPalettes, GeneratedPalettesFollowTheirLevels) {
    EXPECT_EQ(keys_of("cga"), (std::vector<std::uint32_t>{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}));
    // Four levels per channel, 00, 55, AA and FF, with blue running fastest: the fifth entry is
    // the first to raise green. 4 × 4 × 4 gives the 64 entries.
    const std::vector<std::uint32_t> ega = keys_of("ega64");
    EXPECT_EQ(std::vector(ega.begin(), ega.begin() + 5),
              (std::vector<std::uint32_t>{0x000000, 0x000055, 0x0000AA, 0x0000FF, 0x005500}));
    EXPECT_EQ(ega.back(), 0xFFFFFFU);
    // Three levels, 00, 80 and FF, so green already moves at the fourth entry; 3 × 3 × 3 = 27.
    const std::vector<std::uint32_t> cpc = keys_of("amstrad_cpc");
    EXPECT_EQ(std::vector(cpc.begin(), cpc.begin() + 4),
              (std::vector<std::uint32_t>{0x000000, 0x000080, 0x0000FF, 0x008000}));
    EXPECT_EQ(cpc.back(), 0xFFFFFFU);
    // VGA: the CGA sixteen, the ramp without its black and white, then the
    // first wheel from (0, 0, 63) widened: 0000FF, 4100FF, 7D00FF, BE00FF, FF00FF.
    const std::vector<std::uint32_t> vga = keys_of("vga256");
    EXPECT_EQ(std::vector(vga.begin(), vga.begin() + 16), keys_of("cga"));
    // Entries 16 to 29 are the 14 inner greys. The expected bytes fit 6-bit levels widened as v ×
    // 4 + v / 16: 5 gives 20 (hex 14), 56 gives 224 + 3 = 227 (hex E3).
    EXPECT_EQ(vga[16], 0x141414U);
    EXPECT_EQ(vga[29], 0xE3E3E3U);
    EXPECT_EQ(std::vector(vga.begin() + 30, vga.begin() + 35),
              (std::vector<std::uint32_t>{0x0000FF, 0x4100FF, 0x7D00FF, 0xBE00FF, 0xFF00FF}));
    EXPECT_EQ(vga.back(), 0x2C3041U);
}

TEST(BuiltinPalettes, ListedPalettesKeepTheirOrder) {
    EXPECT_EQ(keys_of("gameboy"), (std::vector<std::uint32_t>{0x0F380F, 0x306230, 0x8BAC0F, 0x9BBC0F}));
    const std::vector<std::uint32_t> tobble = keys_of("tobble");
    EXPECT_EQ(tobble.front(), 0xFFFFFFU);
    EXPECT_EQ(tobble.back(), 0x000000U);
    // Keys that fall strictly from white to black also rule out a repeated colour.
    for (std::size_t i = 1; i < tobble.size(); ++i) {
        EXPECT_GT(tobble[i - 1], tobble[i]) << i;
    }
    EXPECT_EQ(keys_of("nes").back(), 0xA0A2A0U);
}

}  // namespace
}  // namespace velmor
