/*
 * Checks flood_fill on small documents built in memory, where the changed rectangle and single
 * pixels can be worked out by hand. The tests share one layer id, a helper that reads a pixel at
 * document coordinates and a base set of fill options that tests adjust. They cover connected and
 * global fills, refused calls, a layer without pixels, feathering and the colour distance that the
 * tolerance allows.
 */
#include "core/edit/flood_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {
namespace {

constexpr std::uint64_t kLayer = 1;

// A 10 × 10 RGBA layer of opaque white with a black square (2..5) × (2..5)
// and a single black pixel at (7, 7).
Document squares_document() {
    Document document(10, 10, PixelFormat::rgb8());
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Both ranges include their ends, so the square is 4 × 4. White pixels such as (6, 6)
            // lie between it and (7, 7), so the two do not touch even at a corner.
            const bool black = (x >= 2 && x <= 5 && y >= 2 && y <= 5) || (x == 7 && y == 7);
            const std::uint8_t v = black ? 0 : 255;
            const std::uint8_t bytes[4] = {v, v, v, 255};
            std::memcpy(pixels.pixel(x, y), bytes, 4);
        }
    }
    document.add_layer(Layer(kLayer, "Layer 1", std::move(pixels)));
    return document;
}

const std::uint8_t* at(const Document& document, int x, int y) {
    // The lookup result is dereferenced unchecked, so the layer must exist. Subtracting the bounds
    // origin turns document coordinates into buffer coordinates.
    const Layer& layer = *document.find_layer(kLayer);
    return layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y);
}

EditOptions red_fill() {
    EditOptions options;
    options.color = EditColor{255, 0, 0, 255};
    options.tolerance = 0;
    return options;
}

TEST(PaintBucketFill, ContiguousFillsTheConnectedAreaOnly) {
    Document document = squares_document();
    const Rect changed = flood_fill(document, kLayer, 3, 3, red_fill());
    EXPECT_EQ(changed, (Rect{2, 2, 4, 4}));
    EXPECT_EQ(at(document, 3, 3)[0], 255);
    EXPECT_EQ(at(document, 3, 3)[1], 0);
    EXPECT_EQ(at(document, 7, 7)[0], 0);  // same colour, not connected
}

TEST(PaintBucketFill, GlobalFillsEverySimilarPixel) {
    Document document = squares_document();
    EditOptions options = red_fill();
    options.contiguous = false;
    (void)flood_fill(document, kLayer, 3, 3, options);
    EXPECT_EQ(at(document, 7, 7)[0], 255);
    EXPECT_EQ(at(document, 7, 7)[1], 0);
    // Green tells white from red paint, since both have 255 in the red channel.
    EXPECT_EQ(at(document, 0, 0)[1], 255);
}

TEST(PaintBucketFill, RefusalsChangeNothing) {
    // All calls share this document: had an earlier one painted (3, 3) red, the black fill at the
    // end would report a change.
    Document document = squares_document();
    EXPECT_TRUE(flood_fill(document, kLayer, 20, 3, red_fill()).empty());
    EXPECT_TRUE(flood_fill(document, 99, 3, 3, red_fill()).empty());
    EditOptions outside = red_fill();
    // Columns and rows 6 to 9 are selected, which leaves the seed (3, 3) outside.
    outside.selection_bounds = Rect{6, 6, 4, 4};
    EXPECT_TRUE(flood_fill(document, kLayer, 3, 3, outside).empty());
    // Filling a pixel with its own colour changes nothing.
    EditOptions black = red_fill();
    black.color = EditColor{0, 0, 0, 255};
    EXPECT_TRUE(flood_fill(document, kLayer, 3, 3, black).empty());
}

TEST(PaintBucketFill, TransparentSeedOnAnEmptyLayerFillsTheCanvasUnlessLocked) {
    Document document(6, 4, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    EditOptions locked = red_fill();
    locked.lock_transparency = true;
    // The locked call must come first, because after the fill below there is no transparent seed
    // left to refuse.
    EXPECT_TRUE(flood_fill(document, kLayer, 1, 1, locked).empty());
    EXPECT_EQ(flood_fill(document, kLayer, 1, 1, red_fill()), (Rect{0, 0, 6, 4}));
    EXPECT_EQ(document.find_layer(kLayer)->bounds(), (Rect{0, 0, 6, 4}));
}

TEST(PaintBucketFill, FeatherFadesTheEdgeInsideTheArea) {
    Document document(20, 20, PixelFormat::rgb8());
    PixelBuffer pixels(20, 20, PixelFormat::rgba8());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            // Colour is black on both sides, so only alpha separates the 10 × 10 block from its
            // surroundings.
            const std::uint8_t bytes[4] = {0, 0, 0, static_cast<std::uint8_t>(inside ? 255 : 0)};
            std::memcpy(pixels.pixel(x, y), bytes, 4);
        }
    }
    document.add_layer(Layer(kLayer, "Layer 1", std::move(pixels)));
    EditOptions options = red_fill();
    options.feather = 3.0;
    options.lock_transparency = true;
    (void)flood_fill(document, kLayer, 10, 10, options);
    // The edge pixel gets s(1/3) ≈ 0.21 of the red; three pixels in it is full.
    const std::uint8_t edge = at(document, 5, 10)[0];
    // With s(t) = 6t⁵ − 15t⁴ + 10t³, s(1/3) is 17/81 ≈ 0.2099. Over black the red byte is then
    // about 54, and 51 to 57 passes.
    EXPECT_NEAR(edge, std::lround(255 * 0.2099), 3);
    EXPECT_EQ(at(document, 8, 10)[0], 255);
    EXPECT_EQ(at(document, 4, 10)[3], 0);
}

TEST(PaintBucketFill, ToleranceAllowsTwiceItsValue) {
    Document document(5, 1, PixelFormat::rgb8());
    PixelBuffer pixels(5, 1, PixelFormat::rgba8());
    const std::uint8_t grays[5] = {100, 110, 120, 121, 100};
    for (int x = 0; x < 5; ++x) {
        const std::uint8_t bytes[4] = {grays[x], grays[x], grays[x], 255};
        std::memcpy(pixels.pixel(x, 0), bytes, 4);
    }
    document.add_layer(Layer(kLayer, "Layer 1", std::move(pixels)));
    EditOptions options = red_fill();
    // A gray step of 10 is √3 × 10 ≈ 17.3 away, within 2 × 12; a step of 20 (≈ 34.6) is not.
    options.tolerance = 12;
    (void)flood_fill(document, kLayer, 0, 0, options);
    EXPECT_EQ(at(document, 1, 0)[1], 0);
    // Distance counts from the seed, not from the neighbour: 120 is only 10 from the filled 110
    // but 20 from the seed's 100, so it stays.
    EXPECT_EQ(at(document, 2, 0)[1], 120);
}

}  // namespace
}  // namespace velmor
