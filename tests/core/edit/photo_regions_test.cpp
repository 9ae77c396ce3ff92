// Photo regions on a scan: cutting a region out in each mode, quarter turns,
// the reading order of a list, and the whole-pixel rectangle around points.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/photo_regions.h"

namespace velmor {
namespace {

// Each pixel's red is its x and green its y, opaque.
[[nodiscard]] PixelBuffer coordinate_image(int width, int height) {
    PixelBuffer image(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 9;
            p[3] = 255;
        }
    }
    return image;
}

[[nodiscard]] PhotoRegion rectangle(int x, int y, int width, int height) {
    PhotoRegion region;
    region.bounds = {x, y, width, height};
    const double r = x + width;
    const double b = y + height;
    region.corners = {PhotoPoint{double(x), double(y)}, PhotoPoint{r, double(y)}, PhotoPoint{r, b},
                      PhotoPoint{double(x), b}};
    region.quad = region.corners;
    return region;
}

TEST(PhotoRegions, AnUprightRegionCutsTheSamePixelsInEveryMode) {
    const PixelBuffer image = coordinate_image(40, 30);
    PhotoRegion region = rectangle(5, 7, 12, 9);
    for (const PhotoExtractMode mode :
         {PhotoExtractMode::bounds, PhotoExtractMode::straighten, PhotoExtractMode::perspective}) {
        region.has_quad = mode == PhotoExtractMode::perspective;
        const PixelBuffer piece = extract_photo_region(image, region, mode);
        ASSERT_EQ(piece.width(), 12) << static_cast<int>(mode);
        ASSERT_EQ(piece.height(), 9);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {11, 8}, {6, 3}}) {
            EXPECT_EQ(piece.pixel(x, y)[0], 5 + x) << static_cast<int>(mode);
            EXPECT_EQ(piece.pixel(x, y)[1], 7 + y);
        }
    }
}

TEST(PhotoRegions, ATurnedRegionIsStraightened) {
    const PixelBuffer image = coordinate_image(40, 40);
    // The photo's top edge runs down the image: its top-left is at (30, 5).
    PhotoRegion region;
    region.corners = {PhotoPoint{30, 5}, PhotoPoint{30, 25}, PhotoPoint{20, 25}, PhotoPoint{20, 5}};
    region.quad = region.corners;
    region.bounds = enclosing_photo_rect(region.corners);
    const PixelBuffer piece = extract_photo_region(image, region, PhotoExtractMode::straighten);
    ASSERT_EQ(piece.width(), 20);
    ASSERT_EQ(piece.height(), 10);
    // Along the photo's x the image's y grows; along its y the image's x falls.
    EXPECT_EQ(piece.pixel(0, 0)[0], 29);
    EXPECT_EQ(piece.pixel(0, 0)[1], 5);
    EXPECT_EQ(piece.pixel(19, 0)[1], 24);
    EXPECT_EQ(piece.pixel(0, 9)[0], 20);
}

TEST(PhotoRegions, APerspectiveQuadIsRectifiedAndAFoldedOneFallsBackToTheRectangle) {
    const PixelBuffer image = coordinate_image(60, 60);
    PhotoRegion region = rectangle(10, 10, 20, 20);
    region.quad = {PhotoPoint{10, 10}, PhotoPoint{40, 10}, PhotoPoint{40, 30}, PhotoPoint{10, 30}};
    region.has_quad = true;
    const PixelBuffer rectified = extract_photo_region(image, region, PhotoExtractMode::perspective);
    EXPECT_EQ(rectified.width(), 30);
    EXPECT_EQ(rectified.height(), 20);
    EXPECT_EQ(rectified.pixel(29, 19)[0], 39);

    region.quad = {PhotoPoint{10, 10}, PhotoPoint{40, 30}, PhotoPoint{40, 10}, PhotoPoint{10, 30}};  // crossed
    const PixelBuffer fallback = extract_photo_region(image, region, PhotoExtractMode::perspective);
    EXPECT_EQ(fallback.width(), 20);
    EXPECT_EQ(fallback.height(), 20);
}

TEST(PhotoRegions, ARegionOffTheImageCutsNothing) {
    const PixelBuffer image = coordinate_image(10, 10);
    for (const PhotoExtractMode mode : {PhotoExtractMode::bounds, PhotoExtractMode::straighten}) {
        EXPECT_TRUE(extract_photo_region(image, rectangle(20, 20, 5, 5), mode).empty());
    }
    // Partly off: the bounding cut is clipped to the image.
    EXPECT_EQ(extract_photo_region(image, rectangle(-3, 6, 8, 8), PhotoExtractMode::bounds).width(), 5);
}

TEST(PhotoRegions, QuarterTurns) {
    const PixelBuffer image = coordinate_image(3, 2);
    struct Case {
        int turns;
        int width;
        int x0y0_red;  // the source x of the new top-left pixel
        int x0y0_green;
    };
    for (const Case& c : {Case{0, 3, 0, 0}, Case{1, 2, 0, 1}, Case{2, 3, 2, 1}, Case{3, 2, 2, 0}, Case{-1, 2, 2, 0},
                          Case{5, 2, 0, 1}}) {
        const PixelBuffer turned = rotated_quarter_turns(image, c.turns);
        EXPECT_EQ(turned.width(), c.width) << c.turns;
        EXPECT_EQ(turned.pixel(0, 0)[0], c.x0y0_red) << c.turns;
        EXPECT_EQ(turned.pixel(0, 0)[1], c.x0y0_green) << c.turns;
    }
}

TEST(PhotoRegions, ReadingOrderIsRowsFromTheTopThenLeftToRight) {
    std::vector<PhotoRegion> regions{rectangle(200, 110, 50, 40), rectangle(10, 5, 50, 60), rectangle(120, 30, 50, 50),
                                     rectangle(10, 120, 50, 30)};
    order_photo_regions_reading_order(regions);
    std::vector<int> xs;
    for (const PhotoRegion& region : regions) {
        xs.push_back(region.bounds.x * 1000 + region.bounds.y);
    }
    EXPECT_EQ(xs, (std::vector<int>{10005, 120030, 10120, 200110}));
}

TEST(PhotoRegions, EnclosingRectangle) {
    EXPECT_EQ(enclosing_photo_rect({PhotoPoint{1.5, 2.2}, PhotoPoint{4.1, 2}, PhotoPoint{4, 7.9}, PhotoPoint{1.6, 7}}),
              (Rect{1, 2, 4, 6}));
    EXPECT_EQ(enclosing_photo_rect({PhotoPoint{3, 3}, PhotoPoint{3, 3}, PhotoPoint{3, 3}, PhotoPoint{3, 3}}),
              (Rect{3, 3, 1, 1}));
}

TEST(PhotoRegions, DetectionFindsNothingYet) {
    EXPECT_TRUE(detect_photo_regions(coordinate_image(20, 20), {}, {}).empty());
}

}  // namespace
}  // namespace velmor
