/*
 * Checks where laid-out text lands: baselines and sideways shifts in the Photoshop-style plan, the
 * lines a boxed plan keeps, and how far glyph ink reaches. Apart from the bare overflow rule, the
 * tests build a QTextDocument with text_document(), some merge further formats into it, and only
 * then is a plan or an ink rectangle requested. Expected values come from Qt's own line positions
 * or from the 20-pixel face. The document must therefore be laid out before anything is measured,
 * and it must outlive the lines that a plan hands back.
 */
#include "ui/text/text_layout_plan.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <limits>
#include <memory>

#include "ui/text/photoshop_text_metrics.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_justification.h"

namespace velmor::ui {
namespace {

QFont test_font(int pixels = 20) {
    QFont font("Liberation Sans");
    font.setPixelSize(pixels);
    // A substituted face has other metrics and would shift the expected numbers. This check does
    // not stop the test, but it explains the failures that follow.
    EXPECT_EQ(QFontInfo(font).family(), QString("Liberation Sans")) << "the test needs Liberation Sans";
    return font;
}

// Paragraphs separated by "\n" in a 20-pixel face set on the characters
// themselves, as the render document does; `width` 0 lays out point text.
std::unique_ptr<QTextDocument> text_document(const QString& text, double width, Qt::Alignment alignment = Qt::AlignLeft) {
    auto document = std::make_unique<QTextDocument>();
    // Qt gives a document a margin of 4 by default. With 0 the first block starts at the origin,
    // so tests can compare line positions with plan positions directly.
    document->setDocumentMargin(0);
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(test_font());
    cursor.mergeCharFormat(format);
    QTextBlockFormat block;
    block.setAlignment(alignment);
    cursor.mergeBlockFormat(block);
    // A text width of -1 turns wrapping off. The documentSize() call after it makes the layout run
    // now, so callers find finished lines in the blocks.
    document->setTextWidth(width > 0 ? width : -1);
    (void)document->documentLayout()->documentSize();
    return document;
}

// Merging changes only the properties set in `format`, so the alignment from text_document()
// survives a later margin or leading. The layout runs again before the return; read lines after
// this call, not before it.
void merge_block_format(QTextDocument& document, int block_number, const QTextBlockFormat& format) {
    QTextCursor cursor(document.findBlockByNumber(block_number));
    cursor.mergeBlockFormat(format);
    (void)document.documentLayout()->documentSize();
}

// A QTextLine's y is relative to its block's layout; the item's offset carries it into plan
// coordinates, and the ascent leads from the line's top to its baseline.
double baseline(const BoxTextLineRenderItem& item) {
    return item.offset.y() + item.line.y() + item.line.ascent();
}

const QString kLong = QStringLiteral("many words of text wrap onto several lines in a narrow box of text");

TEST(PhotoshopTextLayoutPlan, BoxBaselinesFollowThePsdAscentLeadingAndMargins) {
    const double ascent = photoshop_ascender_fraction(test_font()) * 20.0;
    // Margins add up, and a negative one counts as 0: 3 and 5 give 8, -4 and -6 give 0, and -2
    // with 7 gives 7 rather than 5.
    const struct {
        double first_bottom;
        double second_top;
        double paragraph_gap;  // added to the leading between the paragraphs
    } cases[] = {{0, 0, 0}, {3, 5, 8}, {-4, -6, 0}, {-2, 7, 7}};
    for (const auto& c : cases) {
        auto document = text_document(kLong + "\nnext paragraph", 150);
        QTextBlockFormat first;
        first.setBottomMargin(c.first_bottom);
        merge_block_format(*document, 0, first);
        QTextBlockFormat second;
        second.setTopMargin(c.second_top);
        merge_block_format(*document, 1, second);
        // Counted after both merges, because each of them lays the text out again. The short
        // second paragraph takes one line, so its item has the index first_lines.
        const int first_lines = document->begin().layout()->lineCount();
        ASSERT_GT(first_lines, 2);
        const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*document, true);
        ASSERT_EQ(plan.lines.size(), static_cast<std::size_t>(first_lines + 1));
        EXPECT_NEAR(baseline(plan.lines[0]), ascent, 1e-6);
        // Without a leading property the step is 1.2 times the 20-pixel size, which is 24,
        // whatever line height Qt chose. The third baseline thus lies at ascent + 48.
        for (int i = 1; i < first_lines; ++i) {
            EXPECT_NEAR(baseline(plan.lines[i]), ascent + 24.0 * i, 1e-6) << "line " << i;
        }
        EXPECT_NEAR(baseline(plan.lines[first_lines]), ascent + 24.0 * first_lines + c.paragraph_gap, 1e-6)
            << "margins " << c.first_bottom << ", " << c.second_top;
        ASSERT_TRUE(plan.bounds.has_value());
        EXPECT_NEAR(plan.bounds->top(), plan.lines[0].offset.y() + plan.lines[0].line.y(), 1e-6);
    }
}

TEST(PhotoshopTextLayoutPlan, AutomaticLeadingFactorComesFromTheParagraph) {
    const double ascent = photoshop_ascender_fraction(test_font()) * 20.0;
    // A usable factor multiplies the 20-pixel size: 1.5 x 20 = 30. A factor that is too small, too
    // large or not a number falls back to 1.2, hence 24.
    const struct {
        double factor;
        double step;
    } cases[] = {{1.5, 30.0}, {0.005, 24.0}, {20.0, 24.0}, {std::numeric_limits<double>::quiet_NaN(), 24.0}};
    for (const auto& c : cases) {
        auto document = text_document(kLong, 150);
        QTextBlockFormat format;
        format.setProperty(kParagraphAutoLeadingProperty, c.factor);
        merge_block_format(*document, 0, format);
        const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*document, true);
        ASSERT_GT(plan.lines.size(), 1U);
        EXPECT_NEAR(baseline(plan.lines[1]) - baseline(plan.lines[0]), c.step, 1e-6) << c.factor;
        // The first baseline depends on the ascent alone; a leading of 30 must not push it down.
        EXPECT_NEAR(baseline(plan.lines[0]), ascent, 1e-6);
    }
}

TEST(PhotoshopTextLayoutPlan, PointTextKeepsTheDocumentsFirstBaseline) {
    auto document = text_document("first\nsecond", 0);
    const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*document, false);
    ASSERT_EQ(plan.lines.size(), 2U);
    // Point text starts at Qt's own first baseline instead of the ascender fraction used for a
    // box. The block's position can be left out of the sum because the first block begins at y 0.
    const QTextLine first = document->begin().layout()->lineAt(0);
    EXPECT_NEAR(baseline(plan.lines[0]), first.y() + first.ascent(), 1e-6);
    EXPECT_NEAR(baseline(plan.lines[1]) - baseline(plan.lines[0]), 24.0, 1e-6);
    // Positions count the paragraph separator too: "first" and its break take 0 to 5, so the
    // second block starts at 6.
    EXPECT_EQ(plan.lines[1].block_position, document->findBlockByNumber(1).position());
}

// Tracking of `tracking` thousandths of an em on the characters of a paragraph.
void track_paragraph(QTextDocument& document, int block_number, double tracking) {
    const QTextBlock block = document.findBlockByNumber(block_number);
    QTextCursor cursor(&document);
    cursor.setPosition(block.position());
    // length() includes the paragraph separator; the - 1 keeps the selection on this paragraph's
    // own characters.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    // Qt ignores the custom property when it places glyphs, so the same amount is also set as
    // letter spacing: 100 thousandths of 20 pixels puts 2 pixels after each character, the last
    // one included.
    format.setProperty(kTextTrackingProperty, tracking);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(tracking / 1000.0 * 20.0);
    cursor.mergeCharFormat(format);
    (void)document.documentLayout()->documentSize();
}

TEST(PhotoshopTextLayoutPlan, CentredPointLinesAlignOnTheirVisibleExtent) {
    // Qt aligns a line with its trailing 2-pixel gap included, so the visible glyphs sit too far
    // left. Centred text moves right by half the gap and right-aligned text by all of it, while
    // left-aligned and right-to-left lines stay put. When the long line carries the same gap, the
    // two already agree and neither moves.
    const struct {
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        bool track_long;
        double short_shift;  // trailing tracking is 2 pixels
    } cases[] = {
        {Qt::AlignHCenter, Qt::LeftToRight, false, 1.0},
        {Qt::AlignHCenter, Qt::LeftToRight, true, 0.0},
        {Qt::AlignRight, Qt::LeftToRight, false, 2.0},
        {Qt::AlignLeft, Qt::LeftToRight, false, 0.0},
        {Qt::AlignHCenter, Qt::RightToLeft, false, 0.0},
    };
    for (const auto& c : cases) {
        auto document = text_document("nnnn\nnnnnnnnnnnnn", 0, c.alignment);
        QTextBlockFormat direction;
        direction.setLayoutDirection(c.direction);
        merge_block_format(*document, 0, direction);
        merge_block_format(*document, 1, direction);
        track_paragraph(*document, 0, 100.0);
        if (c.track_long) {
            track_paragraph(*document, 1, 100.0);
        }
        const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*document, false);
        ASSERT_EQ(plan.lines.size(), 2U);
        const QAbstractTextDocumentLayout* layout = document->documentLayout();
        // The block's x already holds Qt's alignment; subtracting it below leaves just the
        // correction that the plan adds.
        const double short_x = layout->blockBoundingRect(document->findBlockByNumber(0)).x();
        const double long_x = layout->blockBoundingRect(document->findBlockByNumber(1)).x();
        EXPECT_NEAR(plan.lines[0].offset.x() - short_x, c.short_shift, 1e-6) << "alignment " << int(c.alignment);
        EXPECT_NEAR(plan.lines[1].offset.x() - long_x, 0.0, 1e-6);
    }
}

TEST(PhotoshopTextLayoutPlan, JustifiedBoxLastLineShiftsAndEarlierLinesDoNot) {
    auto document = text_document(kLong, 150, Qt::AlignJustify);
    QTextBlockFormat format;
    // The value 1 centres the last line, so its offset is half the room left over. With 100 pixels
    // of text in the 150-pixel line that would be 25.
    format.setProperty(kParagraphJustifyLastLineProperty, 1);
    merge_block_format(*document, 0, format);
    const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*document, true);
    ASSERT_GT(plan.lines.size(), 2U);
    for (std::size_t i = 0; i + 1 < plan.lines.size(); ++i) {
        EXPECT_EQ(plan.lines[i].offset.x(), 0.0);
    }
    const QTextLine last = plan.lines.back().line;
    // Guards the next check: a last line that nearly filled the box would shift by almost 0 and
    // prove nothing.
    EXPECT_GT(last.width() - last.naturalTextWidth(), 1.0);
    EXPECT_NEAR(plan.lines.back().offset.x(), 0.5 * (last.width() - last.naturalTextWidth()), 1e-6);
    // The point plan never shifts a justified last line.
    EXPECT_EQ(photoshop_text_layout_plan(*document, false).lines.back().offset.x(), 0.0);
}

TEST(BoxedTextRenderPlan, LinesBelowTheBoxStopThePlanWithHalfAPixelTolerance) {
    auto document = text_document(kLong, 150);
    const QTextLayout* layout = document->begin().layout();
    const int count = layout->lineCount();
    ASSERT_GT(count, 2);
    const QTextLine second = layout->lineAt(1);
    const double second_baseline = second.y() + second.ascent();
    // A line whose baseline lies more than half a pixel below the box bottom ends the plan. A
    // bottom 0.4 above the second baseline still keeps that line; 0.6 above drops it. The
    // unbounded rows have no such limit, but a line must still touch the area, and there a tall
    // frame enlarges the area enough to take in every line.
    const struct {
        double box_bottom;
        bool unbounded;
        std::optional<QRectF> frame;
        std::size_t lines;
        bool overflow;
    } cases[] = {
        {second_baseline - 0.4, false, std::nullopt, 2, true},  // the third line overflows
        {second_baseline - 0.6, false, std::nullopt, 1, true},
        // Unbounded never stops; lines below the area are still left out.
        {second_baseline - 0.6, true, std::nullopt, 2, false},
        {second_baseline - 0.6, true, QRectF(0, 0, 150, 10000), static_cast<std::size_t>(count), false},
        // A frame taller than the box does not move the limit.
        {second_baseline - 0.6, false, QRectF(0, 0, 150, 10000), 1, true},
        {1.0, false, std::nullopt, 1, true},  // the first line is kept however low it lies
        {10000.0, false, std::nullopt, static_cast<std::size_t>(count), false},
    };
    for (const auto& c : cases) {
        const BoxedTextRenderPlan plan =
            boxed_text_render_plan(*document, test_font(), QRectF(0, 0, 150, c.box_bottom), c.frame, c.unbounded);
        EXPECT_EQ(plan.lines.size(), c.lines) << "box bottom " << c.box_bottom;
        EXPECT_EQ(plan.overflow, c.overflow) << "box bottom " << c.box_bottom;
        for (const BoxTextLineRenderItem& item : plan.lines) {
            // Clips reach 2 pixels past the 150-pixel box on either side, from -2 to 152, and the
            // plan's bounds must cover these widened clips.
            EXPECT_TRUE(plan.bounds.contains(item.clip_rect));
            EXPECT_EQ(item.clip_rect.left(), -2.0);
            EXPECT_EQ(item.clip_rect.width(), 154.0);
        }
    }
}

TEST(BoxedTextRenderPlan, LinesOutsideTheAreaAreSkippedAndClipsStayAPixelHigh) {
    auto document = text_document(kLong, 150);
    const QTextLayout* layout = document->begin().layout();
    const int count = layout->lineCount();
    ASSERT_GT(count, 2);
    // An area that starts half a pixel below this top leaves the first line wholly outside. The
    // second line is cut but still touches the area, so count - 1 lines remain.
    const double second_top = layout->lineAt(1).y();
    // Starts as true, so the check fails unless the call itself writes false.
    bool overflow = true;
    const std::vector<BoxTextLineRenderItem> items = boxed_text_line_render_items(
        *document, QRectF(0, second_top + 0.5, 150, 1000), std::numeric_limits<double>::infinity(), 2, 2, 2, &overflow);
    ASSERT_EQ(items.size(), static_cast<std::size_t>(count - 1));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(items.front().line.lineNumber(), 1);
    // Paddings of -100 take away more than the line's height; the clip is then held at 1 pixel
    // instead of getting a negative height.
    const std::vector<BoxTextLineRenderItem> thin = boxed_text_line_render_items(
        *document, QRectF(0, 0, 150, 1000), std::numeric_limits<double>::infinity(), -100, -100, 0);
    ASSERT_FALSE(thin.empty());
    EXPECT_EQ(thin.front().clip_rect.height(), 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero width, a NaN edge or an infinite height makes the area unusable, and the result is no
    // items at all.
    for (const QRectF& bad : {QRectF(0, 0, 0, 10), QRectF(nan, 0, 10, 10), QRectF(0, 0, 10, std::numeric_limits<double>::infinity())}) {
        EXPECT_TRUE(boxed_text_line_render_items(*document, bad, 100, 2, 2, 2).empty());
    }
}

TEST(BoxedTextRenderPlan, OverflowRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The baseline is 80 + 15 = 95 and the limit is bottom + 0.5. A bottom of 94.4 gives 94.9, so
    // the line overflows; 94.6 gives 95.1 and it fits. The first line never overflows, and a NaN
    // in any of the three numbers counts as no overflow.
    const struct {
        double top, ascent, bottom;
        bool first, overflows;
    } cases[] = {
        {80, 15, 94.4, false, true}, {80, 15, 94.6, false, false}, {80, 15, 10, true, false},
        {nan, 15, 10, false, false}, {80, nan, 10, false, false},  {80, 15, nan, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box_text_line_overflows_frame(c.top, c.ascent, c.bottom, c.first), c.overflows) << c.bottom;
    }
}

TEST(GlyphInk, OutlinesFauxItalicAndShiftsGrowTheInk) {
    auto plain = text_document("Hag", 0);
    const QRectF ink = document_glyph_ink_rect(*plain);
    ASSERT_FALSE(ink.isEmpty());
    const QTextLine line = plain->begin().layout()->lineAt(0);
    EXPECT_LT(ink.top(), line.y() + line.ascent() - 10);
    EXPECT_GT(ink.bottom(), line.y() + line.ascent() + 2);  // the descender of "g"

    // Each call starts from a fresh document, so styles do not pile up, and merging keeps the
    // 20-pixel face.
    const auto styled = [&](const QTextCharFormat& format) {
        auto document = text_document("Hag", 0);
        QTextCursor cursor(document.get());
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(format);
        (void)document->documentLayout()->documentSize();
        return document_glyph_ink_rect(*document);
    };
    QTextCharFormat outline;
    // A pen is centred on the glyph outline, so a width of 2 adds 1 pixel on each side.
    outline.setTextOutline(QPen(Qt::black, 2.0));
    const QRectF outlined = styled(outline);
    EXPECT_NEAR(outlined.left(), ink.left() - 1.0, 1e-6);
    EXPECT_NEAR(outlined.right(), ink.right() + 1.0, 1e-6);
    EXPECT_NEAR(outlined.top(), ink.top() - 1.0, 1e-6);
    EXPECT_NEAR(outlined.bottom(), ink.bottom() + 1.0, 1e-6);

    QTextCharFormat italic;
    italic.setProperty(kTextFauxItalicProperty, true);
    const QRectF slanted = styled(italic);
    // Slanting moves what lies below the baseline to the left. The allowance is the font's whole
    // descent times 0.2126, not the depth of the glyphs present, and the right edge gets none.
    EXPECT_NEAR(slanted.left(), ink.left() - QFontMetricsF(test_font()).descent() * 0.2126, 1e-6);
    EXPECT_EQ(slanted.right(), ink.right());

    QTextCharFormat shifted;
    // A positive shift raises the text, yet the bottom edge stays: the rectangle grows to take in
    // the raised ink and still covers the unshifted place.
    shifted.setProperty(kTextBaselineShiftProperty, 5.0);
    const QRectF raised = styled(shifted);
    EXPECT_NEAR(raised.top(), ink.top() - 5.0, 1e-6);
    EXPECT_EQ(raised.bottom(), ink.bottom());

    auto spaces = text_document("   ", 0);
    EXPECT_TRUE(document_glyph_ink_rect(*spaces).isNull());
    const PhotoshopTextLayoutPlan plan = photoshop_text_layout_plan(*plain, false);
    // Measuring through the plan's lines must match the whole-document result exactly, with no
    // tolerance. `plain` has to be alive here because those lines refer to its layout.
    EXPECT_EQ(line_items_glyph_ink_rect(*plain, plan.lines), ink);
}

}  // namespace
}  // namespace velmor::ui
