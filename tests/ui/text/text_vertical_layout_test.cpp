/*
 * Checks the plan that turns a horizontally laid-out QTextDocument into vertical columns of cells.
 * One helper builds the documents in a 20-pixel font, so the expected advances, widths and gaps
 * are small round numbers. Each test hands such a document to vertical_text_layout_plan, either as
 * point text or with a frame width and height, and reads the columns, cells, bounds and origin it
 * returns. The plan reads the document's own layout, so a document has to be laid out again after
 * a format change and before the next plan is made.
 */
#include "ui/text/text_vertical_layout.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// Paragraphs separated by "\n", 20-pixel DejaVu Sans on the characters,
// laid out horizontally without wrapping as the render document does.
std::unique_ptr<QTextDocument> vertical_document(const QString& text, bool rotate_roman = false,
                                                 Qt::Alignment alignment = Qt::AlignLeft) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    // An EXPECT does not stop the helper, so with a substituted font the tests still run and their
    // pixel values may fail as well. This message then names the cause.
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Sans")) << "the test needs DejaVu Sans";
    document->setDefaultFont(font);
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(font);
    if (rotate_roman) {
        format.setProperty(kTextRotateRomanProperty, true);
    }
    cursor.mergeCharFormat(format);
    // An empty paragraph has no characters to carry the format, so the block's own character
    // format receives it too.
    cursor.mergeBlockCharFormat(format);
    QTextBlockFormat block;
    block.setAlignment(alignment);
    cursor.mergeBlockFormat(block);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    // Asking for the size below makes Qt lay the document out now, so line positions exist when a
    // test reads them.
    document->setDefaultTextOption(option);
    (void)document->documentLayout()->documentSize();
    return document;
}

// Runs from the column's start to the end of its last cell, leaving out the tracking after that
// cell. The column must have at least one cell.
double column_length(const VerticalTextColumn& column) {
    return column.cells.back().y + column.cells.back().advance - column.y;
}

TEST(VerticalTextLayout, RotatedLatinUprightClustersAndSpaces) {
    auto document = vertical_document(QString::fromUtf8("ab \u6f22\ud55c"), true);
    const VerticalTextLayoutPlan plan = vertical_text_layout_plan(*document, false, 0, 0);
    ASSERT_TRUE(plan.valid);
    ASSERT_EQ(plan.columns.size(), 1U);
    const std::vector<VerticalTextCell>& cells = plan.columns[0].cells;
    ASSERT_EQ(cells.size(), 5U);
    // Without wrapping the paragraph is a single line, so character i spans cursorToX(i) to
    // cursorToX(i + 1). The two rotated letters and the space must keep exactly that horizontal
    // advance.
    const QTextLine line = document->begin().layout()->lineAt(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cells[i].advance, line.cursorToX(i + 1) - line.cursorToX(i), 1e-6) << i;
    }
    EXPECT_TRUE(cells[0].rotated);
    EXPECT_TRUE(cells[1].rotated);
    EXPECT_FALSE(cells[2].rotated);  // the space
    EXPECT_FALSE(cells[3].rotated);  // a kanji
    EXPECT_FALSE(cells[4].rotated);  // a hangul syllable
    EXPECT_EQ(cells[3].advance, 20.0);
    EXPECT_EQ(cells[4].advance, 20.0);
    for (std::size_t i = 1; i < cells.size(); ++i) {
        EXPECT_NEAR(cells[i].y, cells[i - 1].y + cells[i - 1].advance + cells[i - 1].tracking, 1e-9);
    }
    EXPECT_EQ(plan.columns[0].width, 20.0);
    EXPECT_EQ(plan.columns[0].start, 0);
    EXPECT_EQ(plan.columns[0].end, 5);
    EXPECT_TRUE(plan.columns[0].paragraph_end);
    // Point text starts its bounds at (0, 0).
    EXPECT_EQ(plan.bounds.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(plan.bounds.height(), column_length(plan.columns[0]), 1e-9);

    // Without rotate-roman every cluster stands upright with the em advance.
    auto upright = vertical_document("ab", false);
    const VerticalTextLayoutPlan upright_plan = vertical_text_layout_plan(*upright, false, 0, 0);
    for (const VerticalTextCell& cell : upright_plan.columns[0].cells) {
        EXPECT_FALSE(cell.rotated);
        EXPECT_EQ(cell.advance, 20.0);
    }
}

TEST(VerticalTextLayout, ColumnsAdvanceRightToLeftByTheirLeading) {
    auto document = vertical_document("ab\ncd\nef");
    const VerticalTextLayoutPlan plan = vertical_text_layout_plan(*document, false, 0, 0);
    ASSERT_EQ(plan.columns.size(), 3U);
    // Neighbouring columns are one leading apart, 1.2 times the 20-pixel size, while each column
    // is only 20 wide.
    EXPECT_NEAR(plan.columns[0].x - plan.columns[1].x, 24.0, 1e-9);
    EXPECT_NEAR(plan.columns[1].x - plan.columns[2].x, 24.0, 1e-9);
    EXPECT_NEAR(plan.bounds.left(), 0.0, 1e-9);
    EXPECT_NEAR(plan.columns[2].x, 10.0, 1e-9);  // the leftmost column's left edge at 0
    // Column x is a centre line. The last column is centred at 10, so the first is at 10 + 2 * 24
    // = 58, and the origin lies on it.
    EXPECT_NEAR(plan.origin.x(), 58.0, 1e-9);

    // The first paragraph's space before does nothing; the second's and the
    // first's space after widen the gap.
    QTextCursor cursor(document->begin());
    QTextBlockFormat first;
    first.setTopMargin(7);
    first.setBottomMargin(3);
    cursor.mergeBlockFormat(first);
    QTextCursor second_cursor(document->findBlockByNumber(1));
    QTextBlockFormat second;
    second.setTopMargin(5);
    second_cursor.mergeBlockFormat(second);
    (void)document->documentLayout()->documentSize();
    const VerticalTextLayoutPlan spaced = vertical_text_layout_plan(*document, false, 0, 0);
    EXPECT_NEAR(spaced.columns[0].x - spaced.columns[1].x, 24.0 + 3.0 + 5.0, 1e-9);
    EXPECT_NEAR(spaced.columns[1].x - spaced.columns[2].x, 24.0, 1e-9);
}

TEST(VerticalTextLayout, FramedColumnsBreakAtTheFrameHeight) {
    auto document = vertical_document("abcd");
    // Four upright cells of 20 need 80 pixels. A height of 40 takes two per column, and 39.995
    // still does within a small tolerance that 39.985 exceeds. At 10 no cell fits, yet each column
    // still takes one, which gives four columns rather than none.
    const struct {
        double height;
        std::size_t columns;
    } cases[] = {{40.0, 2}, {39.995, 2}, {39.985, 4}, {10.0, 4}, {1000.0, 1}};
    for (const auto& c : cases) {
        const VerticalTextLayoutPlan plan = vertical_text_layout_plan(*document, true, 200, c.height);
        ASSERT_TRUE(plan.valid);
        EXPECT_EQ(plan.columns.size(), c.columns) << "height " << c.height;
        // The first column touches the frame's right edge: 200 minus half of its width of 20.
        EXPECT_NEAR(plan.columns[0].x, 190.0, 1e-9);
        EXPECT_TRUE(plan.columns.back().paragraph_end);
        EXPECT_EQ(plan.origin, QPointF(0, 0));
        EXPECT_TRUE(plan.bounds.contains(QRectF(0, 0, 200, c.height)));
    }
}

TEST(VerticalTextLayout, FramedColumnsBeyondTheLeftEdgeAreDropped) {
    auto document = vertical_document("ab\ncd\nef");
    // Columns at x 15, -9 (right edge at 1, kept) and -33 (dropped).
    const VerticalTextLayoutPlan plan = vertical_text_layout_plan(*document, true, 25, 100);
    ASSERT_TRUE(plan.valid);
    ASSERT_EQ(plan.columns.size(), 2U);
    EXPECT_NEAR(plan.columns[1].x, -9.0, 1e-9);
    EXPECT_TRUE(plan.columns[1].paragraph_end);
    // A frame of negative width gives an invalid plan instead of an empty one.
    EXPECT_FALSE(vertical_text_layout_plan(*document, true, -100, 100).valid);
}

TEST(VerticalTextLayout, AlignmentMovesColumnsAlongTheirLength) {
    // Justified columns start at the top like left-aligned ones, and when right and centre are
    // both set, centre wins.
    const struct {
        Qt::Alignment alignment;
        double factor;
    } cases[] = {{Qt::AlignLeft, 0.0}, {Qt::AlignJustify, 0.0}, {Qt::AlignRight, 1.0}, {Qt::AlignHCenter, 0.5},
                 {Qt::AlignRight | Qt::AlignHCenter, 0.5}};
    for (const auto& c : cases) {
        auto document = vertical_document("ab\nabcd", false, c.alignment);
        const VerticalTextLayoutPlan point = vertical_text_layout_plan(*document, false, 0, 0);
        ASSERT_EQ(point.columns.size(), 2U);
        // Before normalisation a column of length L starts at -L times the factor.
        EXPECT_NEAR(point.columns[0].y - point.origin.y(), -40.0 * c.factor, 1e-9) << int(c.alignment);
        EXPECT_NEAR(point.columns[1].y - point.origin.y(), -80.0 * c.factor, 1e-9);
        const VerticalTextLayoutPlan framed = vertical_text_layout_plan(*document, true, 100, 100);
        // In a frame the spare length is shared out instead: "ab" is 40 long in a height of 100,
        // so it starts at 0, 30 or 60.
        EXPECT_NEAR(framed.columns[0].y, 60.0 * c.factor, 1e-9);
        EXPECT_NEAR(framed.columns[0].cells[0].y, framed.columns[0].y, 1e-9);
    }
}

TEST(VerticalTextLayout, AnEmptyParagraphIsOneColumnWithoutCells) {
    auto document = vertical_document("");
    const VerticalTextLayoutPlan plan = vertical_text_layout_plan(*document, false, 0, 0);
    ASSERT_TRUE(plan.valid);
    ASSERT_EQ(plan.columns.size(), 1U);
    EXPECT_TRUE(plan.columns[0].cells.empty());
    EXPECT_EQ(plan.columns[0].width, 20.0);
    // The empty paragraph still takes up one em in both directions, so its bounds are not null.
    EXPECT_EQ(plan.bounds, QRectF(0, 0, 20, 20));

    // A copy is moved so that the untouched plan can serve as the reference. Bounds, origin and
    // columns have to move together.
    VerticalTextLayoutPlan moved = plan;
    moved.translate(3, 4);
    EXPECT_EQ(moved.bounds, QRectF(3, 4, 20, 20));
    EXPECT_EQ(moved.origin, plan.origin + QPointF(3, 4));
    EXPECT_EQ(moved.columns[0].x, plan.columns[0].x + 3);
}

}  // namespace
}  // namespace velmor::ui
