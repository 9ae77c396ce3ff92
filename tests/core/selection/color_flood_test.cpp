/*
 * Checks colour selection on small RGBA images: the tolerance test that decides whether two pixels
 * match, the seed colour averaged around a click, and the ways of collecting matching pixels. A
 * flood takes matches connected to a start pixel, a global selection takes them anywhere, and
 * growing extends an existing mask. The results share one mask type that also carries a pixel
 * count and bounds. Masks are printed as rows of # and . or compared with a slow reference flood.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/selection/color_flood.h"

namespace velmor {
namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    // The vector gets its size before the body runs, because set writes straight into it.
    Image(int w, int h, std::uint32_t fill) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4) {
        for (int i = 0; i < w * h; ++i) {
            set(i % w, i / w, fill);
        }
    }
    // Red is the lowest byte of the packed colour. Shifting it out puts red, green, blue and alpha
    // in memory in that order on any machine. The coordinates are not checked.
    void set(int x, int y, std::uint32_t c) {
        std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
        p[3] = static_cast<std::uint8_t>(c >> 24);
    }
    // The view points into this image's bytes, so the image must outlive it. Rows are packed
    // without padding, four bytes per pixel.
    [[nodiscard]] FloodSampleImage view() const { return {bytes.data(), width, height, width * 4LL}; }
};

// Packs in the order that Image::set unpacks, so rgba(50, 0, 0, 0) is simply 50. Each component
// must be at most 255 or it spills into the next one.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

TEST(ColorWithinTolerance, DistanceTwiceTheToleranceAndTransparency) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        std::uint16_t channels;
        int tolerance;
        bool match;
    } cases[] = {
        {"20 in one channel at tolerance 10", {100, 50, 50, 255}, {120, 50, 50, 255}, 4, 10, true},
        {"21 in one channel at tolerance 10", {100, 50, 50, 255}, {121, 50, 50, 255}, 4, 10, false},
        {"tolerance 0 wants equal bytes", {1, 2, 3, 4}, {1, 2, 3, 4}, 4, 0, true},
        {"tolerance 0 refuses one step", {1, 2, 3, 4}, {1, 2, 4, 4}, 4, 0, false},
        {"two transparent pixels match whatever colour", {255, 0, 0, 0}, {0, 0, 255, 0}, 4, 0, true},
        {"transparent against opaque compares alpha", {9, 9, 9, 0}, {9, 9, 9, 255}, 4, 127, false},
        {"alpha within a large tolerance", {0, 0, 0, 0}, {200, 0, 0, 200}, 4, 100, true},
        {"gray compares directly", {10, 0}, {30, 0}, 2, 10, true},
        {"gray alpha counts with no transparency rule", {10, 0}, {10, 255}, 2, 10, false},
        {"tolerance above 255 counts as 255", {0, 0, 0, 255}, {255, 255, 255, 255}, 4, 1000, true},
    };
    // The limit is twice the tolerance and holds per channel. In the large tolerance case red and
    // alpha both differ by 200 at a limit of 200 and still match, although their sum is 400. At
    // tolerance 127 the limit is 254, just short of the 255 between transparent and opaque.
    for (const auto& c : cases) {
        EXPECT_EQ(color_within_tolerance(c.a.data(), c.b.data(), c.channels, c.tolerance), c.match) << c.name;
    }
}

TEST(WandSeedColor, AveragesTheClippedSquareWeightedByAlpha) {
    Image image(4, 4, rgba(0, 0, 0, 255));
    image.set(0, 0, rgba(100, 0, 0, 255));
    image.set(1, 0, rgba(200, 0, 0, 255));
    image.set(0, 1, rgba(50, 0, 0, 0));  // transparent: no colour weight
    // Opaque black counts in full and pulls the average down, unlike the transparent pixel before
    // it.
    image.set(1, 1, rgba(0, 0, 0, 255));
    const FloodSampleImage v = image.view();
    // Sample size 1: the pixel itself.
    EXPECT_EQ(wand_seed_color(v.pixels, 4, 4, 16, 0, 1, 1), rgba(50, 0, 0, 0));
    // Size 3 at the corner averages the 2 × 2 pixels inside: red 300·255 / 765 = 100, alpha 765 / 4 = 191.
    EXPECT_EQ(wand_seed_color(v.pixels, 4, 4, 16, 0, 0, 3), rgba(100, 0, 0, 191));
    // An even size samples as the next odd one.
    EXPECT_EQ(wand_seed_color(v.pixels, 4, 4, 16, 0, 0, 2), wand_seed_color(v.pixels, 4, 4, 16, 0, 0, 3));
    // All transparent: the plain mean of the colour.
    Image clear(2, 1, rgba(10, 0, 0, 0));
    clear.set(1, 0, rgba(21, 0, 0, 0));
    // The colour weights add up to 0, so the weighted mean cannot be formed. The plain mean of 10
    // and 21 is 15.5, which rounds up to 16.
    EXPECT_EQ(wand_seed_color(clear.view().pixels, 2, 1, 8, 0, 0, 3), rgba(16, 0, 0, 0));
}

// Draws the mask as text, so a failed comparison shows the shape of the selection. The mask needs
// an entry for every pixel of the given size.
[[nodiscard]] std::string rows_of(const ColorFloodMask& flood, int width, int height) {
    std::string out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out += flood.mask[static_cast<std::size_t>(y) * width + x] != 0 ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

TEST(FloodColorRegion, FourConnectedWithinTolerance) {
    // A diagonal neighbour does not connect; a pixel 21 away stops the fill.
    Image image(5, 3, rgba(0, 0, 0, 255));
    const std::uint32_t seed = rgba(100, 100, 100, 255);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 2}}) {
        image.set(x, y, seed);
    }
    // Red is 20 away, exactly the limit at tolerance 10, so this pixel joins. The next one is 21
    // away in green and stays out.
    image.set(2, 0, rgba(120, 100, 100, 255));
    image.set(3, 0, rgba(100, 121, 100, 255));
    const std::uint8_t reference[4] = {100, 100, 100, 255};
    const ColorFloodMask flood = flood_color_region(image.view(), 0, 0, reference, 10);
    EXPECT_EQ(rows_of(flood, 5, 3), "###..\n.#...\n.....\n");
    EXPECT_EQ(flood.count, 4);
    // The bounds enclose the four selected pixels: columns 0 to 2 and rows 0 to 1.
    EXPECT_EQ(flood.bounds, (Rect{0, 0, 3, 2}));
    // A seed pixel that does not match selects nothing.
    const std::uint8_t other[4] = {0, 0, 255, 255};
    EXPECT_EQ(flood_color_region(image.view(), 0, 0, other, 0).count, 0);
    // A start point outside the image gives a mask without any entries.
    EXPECT_EQ(flood_color_region(image.view(), 9, 0, reference, 10).mask.size(), 0u);
}

TEST(FloodColorRegion, EqualsAReferenceFloodOnRandomImages) {
    // A fixed seed makes the images the same on every run.
    std::mt19937 random(7);
    for (const int side : {1, 7, 16, 17, 61}) {
        // The height differs from the width, so a mix-up of the two would show.
        Image image(side, side + 3, 0);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < side; ++x) {
                // About a third of the pixels are dark. They are 190 away in red, far over the
                // limit of 10, and act as walls.
                image.set(x, y, random() % 3 == 0 ? rgba(10, 10, 10, 255) : rgba(200, 10, 10, 255));
            }
        }
        const std::uint8_t reference[4] = {200, 10, 10, 255};
        const int sx = side / 2;
        const int sy = image.height / 2;
        const ColorFloodMask flood = flood_color_region(image.view(), sx, sy, reference, 5);
        // Reference: repeated relaxation until nothing changes.
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(side) * image.height, 0);
        const auto matches = [&](int x, int y) {
            return color_within_tolerance(image.view().pixel(x, y), reference, 4, 5);
        };
        // The start pixel can be a wall. Then the expected mask stays all 0, and the flood has to
        // return the same full-sized mask.
        if (matches(sx, sy)) {
            expected[static_cast<std::size_t>(sy) * side + sx] = 1;
        }
        // A pass adds each matching pixel that has a selected neighbour. Pixels only go from 0 to
        // 1, so the loop comes to an end.
        for (bool changed = true; changed;) {
            changed = false;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < side; ++x) {
                    if (expected[static_cast<std::size_t>(y) * side + x] != 0 || !matches(x, y)) {
                        continue;
                    }
                    // The range checks come before the lookup, so a neighbour beyond the edge
                    // counts as unselected and is not read.
                    const auto set = [&](int nx, int ny) {
                        return nx >= 0 && ny >= 0 && nx < side && ny < image.height &&
                               expected[static_cast<std::size_t>(ny) * side + nx] != 0;
                    };
                    if (set(x - 1, y) || set(x + 1, y) || set(x, y - 1) || set(x, y + 1)) {
                        expected[static_cast<std::size_t>(y) * side + x] = 1;
                        changed = true;
                    }
                }
            }
        }
        // Whole masks are compared, which also fixes the value of a selected pixel at exactly 1.
        EXPECT_EQ(flood.mask, expected) << side;
    }
}

TEST(SelectColorEverywhere, IgnoresConnection) {
    Image image(4, 1, rgba(5, 5, 5, 255));
    image.set(1, 0, rgba(0, 0, 0, 0));
    image.set(3, 0, rgba(0, 0, 0, 0));
    const std::uint8_t reference[4] = {5, 5, 5, 255};
    const ColorFloodMask flood = select_color_everywhere(image.view(), reference, 0);
    EXPECT_EQ(rows_of(flood, 4, 1), "#.#.\n");
    // The bounds span from the first match to the last, including the unselected pixel between
    // them.
    EXPECT_EQ(flood.bounds, (Rect{0, 0, 3, 1}));
}

TEST(GrowColorRegion, KeepsTheSeedsAndAddsConnectedMatches) {
    Image image(5, 1, rgba(9, 9, 9, 255));
    image.set(1, 0, rgba(200, 0, 0, 255));  // a seed kept whatever its colour
    image.set(3, 0, rgba(200, 0, 0, 255));  // stops the growth to the right
    ColorFloodMask seeds;
    // The seeds are pixels 1 and 2, of which just the second has the reference colour.
    seeds.mask = {0, 1, 1, 0, 0};
    std::uint8_t mean[4];
    ASSERT_TRUE(mean_color_of_mask(image.view(), seeds.mask, mean));
    // Red averages 200 and 9 to 104, rounded down from 104.5.
    EXPECT_EQ(mean[0], (200 + 9) / 2);
    const std::uint8_t reference[4] = {9, 9, 9, 255};
    // Pixel 0 joins through pixel 1, although that seed does not match the reference. Pixel 4
    // matches but stays out, since pixel 3 cuts it off. Count and bounds were not set on the mask
    // and are filled in by this call.
    grow_color_region(image.view(), seeds, reference, 0);
    EXPECT_EQ(rows_of(seeds, 5, 1), "###..\n");
    EXPECT_EQ(seeds.count, 3);
    EXPECT_EQ(seeds.bounds, (Rect{0, 0, 3, 1}));
    // An empty mask has no mean, which is reported as false.
    EXPECT_FALSE(mean_color_of_mask(image.view(), std::vector<std::uint8_t>(5, 0), mean));
}

}  // namespace
}  // namespace velmor
