/*
 * Lays text out inside vector shapes and checks the resulting plans, first as horizontal rows and
 * then as vertical columns. Documents are built with one fixed font, so expected positions can be
 * worked out from its cap height. The plan for a shape is then compared with a separately built
 * TextAreaGeometry of the same outline, which tells whether the text stays inside. Horizontal
 * plans hold QTextLine handles, so their document has to live as long as they are read. Shapes
 * with notches show how one row or strip is split into several pieces.
 */
#include "ui/text/text_area_layout.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

#include "ui/text/text_area_geometry.h"

namespace velmor::ui {
namespace {

PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// Leaves the closed flag at its default and relies on that being closed, since TextAreaGeometry
// gives an empty shape for an open outline.
VectorPath outline(std::vector<PathAnchor> anchors) {
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Cubic approximation of a circle; the handles follow the path's direction, arriving first and
// leaving second.
VectorPath circle(double cx, double cy, double r) {
    const double k = r * 0.5522847498;
    return outline({PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                    PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                    PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                    PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}});
}

QFont area_font() {
    QFont font("Liberation Sans");
    font.setPixelSize(16);
    // A substituted face would change the metrics. EXPECT is used because ASSERT can't return from
    // a function that has a result.
    EXPECT_EQ(QFontInfo(font).family(), QString("Liberation Sans")) << "the test needs Liberation Sans";
    return font;
}

// Hands the document to the caller, which keeps it alive while reading lines from a plan.
std::unique_ptr<QTextDocument> area_document(const QString& text) {
    auto document = std::make_unique<QTextDocument>();
    // Qt's default margin would otherwise be added around the text and could blur the exact
    // positions checked below.
    document->setDocumentMargin(0);
    document->setDefaultFont(area_font());
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(area_font());
    cursor.mergeCharFormat(format);
    // The block's own format matters for an empty paragraph, which has no characters to carry the
    // font. The vertical test with an empty first paragraph needs it.
    cursor.mergeBlockCharFormat(format);
    (void)document->documentLayout()->documentSize();
    return document;
}

const QString kWords = QStringLiteral(
    "area text flows from row to row inside its shape and every line keeps within the outline of that shape "
    "while the words wrap at their spaces as far as the shape has room for them");

// The line's drawn extent (its natural width, from cap height to baseline)
// lies inside the shape, within a pixel.
void expect_inside(const TextAreaGeometry& geometry, const BoxTextLineRenderItem& item) {
    const QTextLine line = item.line;
    // The line's y is its top, so the ascent leads down to the baseline, where the letters stand.
    const double baseline = line.y() + line.ascent();
    const double cap = QFontMetricsF(area_font()).capHeight();
    // The plan item can carry a sideways offset on top of the line's own x; leaving it out would
    // test the wrong place.
    const double left = line.x() + item.offset.x();
    const double right = left + line.naturalTextWidth();
    // Probes near the cap height and at the baseline, one pixel in from both ends. The empty part
    // of the line box above the capitals is not required to fit.
    for (const double y : {baseline - 0.9 * cap, baseline}) {
        for (const double x : {left + 1.0, right - 1.0}) {
            EXPECT_TRUE(geometry.contains({x, y})) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(AreaTextLayout, ARectangleHoldsItsLineAtTheMarginsAndIndent) {
    auto document = area_document("Short");
    QTextBlockFormat format;
    format.setTopMargin(6);
    format.setLeftMargin(4);
    format.setTextIndent(3);
    // Only the paragraph's format is merged, so the character font set by the helper remains.
    QTextCursor(document->begin()).mergeBlockFormat(format);
    const VectorPath rectangle = outline({sharp(10, 20), sharp(210, 20), sharp(210, 120), sharp(10, 120)});
    const AreaTextLayoutPlan plan = area_text_layout_plan(*document, rectangle, 1.0);
    ASSERT_EQ(plan.lines.size(), 1U);
    EXPECT_FALSE(plan.overflow);
    const QTextLine line = plan.lines[0].line;
    // The first baseline lies one cap height below the top, so capitals rather than the font's
    // full ascent touch the margin: 20 + 6 plus the cap height.
    EXPECT_NEAR(line.y() + line.ascent(), 20.0 + 6.0 + QFontMetricsF(area_font()).capHeight(), 1e-6);
    // The left edge, margin and first-line indent add up: 10 + 4 + 3 = 17.
    EXPECT_NEAR(line.x(), 10.0 + 4.0 + 3.0, 1e-6);
    // The clip is two pixels wider on each side than the line, while the plan's bounds stay at the
    // line itself.
    EXPECT_EQ(plan.lines[0].clip_rect, line.rect().adjusted(-2, -2, 2, 2));
    EXPECT_EQ(plan.bounds, line.rect());
}

TEST(AreaTextLayout, LinesInACircleStayInsideAndLongTextOverflows) {
    // The text is doubled so that it can't fit a circle of radius 60.
    auto document = area_document(kWords + " " + kWords);
    const VectorPath round = circle(100, 100, 60);
    const AreaTextLayoutPlan plan = area_text_layout_plan(*document, round, 1.0);
    EXPECT_TRUE(plan.overflow);
    ASSERT_GT(plan.lines.size(), 4U);
    const TextAreaGeometry geometry(round, 1.0);
    double previous = -1e9;
    for (const BoxTextLineRenderItem& item : plan.lines) {
        expect_inside(geometry, item);
        // A circle gives one span per row, so each line must start strictly lower than the one
        // before.
        EXPECT_GT(item.line.y(), previous);
        previous = item.line.y();
    }
    // At scale 2 the same circle holds more of the text.
    auto larger = area_document(kWords + " " + kWords);
    // The scale enlarges the shape to a radius of 120, four times the area, but not the font, so
    // more lines fit.
    EXPECT_GT(area_text_layout_plan(*larger, round, 2.0).lines.size(), plan.lines.size());
}

TEST(AreaTextLayout, RowsAcrossTheArmsOfAUHoldTwoLines) {
    auto document = area_document(kWords);
    // The arms cover x 0 to 80 and 120 to 200, and the notch between them ends at y 100.
    const VectorPath u = outline({sharp(0, 0), sharp(80, 0), sharp(80, 100), sharp(120, 100), sharp(120, 0),
                                  sharp(200, 0), sharp(200, 200), sharp(0, 200)});
    const AreaTextLayoutPlan plan = area_text_layout_plan(*document, u, 1.0);
    ASSERT_GT(plan.lines.size(), 4U);
    const TextAreaGeometry geometry(u, 1.0);
    const QTextLine first = plan.lines[0].line;
    const QTextLine second = plan.lines[1].line;
    EXPECT_EQ(first.y(), second.y());  // one row, two lines
    // The left arm is filled before the right one, so the text reads across the gap within a row.
    EXPECT_LT(first.x(), 80.0);
    EXPECT_GE(second.x(), 120.0);
    for (const BoxTextLineRenderItem& item : plan.lines) {
        expect_inside(geometry, item);
    }
    // Below the notch a row holds one line across the whole width.
    const auto below = std::find_if(plan.lines.begin(), plan.lines.end(),
                                    [](const BoxTextLineRenderItem& item) { return item.line.y() > 110.0; });
    // The text may run out before it gets this low, and then there is no such line to check.
    if (below != plan.lines.end()) {
        EXPECT_GT(below->line.width(), 150.0);
    }
}

TEST(AreaTextLayout, ALargerWordLowersItsRow) {
    auto document = area_document("small words then BIG and more small words to follow");
    // With a single paragraph, an index in the plain text is also a cursor position.
    const int at = static_cast<int>(document->toPlainText().indexOf("BIG"));
    QTextCursor cursor(document.get());
    cursor.setPosition(at);
    // Moving with KeepAnchor selects the three letters, so the format merge below touches those
    // alone.
    cursor.setPosition(at + 3, QTextCursor::KeepAnchor);
    QTextCharFormat big;
    QFont font = area_font();
    font.setPixelSize(40);
    big.setFont(font);
    cursor.mergeCharFormat(big);
    const VectorPath rectangle = outline({sharp(0, 0), sharp(400, 0), sharp(400, 300), sharp(0, 300)});
    const AreaTextLayoutPlan plan = area_text_layout_plan(*document, rectangle, 1.0);
    ASSERT_FALSE(plan.lines.empty());
    const QTextLine line = plan.lines[0].line;
    // The line begins with 16 pixel words, yet its baseline lies a 40 pixel cap height down. The
    // largest character of the row decides, or "BIG" would stick out at the top.
    EXPECT_NEAR(line.y() + line.ascent(), QFontMetricsF(font).capHeight(), 1e-6);

    EXPECT_TRUE(area_text_layout_plan(*document, VectorPath{}, 1.0).lines.empty());
    // With no shape there is nowhere to put the text, but that isn't reported as overflow.
    EXPECT_FALSE(area_text_layout_plan(*document, VectorPath{}, 1.0).overflow);
}

// Every cell of a vertical area plan lies inside the shape, within a pixel.
void expect_cells_inside(const TextAreaGeometry& geometry, const VerticalTextLayoutPlan& plan) {
    for (const VerticalTextColumn& column : plan.columns) {
        for (const VerticalTextCell& cell : column.cells) {
            // Tests a cell's top and bottom on the column's centre line, each one pixel inwards.
            for (const double y : {cell.y + 1.0, cell.y + cell.advance - 1.0}) {
                EXPECT_TRUE(geometry.contains({column.x, y})) << "(" << column.x << ", " << y << ")";
            }
        }
    }
}

// Two-letter words give many places to break, so columns only 100 pixels high can still end
// between words.
const QString kShortWords = QStringLiteral("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt");

TEST(VerticalAreaTextLayout, ColumnsFillARectangleFromTheRightAtBreaks) {
    auto document = area_document(kShortWords);
    const VectorPath rectangle = outline({sharp(0, 0), sharp(200, 0), sharp(200, 100), sharp(0, 100)});
    const VerticalTextLayoutPlan plan = vertical_area_text_layout_plan(*document, rectangle, 1.0);
    ASSERT_TRUE(plan.valid);
    ASSERT_GT(plan.columns.size(), 2U);
    // The bounds are those of the shape, not of the text placed in it.
    EXPECT_EQ(plan.bounds, QRectF(0, 0, 200, 100));
    const double cap = QFontMetricsF(area_font()).capHeight();
    // A column's x is its centre, so the first one stands half a cap height in from the right
    // edge.
    EXPECT_NEAR(plan.columns[0].x, 200.0 - cap / 2.0, 1e-6);
    const QString text = document->toPlainText();
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
        const VerticalTextColumn& column = plan.columns[i];
        if (i > 0) {
            EXPECT_LT(column.x, plan.columns[i - 1].x);
            // Each column starts at the character where the last one stopped, so no text is
            // skipped or repeated.
            EXPECT_EQ(column.start, plan.columns[i - 1].end);
        }
        // Must come before front() and back() below, which need at least one cell.
        ASSERT_FALSE(column.cells.empty());
        EXPECT_GE(column.cells.front().y, 0.0);
        // The small allowance absorbs rounding when the cell advances are added up.
        EXPECT_LE(column.cells.back().y + column.cells.back().advance, 100.01);
        // Pieces end at a break: after a space or at the paragraph's end.
        EXPECT_TRUE(column.end == text.size() || text[column.end - 1] == QLatin1Char(' ')) << column.end;
    }
    expect_cells_inside(TextAreaGeometry(rectangle, 1.0), plan);
}

TEST(VerticalAreaTextLayout, CircleNotchAndEmptyParagraph) {
    auto document = area_document(kShortWords);
    const VectorPath round = circle(100, 100, 80);
    const VerticalTextLayoutPlan plan = vertical_area_text_layout_plan(*document, round, 1.0);
    ASSERT_FALSE(plan.columns.empty());
    expect_cells_inside(TextAreaGeometry(round, 1.0), plan);

    // A notch cut in from the right: the first strip has two spans and the
    // paragraph continues in the lower one before moving left.
    const VectorPath notched = outline({sharp(0, 0), sharp(200, 0), sharp(200, 90), sharp(50, 90), sharp(50, 110),
                                        sharp(200, 110), sharp(200, 200), sharp(0, 200)});
    auto long_text = area_document(kShortWords);
    const VerticalTextLayoutPlan split = vertical_area_text_layout_plan(*long_text, notched, 1.0);
    ASSERT_GT(split.columns.size(), 2U);
    // Both columns come from the same strip, so their x must match exactly, and the second starts
    // below the notch, which ends at 110.
    EXPECT_EQ(split.columns[0].x, split.columns[1].x);
    EXPECT_GE(split.columns[1].y, 110.0);
    expect_cells_inside(TextAreaGeometry(notched, 1.0), split);

    // An empty first paragraph still takes half its cap height on the right.
    auto empty_first = area_document("\n" + kShortWords);
    const VectorPath rectangle = outline({sharp(0, 0), sharp(200, 0), sharp(200, 100), sharp(0, 100)});
    const VerticalTextLayoutPlan shifted = vertical_area_text_layout_plan(*empty_first, rectangle, 1.0);
    const double cap = QFontMetricsF(area_font()).capHeight();
    ASSERT_GT(shifted.columns.size(), 1U);
    // The empty paragraph keeps a column without cells, so code that walks the columns must not
    // assume a first cell.
    EXPECT_TRUE(shifted.columns[0].cells.empty());
    EXPECT_NEAR(shifted.columns[0].x, 200.0 - cap / 2.0, 1e-6);
    // The step to the left is the leading of the column being placed, not of the one before it.
    EXPECT_NEAR(shifted.columns[1].x, shifted.columns[0].x - shifted.columns[1].leading, 1e-6);

    // An empty path yields no columns, the same outcome as for horizontal text.
    EXPECT_TRUE(vertical_area_text_layout_plan(*document, VectorPath{}, 1.0).columns.empty());
}

}  // namespace
}  // namespace velmor::ui
