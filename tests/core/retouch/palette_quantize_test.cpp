/*
 * Checks the path from pixels to a reduced palette: counting colours above an alpha threshold,
 * returning them exactly when they fit, and otherwise cutting them down to a limit. Counts come
 * out in ascending key order, and the exact palettes keep that order. Median cut and weighted
 * refinement are also tested directly on hand-made count lists, where the expected means and
 * tie-breaks can be worked out on paper.
 */
#include "core/retouch/palette_quantize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/retouch/palette_lut.h"

namespace velmor {

// GoogleTest finds PrintTo through argument-dependent lookup, so both overloads stay in velmor
// itself rather than in the unnamed namespace, which that lookup would not search. int{} prints
// channels as numbers instead of characters.
void PrintTo(const RgbColor& c, std::ostream* os) { *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")"; }

void PrintTo(const PaletteColorCount& c, std::ostream* os) {
    PrintTo(c.color, os);
    *os << " x " << c.count;
}

namespace {

// One RGBA pixel per colour, alpha 255.
PixelBuffer rgba_row(const std::vector<RgbColor>& colors) {
    // Repeated colours remain separate pixels, so naming a colour twice gives it a count of two.
    PixelBuffer buffer(static_cast<int>(colors.size()), 1, PixelFormat::rgba8());
    auto bytes = buffer.data();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        bytes[i * 4] = colors[i].r;
        bytes[i * 4 + 1] = colors[i].g;
        bytes[i * 4 + 2] = colors[i].b;
        bytes[i * 4 + 3] = 255;
    }
    return buffer;
}

// 37 is odd, so i * 37 modulo 256 takes 256 different red values before repeating. Blue then steps
// from 3 to 8, which keeps entry 256, (0, 0, 8), apart from entry 0, (0, 0, 3).
std::vector<RgbColor> distinct_colors(int n) {
    std::vector<RgbColor> colors;
    for (int i = 0; i < n; ++i) {
        colors.push_back({static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(i * 11 % 256),
                          static_cast<std::uint8_t>(i / 256 * 5 + 3)});
    }
    return colors;
}

TEST(PaletteQuantizeTest, CountsInAscendingKeyOrderAboveTheAlphaThreshold) {
    PixelBuffer buffer(5, 1, PixelFormat::rgba8());
    const std::uint8_t pixels[] = {9, 0, 0, 255,  1, 2, 3, 128,  9, 0, 0, 200,  1, 2, 3, 127,  0, 0, 5, 0};
    std::copy(std::begin(pixels), std::end(pixels), buffer.data().begin());

    // The threshold is inclusive: alpha 128 counts and 127 does not, so (1, 2, 3) is counted once.
    // Its key 0x010203 sorts before 0x090000 although (9, 0, 0) comes first in the row.
    EXPECT_EQ(collect_color_counts(buffer, 128),
              (std::vector<PaletteColorCount>{{{1, 2, 3}, 1}, {{9, 0, 0}, 2}}));
    // Threshold 0 admits even the fully transparent pixel.
    EXPECT_EQ(collect_color_counts(buffer, 0),
              (std::vector<PaletteColorCount>{{{0, 0, 5}, 1}, {{1, 2, 3}, 2}, {{9, 0, 0}, 2}}));
    EXPECT_TRUE(collect_color_counts(buffer, 255).size() == 1);

    // Without alpha every pixel counts.
    PixelBuffer rgb(2, 1, PixelFormat::rgb8());
    EXPECT_EQ(collect_color_counts(rgb, 255), (std::vector<PaletteColorCount>{{{0, 0, 0}, 2}}));
}

TEST(PaletteQuantizeTest, UncountableBuffersGiveNoColours) {
    const PixelBuffer gray_alpha(3, 3, {ColorMode::gray, BitDepth::u8, 2});
    const PixelBuffer deep(3, 3, PixelFormat::rgb16());
    const PixelBuffer transparent(3, 3, PixelFormat::rgba8());  // alpha 0 everywhere
    // The first two buffers are refused for their format, the third because alpha 0 is below the
    // threshold of 1. With nothing counted, the exact palette is absent rather than empty, while
    // quantizing returns an empty palette.
    for (const PixelBuffer* buffer : {&gray_alpha, &deep, &transparent}) {
        EXPECT_TRUE(collect_color_counts(*buffer, 1).empty());
        EXPECT_FALSE(exact_palette_from_pixels(*buffer, 256, 1).has_value());
        EXPECT_TRUE(quantize_to_palette(*buffer, 256, 1).colors.empty());
    }
    EXPECT_TRUE(collect_color_counts(PixelBuffer(), 0).empty());
}

TEST(PaletteQuantizeTest, DenseAndHashedCountingAgree) {
    // 1,048,576 pixels take the dense table, 1,048,575 the hash map.
    for (const auto& [width, height] : {std::pair{1024, 1024}, std::pair{1023, 1025}}) {
        PixelBuffer buffer(width, height, PixelFormat::rgba8());
        auto bytes = buffer.data();
        // An ordered map iterates in ascending key order, the order the counts must have, so the
        // two can be compared in step.
        std::map<std::uint32_t, std::uint64_t> expected;
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            // Unsigned arithmetic wraps modulo 2^32, so this sequence is the same on every
            // platform.
            state = state * 1103515245u + 12345u;
            // The mask leaves six bits per channel, values 0 to 63, so that colours repeat and
            // counts rise above one.
            const std::uint32_t key = (state >> 8) & 0x3F3F3F;  // a few thousand colours
            bytes[i] = static_cast<std::uint8_t>(key >> 16);
            bytes[i + 1] = static_cast<std::uint8_t>(key >> 8);
            bytes[i + 2] = static_cast<std::uint8_t>(key);
            bytes[i + 3] = static_cast<std::uint8_t>(state >> 24);
            if (bytes[i + 3] >= 100) {
                ++expected[key];
            }
        }
        const std::vector<PaletteColorCount> counts = collect_color_counts(buffer, 100);
        // Must stop the test on a mismatch, because the loop below indexes counts by the length of
        // expected.
        ASSERT_EQ(counts.size(), expected.size()) << width << " x " << height;
        std::size_t i = 0;
        for (const auto& [key, count] : expected) {
            ASSERT_EQ(palette_color_key(counts[i].color), key);
            ASSERT_EQ(counts[i].count, count);
            ++i;
        }
    }
}

TEST(PaletteQuantizeTest, ExactPalette) {
    const std::vector<RgbColor> colors{{5, 0, 0}, {0, 0, 9}, {5, 0, 0}, {0, 7, 0}};
    // Four pixels hold three distinct colours, so a limit of 3 just fits. With a limit of 2 there
    // is no result at all, not a shortened palette.
    const auto palette = exact_palette_from_pixels(rgba_row(colors), 3, 1);
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ(palette->colors, (std::vector<RgbColor>{{0, 0, 9}, {0, 7, 0}, {5, 0, 0}}));
    EXPECT_TRUE(palette->names.empty());
    EXPECT_FALSE(exact_palette_from_pixels(rgba_row(colors), 2, 1).has_value());
    // The maximum is not clamped here.
    EXPECT_TRUE(exact_palette_from_pixels(rgba_row(distinct_colors(300)), 1000, 1).has_value());
}

TEST(PaletteQuantizeTest, QuantizeToPalette) {
    // Twelve colours fit in sixteen: returned exactly, in key order.
    const std::vector<RgbColor> twelve = distinct_colors(12);
    const Palette exact = quantize_to_palette(rgba_row(twelve), 16, 1);
    ASSERT_EQ(exact.colors.size(), 12u);
    // The source row is not in key order: entry 6 has red 222 and entry 7 wraps round to red 3.
    // Ascending output therefore shows real sorting.
    for (std::size_t i = 1; i < exact.colors.size(); ++i) {
        EXPECT_LT(palette_color_key(exact.colors[i - 1]), palette_color_key(exact.colors[i]));
    }
    for (const RgbColor& c : twelve) {
        EXPECT_NE(std::find(exact.colors.begin(), exact.colors.end(), c), exact.colors.end());
    }

    // 300 colours with a maximum of 1000 are cut to 256.
    EXPECT_EQ(quantize_to_palette(rgba_row(distinct_colors(300)), 1000, 1).colors.size(), 256u);

    // A maximum of 0 counts as 1: the weighted mean of the whole image.
    const Palette one = quantize_to_palette(rgba_row({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {255, 3, 0}}), 0, 1);
    EXPECT_EQ(one.colors, (std::vector<RgbColor>{{69, 1, 0}}));  // (275 + 2) / 4, (3 + 2) / 4
    // One distinct colour fits the raised limit of 1 and comes back unchanged.
    const Palette single = quantize_to_palette(rgba_row({{7, 8, 9}, {7, 8, 9}}), 0, 1);
    EXPECT_EQ(single.colors, (std::vector<RgbColor>{{7, 8, 9}}));
}

// Each step divides a box along its widest channel, and each final box yields its count-weighted
// mean. Ties are settled by fixed rules, red before green before blue and the earlier box first,
// so the same counts give the same palette.
TEST(PaletteQuantizeTest, MedianCut) {
    struct Case {
        const char* what;
        std::vector<PaletteColorCount> counts;
        std::size_t max_colors;
        std::vector<RgbColor> palette;
    };
    // One box over 10 x 1 and 200 x 3 gives (610 + 2) / 4 = 153. In the earlier-box case the first
    // cut leaves {0, 50} and {150, 200}, both with range 50 and total 6; the first is split again
    // and the second averages (1150 + 3) / 6 = 192. A limit of 0 gives no colours here, whereas
    // quantize_to_palette raises it to 1.
    const Case cases[] = {
        {"empty list", {}, 4, {}},
        {"no colours wanted", {{{1, 1, 1}, 1}}, 0, {}},
        {"the split count is capped below the entry count",
         {{{10, 0, 0}, 1}, {{200, 0, 0}, 3}},
         2,
         {{10, 0, 0}, {200, 0, 0}}},
        {"one box is the rounded weighted mean", {{{10, 0, 0}, 1}, {{200, 0, 0}, 3}}, 1, {{153, 0, 0}}},
        {"equal ranges split on red",
         {{{0, 0, 100}, 1}, {{0, 100, 0}, 1}, {{100, 0, 0}, 1}, {{100, 100, 100}, 1}},
         2,
         {{0, 50, 50}, {100, 50, 50}}},
        {"green and blue equal and above red split on green",
         {{{0, 0, 0}, 1}, {{0, 0, 100}, 1}, {{0, 100, 0}, 1}, {{10, 100, 100}, 1}},
         2,
         {{0, 0, 50}, {5, 100, 50}}},
        {"equal ranges and totals split the earlier box",
         {{{0, 0, 0}, 3}, {{50, 0, 0}, 3}, {{150, 0, 0}, 1}, {{200, 0, 0}, 5}},
         3,
         {{0, 0, 0}, {50, 0, 0}, {192, 0, 0}}},
        {"no box left to split", {{{1, 2, 3}, 4}, {{3, 2, 1}, 4}}, 5, {{1, 2, 3}, {3, 2, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(median_cut_palette(c.counts, c.max_colors), c.palette) << c.what;
    }
}

TEST(PaletteQuantizeTest, WeightedColorDistance) {
    EXPECT_EQ(weighted_color_distance({0, 0, 0}, {1, 1, 1}), 9u);
    // The squared differences are 9, 16 and 1. Weights of 2, 4 and 3 for red, green and blue give
    // 18 + 64 + 3 = 85, and their sum is the 9 expected above.
    EXPECT_EQ(weighted_color_distance({10, 20, 30}, {13, 16, 31}), 85u);
    EXPECT_EQ(weighted_color_distance({255, 255, 255}, {0, 0, 0}), 9u * 65025u);
}

TEST(PaletteQuantizeTest, RefinePaletteWeighted) {
    // Shades 0 and 20 go to black and average 10. Shades 200 and 220 go to white and average (200
    // + 3 x 220) / 4 = 215. The start list has white first, so the expected order also shows the
    // final sort.
    const std::vector<PaletteColorCount> counts{
        {{0, 0, 0}, 1}, {{20, 20, 20}, 1}, {{200, 200, 200}, 1}, {{220, 220, 220}, 3}};
    const std::vector<RgbColor> start{{255, 255, 255}, {0, 0, 0}};

    // One pass: one assignment and one update, then sorted.
    EXPECT_EQ(refine_palette_weighted(counts, start, 1, {}), (std::vector<RgbColor>{{10, 10, 10}, {215, 215, 215}}));
    // After the first pass each shade is still nearest to the same entry, so further passes change
    // nothing.
    EXPECT_EQ(refine_palette_weighted(counts, start, 10, {}), (std::vector<RgbColor>{{10, 10, 10}, {215, 215, 215}}));

    // Returned as given: no counts, no passes, one colour.
    const std::vector<RgbColor> unsorted{{9, 9, 9}, {1, 1, 1}, {9, 9, 9}};
    // These early returns skip the sort and the removal of duplicates, so the repeated (9, 9, 9)
    // survives. The single colour is not moved to the mean either.
    EXPECT_EQ(refine_palette_weighted({}, unsorted, 5, {}), unsorted);
    EXPECT_EQ(refine_palette_weighted(counts, unsorted, 0, {}), unsorted);
    EXPECT_EQ(refine_palette_weighted(counts, {{9, 9, 9}}, 5, {}), (std::vector<RgbColor>{{9, 9, 9}}));

    // Cancelled before the first pass: only sorted and de-duplicated.
    int asked = 0;
    // Returning true asks for a stop. The counter shows that the callback is asked before the
    // first pass and not again after it has answered.
    const auto cancel = [&] {
        ++asked;
        return true;
    };
    EXPECT_EQ(refine_palette_weighted(counts, unsorted, 5, cancel), (std::vector<RgbColor>{{1, 1, 1}, {9, 9, 9}}));
    EXPECT_EQ(asked, 1);

    // Colours that end equal come out once.
    EXPECT_EQ(refine_palette_weighted({{{10, 10, 10}, 5}}, {{10, 10, 10}, {10, 10, 10}}, 3, {}),
              (std::vector<RgbColor>{{10, 10, 10}}));
}

// The list is deliberately not in key order. Sorted by key, (0, 0, 0) and (3, 3, 3) would be
// neighbours in one cell and would be merged.
TEST(PaletteQuantizeTest, RefinementMergesOnlyConsecutiveRunsOfACell) {
    // (0,0,0) and (3,3,3) share a six-bit cell but are separated by another
    // cell: as two cells they keep entries 0 and 1 apart; merged, their mean
    // (2,2,2) would pull both onto entry 1.
    const std::vector<PaletteColorCount> counts{{{0, 0, 0}, 1}, {{200, 0, 0}, 1}, {{3, 3, 3}, 1}};
    EXPECT_EQ(refine_palette_weighted(counts, {{0, 0, 0}, {3, 3, 3}, {200, 0, 0}}, 1, {}),
              (std::vector<RgbColor>{{0, 0, 0}, {3, 3, 3}, {200, 0, 0}}));
}

}  // namespace
}  // namespace velmor
