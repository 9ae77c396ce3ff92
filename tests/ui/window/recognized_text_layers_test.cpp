/*
 * Checks how recognized lines of text become editable text layers, without running any recognizer.
 * Each layer-building test writes its ocr::Result by hand, and where ink matters it draws the same
 * words on a white image, so expected sizes, colours and positions follow from known numbers. The
 * first tests call build_recognized_text_layers and look at the plain layer descriptions; the
 * group tests go one step further and read the finished document layers and their metadata. Page
 * coordinates are moved by the image's origin on the way, so several expectations are sums of an
 * offset and a box position.
 */
#include "ui/window/ocr/recognized_text_layers.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "formats/psd/text_run_metadata.h"
#include "ui/pdf/recognized_text_lines.h"

namespace velmor::ui {
namespace {

// The quad is made from the level box before the angle is stored, so a non-zero angle reaches the
// code under test only through the angle field.
ocr::Line line_at(const std::string& text, double x, double y, double width, double height, double angle = 0.0) {
    ocr::Line line;
    line.text = text;
    line.box = ocr::Box{x, y, width, height};
    line.quad = ocr::quad_from_box(line.box);
    line.angle = angle;
    return line;
}

// A white page with the lines drawn in Liberation Sans where their boxes are.
QImage page_with(const std::vector<ocr::Line>& lines, int width = 600, int height = 400,
                 const QColor& ink = QColor(20, 30, 90)) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(ink);
    for (const ocr::Line& line : lines) {
        QFont font(QStringLiteral("Liberation Sans"));
        // The print is four fifths of the box height, cut to whole pixels: a box 30 high gets 24
        // pixel letters, one 40 high gets 32.
        font.setPixelSize(static_cast<int>(line.box.height * 0.8));
        painter.setFont(font);
        painter.drawText(QRectF(line.box.x, line.box.y, line.box.width, line.box.height),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(line.text));
    }
    return image;
}

// Names the family that page_with draws in and leaves the rest at its defaults, under which size,
// slant and colour are measured from the image.
OcrLayerStyle plain_style() {
    OcrLayerStyle style;
    style.font_family = QStringLiteral("Liberation Sans");
    return style;
}

TEST(RecognizedTextLayers, OneBlockOfTwoLines) {
    ocr::Result result;
    // The middle line holds only spaces. It must vanish from the text without splitting the block
    // or leaving an empty paragraph.
    result.lines = {line_at("Hello", 40, 40, 120, 30), line_at("   ", 40, 75, 120, 30),
                    line_at("World", 40, 110, 120, 30)};
    const QImage image = page_with(result.lines);
    const std::vector<RecognizedTextLayer> layers =
        build_recognized_text_layers(result, image, QPoint(100, 50), OcrGrouping::blocks, plain_style());
    ASSERT_EQ(layers.size(), 1U);
    const RecognizedTextLayer& layer = layers.front();
    EXPECT_EQ(layer.settings.text, "Hello\nWorld");
    EXPECT_EQ(layer.name, "Hello World");
    // The indices point into result.lines as it was passed in, so the dropped blank line leaves a
    // gap: 0 and 2, not 0 and 1.
    EXPECT_EQ(layer.line_indices, (std::vector<std::uint64_t>{0, 2}));
    const std::string text = layer.settings.text.toStdString();
    const auto styles =
        psd::parse_velmor_text_runs_metadata(layer.text_runs.toStdString(), text, psd::PsdTextStyleRun{});
    ASSERT_EQ(styles.size(), 1U);
    EXPECT_EQ(styles.front().start, 0);
    // One run covers the whole text, line break included: 5 + 1 + 5 = 11.
    EXPECT_EQ(styles.front().length, 11);
    EXPECT_EQ(styles.front().font_family, "Liberation Sans");
    const auto paragraphs = psd::parse_velmor_paragraph_runs_metadata(layer.paragraph_runs.toStdString(), text);
    ASSERT_EQ(paragraphs.size(), 2U);
    EXPECT_EQ(paragraphs[0].start, 0);
    // A paragraph owns the line break that ends it, so "Hello" counts 6 and "World" starts at 6
    // with 5. Together they cover the 11 characters with no gap.
    EXPECT_EQ(paragraphs[0].length, 6);
    EXPECT_EQ(paragraphs[1].start, 6);
    EXPECT_EQ(paragraphs[1].length, 5);
    // Measured from the picture: dark blue ink, about the drawn size, centred on the block.
    EXPECT_GT(layer.color.blue() - layer.color.red(), 20);
    // The ink is (20, 30, 90), so blue leads green by 60. Asking for only 20 leaves room for
    // stroke edges blended with the white paper.
    EXPECT_GT(layer.color.blue() - layer.color.green(), 20);
    EXPECT_FALSE(layer.settings.italic);
    // Two lines with a spacing take the Photoshop-compatible layout and a leading.
    EXPECT_TRUE(layer.settings.photoshop_layout);
    EXPECT_TRUE(styles.front().leading.has_value());
    EXPECT_FALSE(layer.transform.has_value());
    const double centre_x = layer.bounds.x + layer.bounds.width / 2.0;
    // Image origin 100, box left 40 and half the box width 60 put the expected centre at 200 in
    // document coordinates. The wide tolerance allows for words that do not fill their box.
    EXPECT_NEAR(centre_x, 100 + 40 + 60, 30);
    EXPECT_EQ(layer.pixels.width(), layer.bounds.width);
}

TEST(RecognizedTextLayers, MatchesTheSizeAndSlantOfThePrint) {
    const QString words = QStringLiteral("Leaning words of print");
    for (const bool italic : {false, true}) {
        SCOPED_TRACE(italic);
        // The print is in a serif face while plain_style asks for a sans one, so size and slant
        // have to be matched across two different families.
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPixelSize(32);
        font.setItalic(italic);
        // Without merging, no glyph can be borrowed from another font, which would blur what is
        // being measured.
        font.setStyleStrategy(QFont::NoFontMerging);
        QImage image(600, 160, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The box is exactly as wide as the words advance, so its centre can later stand for the
        // centre of the ink.
        const QRectF box(40, 40, QFontMetricsF(font).horizontalAdvance(words), 40);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, words);
        // Painting is finished before the image is handed on to be measured.
        painter.end();
        ocr::Result result;
        result.lines = {line_at(words.toStdString(), box.x(), box.y(), box.width(), box.height())};
        const auto layers = build_recognized_text_layers(result, image, QPoint(), OcrGrouping::lines, plain_style());
        ASSERT_EQ(layers.size(), 1U);
        EXPECT_NEAR(layers.front().settings.size, 32, 4);
        // Both rounds matter: upright print must not be taken for italic any more than the other
        // way round.
        EXPECT_EQ(layers.front().settings.italic, italic);
        // The fifth of the box that stands out most, edges of the strokes included.
        EXPECT_LT(layers.front().color.red(), 110);
        // Black on white blends only to greys, so a measured colour with unequal channels would
        // mean they were mixed up.
        EXPECT_EQ(layers.front().color.red(), layers.front().color.blue());
        // The ink spans the recognized line.
        EXPECT_NEAR(layers.front().bounds.x + layers.front().bounds.width / 2.0, box.center().x(), 3);
    }
}

// Covers three ways of having nothing to show: no lines at all, lines of spaces only, and lines
// with empty text.
TEST(RecognizedTextLayers, BlankAndEmptyResultsMakeNoLayers) {
    ocr::Result blank;
    blank.lines = {line_at("  ", 10, 10, 100, 20), line_at("", 10, 40, 100, 20)};
    const QImage image = page_with({});
    EXPECT_TRUE(
        build_recognized_text_layers(ocr::Result{}, image, QPoint(), OcrGrouping::blocks, plain_style()).empty());
    EXPECT_TRUE(build_recognized_text_layers(blank, image, QPoint(), OcrGrouping::lines, plain_style()).empty());
    Document document(600, 400, PixelFormat::rgba8());
    // Takes an id as a marker. Had the refused group drawn even one id, the allocation at the end
    // would return next + 2 or more.
    const std::uint64_t next = document.allocate_layer_id();
    EXPECT_FALSE(make_recognized_text_group(document, blank, OcrSourceImage{image, QPoint()}, OcrLayerOptions{},
                                            "fake", "en-US")
                     .has_value());
    // No layer id was drawn.
    EXPECT_EQ(document.allocate_layer_id(), next + 1);
}

TEST(RecognizedTextLayers, SizesAndColoursWithoutMatching) {
    ocr::Result result;
    result.lines = {line_at("Plain words", 20, 20, 200, 30)};
    const QImage image = page_with(result.lines);
    struct Case {
        int font_size;
        std::optional<QColor> fixed;
        int size;
        QColor color;
    };
    // The first two rows pin the limits of the size: 3 is raised to 4 and 2500 lowered to 2000.
    // The third passes 40 through unchanged and lets the fixed colour win over style.color.
    const std::vector<Case> cases{
        {3, std::nullopt, 4, Qt::darkGreen},
        {2500, std::nullopt, 2000, Qt::darkGreen},
        {40, QColor(200, 10, 10), 40, QColor(200, 10, 10)},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.font_size);
        OcrLayerStyle style = plain_style();
        // With matching off the dark blue print must have no influence; size and colour come from
        // the style alone.
        style.match_style = false;
        style.font_size = item.font_size;
        style.color = Qt::darkGreen;
        style.fixed_color = item.fixed;
        const auto layers = build_recognized_text_layers(result, image, QPoint(), OcrGrouping::lines, style);
        ASSERT_EQ(layers.size(), 1U);
        EXPECT_EQ(layers.front().settings.size, item.size);
        EXPECT_EQ(layers.front().color, item.color);
        EXPECT_FALSE(layers.front().settings.italic);
    }
    // A fixed colour wins over the measured one; the size is still measured.
    OcrLayerStyle fixed = plain_style();
    fixed.fixed_color = QColor(1, 2, 3);
    const auto layers = build_recognized_text_layers(result, image, QPoint(), OcrGrouping::lines, fixed);
    ASSERT_EQ(layers.size(), 1U);
    EXPECT_EQ(layers.front().color, QColor(1, 2, 3));
    // The page was printed at 24 pixels (0.8 of the 30 high box), so a size that was really
    // measured lies well away from 36.
    EXPECT_NE(layers.front().settings.size, 36);
}

TEST(RecognizedTextLayers, RotatedLinesGetATransformAndTheirInkRectangle) {
    // The two angles sit on either side of the limit: exactly 2.0 degrees still counts as level,
    // 2.5 gets a transform. The page itself is drawn level both times, so the turn comes from the
    // reported angle and not from the picture.
    for (const double angle : {2.0, 2.5}) {
        SCOPED_TRACE(angle);
        ocr::Result result;
        result.lines = {line_at("Turned text line", 50, 50, 300, 40, angle)};
        const auto layers =
            build_recognized_text_layers(result, page_with(result.lines), QPoint(), OcrGrouping::lines, plain_style());
        ASSERT_EQ(layers.size(), 1U);
        const RecognizedTextLayer& layer = layers.front();
        EXPECT_EQ(layer.transform.has_value(), angle > 2.0);
        // The raster and its rectangle must agree in size for turned text too, where the rectangle
        // has to grow to hold the slanted ink.
        EXPECT_EQ(layer.pixels.width(), layer.bounds.width);
        EXPECT_EQ(layer.pixels.height(), layer.bounds.height);
        if (layer.transform) {
            // In a QTransform rotation m11 carries the cosine and m12 the sine, so atan2 gives the
            // angle back, also if the matrix were scaled evenly.
            EXPECT_NEAR(std::atan2(layer.transform->m12(), layer.transform->m11()) * 180.0 / M_PI, 2.5, 1e-9);
        }
    }
}

TEST(RecognizedTextLayers, LayerNames) {
    // Spaces, tabs and line breaks alike shrink to one space between words and disappear at both
    // ends.
    EXPECT_EQ(recognized_text_layer_name(QStringLiteral("  a\n b\t c ")), "a b c");
    // A name of exactly 24 characters stays whole. The limit does not count the dots, so 30
    // characters become 24 plus three dots.
    EXPECT_EQ(recognized_text_layer_name(QString(24, QLatin1Char('x'))), QString(24, QLatin1Char('x')));
    EXPECT_EQ(recognized_text_layer_name(QString(30, QLatin1Char('y'))), QString(24, QLatin1Char('y')) + "...");
}

TEST(RecognizedTextGroup, ABlockOfLinesIsMarkedForThePhotoshopLayout) {
    ocr::Result result;
    result.lines = {line_at("Hello", 40, 40, 120, 30), line_at("World", 40, 75, 120, 30)};
    Document document(600, 400, PixelFormat::rgba8());
    OcrLayerOptions options;
    options.style = plain_style();
    const std::optional<Layer> group = make_recognized_text_group(
        document, result, OcrSourceImage{page_with(result.lines), QPoint()}, options, "fake", "en-US");
    ASSERT_TRUE(group.has_value());
    // The options keep their default grouping, which joins both lines into a single text layer.
    ASSERT_EQ(group->children().size(), 1U);
    const Layer& text = group->children().front();
    EXPECT_EQ(text.metadata().at("velmor.text.layout"), "photoshop");
    EXPECT_EQ(text.metadata().at("velmor.text"), "Hello\nWorld");
    const auto places = parse_recognized_line_places(text.metadata().at("velmor.ocr.line"));
    ASSERT_TRUE(places.has_value());
    // Joining the text does not join the places: the one layer still records where each of its two
    // lines stood.
    EXPECT_EQ(places->places.size(), 2U);
}

TEST(RecognizedTextGroup, ModesAndMarks) {
    ocr::Result result;
    result.lines = {line_at("First line here", 20, 20, 260, 30), line_at("Second line here", 20, 120, 260, 30),
                    line_at("Third line here", 20, 220, 260, 30)};
    const QImage image = page_with(result.lines, 400, 300);
    // The image is smaller than the 500 by 400 document and sits away from its corner, so a
    // forgotten offset or a mix-up of the two sizes shows.
    const OcrSourceImage source{image, QPoint(30, 40)};
    struct Case {
        OcrLayerMode mode;
        bool paper;
        bool visible;
    };
    // Only replace adds a paper layer, and only hidden turns the group off.
    for (const Case& item : {Case{OcrLayerMode::visible, false, true}, Case{OcrLayerMode::replace, true, true},
                             Case{OcrLayerMode::hidden, false, false}}) {
        SCOPED_TRACE(ocr_layer_mode_token(item.mode).toStdString());
        Document document(500, 400, PixelFormat::rgba8());
        OcrLayerOptions options;
        options.mode = item.mode;
        options.grouping = OcrGrouping::lines;
        options.style = plain_style();
        const std::optional<Layer> group =
            make_recognized_text_group(document, result, source, options, "fake", "en-US");
        ASSERT_TRUE(group.has_value());
        EXPECT_EQ(group->kind(), LayerKind::group);
        EXPECT_EQ(group->name(), "Recognized Text");
        EXPECT_EQ(group->blend_mode(), BlendMode::pass_through);
        EXPECT_EQ(group->metadata().at("velmor.ocr.group"), "fake en-US");
        EXPECT_EQ(group->visible(), item.visible);
        const std::vector<Layer>& children = group->children();
        ASSERT_EQ(children.size(), item.paper ? 4U : 3U);
        std::size_t first_text = 0;
        if (item.paper) {
            const Layer& paper = children.front();
            EXPECT_EQ(paper.name(), "Paper");
            // The paper covers the image's own rectangle at its offset, not the whole document.
            EXPECT_EQ(paper.bounds(), (Rect{30, 40, 400, 300}));
            EXPECT_EQ(paper.pixels().width(), 400);
            const auto pixel = paper.pixels().pixel(200, 150);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], 255);
            EXPECT_EQ(pixel[2], 255);
            // The paper lies at the bottom, so the text layers start one place later.
            first_text = 1;
        }
        // Bottom first: the first line ends on top.
        EXPECT_EQ(children.back().metadata().at("velmor.text"), "First line here");
        EXPECT_EQ(children[first_text].metadata().at("velmor.text"), "Third line here");
        for (std::size_t i = first_text; i < children.size(); ++i) {
            const Layer& text = children[i];
            // Hiding is done on the group alone. The text layers stay visible inside it, so
            // showing the group is enough to show them.
            EXPECT_TRUE(text.visible());
            EXPECT_EQ(text.kind(), LayerKind::pixel);
            const auto places = parse_recognized_line_places(text.metadata().at("velmor.ocr.line"));
            ASSERT_TRUE(places.has_value());
            EXPECT_EQ(places->reference, text.bounds());
            ASSERT_EQ(places->places.size(), 1U);
            // Places are kept in document coordinates, image origin 30 plus box left 20. The tight
            // tolerance shows that they come from the recognized box and not from the measured
            // ink.
            EXPECT_NEAR(places->places.front().corners[0].x(), 30 + 20, 1e-9);
        }
    }
}

}  // namespace
}  // namespace velmor::ui
