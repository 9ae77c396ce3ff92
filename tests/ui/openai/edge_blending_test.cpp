/*
 * Checks the image arithmetic that hides the seam between generated pixels and the picture around
 * them. Coverage masks are one byte per pixel, 255 where new pixels go and 0 where the old ones
 * stay; they are grown, blurred and then used as blend weights, while a ring around them supplies
 * the samples for tone matching. Canvas expansion uses the same ideas with a fade along the edges
 * that gained a margin. The expected numbers are worked out by hand from small flat images, and
 * the last test compares the threaded loops with a single band.
 */
#include "ui/openai/edge_blending.h"

#include "ui/openai/pixel_bands_p.h"
#include "ui/openai/request_images.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

namespace openai = velmor::ui::openai;

namespace {

// The fill comes first because a new QImage has undefined content. An empty rectangle gives a mask
// that covers nothing.
QImage coverage_of(QSize size, const QRect& covered) {
    QImage coverage(size, QImage::Format_Grayscale8);
    coverage.fill(0);
    if (!covered.isEmpty()) {
        QPainter painter(&coverage);
        painter.fillRect(covered, QColor(255, 255, 255));
    }
    return coverage;
}

QImage rgba(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Reads one byte per pixel, so it suits Grayscale8 masks; going by width skips the padding at the
// end of a row.
bool all_bytes(const QImage& image, uchar value) {
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != value) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// With a width of 10 the mask grows by 20 pixels per side at setting 1.0 and by 10 at 0.5: the
// square from 40 becomes one from 20 with side 20 + 2 × 20 = 60. Settings outside 0 to 1 act as
// the nearer end, and at 0 the mask comes back as it was.
TEST(EdgeBlending, EdgeCoverageGrowsWithTheSetting) {
    const QImage coverage = coverage_of({100, 100}, {40, 40, 20, 20});
    const struct {
        double x;
        QRect bounds;
    } cases[] = {{0.0, {40, 40, 20, 20}}, {1.0, {20, 20, 60, 60}}, {0.5, {30, 30, 40, 40}},
                 {-2.0, {40, 40, 20, 20}}, {7.0, {20, 20, 60, 60}}};
    for (const auto& c : cases) {
        const QImage grown = openai::edge_coverage(coverage, 10, c.x);
        EXPECT_EQ(openai::coverage_bounds(grown), c.bounds) << c.x;
        EXPECT_EQ(grown.format(), QImage::Format_Grayscale8);
    }
    EXPECT_EQ(openai::edge_coverage(coverage, 10, 0.0), coverage);
    // The feather is the width times the limited setting: 12 × 0.5 = 6, with 3.0 taken as 1 and
    // -1.0 as 0.
    EXPECT_DOUBLE_EQ(openai::edge_feather(12, 0.5), 6.0);
    EXPECT_DOUBLE_EQ(openai::edge_feather(12, 3.0), 12.0);
    EXPECT_DOUBLE_EQ(openai::edge_feather(12, -1.0), 0.0);
}

TEST(EdgeBlending, FeatheringIsABoxBlurThreeTimes) {
    // One covered pixel under a 3-pixel box three times: the binomial-like 1,3,6,7,6,3,1 over 27.
    QImage point = coverage_of({9, 1}, {4, 0, 1, 1});
    // 243 is 9 × 27, so the weights over 27 come out as whole numbers: 7 / 27 of 243 is 63 in the
    // middle and 1 / 27 is 9 at the ends. The tolerance of 1 leaves room for rounding between
    // passes.
    point.scanLine(0)[4] = 243;
    const QImage soft = openai::feather_coverage(point, 0.4);
    const int expected[] = {0, 9, 27, 54, 63, 54, 27, 9, 0};
    // Rows of one pixel: the column pass repeats the pixel, the mean stays.
    for (int x = 0; x < 9; ++x) {
        EXPECT_NEAR(soft.constScanLine(0)[x], expected[x], 1) << x;
    }
    // Full coverage must stay full up to the border: the blur may not count what lies outside the
    // image as uncovered, or the image edge would fade.
    EXPECT_TRUE(all_bytes(openai::feather_coverage(coverage_of({13, 7}, {0, 0, 13, 7}), 5.0), 255));
    EXPECT_EQ(openai::feather_coverage(point, 0.0), point);
    EXPECT_TRUE(openai::feather_coverage(QImage(), 3.0).isNull());
}

TEST(EdgeBlending, ToneRingLiesBeyondThreeBands) {
    // With a band of 4 the ring starts past 3 × 4 = 12 pixels and ends at 5 × 4 = 20, so pixels
    // close to the covered area, 12 and nearer, stay out of the tone samples.
    const QImage coverage = coverage_of({101, 101}, {50, 50, 1, 1});
    const QImage ring = openai::tone_ring(coverage, 4);
    // Row 50: covered where 13 <= |x - 50| <= 20.
    for (int x = 0; x < 101; ++x) {
        const int distance = std::abs(x - 50);
        EXPECT_EQ(ring.constScanLine(50)[x], distance >= 13 && distance <= 20 ? 255 : 0) << x;
    }
}

TEST(EdgeBlending, ToneMatchingRemovesTheMeanDrift) {
    const QImage image = rgba({20, 20}, QColor(100, 150, 250));
    const QImage reference = rgba({20, 20}, QColor(110, 140, 255));
    // The ring is the top two rows, 40 pixels. The offset measured there, +10, -10 and +5, is
    // applied to the whole image, which is why the pixel checked is (10, 10), outside the ring.
    const QImage ring = coverage_of({20, 20}, {0, 0, 20, 2});
    const QImage matched = openai::match_tone(image, reference, ring);
    EXPECT_EQ(matched.pixel(10, 10), qRgb(110, 140, 255));

    QImage drift = image;
    drift.setPixelColor(0, 0, QColor(120, 150, 250));  // the mean offset of red becomes (10 * 39 - 10) / 40
    // The mean is 380 / 40 = 9.5 and rounds to 10, so one stray pixel does not change the
    // correction.
    EXPECT_EQ(qRed(openai::match_tone(drift, reference, ring).pixel(10, 10)), 100 + 10);

    // A transparent reference offers no colour to compare with. Like an empty ring or a reference
    // of another size, it leaves the image unchanged.
    const QImage clear = rgba({20, 20}, QColor(110, 140, 255, 0));
    EXPECT_EQ(openai::match_tone(image, clear, ring), image);
    EXPECT_EQ(openai::match_tone(image, reference, coverage_of({20, 20}, {})), image);
    EXPECT_EQ(openai::match_tone(image, rgba({5, 5}, Qt::black), ring), image);
}

TEST(EdgeBlending, BoundsAndWeightedBlend) {
    EXPECT_TRUE(openai::coverage_bounds(coverage_of({9, 9}, {})).isNull());
    EXPECT_EQ(openai::coverage_bounds(coverage_of({9, 9}, {2, 3, 4, 1})), QRect(2, 3, 4, 1));

    const QImage base = rgba({8, 8}, QColor(0, 0, 255));
    const QImage top = rgba({8, 8}, QColor(255, 0, 0));
    EXPECT_EQ(openai::blend_with_weight(base, top, coverage_of({8, 8}, {})), base);
    EXPECT_EQ(openai::blend_with_weight(base, top, coverage_of({8, 8}, {0, 0, 8, 8})), top);
    // Weight 128 of 255 takes 128 from the red top and leaves 127 of the blue base, within a
    // rounding step.
    QImage half(8, 8, QImage::Format_Grayscale8);
    half.fill(128);
    const QRgb mixed = openai::blend_with_weight(base, top, half).pixel(3, 3);
    EXPECT_NEAR(qRed(mixed), 128, 1);
    EXPECT_NEAR(qBlue(mixed), 127, 1);
    EXPECT_EQ(openai::blend_with_weight(base, top, coverage_of({7, 8}, {})), base);
}

TEST(EdgeBlending, ExpansionFrames) {
    // The canvas lands at columns 500 to 1499 of a 2000-pixel frame, with the margins transparent.
    // The coverage marks what is to be made new: 255 in the margins and 0 over the kept block.
    const auto [frame, coverage] = openai::expand_frame(rgba({1000, 1000}, Qt::red), QMargins(500, 0, 500, 0));
    ASSERT_EQ(frame.size(), QSize(2000, 1000));
    EXPECT_EQ(qAlpha(frame.pixel(499, 500)), 0);
    EXPECT_EQ(frame.pixel(500, 500), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(1499, 500), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(frame.pixel(1500, 500)), 0);
    // The kept block is one pixel narrower and shorter than the drawn canvas.
    EXPECT_EQ(openai::coverage_bounds(coverage), QRect(0, 0, 2000, 1000));
    // Kept are columns 500 to 1498 and rows 0 to 998. Column 1499 and row 999 hold canvas pixels
    // in the frame and are covered all the same, which gives the new picture a one-pixel overlap.
    EXPECT_EQ(coverage.constScanLine(0)[500], 0);
    EXPECT_EQ(coverage.constScanLine(998)[1498], 0);
    EXPECT_EQ(coverage.constScanLine(999)[700], 255);
    EXPECT_EQ(coverage.constScanLine(500)[1499], 255);
    EXPECT_EQ(coverage.constScanLine(500)[499], 255);

    // A frame too large for the request is scaled down, here from 3000 to 2048 per side. A
    // negative margin or a null canvas gives null images.
    EXPECT_EQ(openai::expand_frame(rgba({3000, 3000}, Qt::red), QMargins()).first.size(), QSize(2048, 2048));
    EXPECT_TRUE(openai::expand_frame(rgba({10, 10}, Qt::red), QMargins(-1, 0, 0, 0)).first.isNull());
    EXPECT_TRUE(openai::expand_frame(QImage(), QMargins(1, 1, 1, 1)).second.isNull());
}

// The cases fit 6% of the canvas length across a margin on one side and 3% when both sides have
// one, with 8 as the least: 1000 gives 60 or 30, and 100 with two margins gives 3, raised to 8.
// With margins on both axes the smaller result counts: 3% of 800 is 24, below 30.
TEST(EdgeBlending, FadeWidths) {
    const struct {
        QSize canvas;
        QMargins margins;
        int width;
    } cases[] = {{{1000, 800}, {100, 0, 0, 0}, 60},   {{1000, 800}, {100, 0, 100, 0}, 30},
                 {{100, 800}, {10, 0, 10, 0}, 8},     {{1000, 800}, {0, 0, 0, 0}, 8},
                 {{1000, 800}, {10, 10, 10, 10}, 24}, {{1000, 2000}, {0, 0, 0, 5}, 120}};
    for (const auto& c : cases) {
        EXPECT_EQ(openai::expand_fade_width(c.canvas, c.margins), c.width) << c.canvas.width();
    }
}

TEST(EdgeBlending, ExpansionLayerFadesIntoTheOldCanvas) {
    const QImage canvas = rgba({1000, 200}, QColor(90, 90, 90));
    const QMargins margins(100, 0, 0, 0);
    // The service returns a frame-sized picture a little brighter than the canvas.
    const QImage returned = rgba({1100, 200}, QColor(100, 95, 90));
    // One margin on a 1000-pixel width gives a fade of 60, over columns 100 to 159 of the layer.
    // The alpha falls from 255 to 255 / 60 ≈ 4 in the last of them and is 0 from column 160 on,
    // where the old canvas shows through.
    const QImage layer = openai::expand_layer_image(returned, canvas, margins, 0.0);
    ASSERT_EQ(layer.size(), QSize(1100, 200));
    EXPECT_EQ(qAlpha(layer.pixel(50, 100)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(100, 100)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(159, 100)), 4);
    EXPECT_EQ(qAlpha(layer.pixel(160, 100)), 0);
    EXPECT_EQ(qAlpha(layer.pixel(1099, 100)), 0);
    // Tone matched to the old canvas in the fade band.
    EXPECT_EQ(layer.pixel(50, 100) & 0xffffff, qRgb(90, 90, 90) & 0xffffff);

    // At setting 1.0 there is no fade and the new picture covers the whole canvas. The 600 × 300
    // answer is scaled to the expanded size: 1000 + 10 + 30 by 200 + 20 + 40.
    const QImage opaque = openai::expand_layer_image(rgba({600, 300}, Qt::green), canvas, QMargins(10, 20, 30, 40), 1.0);
    ASSERT_EQ(opaque.size(), QSize(1040, 260));
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            ASSERT_EQ(qAlpha(opaque.pixel(x, y)), 255) << x << "," << y;
        }
    }
    // No margin: no edge, so the old canvas area is left to the document.
    const QImage none = openai::expand_layer_image(rgba({1000, 200}, Qt::green), canvas, QMargins(), 0.5);
    EXPECT_EQ(qAlpha(none.pixel(500, 100)), 0);
}

TEST(EdgeBlending, BandedLoopsGiveTheSingleThreadAnswers) {
    // Odd sizes, so bands and columns end off any round number; random coverage and colours.
    QRandomGenerator random(249);
    const QSize size(701, 523);
    QImage coverage(size, QImage::Format_Grayscale8);
    QImage soft(size, QImage::Format_Grayscale8);
    QImage base(size, QImage::Format_RGBA8888);
    QImage top(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // About one pixel in a hundred is covered, which leaves gaps for the small radii to
            // grow into, across band borders as well.
            coverage.scanLine(y)[x] = random.bounded(100) == 0 ? 255 : 0;
            soft.scanLine(y)[x] = static_cast<uchar>(random.bounded(256));
        }
        for (int i = 0; i < size.width() * 4; ++i) {
            base.scanLine(y)[i] = static_cast<uchar>(random.bounded(256));
            top.scanLine(y)[i] = static_cast<uchar>(random.bounded(256));
        }
    }
    // The last argument asks for a single band, the reference answer. Equality is exact: a band
    // that did not read the rows beyond its own border would show up as a differing line there.
    for (const int radius : {1, 7, 40}) {
        EXPECT_EQ(openai::dilate_coverage(coverage, radius), openai::dilate_coverage_in_bands(coverage, radius, 1))
            << radius;
    }
    for (const double radius : {0.6, 5.5, 30.0}) {
        EXPECT_EQ(openai::feather_coverage(soft, radius), openai::feather_coverage_in_bands(soft, radius, 1))
            << radius;
    }
    EXPECT_EQ(openai::blend_with_weight(base, top, soft), openai::blend_with_weight_in_bands(base, top, soft, 1));
}
