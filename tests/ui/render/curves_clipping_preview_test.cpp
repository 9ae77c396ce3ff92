/*
 * Checks the preview that shows which pixels are clipped to black or white. Single pixels pin down
 * the level mapping for the modes and channels, a translucent image shows that alpha passes
 * through, and a tall image compares a one-band render with a many-band one.
 */
#include "ui/render/curves_clipping_preview.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <vector>

namespace velmor::ui {
namespace {

// RGB888 has no alpha, so the expected colours are fully opaque.
QImage one_pixel(QRgb colour) {
    QImage image(1, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, colour);
    return image;
}

TEST(CurvesClippingPreview, MapsLevelsByModeAndChannel) {
    struct Case {
        QRgb in;
        CurvesClippingMode mode;
        std::optional<CurvesChannel> channel;
        QRgb out;
    };
    // Shadows keep 0 and raise other levels to 255; highlights keep 255 and lower the others to 0.
    // With both, levels in between become 128, so (0, 10, 255) gives (0, 128, 255). A single
    // channel fills the other two with the mode's neutral level: red at 0 in shadows gives (0,
    // 255, 255). Composite acts like no channel.
    const std::vector<Case> cases{
        {qRgb(0, 10, 255), CurvesClippingMode::shadows, std::nullopt, qRgb(0, 255, 255)},
        {qRgb(0, 10, 255), CurvesClippingMode::highlights, std::nullopt, qRgb(0, 0, 255)},
        {qRgb(0, 10, 255), CurvesClippingMode::shadows_and_highlights, std::nullopt, qRgb(0, 128, 255)},
        {qRgb(0, 0, 0), CurvesClippingMode::shadows, CurvesChannel::red, qRgb(0, 255, 255)},
        {qRgb(10, 0, 0), CurvesClippingMode::shadows, CurvesChannel::red, qRgb(255, 255, 255)},
        {qRgb(255, 255, 255), CurvesClippingMode::highlights, CurvesChannel::green, qRgb(0, 255, 0)},
        {qRgb(0, 10, 255), CurvesClippingMode::shadows, CurvesChannel::composite, qRgb(0, 255, 255)},
    };
    for (const Case& c : cases) {
        const QImage out = render_curves_clipping_preview(one_pixel(c.in), c.mode, c.channel);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.pixel(0, 0), c.out) << static_cast<int>(c.mode) << " " << qRed(c.in);
    }
}

TEST(CurvesClippingPreview, KeepsAlphaAndGivesNullForNull) {
    QImage image(3, 2, QImage::Format_ARGB32);
    // Alpha 77 must come through unchanged, although the format changes from ARGB32 to RGBA8888.
    image.fill(qRgba(255, 0, 0, 77));
    const QImage out = render_curves_clipping_preview(image, CurvesClippingMode::highlights, std::nullopt);
    EXPECT_EQ(out.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(out.pixel(2, 1), qRgba(255, 0, 0, 77));
    EXPECT_TRUE(render_curves_clipping_preview(QImage(), CurvesClippingMode::shadows, std::nullopt).isNull());
}

TEST(CurvesClippingPreview, BandedRowsMatchOneBand) {
    QImage image(37, 1000, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Values change from row to row, so a band written at the wrong height would differ.
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x + y * 5) % 256));
        }
    }
    const QImage one = render_curves_clipping_preview(image, CurvesClippingMode::shadows_and_highlights, std::nullopt, 1);
    // Asks for up to 64 bands where the call above allows one; the pixels must be equal.
    const QImage many =
        render_curves_clipping_preview(image, CurvesClippingMode::shadows_and_highlights, std::nullopt, 64);
    EXPECT_EQ(one, many);
}

}  // namespace
}  // namespace velmor::ui
