/*
 * Checks functions that change fonts, widths, spacing and paragraph formats across a Qt text
 * document, along with the marking of program-made edits in its undo history. A typical test
 * builds a small document with pixel_format and append, runs one function on it, then reads single
 * characters back through format_at. Tests share no documents, but their expectations are tied to
 * character positions, so lengthening a literal such as "eleven" shifts the positions checked
 * later in that test. Several results are measured with real font metrics and so depend on the
 * fonts installed.
 */
#include "ui/text/text_document_formatting.h"

#include "ui/dialogs/dialog_utils.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>
#include <limits>

#include "support/qt_print.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// FontPropertiesAll stores unset font properties as well, with their default values. Callers
// therefore add letter spacing or families after this call, so that their values replace the
// defaults.
QTextCharFormat pixel_format(int pixels) {
    QTextCharFormat format;
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    return format;
}

// Inserts `text` with `format` at the end of the document.
void append(QTextDocument& document, const QString& text, const QTextCharFormat& format) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
}

// QTextCursor::charFormat describes the character before the cursor, hence the step one past
// `position`. At the start of a non-empty block Qt reports the character after the cursor instead.
// The cast is needed because a cursor takes a non-const document; nothing is modified here.
QTextCharFormat format_at(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(ProgrammaticTextEdit, AChangeIsOneMarkedStep) {
    QTextDocument fresh;
    {
        // The inner scope ends the edit before the checks run, since its effect on the undo
        // history is complete only once the object is destroyed.
        ProgrammaticTextEdit edit(fresh);
        append(fresh, "typed by the program", {});
    }
    EXPECT_FALSE(fresh.isUndoAvailable());
    EXPECT_EQ(programmatic_text_edit_serial(fresh), 1);

    QTextDocument edited;
    append(edited, "user text", {});
    // The count is taken as a baseline, so the later checks do not depend on how many steps Qt
    // records for typing.
    const int steps = edited.availableUndoSteps();
    ASSERT_GT(steps, 0);
    {
        ProgrammaticTextEdit edit(edited);
        QTextCursor cursor(&edited);
        cursor.select(QTextCursor::Document);
        // A format change and an insertion are made inside one edit, to show that different kinds
        // of change still collapse into one undo step.
        cursor.mergeCharFormat(pixel_format(30));
        append(edited, " more", {});
    }
    EXPECT_EQ(programmatic_text_edit_serial(edited), 1);
    edited.undo();  // one step takes back the change and its mark
    EXPECT_EQ(programmatic_text_edit_serial(edited), 0);
    EXPECT_EQ(edited.toPlainText(), QString("user text"));
    EXPECT_EQ(edited.availableUndoSteps(), steps);

    {
        // An edit that changes nothing must leave no mark. The undo just made left a redo step,
        // and recording any new change would discard it, so the redo check below catches even a
        // stray mark.
        ProgrammaticTextEdit nothing(edited);
    }
    EXPECT_EQ(programmatic_text_edit_serial(edited), 0);
    EXPECT_EQ(edited.availableUndoSteps(), steps);
    EXPECT_TRUE(edited.isRedoAvailable());
}

TEST(TextDocumentFormatZoom, OnlyPositiveFiniteZoomsCount) {
    QTextDocument document;
    EXPECT_FALSE(text_document_format_zoom(document).has_value());
    // Zero, negative and infinite zooms all read back as no value, so a caller never gets a factor
    // it cannot scale by.
    for (const double bad : {0.0, -2.0, std::numeric_limits<double>::infinity()}) {
        set_text_document_format_zoom(document, bad);
        EXPECT_FALSE(text_document_format_zoom(document).has_value()) << bad;
    }
    set_text_document_format_zoom(document, 1.5);
    EXPECT_EQ(text_document_format_zoom(document), 1.5);
}

TEST(ScaleFontSize, PixelAndPointSizes) {
    QFont pixels;
    pixels.setPixelSize(11);
    scale_font_size(pixels, 1.5);
    EXPECT_EQ(pixels.pixelSize(), 17);  // 16.5 rounds away from zero
    // Each call continues from the previous result: 17 × 0.0001 is far below one pixel, so the
    // size stops at 1. NaN then leaves that 1 alone.
    scale_font_size(pixels, 0.0001);
    EXPECT_EQ(pixels.pixelSize(), 1);
    scale_font_size(pixels, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(pixels.pixelSize(), 1);
    QFont points;
    points.setPointSizeF(10.0);
    scale_font_size(points, 0.25);
    EXPECT_DOUBLE_EQ(points.pointSizeF(), 2.5);
    // 2.5 × 0.1 would be 0.25 points, so the lower limit of 1 point applies.
    scale_font_size(points, 0.1);
    EXPECT_DOUBLE_EQ(points.pointSizeF(), 1.0);
}

TEST(ScaleDocumentFontSizes, SizesExactSizesTrackingMarginsAndSeparators) {
    QTextDocument document;
    append(document, "eleven", pixel_format(11));
    QTextCharFormat exact = pixel_format(13);
    exact.setProperty(kTextExactSizeProperty, 10.5);
    exact.setProperty(kTextVerticalScaleProperty, 1.2);
    exact.setProperty(kTextBaselineShiftProperty, 3.0);
    exact.setProperty(kTextLeadingProperty, 14.0);
    append(document, "exact", exact);
    QTextCharFormat tracked = pixel_format(20);
    tracked.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    // Spacing starts at zero, so a non-zero result after scaling must come from the tracking
    // property and not from multiplying the old spacing.
    tracked.setFontLetterSpacing(0.0);
    tracked.setProperty(kTextTrackingProperty, 50.0);
    tracked.setProperty(kTextExactSizeProperty, 20.0);
    tracked.setProperty(kTextHorizontalScaleProperty, 0.5);
    append(document, "tracked", tracked);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat margins;
    margins.setLeftMargin(10);
    // The second argument is the character format of the paragraph separator, which has to be
    // scaled along with the visible text.
    cursor.insertBlock(margins, pixel_format(9));
    append(document, "second", pixel_format(9));

    QTextDocument unchanged;
    unchanged.setHtml(document.toHtml());
    // A factor this close to 1 leaves the size alone: 11 × 1.00005 still rounds to 11. A separate
    // document is used so that the doubling below starts from the original sizes.
    scale_document_font_sizes(unchanged, 1.00005);
    EXPECT_EQ(format_at(unchanged, 0).font().pixelSize(), 11);

    // The first paragraph has 6 + 5 + 7 = 18 characters and length() also counts the separator,
    // giving 18 here. By the same count "exact" starts at 6 and "tracked" at 11.
    const int separator = document.begin().length() - 1;
    scale_document_font_sizes(document, 2.0);
    EXPECT_EQ(format_at(document, 0).font().pixelSize(), 22);
    const QTextCharFormat scaled_exact = format_at(document, 6);
    EXPECT_DOUBLE_EQ(scaled_exact.doubleProperty(kTextExactSizeProperty), 21.0);
    // The pixel size is derived from the exact size and the vertical scale: 10.5 × 2 × 1.2 = 25.2,
    // rounded to 25. Doubling the stored 13 pixels would give 26.
    EXPECT_EQ(scaled_exact.font().pixelSize(), 25);
    EXPECT_DOUBLE_EQ(scaled_exact.doubleProperty(kTextBaselineShiftProperty), 6.0);
    EXPECT_DOUBLE_EQ(scaled_exact.doubleProperty(kTextLeadingProperty), 28.0);
    const QTextCharFormat scaled_tracking = format_at(document, 11);
    // Tracking counts thousandths of the font size and follows the horizontal scale: 50 / 1000 ×
    // 40 × 0.5 = 1.0.
    EXPECT_DOUBLE_EQ(scaled_tracking.fontLetterSpacing(), 1.0);
    EXPECT_EQ(format_at(document, separator).font().pixelSize(), 18);
    EXPECT_EQ(document.begin().next().charFormat().font().pixelSize(), 18);
    EXPECT_DOUBLE_EQ(document.begin().next().blockFormat().leftMargin(), 20.0);
    // Scaling must not add a margin property to a paragraph that had none.
    EXPECT_FALSE(document.begin().blockFormat().hasProperty(QTextFormat::BlockLeftMargin));
}

TEST(StretchForAdvanceRatio, CandidatesAndRefusals) {
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    for (const double bad : {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        QFont copy = font;
        // A ratio that is zero or not finite gives no target to compare with, so the proposed
        // stretch is applied as it is.
        set_stretch_for_advance_ratio(copy, bad, 123);
        EXPECT_EQ(copy.stretch(), 123) << bad;
    }
    QFont same = font;
    set_stretch_for_advance_ratio(same, 1.21, 110);
    EXPECT_EQ(same.stretch(), 110);
    // The proposal 150 for a ratio of 1.21 is farther from the target advance
    // than the candidate 110 when stretching scales the advance.
    QFont chosen = font;
    set_stretch_for_advance_ratio(chosen, 1.21, 150);
    const double base = QFontMetricsF(font).horizontalAdvance('H');
    const double got = QFontMetricsF(chosen).horizontalAdvance('H');
    QFont proposed = font;
    proposed.setStretch(150);
    // For a stretch that scales the advance directly, 110 misses the target by 0.11 of the base
    // width and 150 by 0.29. Advances are measured because fonts may respond differently, and
    // equality is allowed in case the proposal itself wins.
    EXPECT_LE(std::fabs(got - 1.21 * base), std::fabs(QFontMetricsF(proposed).horizontalAdvance('H') - 1.21 * base));
}

TEST(ScaleFontWidth, WiderFontsAdvanceFarther) {
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    const double before = QFontMetricsF(font).horizontalAdvance('H');
    QFont wider = font;
    scale_font_width(wider, 1.5);
    // 122 is 100 times the square root of 1.5. It meets the next check only where the advance
    // grows by about 1.22 squared, or 1.49; a plain 1.22 would fall outside the tolerance of 0.2.
    EXPECT_TRUE(wider.stretch() == 150 || wider.stretch() == 122) << wider.stretch();
    EXPECT_NEAR(QFontMetricsF(wider).horizontalAdvance('H') / before, 1.5, 0.2);
    QFont widest = font;
    scale_font_width(widest, 9.0);
    // A factor of 9 would ask for a stretch of 900, so this checks the upper limit.
    EXPECT_LE(widest.stretch(), 400);
    QFont kept = font;
    scale_font_width(kept, 1.00001);
    // Compared with the font's own value because a font without a set stretch does not report 100.
    EXPECT_EQ(kept.stretch(), font.stretch());

    QTextDocument document;
    append(document, "wide", pixel_format(20));
    scale_document_font_widths(document, 2.0);
    EXPECT_GT(format_at(document, 0).font().stretch(), 100);
}

TEST(CopyTextDocumentFormats, UserPropertiesSurvive) {
    QTextDocument document;
    QTextCharFormat caps = pixel_format(12);
    caps.setProperty(kTextCapsProperty, 1);
    append(document, "caps", caps);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat justified;
    set_paragraph_alignment(justified, "justifyAll");
    cursor.insertBlock(justified, caps);
    append(document, "next", pixel_format(14));

    QTextDocument through_html;
    through_html.setHtml(document.toHtml());
    // Shows why a dedicated copy function is needed: a round trip through HTML drops the custom
    // property.
    EXPECT_FALSE(format_at(through_html, 0).hasProperty(kTextCapsProperty));

    const std::unique_ptr<QTextDocument> copy = copy_text_document_formats(document);
    EXPECT_EQ(copy->toPlainText(), document.toPlainText());
    EXPECT_EQ(format_at(*copy, 0).intProperty(kTextCapsProperty), 1);
    EXPECT_EQ(copy->begin().next().charFormat().intProperty(kTextCapsProperty), 1);  // the separator
    // "caps" fills positions 0 to 3 and the separator is 4, so 5 is the first letter of "next".
    EXPECT_EQ(format_at(*copy, 5).font().pixelSize(), 14);
    EXPECT_EQ(paragraph_alignment_name(copy->begin().next().blockFormat()), QString("justifyAll"));
    EXPECT_FALSE(normalized_rich_text_html(document).isEmpty());
}

TEST(FauxBold, OutlineAndSpacingFollowTheSize) {
    const struct {
        int pixels;
        // Spacing is 0.027 of the pixel size: 2.7 at 100 pixels and 0.54 at 20. The outline width
        // matches it at 20 but is held to 1.0 at 100.
        double width;
        double spacing;
    } cases[] = {{100, 1.0, 2.7}, {20, 0.54, 0.54}};
    for (const auto& c : cases) {
        QTextDocument document;
        QTextCharFormat format = pixel_format(c.pixels);
        format.setProperty(kTextFauxBoldProperty, true);
        format.setForeground(QColor("#336699"));
        append(document, "bold", format);
        append(document, "plain", pixel_format(c.pixels));
        apply_faux_bold_to_document(document);
        const QTextCharFormat bold = format_at(document, 0);
        EXPECT_NEAR(bold.textOutline().widthF(), c.width, 1e-9);
        // The outline takes the text colour, so it thickens the letters instead of drawing a
        // visible border.
        EXPECT_EQ(bold.textOutline().color(), QColor("#336699"));
        EXPECT_EQ(bold.textOutline().joinStyle(), Qt::RoundJoin);
        EXPECT_NEAR(bold.fontLetterSpacing(), c.spacing, 1.0 / 64);  // fonts keep 1/64 pixel
        EXPECT_EQ(bold.fontLetterSpacingType(), QFont::AbsoluteSpacing);
        // Position 5 lies inside "plain", which lacks the property and must stay without an
        // outline.
        EXPECT_EQ(format_at(document, 5).textOutline().style(), Qt::NoPen);
    }
}

TEST(FontFamilies, FaceNamesResolveAndMissingFamiliesAreSubstituted) {
    QTextDocument document;
    QTextCharFormat face = pixel_format(12);
    // A face name given as a family must be split into the real family and a style name.
    face.setFontFamilies({"DejaVu Sans Bold"});
    append(document, "face", face);
    resolve_document_font_styles(document);
    const QFont resolved = format_at(document, 0).font();
    EXPECT_EQ(resolved.families(), QStringList{"DejaVu Sans"});
    EXPECT_EQ(resolved.styleName(), QString("Bold"));

    QTextDocument missing;
    QTextCharFormat absent = pixel_format(12);
    // The display family and Qt's family list are both set to the same name. The checks rely on
    // Helvetica not being installed.
    set_text_display_family(absent, "Helvetica");
    absent.setFontFamilies({"Helvetica"});
    append(missing, "Hello", absent);
    QTextCursor cursor(&missing);
    cursor.movePosition(QTextCursor::End);
    // An empty paragraph has no characters, so its font lives only in the block's character format
    // and would be missed by code that walks text alone.
    cursor.insertBlock(QTextBlockFormat(), absent);  // an empty last paragraph
    substitute_missing_document_font_families(missing, nullptr);
    const QString substitute = text_display_family_from_format(format_at(missing, 0), {});
    EXPECT_NE(substitute, QString("Helvetica"));
    EXPECT_TRUE(available_text_family_match(substitute).has_value()) << substitute.toStdString();
    EXPECT_EQ(text_display_family_from_format(missing.lastBlock().charFormat(), {}), substitute);

    QTextDocument chosen;
    append(chosen, "Hello", absent);
    QHash<QString, QString> table;
    // An entry in the caller's table decides the substitute; without a table, as above, an
    // available family is picked.
    table.insert(text_font_replacement_key("Helvetica"), "DejaVu Serif");
    substitute_missing_document_font_families(chosen, &table);
    EXPECT_EQ(text_display_family_from_format(format_at(chosen, 0), {}), QString("DejaVu Serif"));

    QTextDocument itself;
    append(itself, "Hello", absent);
    // insert replaces the previous entry for this key. The family now maps to itself apart from
    // letter case, and the original name is kept.
    table.insert(text_font_replacement_key("Helvetica"), "helvetica");
    substitute_missing_document_font_families(itself, &table);
    EXPECT_EQ(text_display_family_from_format(format_at(itself, 0), {}), QString("Helvetica"));
}

}  // namespace
}  // namespace velmor::ui
