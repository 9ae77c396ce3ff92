/*
 * Checks how pixels become the histograms behind the curves, and how clipping is displayed.
 * Counting takes one mean value from each block of two by two pixels, at eight bits, and uses a
 * mask or the alpha channel to decide which pixels take part. Input it cannot count gives empty
 * histograms, not an error. The remaining tests cover bar heights, tab swatches, the split of the
 * preview into bands and the colours of the clipping modes.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTabBar>

#include <numeric>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "ui/adjustments/curves_histograms.h"
#include "ui/render/curves_clipping_preview.h"

namespace velmor::ui {
namespace {

PixelBuffer filled(int width, int height, PixelFormat format, std::uint8_t value) {
    PixelBuffer pixels(width, height, format);
    pixels.clear(value);
    return pixels;
}

// Adds in 64 bits, so the sum of 256 counts of 32 bits cannot overflow.
std::uint64_t total(const std::array<std::uint32_t, 256>& bins) {
    return std::accumulate(bins.begin(), bins.end(), std::uint64_t{0});
}

TEST(CurvesHistograms, OneSamplePerBlockOfTwoByTwo) {
    const PixelBuffer rgb = filled(3, 3, PixelFormat::rgb8(), 7);
    // Blocks cut off by the right and bottom edges count too, so 3 by 3 pixels give 2 × 2 = 4
    // samples.
    const CurvesHistograms h = curves_histograms_from_pixels(&rgb, {});
    for (const CurvesChannel channel : {CurvesChannel::red, CurvesChannel::green, CurvesChannel::blue}) {
        EXPECT_EQ(total(h.of(channel)), 4U);
        EXPECT_EQ(h.of(channel)[7], 4U);
    }
    // The composite histogram takes one sample from each colour channel: 3 × 4 = 12.
    EXPECT_EQ(total(h.of(CurvesChannel::composite)), 12U);
}

TEST(CurvesHistograms, BlockMeansRoundAndCountOnlyCoveredPixels) {
    PixelBuffer pixels(2, 2, PixelFormat::rgba8());
    pixels.clear(0);
    // Two counting pixels with red 1 and 2: (3 + 1) / 2 = 2.
    pixels.pixel(0, 0)[0] = 1;
    pixels.pixel(0, 0)[3] = 255;
    pixels.pixel(1, 0)[0] = 2;
    pixels.pixel(1, 0)[3] = 255;
    pixels.pixel(0, 1)[0] = 200;  // transparent: not counted without a mask
    EXPECT_EQ(curves_histograms_from_pixels(&pixels, {}).of(CurvesChannel::red)[2], 1U);
    // With a mask, transparent pixels count where the mask is set.
    const std::vector<std::uint8_t> mask{0, 0, 255, 0};
    EXPECT_EQ(curves_histograms_from_pixels(&pixels, mask).of(CurvesChannel::red)[200], 1U);
    // Three bytes cannot cover four pixels, so nothing is counted at all, not even the part the
    // mask covers.
    const std::vector<std::uint8_t> short_mask{255, 255, 255};
    EXPECT_EQ(curves_histograms_from_pixels(&pixels, short_mask), CurvesHistograms{});
    const PixelBuffer gray = filled(4, 4, PixelFormat::gray8(), 9);
    EXPECT_EQ(curves_histograms_from_pixels(&gray, {}), CurvesHistograms{});
    EXPECT_EQ(curves_histograms_from_pixels(nullptr, {}), CurvesHistograms{});
}

TEST(CurvesHistograms, DeepBuffersAreCountedAtEightBits) {
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            auto* p = reinterpret_cast<std::uint16_t*>(deep.pixel(x, y));
            p[0] = 65535;
            p[1] = 0;
            p[2] = 32896;  // 128 at 8 bits
        }
    }
    const CurvesHistograms h = curves_histograms_from_pixels(&deep, {});
    EXPECT_EQ(h.of(CurvesChannel::red)[255], 1U);
    EXPECT_EQ(h.of(CurvesChannel::green)[0], 1U);
    EXPECT_EQ(h.of(CurvesChannel::blue)[128], 1U);
}

TEST(CurvesHistograms, BarHeights) {
    EXPECT_DOUBLE_EQ(histogram_display_ceiling(1000, 4), 1000.0);
    EXPECT_DOUBLE_EQ(histogram_display_ceiling(0, 4), 0.0);
    EXPECT_DOUBLE_EQ(histogram_display_ceiling(1000, 0), 0.0);
    // The fraction is limited to 1, so a bin above the ceiling does not draw past the top.
    EXPECT_DOUBLE_EQ(histogram_display_fraction(2000, 1000.0), 1.0);
    EXPECT_DOUBLE_EQ(histogram_display_fraction(250, 1000.0), 0.25);
    EXPECT_DOUBLE_EQ(histogram_display_fraction(0, 1000.0), 0.0);
    // A ceiling of zero gives 0 and avoids a division by zero.
    EXPECT_DOUBLE_EQ(histogram_display_fraction(5, 0.0), 0.0);
}

TEST(CurvesHistograms, ChannelColoursAndTabSwatches) {
    EXPECT_EQ(channel_histogram_color(CurvesChannel::red), QColor(246, 92, 92, 150));
    EXPECT_EQ(channel_histogram_color(CurvesChannel::blue), QColor(94, 145, 255, 150));
    // With a single tab the colour tabs 1 to 3 do not exist, and the call has to cope with that.
    QTabBar one;
    one.addTab(QStringLiteral("RGB"));
    set_channel_tab_swatches(one);
    EXPECT_EQ(one.iconSize(), QSize(10, 10));
    EXPECT_TRUE(one.tabIcon(0).isNull());
    QTabBar six;
    for (int i = 0; i < 6; ++i) {
        six.addTab(QString::number(i));
    }
    set_channel_tab_swatches(six);
    EXPECT_TRUE(six.tabIcon(0).isNull());
    // Tabs 1 to 3 get a swatch; the first tab and those after the third stay plain.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(six.tabIcon(i).isNull()) << i;
    }
    EXPECT_TRUE(six.tabIcon(4).isNull());
    EXPECT_TRUE(six.tabIcon(5).isNull());
}

TEST(CurvesClippingBands, BandsFollowTheRowCount) {
    const struct {
        int height;
        int workers;
        int bands;
    } cases[] = {{127, 8, 1}, {128, 8, 2}, {10000, 64, 16}, {640, 1, 1}, {0, 8, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(curves_clipping_band_count(c.height, c.workers), c.bands) << c.height << " " << c.workers;
    }
}

TEST(CurvesClippingBands, ModesMapTheIssuesPixel) {
    QImage image(1, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(0, 10, 255));
    const struct {
        CurvesClippingMode mode;
        QRgb expected;
    } cases[] = {{CurvesClippingMode::shadows, qRgb(0, 255, 255)},
                 {CurvesClippingMode::highlights, qRgb(0, 0, 255)},
                 {CurvesClippingMode::shadows_and_highlights, qRgb(0, 128, 255)}};
    for (const auto& c : cases) {
        EXPECT_EQ(render_curves_clipping_preview(image, c.mode, std::nullopt).pixel(0, 0), c.expected);
    }
}

}  // namespace
}  // namespace velmor::ui
