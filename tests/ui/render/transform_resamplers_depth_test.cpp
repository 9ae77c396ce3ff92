// The transform resamplers at 16 and 32 bits, their refusal of results too
// large to make, and transforms whose coefficients sit a hair from whole
// numbers.

#include "ui/render/transform_resamplers.h"

#include <gtest/gtest.h>

#include <QPolygonF>
#include <QRgba64>

#include <cmath>
#include <cstdint>

#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

// Opaque colours that differ per pixel, in the requested format; float
// sources carry red above 1.
QImage ramp(int width, int height, QImage::Format format) {
    // Built in float and converted last, so the integer formats differ only by their own rounding.
    // Their channels must stay within 0..1: at x = 19, red is 0.02 × 19 = 0.38. Float sources
    // reach 1.5 + 0.19 = 1.69 there.
    QImage image(width, height, QImage::Format_RGBA32FPx4);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = format == QImage::Format_RGBA32FPx4 ? 1.5f + 0.01f * x : 0.02f * x;
            row[4 * x + 1] = 0.03f * y;
            row[4 * x + 2] = 0.5f;
            row[4 * x + 3] = 1.0f;
        }
    }
    return image.convertToFormat(format);
}

constexpr TransformInterpolation kModes[] = {
    TransformInterpolation::nearest_neighbor, TransformInterpolation::bilinear,
    TransformInterpolation::bicubic,          TransformInterpolation::bicubic_smoother,
    TransformInterpolation::bicubic_sharper,  TransformInterpolation::bicubic_automatic,
};

TEST(TransformResamplerDepths, IdentityKeepsEveryDepthInItsResultFormat) {
    struct Case {
        QImage::Format source;
        QImage::Format result;
        double tolerance;  // per channel in 0..1
    };
    // The result keeps the depth of the source, despite the rgba8 in the function's name. For the
    // exact modes below, eight bits must come back unchanged and sixteen may be one step off.
    const Case cases[] = {
        {QImage::Format_RGBA8888, QImage::Format_RGBA8888, 0.0},
        {QImage::Format_RGBA64, QImage::Format_RGBA64, 1.0 / 65535.0},
        {QImage::Format_RGBA32FPx4, QImage::Format_RGBA32FPx4, 1e-5},
    };
    for (const Case& c : cases) {
        const QImage source = ramp(20, 12, c.source);
        for (const TransformInterpolation mode : kModes) {
            SCOPED_TRACE(testing::Message() << "format " << int(c.source) << " mode " << int(mode));
            const TransformedImage out = resample_transformed_rgba8(source, QTransform(), mode);
            // These two checks must end the test on a mismatch: the loops below index 20 × 12
            // pixels and would read past a smaller result.
            ASSERT_EQ(out.image.format(), c.result);
            ASSERT_EQ(out.rect, (Rect{0, 0, 20, 12}));
            // Identity samples at pixel centres: every kernel gives back the pixel
            // away from the edges (the edges fade into the transparent outside).
            const QImage got = out.image.convertToFormat(QImage::Format_RGBA32FPx4);
            const QImage want = source.convertToFormat(QImage::Format_RGBA32FPx4);
            // The other modes are held to a looser rule: a margin of 2 leaves x 2..17 and y 2..9,
            // and the tolerance grows by 0.02.
            const bool exact_edges = mode == TransformInterpolation::nearest_neighbor ||
                                     mode == TransformInterpolation::bilinear ||
                                     mode == TransformInterpolation::bicubic;
            const int margin = exact_edges ? 0 : 2;
            for (int y = margin; y < 12 - margin; ++y) {
                const auto* g = reinterpret_cast<const float*>(got.constScanLine(y));
                const auto* w = reinterpret_cast<const float*>(want.constScanLine(y));
                for (int x = margin; x < 20 - margin; ++x) {
                    for (int k = 0; k < 4; ++k) {
                        // The extra 1e-6 absorbs float rounding, for which the 8-bit tolerance of
                        // 0 leaves no room. It is far below one 8-bit step, about 0.0039, so a
                        // changed byte still fails.
                        const double tolerance = exact_edges ? c.tolerance + 1e-6 : 0.02 + c.tolerance;
                        ASSERT_NEAR(g[4 * x + k], w[4 * x + k], tolerance) << x << "," << y << " channel " << k;
                    }
                }
            }
        }
    }
}

TEST(TransformResamplerDepths, FloatColoursAboveOneSurviveAScale) {
    const QImage source = ramp(16, 16, QImage::Format_RGBA32FPx4);
    const TransformedImage out =
        resample_transformed_rgba8(source, QTransform::fromScale(2.0, 2.0), TransformInterpolation::bilinear);
    ASSERT_EQ(out.image.format(), QImage::Format_RGBA32FPx4);
    // Pixel (16, 16) lies well inside the 32 × 32 result. Its centre 16.5 maps back to 8.25,
    // between the source centres 7.5 and 8.5, so red is 0.25 × 1.57 + 0.75 × 1.58 = 1.5775. A
    // clamp to 1 on the way would fail here.
    const auto* row = reinterpret_cast<const float*>(out.image.constScanLine(16));
    EXPECT_GT(row[4 * 16], 1.5f);
    EXPECT_NEAR(row[4 * 16 + 3], 1.0f, 1e-6);
}

TEST(TransformResamplerDepths, SixteenBitWarpsComeBackSixteenBit) {
    // One cell with its four nodes listed row by row, moving the 8 × 8 source square by (3, 1).
    WarpSurfaceGrid grid;
    grid.columns = 2;
    grid.rows = 2;
    grid.source_x = {0, 8, 0, 8};
    grid.source_y = {0, 0, 8, 8};
    grid.target_x = {3, 11, 3, 11};
    grid.target_y = {1, 1, 9, 9};
    const TransformedImage out =
        resample_warped_rgba8(ramp(8, 8, QImage::Format_RGBA64), grid, TransformInterpolation::bilinear);
    EXPECT_EQ(out.image.format(), QImage::Format_RGBA64);
}

TEST(TransformResamplerDepths, ResultsPastTheSideLimitAreRefused) {
    const QImage source = ramp(4, 4, QImage::Format_RGBA8888);
    // 4 × 7501 = 30004 pixels, just past the limit. Caught by hand so that the message can be
    // compared too.
    try {
        (void)resample_transformed_rgba8(source, QTransform::fromScale(7501.0, 1.0),
                                         TransformInterpolation::bilinear);
        FAIL() << "no refusal";
    } catch (const TransformResultTooLarge& error) {
        EXPECT_STREQ(error.what(), "Transform result is too large");
    }
    PixelBuffer mask(4, 4, PixelFormat::gray8());
    // Masks obey the same limit, here by height: 4 × 8000 = 32000.
    EXPECT_THROW((void)resample_transformed_gray8(mask, 0, QTransform::fromScale(1.0, 8000.0),
                                                  TransformInterpolation::bilinear),
                 TransformResultTooLarge);
    // 30000 a side is still made.
    const TransformedImage edge =
        resample_transformed_rgba8(QImage(1, 1, QImage::Format_RGBA8888), QTransform::fromScale(30000.0, 1.0),
                                   TransformInterpolation::nearest_neighbor);
    // Exactly at the limit, which is therefore still allowed.
    EXPECT_EQ(edge.rect.width, 30000);
}

TEST(TransformResamplerDepths, ResultsPastTheMemoryBudgetAreRefused) {
    const test::ScopedEnv budget("VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "1");
    const QImage source = ramp(4, 4, QImage::Format_RGBA8888);
    // 1000 × 1000 × 4 bytes is past one MiB.
    EXPECT_THROW((void)resample_transformed_rgba8(source, QTransform::fromScale(250.0, 250.0),
                                                  TransformInterpolation::bilinear),
                 TransformResultTooLarge);
}

TEST(TransformResamplerDepths, NearlyWholeCoefficientsCopyWithoutAnExtraRow) {
    QImage source(10, 6, QImage::Format_RGBA8888);
    source.fill(QColor(10, 200, 30));
    // quadToQuad of a parallelogram moved by whole pixels leaves coefficients
    // a hair from 0 and 1.
    QTransform transform;
    const QPolygonF from({QPointF(0, 0), QPointF(10, 0), QPointF(10, 6), QPointF(0, 6)});
    const QPolygonF to({QPointF(3, -2), QPointF(13, -2), QPointF(13, 4), QPointF(3, 4)});
    ASSERT_TRUE(QTransform::quadToQuad(from, to, transform));
    // These nudges would widen a box taken by plain floor and ceil: the right edge becomes 10 × (1
    // + 4e-10) + 3 + 2e-10, about 13.0000000042, which rounds up to 14 and gives 11 columns
    // instead of 10.
    transform = QTransform(transform.m11() + 4e-10, transform.m12(), transform.m13(), transform.m21(),
                           transform.m22() - 3e-10, transform.m23(), transform.m31() + 2e-10, transform.m32(),
                           transform.m33());
    const std::uint64_t copies = transform_whole_pixel_move_copies_for_testing();
    const TransformedImage out = resample_transformed_rgba8(source, transform, TransformInterpolation::bicubic);
    EXPECT_EQ(out.rect, (Rect{3, -2, 10, 6}));
    EXPECT_EQ(transform_whole_pixel_move_copies_for_testing(), copies + 1);
    // The fill is opaque, so there is no hidden colour to clear and the copy must equal the
    // source.
    EXPECT_EQ(out.image, source);
}

}  // namespace
}  // namespace velmor::ui
