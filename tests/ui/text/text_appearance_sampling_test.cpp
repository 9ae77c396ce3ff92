/*
 * Paints small synthetic pages with known paper, ink and lean, and checks what the sampling
 * functions read back from them. The colour tests go from the text and background of one line,
 * through contrast, to the colour that recognized text gets on a given paper. The page and slant
 * tests follow the same pattern on larger pictures. Input that can't be measured has fixed
 * answers, black text on white paper or a slant of 0, and the tables hold cases for these beside
 * the normal ones.
 */
#include "ui/text/text_appearance_sampling.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>
#include <vector>

namespace velmor::ui {
namespace {

// RGBA8888 is the layout the samplers read; the tests convert a page to another format to get the
// fallback answers.
QImage page(int width, int height, const QColor& paper) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(paper);
    return image;
}

// Solid stems across the middle of a line box: a third of the box is ink.
QImage page_with_stems(const QColor& paper, const QColor& ink, const QRect& box) {
    QImage image = page(400, 200, paper);
    // Each stem takes 3 of 9 columns. In a box from x 50 to 289 the stems start at 50, 59 and so
    // on up to 284, which makes 27 stems or 81 of 240 columns.
    for (int x = box.left(); x + 3 <= box.right(); x += 9) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int dx = 0; dx < 3; ++dx) {
                image.setPixelColor(x + dx, y, ink);
            }
        }
    }
    return image;
}

// Alpha is left out, and a failed comparison prints readable numbers.
std::string rgb_of(const QColor& color) {
    return std::to_string(color.red()) + "," + std::to_string(color.green()) + "," + std::to_string(color.blue());
}

TEST(TextAppearanceSampling, LineColors) {
    const QRect box(50, 60, 240, 40);
    struct Case {
        const char* name;
        QImage image;
        QRectF box;
        QColor text;
        QColor background;
    };
    // A flat box still yields its background, and just the text falls back to black. The "faint"
    // ink differs from the paper by 20 levels in each channel, which is too little to count as
    // text.
    const std::vector<Case> cases{
        {"not RGBA8888", page(400, 200, Qt::blue).convertToFormat(QImage::Format_ARGB32), QRectF(box), Qt::black,
         Qt::white},
        {"one pixel high", page_with_stems(Qt::white, Qt::red, box), QRectF(50, 60, 200, 1), Qt::black, Qt::white},
        {"outside the image", page(400, 200, Qt::blue), QRectF(500, 300, 50, 20), Qt::black, Qt::white},
        {"flat", page(400, 200, QColor(100, 150, 200)), QRectF(box), Qt::black, QColor(100, 150, 200)},
        {"dark on white", page_with_stems(Qt::white, QColor(30, 40, 50), box), QRectF(box), QColor(30, 40, 50),
         Qt::white},
        {"white on a blue slide", page_with_stems(QColor(20, 30, 120), Qt::white, box), QRectF(box), Qt::white,
         QColor(20, 30, 120)},
        // Ink too close to the paper to be told from it.
        {"faint", page_with_stems(Qt::white, QColor(235, 235, 235), box), QRectF(box), Qt::black, Qt::white},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const SampledLineColors colors = sampled_line_colors(item.image, item.box);
        EXPECT_EQ(rgb_of(colors.text), rgb_of(item.text));
        EXPECT_EQ(rgb_of(colors.background), rgb_of(item.background));
        // The shorter function must agree with the text colour of the full sample, in the fallback
        // cases too.
        EXPECT_EQ(rgb_of(sampled_text_color(item.image, item.box)), rgb_of(item.text));
    }
}

TEST(TextAppearanceSampling, AFramedLineTakesItsBackgroundFromItsMainColours) {
    // A table cell: the ring just outside the box is a black frame, the box
    // and the wider surround are grey.
    const QRect box(50, 60, 240, 40);
    QImage image = page_with_stems(QColor(200, 200, 200), QColor(90, 0, 0), box);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // A one-pixel outline drawn by QPainter ends one pixel past the rectangle's last column and
    // row. The rectangle starts at 49, 59 and is 241 by 41, so the frame runs to 290, 100 and
    // surrounds the box without covering its pixels.
    painter.drawRect(box.adjusted(-1, -1, 0, 0));
    painter.end();
    const SampledLineColors colors = sampled_line_colors(image, QRectF(box));
    EXPECT_EQ(rgb_of(colors.background), "200,200,200");
    EXPECT_EQ(rgb_of(colors.text), "90,0,0");
}

TEST(TextAppearanceSampling, TransparentPixelsReadAsWhitePaper) {
    const QRect box(50, 60, 240, 40);
    // Qt::transparent has zero in its colour channels too, so ignoring alpha would make this paper
    // black.
    QImage image = page_with_stems(Qt::transparent, QColor(10, 90, 10), box);
    const SampledLineColors colors = sampled_line_colors(image, QRectF(box));
    EXPECT_EQ(rgb_of(colors.background), "255,255,255");
    EXPECT_EQ(rgb_of(colors.text), "10,90,10");
}

TEST(TextAppearanceSampling, ContrastRatio) {
    // Black on white is the top of the scale: (1 + 0.05) / (0 + 0.05) = 21. Swapping the colours
    // changes nothing, since the lighter one is the numerator.
    EXPECT_NEAR(color_contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(color_contrast_ratio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(color_contrast_ratio(QColor(120, 30, 200), QColor(120, 30, 200)), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(color_contrast_ratio(QColor(200, 10, 10), QColor(10, 10, 90)),
                     color_contrast_ratio(QColor(10, 10, 90), QColor(200, 10, 10)));
    // Mid grey on white, as the WCAG formula gives it.
    EXPECT_NEAR(color_contrast_ratio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
}

TEST(TextAppearanceSampling, ColorOnPaper) {
    struct Case {
        const char* name;
        QColor text;
        QColor background;
        QColor paper;
        QColor expected;
    };
    // The candidates are tried in order: the text colour, then the background, then plain black or
    // white. Grey 200 is too pale for white paper, so the 40 of its background is used; with 210
    // and 230 both fail and black is left.
    const std::vector<Case> cases{
        {"text reads", QColor(20, 20, 20), Qt::white, Qt::white, QColor(20, 20, 20)},
        {"background reads", QColor(200, 200, 200), QColor(40, 40, 40), Qt::white, QColor(40, 40, 40)},
        {"neither on white", QColor(210, 210, 210), QColor(230, 230, 230), Qt::white, Qt::black},
        {"neither on black", QColor(20, 20, 20), QColor(30, 30, 30), Qt::black, Qt::white},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(rgb_of(recognized_text_color_on_paper(SampledLineColors{item.text, item.background}, item.paper)),
                  rgb_of(item.expected));
    }
}

TEST(TextAppearanceSampling, PaperColor) {
    QImage dark_with_marks = page(300, 300, QColor(12, 20, 40));
    QPainter painter(&dark_with_marks);
    // The white band covers 100 of 300 rows, so the dark colour still holds the majority and
    // remains the paper.
    painter.fillRect(0, 0, 300, 100, Qt::white);  // a third of the page
    painter.end();
    struct Case {
        const char* name;
        QImage image;
        QColor expected;
    };
    // A light page is reported as pure white, while a dark one keeps its own colour. The RGB32
    // page is black, so its white answer can come only from the refused format.
    const std::vector<Case> cases{
        {"cream", page(640, 480, QColor(245, 240, 225)), Qt::white},
        {"black slide", page(640, 480, QColor(10, 10, 10)), QColor(10, 10, 10)},
        {"dark with marks", dark_with_marks, QColor(12, 20, 40)},
        {"one transparent pixel", page(1, 1, Qt::transparent), Qt::white},
        {"empty", QImage(), Qt::white},
        {"not RGBA8888", page(64, 64, Qt::black).convertToFormat(QImage::Format_RGB32), Qt::white},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(rgb_of(recognized_text_paper_color(item.image)), rgb_of(item.expected));
    }
}

// Stems 60 pixels high leaning by `degrees` (positive: tops to the right).
QImage leaning_stems(double degrees) {
    QImage image = page(600, 160, Qt::white);
    // At 12 degrees the slope is about 0.213, which moves the top row, 60 pixels above the foot,
    // by 13 pixels. A negative angle moves it to the left.
    const double slope = std::tan(degrees * std::numbers::pi / 180.0);
    for (int stem = 0; stem < 18; ++stem) {
        const int base = 60 + stem * 26;
        for (int y = 50; y < 110; ++y) {
            const int x0 = base + static_cast<int>(std::lround((110 - y) * slope));
            for (int dx = 0; dx < 5; ++dx) {
                image.setPixelColor(x0 + dx, y, Qt::black);
            }
        }
    }
    return image;
}

TEST(TextAppearanceSampling, Slant) {
    const QRectF line(40, 46, 520, 68);
    // Upright stems must give exactly 0, with no small leftover angle.
    EXPECT_EQ(measured_slant_degrees(leaning_stems(0), line), 0.0);
    const double italic = measured_slant_degrees(leaning_stems(12), line);
    EXPECT_GE(italic, 10.0);
    EXPECT_LE(italic, 14.0);
    // The sign has to survive: tops leaning left read as negative.
    EXPECT_LE(measured_slant_degrees(leaning_stems(-4), line), -2.0);
    // Too low, too narrow, wrong format, nothing inked.
    EXPECT_EQ(measured_slant_degrees(leaning_stems(12), QRectF(40, 60, 520, 11)), 0.0);
    EXPECT_EQ(measured_slant_degrees(leaning_stems(12), QRectF(60, 60, 40, 20)), 0.0);
    // The picture is the same leaning one that measured at least 10 above, so the 0 is due to the
    // format alone.
    EXPECT_EQ(measured_slant_degrees(leaning_stems(12).convertToFormat(QImage::Format_ARGB32), line), 0.0);
    EXPECT_EQ(measured_slant_degrees(page(600, 160, Qt::white), line), 0.0);
}

}  // namespace
}  // namespace velmor::ui
