/*
 * Checks the helpers that turn a picture and its selection into an image request and turn the
 * answer back into pixels. The path begins with a request size in steps of 16, goes on through the
 * region of the canvas to send and the padded picture with its mask or red outline, and ends with
 * the returned picture cut back to the source's size. The input is mostly plain fills from two
 * small builders, and dilation is compared with a slow but obvious version. The tests that load
 * reference pictures write real files, so they need the ImageMagick and exiftool programs.
 */
#include "ui/openai/request_images.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <random>

namespace openai = velmor::ui::openai;

namespace {

// QRect's right() and bottom() name the last column and row inside it, hence the inclusive loops.
// A default QRect ends at -1, so {} gives a coverage that is zero throughout. Nothing clips the
// rectangle to the image, so callers must keep it inside the size.
QImage coverage_of(QSize size, const QRect& covered) {
    QImage coverage(size, QImage::Format_Grayscale8);
    coverage.fill(0);
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        for (int x = covered.left(); x <= covered.right(); ++x) {
            coverage.scanLine(y)[x] = 255;
        }
    }
    return coverage;
}

QImage rgba(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// The square maximum, the plain way.
QImage dilate_reference(const QImage& coverage, int radius) {
    // The window is cut at the image borders, so pixels beyond them add nothing to the maximum.
    // For x = 0 and radius 2 in a wide enough picture it spans columns 0 to 2.
    QImage result(coverage.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < coverage.height(); ++y) {
        for (int x = 0; x < coverage.width(); ++x) {
            uchar best = 0;
            for (int v = std::max(0, y - radius); v <= std::min(coverage.height() - 1, y + radius); ++v) {
                for (int u = std::max(0, x - radius); u <= std::min(coverage.width() - 1, x + radius); ++u) {
                    best = std::max(best, coverage.constScanLine(v)[u]);
                }
            }
            result.scanLine(y)[x] = best;
        }
    }
    return result;
}

}  // namespace

TEST(RequestImages, RequestSizes) {
    // Sides are multiples of 16 close to the wanted shape: 1920 x 1080 becomes 105 by 59 steps.
    // Shapes longer than 3:1 are held there, so 100 x 3000 and 1 x 100000 both give 592 x 1776. A
    // zero or negative side has no shape and falls back to the square 1024 x 1024.
    const struct {
        QSize wanted, sent;
    } cases[] = {{{1920, 1080}, {1680, 944}}, {{1000, 1000}, {1024, 1024}}, {{4000, 3000}, {1456, 1088}},
                 {{800, 600}, {1184, 880}},   {{2048, 2048}, {1248, 1248}}, {{100, 3000}, {592, 1776}},
                 {{100, 100}, {1024, 1024}},  {{0, 500}, {1024, 1024}},     {{1, 100000}, {592, 1776}},
                 {{-4, 10}, {1024, 1024}}};
    for (const auto& c : cases) {
        EXPECT_EQ(openai::fit_request_size(c.wanted), c.sent) << c.wanted.width() << "x" << c.wanted.height();
    }
    const QSize bounds[][2] = {{{1, 1}, {0, 0}}, {{100000, 1}, {0, 0}}, {{3840, 2160}, {0, 0}}, {{7, 13}, {0, 0}}};
    for (const long long low : {0LL, 655360LL, 1048576LL}) {
        for (const long long high : {0LL, 1572864LL, 3686400LL, 8294400LL, 20000000LL}) {
            for (const auto& b : bounds) {
                for (const QSize wanted : {b[0], b[0].transposed(), QSize(5000, 5000), QSize(17, 4096)}) {
                    const QSize sent = openai::fit_request_size(wanted, low, high);
                    EXPECT_EQ(sent.width() % 16, 0);
                    EXPECT_EQ(sent.height() % 16, 0);
                    EXPECT_GE(std::min(sent.width(), sent.height()), 16);
                    EXPECT_LE(std::max(sent.width(), sent.height()), 3840);
                    EXPECT_GE(static_cast<long long>(sent.width()) * sent.height(), 655360);
                    // Rounding both sides to 16 can push the ratio a little past 3:1, so one step
                    // of slack is allowed: a short side of 592 permits up to 1792.
                    EXPECT_LE(std::max(sent.width(), sent.height()), 3 * std::min(sent.width(), sent.height()) + 16);
                }
            }
        }
    }
}

TEST(RequestImages, BandsAndPads) {
    EXPECT_EQ(openai::seam_band({50, 20}), 4);
    EXPECT_EQ(openai::seam_band({2000, 300}), 32);
    EXPECT_EQ(openai::seam_band({300, 500}), 20);
    EXPECT_EQ(openai::markup_edge_pad({100, 100}), 8);
    EXPECT_EQ(openai::markup_edge_pad({1000, 2000}), 40);
}

TEST(RequestImages, ContextRegions) {
    // The third case, an edit, has a margin of 160 around the selection: 1995 - 160 = 1835 and 10
    // + 2 · 160 = 330. The fifth, not an edit, has 1000: 1990 - 1000 = 990 and 20 + 2000 = 2020.
    // The first selection lies off the canvas and must give a default QRect, as rectangles are
    // compared by their coordinates.
    const struct {
        QRect selection;
        QSize canvas;
        bool edit;
        QRect region;
    } cases[] = {
        {{5000, 5000, 10, 10}, {4000, 4000}, true, {}},
        {{100, 100, 10, 10}, {1920, 1080}, false, {0, 0, 1920, 1080}},
        {{1995, 1995, 10, 10}, {4000, 4000}, true, {1835, 1835, 330, 330}},
        {{1000, 1000, 2000, 2000}, {4000, 4000}, true, {0, 0, 4000, 4000}},
        {{1990, 1990, 20, 20}, {4000, 4000}, false, {990, 990, 2020, 2020}},
        // A region that would cover half the canvas or more sends all of it.
        {{0, 2000, 4000, 10}, {6000, 8000}, true, {0, 0, 6000, 8000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openai::context_region(c.selection, c.canvas, c.edit), c.region)
            << c.selection.x() << "," << c.selection.y() << " " << c.edit;
    }
}

TEST(RequestImages, FullCoverage) {
    EXPECT_FALSE(openai::coverage_is_full(QImage()));
    EXPECT_TRUE(openai::coverage_is_full(coverage_of({4, 3}, {0, 0, 4, 3})));
    EXPECT_FALSE(openai::coverage_is_full(coverage_of({4, 3}, {0, 0, 4, 2})));
}

TEST(RequestImages, MaskedEditPictures) {
    // A coverage of another size than the picture gives a default result, whose QSize() is -1 by
    // -1.
    EXPECT_EQ(openai::masked_edit_images(rgba({10, 10}, Qt::red), coverage_of({9, 10}, {}), 0).padded_size,
              QSize(-1, -1));
    EXPECT_TRUE(openai::masked_edit_images(QImage(), QImage(), 0).image.isNull());

    const openai::MaskedEditImages wide =
        openai::masked_edit_images(rgba({3000, 100}, Qt::blue), coverage_of({3000, 100}, {10, 10, 20, 20}), 0);
    // A 30:1 strip is padded to 3:1 before it is sent: 3000 / 3 = 1000 rows, with the picture
    // centred at (1000 - 100) / 2 = 450.
    EXPECT_EQ(wide.padded_size, QSize(3000, 1000));
    EXPECT_EQ(wide.placement, QRect(0, 450, 3000, 100));
    EXPECT_EQ(wide.image.size(), openai::fit_request_size({3000, 1000}, 1048576, 3686400));

    // Touching only the left border with a pad of 20 adds 20 columns on the left.
    const openai::MaskedEditImages left =
        openai::masked_edit_images(rgba({400, 300}, Qt::green), coverage_of({400, 300}, {0, 100, 50, 50}), 20);
    EXPECT_EQ(left.padded_size, QSize(420, 300));
    EXPECT_EQ(left.placement, QRect(20, 0, 400, 300));

    const openai::MaskedEditImages masked =
        openai::masked_edit_images(rgba({640, 480}, QColor(10, 200, 30)), coverage_of({640, 480}, {100, 100, 201, 77}), 0);
    ASSERT_EQ(masked.mask.format(), QImage::Format_RGBA8888);
    int changeable = 0;
    for (int y = 0; y < masked.mask.height(); ++y) {
        for (int x = 0; x < masked.mask.width(); ++x) {
            const QRgb pixel = masked.mask.pixel(x, y);
            // Alpha 0 marks what may change and 255 what must stay. Scaling the selection to the
            // request size must leave no partial alpha, so other values fail.
            ASSERT_TRUE(pixel == qRgba(0, 0, 0, 255) || pixel == qRgba(0, 0, 0, 0)) << x << "," << y;
            changeable += qAlpha(pixel) == 0;
        }
    }
    EXPECT_GT(changeable, 0);
    // Source points are carried to the mask by the width's scale alone. (200, 140) lies well
    // inside columns 100 to 300 and rows 100 to 176, and (20, 20) well outside, so the rounding of
    // the sides to 16 can't move either across the edge.
    const double scale = double(masked.mask.width()) / 640.0;
    EXPECT_EQ(qAlpha(masked.mask.pixel(int(200 * scale), int(140 * scale))), 0);
    EXPECT_EQ(qAlpha(masked.mask.pixel(int(20 * scale), int(20 * scale))), 255);
    EXPECT_EQ(masked.image.pixel(5, 5), qRgb(10, 200, 30));

    // A returned picture of any size maps back onto the source's pixels.
    const QImage back = openai::result_for_region(rgba({1536, 1024}, Qt::yellow), wide);
    // The answer stands for the whole padded 3000 x 1000 area, whatever its own shape, and the
    // part at the placement is what comes back.
    EXPECT_EQ(back.size(), QSize(3000, 100));
    EXPECT_EQ(back.pixel(1500, 50), QColor(Qt::yellow).rgb());
    EXPECT_TRUE(openai::result_for_region(QImage(), wide).isNull());
    EXPECT_TRUE(openai::result_for_region(back, openai::MaskedEditImages{}).isNull());
}

TEST(RequestImages, MarkupOutline) {
    const QSize size(1024, 1024);
    const QImage coverage = coverage_of(size, {400, 400, 200, 200});
    const openai::MaskedEditImages images = openai::masked_edit_images(rgba(size, Qt::gray), coverage, 8);
    const QImage outline = openai::markup_overlay(coverage, images);
    ASSERT_EQ(outline.size(), images.image.size());
    // Thickness 4, starting 2 pixels outside the edge: columns 394..397 on the left at request scale 1.
    ASSERT_EQ(images.image.size(), size);
    // Row 500 crosses the square halfway down, away from its corners. The loop also covers columns
    // 398 and 399, the clear gap, and 400 onwards, where the selection itself must stay clear.
    const int y = 500;
    for (int x = 390; x < 410; ++x) {
        const bool red = x >= 394 && x <= 397;
        EXPECT_EQ(outline.pixel(x, y), red ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 0, 0)) << x;
    }
    const QImage empty = openai::markup_overlay(coverage_of(size, {}), images);
    EXPECT_TRUE(std::all_of(empty.constBits(), empty.constBits() + empty.sizeInBytes(), [](uchar b) { return b == 0; }));
    EXPECT_TRUE(openai::markup_overlay(coverage_of({10, 10}, {}), images).isNull());
}

TEST(RequestImages, PlacedPictures) {
    QPoint offset;
    const QImage fitted = openai::placed_image(rgba({2000, 1000}, Qt::red), {1000, 1000}, true, &offset);
    EXPECT_EQ(fitted.size(), QSize(1000, 500));
    EXPECT_EQ(offset, QPoint(0, 250));
    const QImage kept = openai::placed_image(rgba({2000, 1000}, Qt::red), {1000, 1000}, false, &offset);
    EXPECT_EQ(kept.size(), QSize(2000, 1000));
    // Unscaled, the picture overhangs by 500 columns on either side, so the offset is negative.
    EXPECT_EQ(offset, QPoint(-500, 0));
    EXPECT_EQ(openai::placed_image(rgba({3, 3}, Qt::red), {4, 4}, false, &offset).size(), QSize(3, 3));
    // The odd pixel left over goes to the right and bottom, since 1 / 2 is 0 in whole numbers.
    EXPECT_EQ(offset, QPoint(0, 0));
}

TEST(RequestImages, ReferencePictures) {
    EXPECT_EQ(openai::prepare_reference_image(rgba({2048, 1000}, Qt::red)).size(), QSize(2048, 1000));
    // The longer side is limited to 2048 and the other follows: 1000 · 2048 / 4096 = 500. At
    // exactly 2048 the size is kept.
    EXPECT_EQ(openai::prepare_reference_image(rgba({4096, 1000}, Qt::red)).size(), QSize(2048, 500));
    EXPECT_TRUE(openai::prepare_reference_image(QImage()).isNull());

    velmor::test::ScratchFolder folder("velmor-openai-reference");
    const QString path = QString::fromStdString((folder / "tall.png").string());
    // Written by ImageMagick.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("3000x1000"),
                                                            QStringLiteral("xc:#804020"), path.chopped(4) + ".jpg"}),
              0);
    // execute() returns -2 when the program can't be started, so a machine without it stops here
    // and not at a puzzling image check.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("40x20"), QStringLiteral("xc:#804020"), path}),
              0);
    QString error;
    const QImage large = openai::load_reference_image_file(path.chopped(4) + ".jpg", &error);
    EXPECT_EQ(large.width(), 2048);
    EXPECT_NEAR(large.height(), 683, 1);
    EXPECT_EQ(large.format(), QImage::Format_RGBA8888);
    const QImage small = openai::load_reference_image_file(path, &error);
    EXPECT_EQ(small.size(), QSize(40, 20));
    EXPECT_EQ(small.pixel(3, 3), qRgb(0x80, 0x40, 0x20));
    EXPECT_TRUE(error.isEmpty());

    const QString missing = QString::fromStdString((folder / "gone.png").string());
    EXPECT_TRUE(openai::load_reference_image_file(missing, &error).isNull());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not read gone.png: "))) << error.toStdString();
    EXPECT_GT(error.size(), 24);
}

TEST(RequestImages, ReferenceFilesFollowTheirOrientationTag) {
    // A 40 x 20 JPEG by ImageMagick, blue at its left, tagged by exiftool to be shown turned a quarter clockwise.
    velmor::test::ScratchFolder folder("velmor-openai-orientation");
    const QString path = QString::fromStdString((folder / "turned.jpg").string());
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("40x20"), QStringLiteral("xc:red"),
                                 QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                                 QStringLiteral("rectangle 0,0 9,19"), path}),
              0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                             QStringLiteral("-Orientation#=6"), path}),
              0);
    QString error;
    const QImage turned = openai::load_reference_image_file(path, &error);
    ASSERT_EQ(turned.size(), QSize(20, 40)) << error.toStdString();
    // The blue columns 0 to 9 of the stored picture become rows 0 to 9 once turned, so row 3 is
    // blue and row 30 red. JPEG colours drift, hence thresholds in place of exact values.
    EXPECT_GT(qBlue(turned.pixel(10, 3)), 200);
    EXPECT_LT(qRed(turned.pixel(10, 3)), 60);
    EXPECT_GT(qRed(turned.pixel(10, 30)), 200);
    EXPECT_LT(qBlue(turned.pixel(10, 30)), 60);
}

TEST(RequestImages, DilationMatchesTheSquareMaximum) {
    const QImage single = coverage_of({5, 4}, {0, 0, 1, 1});
    // A corner pixel grows to 2 x 2, as the rest of its 3 x 3 square falls outside. (1, 1) is
    // included, which a diamond-shaped brush would miss.
    EXPECT_EQ(openai::dilate_coverage(single, 1), coverage_of({5, 4}, {0, 0, 2, 2}));
    EXPECT_EQ(openai::dilate_coverage(single, 0), single);
    EXPECT_TRUE(openai::dilate_coverage(QImage(), 3).isNull());

    std::mt19937 random(7);
    for (const QSize size : {QSize(1, 1), QSize(7, 15), QSize(16, 17), QSize(31, 5)}) {
        QImage noise(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                noise.scanLine(y)[x] = random() % 9 == 0 ? uchar(random() % 256) : uchar(0);
            }
        }
        // Radius 40 is larger than the sides of all four pictures, so the window covers the whole
        // of each one.
        for (const int radius : {1, 2, 3, 6, 40}) {
            EXPECT_EQ(openai::dilate_coverage(noise, radius), dilate_reference(noise, radius))
                << size.width() << "x" << size.height() << " r" << radius;
        }
    }
}
