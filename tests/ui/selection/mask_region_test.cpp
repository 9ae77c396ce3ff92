/*
 * Pins down three conversions used for selections: bytes to a QRegion, a region to an 8-bit mask,
 * and a mask to its blurred form. Inputs are built by hand and the results compared either pixel
 * by pixel or as regions whose difference must be empty. The feathering cases share one model, a
 * box blur run in three passes, so a half-width of h spreads a pixel by at most 3h. The padding
 * test states the same reach plus one pixel. Each test stands alone and needs no window.
 */
#include "ui/selection/mask_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmor::ui {
namespace {

// Exposes the rectangles a region is stored as, so a test can check how the runs are split and not
// merely which pixels are covered.
std::vector<QRect> rects_of(const QRegion& region) {
    return std::vector<QRect>(region.begin(), region.end());
}

TEST(RegionFromMask, RunsOfRows) {
    const std::vector<std::uint8_t> mask = {0, 255, 255, 0, 7};
    // The last four arguments are inclusive bounds, so right 4 takes in the fifth byte. That byte
    // is 7 and still counts: any non-zero value is inside, with no threshold at 128.
    const QRegion region = region_from_mask(mask, 5, 1, 0, 0, 4, 0);
    const std::vector<QRect> expected = {QRect(QPoint(1, 0), QPoint(2, 0)), QRect(QPoint(4, 0), QPoint(4, 0))};
    EXPECT_EQ(rects_of(region), expected);
}

TEST(RegionFromMask, AreaIsClampedOrRejected) {
    // 4 × 3, inside everywhere except the middle row's first two pixels.
    const std::vector<std::uint8_t> mask = {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    struct Case {
        int left, top, right, bottom;
        QRegion expected;
    };
    // Bounds are clamped to the mask before reading. In the second case right 100 becomes 3,
    // leaving columns 2 and 3 of row 1, a 2 × 1 rectangle.
    const Case cases[] = {
        {-10, -10, 100, 100, QRegion(0, 0, 4, 3) - QRegion(0, 1, 2, 1)},
        {2, 1, 100, 1, QRegion(2, 1, 2, 1)},
        {3, 0, 2, 2, QRegion()},     // left > right
        {0, 2, 3, 1, QRegion()},     // top > bottom
        {-5, 0, -1, 2, QRegion()},   // wholly left of the mask
        {0, 3, 3, 9, QRegion()},     // wholly below the mask
    };
    for (const Case& c : cases) {
        const QRegion region = region_from_mask(mask, 4, 3, c.left, c.top, c.right, c.bottom);
        // An empty symmetric difference means the same pixels, however the two regions happen to
        // be divided into rectangles.
        EXPECT_TRUE(region.xored(c.expected).isEmpty()) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST(RegionFromMask, DegenerateInputsGiveEmptyRegions) {
    // Sixteen bytes would fill a 4 × 4 mask, so in the last two checks only the bad width or
    // height can make the region empty.
    const std::vector<std::uint8_t> mask(16, 255);
    EXPECT_TRUE(region_from_mask({}, 4, 4, 0, 0, 3, 3).isEmpty());
    EXPECT_TRUE(region_from_mask(mask, 0, 4, 0, 0, 3, 3).isEmpty());
    EXPECT_TRUE(region_from_mask(mask, 4, -1, 0, 0, 3, 3).isEmpty());
}

TEST(RegionFromMask, ShortMaskReadsMissingBytesAsOutside) {
    const std::vector<std::uint8_t> mask = {255, 255, 255, 255, 255, 255};  // 1.5 rows of 4
    const QRegion region = region_from_mask(mask, 4, 3, 0, 0, 3, 2);
    EXPECT_TRUE(region.xored(QRegion(0, 0, 4, 1) + QRegion(0, 1, 2, 1)).isEmpty());
}

TEST(HardMaskFromRegion, CoversTheRegionInsideTheRectangle) {
    const QRegion region = QRegion(2, 2, 3, 2) + QRegion(8, 0, 5, 5);
    // The rectangle spans x 1 to 9 and y 1 to 4. The second block starts at x 8 and runs past it,
    // so only its columns 8 and 9 survive, as mask columns 7 and 8.
    const QImage mask = hard_mask_from_region(region, QRect(1, 1, 9, 4));
    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(mask.size(), QSize(9, 4));
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            // Mask coordinates start at the rectangle's top left corner (1, 1), hence the shift
            // back into region coordinates.
            const bool inside = region.contains(QPoint(x + 1, y + 1));
            EXPECT_EQ(mask.constScanLine(y)[x], inside ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(HardMaskFromRegion, EmptyRegionOrInvalidRectangleGivesNull) {
    EXPECT_TRUE(hard_mask_from_region(QRegion(), QRect(0, 0, 4, 4)).isNull());
    EXPECT_TRUE(hard_mask_from_region(QRegion(0, 0, 4, 4), QRect()).isNull());
    EXPECT_TRUE(hard_mask_from_region(QRegion(0, 0, 4, 4), QRect(2, 2, 0, 5)).isNull());
}

TEST(HardMaskFromRegion, RegionOutsideTheRectangleGivesAnAllZeroMask) {
    // A null image is kept for an empty region or an invalid rectangle. A valid pair that does not
    // overlap still yields an image of the rectangle's size, so callers must tell the two results
    // apart.
    const QImage mask = hard_mask_from_region(QRegion(20, 20, 4, 4), QRect(0, 0, 3, 2));
    ASSERT_FALSE(mask.isNull());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(mask.constScanLine(y)[x], 0);
        }
    }
}

TEST(FeatherMaskPadding, ThreeHalfWidthsPlusOne) {
    // The half-width is half the radius, rounded up: radius 3 gives 2 and 3 × 2 + 1 = 7. Negative
    // and zero radii need no padding, and 5000 gets the same 1501 as 1000 because the growth is
    // capped.
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 4}, {2, 4}, {3, 7}, {10, 16}, {1000, 1501}, {5000, 1501}};
    for (const auto& [radius, padding] : cases) {
        EXPECT_EQ(feather_mask_padding(radius), padding) << radius;
    }
}

QImage single_dot(int size, int x, int y) {
    QImage image(size, size, QImage::Format_Grayscale8);
    // A QImage created from a size holds uninitialised pixels, so it must be cleared before the
    // dot is set.
    image.fill(0);
    image.scanLine(y)[x] = 255;
    return image;
}

TEST(FeatherBlurMask, RadiusOneIsAThreePixelWindow) {
    QImage row(5, 1, QImage::Format_Grayscale8);
    row.fill(0);
    row.scanLine(0)[2] = 243;  // 243 = 3^5 keeps the divisions exact
    const QImage blurred = feather_blur_mask(row, 1);
    // Horizontal only matters for one row: the vertical window sees zeros
    // above and below, each pass dividing the row's values by 3 once more.
    // Pass 1: h → 81 81 81 at 1..3, v → 27; pass 2: h → 9 18 27 18 9, v → 3 6 9 6 3;
    // pass 3: h → 3 6 7 6 3, v → 1 2 2 2 1.
    const int expected[] = {1, 2, 2, 2, 1};
    // The ends show that pixels beyond the border count as zero and the divisor stays 3: at x 0
    // the last pass gives (0 + 3 + 6) / 3 = 3, then 3 / 3 = 1.
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(blurred.constScanLine(0)[x], expected[x]) << x;
    }
}

TEST(FeatherBlurMask, DotStaysWithinThreeHalfWidths) {
    const QImage blurred = feather_blur_mask(single_dot(41, 20, 20), 1);
    ASSERT_EQ(blurred.format(), QImage::Format_Grayscale8);
    int reach = 0;
    int total = 0;
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            const int value = blurred.constScanLine(y)[x];
            total += value;
            if (value != 0) {
                reach = std::max({reach, std::abs(x - 20), std::abs(y - 20)});
            }
        }
    }
    // Without this check a result of nothing but zeros would pass the reach test below.
    EXPECT_GT(total, 0);
    EXPECT_LE(reach, 3);
}

TEST(FeatherBlurMask, LargeRadiusKeepsItsReach) {
    const int radius = 7;  // half-width 4, reach 12
    const QImage blurred = feather_blur_mask(single_dot(61, 30, 30), radius);
    QImage wide(61, 61, QImage::Format_Grayscale8);
    wide.fill(0);
    // The 5 × 5 block carries far more light than the dot, which a 9-pixel window cuts from 255 to
    // 28 and then 3 in the first pass alone. The checks for non-zero values therefore use the
    // block.
    for (int y = 28; y <= 32; ++y) {
        std::fill_n(wide.scanLine(y) + 28, 5, std::uint8_t{255});
    }
    const QImage spread = feather_blur_mask(wide, radius);
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 61; ++x) {
            const int distance = std::max(std::abs(x - 30), std::abs(y - 30));
            // The block itself extends two pixels from the centre, so its blur may reach two
            // pixels further than the dot's.
            if (distance > 12 + 2) {
                EXPECT_EQ(spread.constScanLine(y)[x], 0) << x << "," << y;
            }
            if (distance > 12) {
                EXPECT_EQ(blurred.constScanLine(y)[x], 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(spread.constScanLine(30)[30], 0);
    // x 38 is six pixels beyond the block's edge at 32, more than the four that a single pass can
    // cover.
    EXPECT_GT(spread.constScanLine(30)[30 + 8], 0);
}

TEST(FeatherBlurMask, UniformMaskStaysUniformInside) {
    QImage full(40, 30, QImage::Format_Grayscale8);
    full.fill(255);
    const QImage blurred = feather_blur_mask(full, 4);  // half-width 2, reach 6
    // This pixel is more than six away from each border, so its windows hold nothing but 255. The
    // corner's windows include zeros from outside and must come out darker.
    EXPECT_EQ(blurred.constScanLine(15)[20], 255);
    EXPECT_LT(blurred.constScanLine(0)[0], 255);
}

TEST(FeatherBlurMask, OtherInputsComeBackUnchanged) {
    QImage argb(8, 8, QImage::Format_ARGB32);
    argb.fill(Qt::red);
    EXPECT_EQ(feather_blur_mask(argb, 3), argb);
    const QImage dot = single_dot(9, 4, 4);
    EXPECT_EQ(feather_blur_mask(dot, 0), dot);
    EXPECT_EQ(feather_blur_mask(dot, -2), dot);
    EXPECT_TRUE(feather_blur_mask(QImage(), 5).isNull());
}

TEST(FeatherBlurMask, DoesNotChangeTheCallersImage) {
    const QImage dot = single_dot(9, 4, 4);
    // copy() duplicates the pixels. A plain assignment would share them, and a write that bypassed
    // detaching would alter both images and go unnoticed.
    const QImage copy = dot.copy();
    (void)feather_blur_mask(dot, 2);
    EXPECT_EQ(dot, copy);
}

}  // namespace
}  // namespace velmor::ui
