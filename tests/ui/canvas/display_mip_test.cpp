/*
 * Checks the halving of images by 2 x 2 averages, first against hand-computed bytes and then
 * against itself. Small images pin the rounding, the alpha weighting and the odd edges. With those
 * fixed, a plain full halving serves as the reference for the threaded one and for the refresh of
 * a changed rectangle, both fed with repeatable noise. The last test pins how rectangles map
 * between the full and reduced grids.
 */
#include "ui/canvas/display_mip.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstring>

namespace velmor::ui {
namespace {

// The same seed gives the same bytes, since unsigned overflow wraps. Whole scan lines are filled,
// padding included, so colours may exceed alpha in premultiplied formats.
QImage noise_image(int width, int height, QImage::Format format, std::uint32_t seed) {
    QImage image(width, height, format);
    std::uint32_t s = seed * 2654435761u + 7;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i) {
            s = s * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            row[i] = static_cast<std::uint8_t>(s >> 24);
        }
    }
    return image;
}

// Compares raw bytes at four per pixel, so it fits 32-bit formats only. Halving an RGB888 image
// also yields one, as other formats come out as premultiplied ARGB.
bool same_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

// One opaque red pixel among three transparent black ones.
QImage red_block(QImage::Format format) {
    QImage image(2, 2, format);
    image.fill(0);
    std::uint8_t* p = image.scanLine(0);
    if (format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        // ARGB32 formats hold one native-endian word per pixel, while RGBA8888 has a fixed byte
        // order, hence the two ways to write red.
        reinterpret_cast<std::uint32_t*>(p)[0] = 0xFFFF0000u;
    } else {
        p[0] = 255;
        p[3] = 255;
    }
    return image;
}

// Alpha is (255 + 2) >> 2 = 64 in each format. Straight red is weighted by alpha, so the
// transparent pixels don't darken it; premultiplied red is averaged like alpha and also becomes
// 64.
TEST(DisplayMip, StraightAndPremultipliedAlphaAverageDifferently) {
    // Straight alpha keeps full red at alpha 64; premultiplied averages red too.
    const QImage straight = halved_display_mip(red_block(QImage::Format_ARGB32));
    ASSERT_EQ(straight.size(), QSize(1, 1));
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(straight.constScanLine(0))[0], 0x40FF0000u);
    const QImage premultiplied = halved_display_mip(red_block(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(premultiplied.constScanLine(0))[0], 0x40400000u);
    const QImage rgba = halved_display_mip(red_block(QImage::Format_RGBA8888));
    EXPECT_EQ(rgba.constScanLine(0)[0], 255);
    EXPECT_EQ(rgba.constScanLine(0)[3], 64);

    // With a total alpha of 0 there is nothing to weight by, and the result is plain 0, not the
    // white hidden behind the transparency.
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(0x00FFFFFFu);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(halved_display_mip(clear).constScanLine(0))[0], 0u);
}

TEST(DisplayMip, OddSizesAverageFewerPixelsAtTheEdges) {
    QImage image(3, 3, QImage::Format_RGBX8888);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = image.scanLine(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(10 * (y * 3 + x));
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    }
    const QImage half = halved_display_mip(image);
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.constScanLine(0)[0], 20);      // (0 + 10 + 30 + 40 + 2) >> 2
    EXPECT_EQ(half.constScanLine(0)[4], 35);      // (20 + 50 + 1) >> 1
    EXPECT_EQ(half.constScanLine(1)[0], 65);      // (60 + 70 + 1) >> 1
    EXPECT_EQ(half.constScanLine(1)[4], 80);      // the corner pixel itself
    // A side of 1 stays 1 instead of shrinking to 0.
    const QImage one = halved_display_mip(half.copy(0, 0, 1, 1));
    EXPECT_EQ(one.size(), QSize(1, 1));
    EXPECT_TRUE(halved_display_mip(QImage()).isNull());
}

TEST(DisplayMip, OtherFormatsHalveThroughPremultipliedArgb) {
    QImage image(4, 2, QImage::Format_RGB16);
    image.fill(Qt::blue);
    const QImage half = halved_display_mip(image);
    EXPECT_EQ(half.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(half.size(), QSize(2, 1));
    EXPECT_EQ(half.pixel(1, 0), 0xFF0000FFu);
}

// Bands of the threaded halving give the one-thread bytes, in every format of the table.
TEST(DisplayMip, BandsEqualTheOneThreadHalving) {
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
          QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied}) {
        // Both sides are odd, so the bands must also get the lone last column and row right.
        const QImage image = noise_image(301, 1031, format, static_cast<std::uint32_t>(format));
        EXPECT_TRUE(same_pixels(halved_display_mip(image, 8), halved_display_mip(image))) << format;
    }
}

TEST(DisplayMip, RefreshRecomputesOnlyTheRectangle) {
    for (const QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGB888}) {
        QImage source = noise_image(17, 15, format, 3);
        QImage next = halved_display_mip(source);
        QImage painted = source;
        for (int y = 4; y < 9; ++y) {
            std::memset(painted.scanLine(y) + 6 * (painted.depth() / 8), 200, 5 * painted.depth() / 8);
        }
        // Columns 6 to 10 and rows 4 to 8 map to columns 3 to 5 and rows 2 to 4 of the mip; the
        // mip still holds the old picture until the refresh.
        const QRect changed = halved_display_mip_rect(QRect(6, 4, 5, 5));
        refresh_halved_display_mip(painted, next, changed);
        EXPECT_TRUE(same_pixels(next, halved_display_mip(painted))) << format;
    }
}

TEST(DisplayMip, RectangleMappings) {
    // Halving rounds down, also below zero: -1 stays -1, where integer division would give 0.
    EXPECT_EQ(halved_display_mip_rect(QRect(QPoint(-1, -1), QPoint(3, 3))), QRect(QPoint(-1, -1), QPoint(1, 1)));
    EXPECT_TRUE(halved_display_mip_rect(QRect()).isNull());
    const QRect rect(QPoint(5, 6), QPoint(9, 10));
    // Level 2 means blocks of 4 pixels: 5 to 9 grows outward to 4 to 11, while the scaled
    // rectangle divides by 4 and gives 1 to 2.
    EXPECT_EQ(rect_aligned_to_mip_grid(rect, 2), QRect(QPoint(4, 4), QPoint(11, 11)));
    EXPECT_EQ(preview_scaled_document_rect(rect, 2), QRect(QPoint(1, 1), QPoint(2, 2)));
    EXPECT_EQ(preview_scaled_document_rect(rect, 0), rect);
}

}  // namespace
}  // namespace velmor::ui
