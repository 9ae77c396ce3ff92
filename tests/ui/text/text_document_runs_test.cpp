/*
 * Checks that character and paragraph formatting survives the trip from tab-separated run text
 * into a QTextDocument and back. document_from applies run texts to a plain document, format_at
 * reads the character formats that result, and the two writers turn the document into text again
 * for comparison. A run text is a version header followed by one line per run, which begins with a
 * start position and a length. Character and paragraph runs are separate texts with separate
 * version numbers. Further cases cover unusable lines, clamped sizes, scaling and a locale with a
 * decimal comma.
 */
#include "ui/text/text_document_runs.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "support/comma_decimal_locale.h"
#include "support/qt_print.h"
#include "ui/fonts/text_family_match.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {
namespace {

TextToolSettings dejavu(int size = 20) {
    TextToolSettings settings;
    settings.family = "DejaVu Sans";
    settings.size = size;
    return settings;
}

// The size is set in pixels, so it does not depend on the screen resolution and the fallback test
// can expect exactly 20 * 1.5 = 30.
QFont base_font() {
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    return font;
}

QTextCharFormat format_at(QTextDocument& document, int position) {
    QTextCursor cursor(&document);
    // QTextCursor::charFormat() describes the character before the cursor, so the cursor has to
    // stand one past the wanted character: position 0 is read with the cursor at 1.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// A document of `text` read from the run texts as a renderer reads them.
std::unique_ptr<QTextDocument> document_from(const QString& text, const QString& runs, const QString& paragraphs = {}) {
    auto document = std::make_unique<QTextDocument>();
    // The text has to go in first. Runs address character positions in it, and setPlainText
    // replaces the whole content, formats included.
    document->setPlainText(text);
    apply_velmor_text_runs_to_document(*document, runs, base_font(), Qt::black, 1.0, 3);
    apply_paragraph_runs_to_document(*document, paragraphs, 1.0);
    return document;
}

TEST(TextDocumentRuns, EmptyDocument) {
    QTextDocument empty;
    EXPECT_EQ(rich_text_runs_from_document(empty, dejavu(), Qt::black), QString("v1"));
    // Even an empty QTextDocument has one block, so one paragraph line of length 0 is written with
    // the default values, while the character runs above consist of the header alone.
    EXPECT_EQ(paragraph_runs_from_document(empty), QString("v4\n0\t0\tleft\t0\t0\t0\t0\t0\t1.2\tltr"));
}

TEST(TextDocumentRuns, WholeSizesStayV1AndFractionalOnesNeedV3) {
    const auto plain = document_from("Hello", "v1\n0\t5\t24\t0\t0\t#336699\tDejaVu%20Sans");
    EXPECT_EQ(rich_text_runs_from_document(*plain, dejavu(), Qt::black),
              QString("v1\n0\t5\t24\t0\t0\t#336699\tDejaVu%20Sans"));
    // The header holds for the whole text, so both runs carry the eleven v3 columns although only
    // the first has a fractional size. The eighth column is the leading, either "auto" or a number
    // such as 30.
    const auto fractional = document_from("Hello", "v3\n0\t2\t12.5\t1\t0\t#000000\tDejaVu%20Sans\tauto\t0\t1\t1\n"
                                                   "2\t3\t24\t0\t1\t#000000\tDejaVu%20Sans\t30\t0\t1\t1");
    EXPECT_EQ(rich_text_runs_from_document(*fractional, dejavu(), Qt::black),
              QString("v3\n0\t2\t12.5\t1\t0\t#000000\tDejaVu%20Sans\tauto\t0\t1\t1\n"
                      "2\t3\t24\t0\t1\t#000000\tDejaVu%20Sans\t30\t0\t1\t1"));
    EXPECT_TRUE(format_at(*fractional, 0).boolProperty(kTextAutoLeadingProperty));
    // QFont takes whole pixel sizes only, so 12.5 becomes 13 in the font. The exact size is kept
    // in a property beside it; without that the writer would have only 13 to go by.
    EXPECT_EQ(format_at(*fractional, 0).font().pixelSize(), 13);
    EXPECT_DOUBLE_EQ(format_at(*fractional, 0).doubleProperty(kTextExactSizeProperty), 12.5);
    EXPECT_DOUBLE_EQ(format_at(*fractional, 3).doubleProperty(kTextLeadingProperty), 30.0);
}

TEST(TextDocumentRuns, NumbersIgnoreACommaDecimalLocale) {
    // Under such a locale, C functions like strtod stop at the point and would read 12.5 as 12,
    // and printf would write "12,5". Both directions therefore have to use number conversion that
    // ignores the locale.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    const QString runs = "v3\n0\t5\t12.5\t0\t0\t#000000\tDejaVu%20Sans\t14.25\t-20.5\t1\t1";
    const auto document = document_from("Hello", runs, "v3\n0\t5\tleft\t1.5\t0\t0\t0\t0\t1.25");
    EXPECT_DOUBLE_EQ(format_at(*document, 0).doubleProperty(kTextExactSizeProperty), 12.5);
    EXPECT_EQ(rich_text_runs_from_document(*document, dejavu(), Qt::black), runs);
    // The nine columns read under v3 come back as v4, because the writer adds the direction as a
    // tenth column.
    EXPECT_EQ(paragraph_runs_from_document(*document), QString("v4\n0\t5\tleft\t1.5\t0\t0\t0\t0\t1.25\tltr"));
}

TEST(TextDocumentRuns, EveryColumnRoundTrips) {
    // Counted from 1, column 8 is the leading, 9 the tracking, 13 the style name, 15 rotate roman,
    // 16 the baseline shift and 17 a comma-separated list of character styles. The values differ
    // from the defaults where a column is checked, so a column that was dropped or swapped shows
    // up in the final comparison.
    const QString runs =
        "v9\n0\t4\t20\t0\t0\t#ff0000\tDejaVu%20Sans\tauto\t50\t1\t1\t1\tBold%20Oblique\t1\t2\t3\t"
        "smallcaps,superscript,kern:optical";
    const auto document = document_from("Abcd", runs);
    const QTextCharFormat format = format_at(*document, 1);
    EXPECT_TRUE(format.boolProperty(kTextFauxBoldProperty));
    EXPECT_TRUE(format.boolProperty(kTextFauxItalicProperty));
    EXPECT_TRUE(format.boolProperty(kTextRotateRomanProperty));
    EXPECT_EQ(format.stringProperty(kTextStyleNameProperty), QString("Bold Oblique"));
    EXPECT_DOUBLE_EQ(format.doubleProperty(kTextBaselineShiftProperty), 3.0);
    EXPECT_DOUBLE_EQ(format.fontLetterSpacing(), 1.0);  // 20 * 50 / 1000
    EXPECT_EQ(text_character_styles_from_format(format).caps, 1);
    EXPECT_EQ(rich_text_runs_from_document(*document, dejavu(), Qt::black), runs);

    // Rotate roman is set only by "2".
    const auto one = document_from("Abcd", "v7\n0\t4\t20\t0\t0\t#ff0000\tDejaVu%20Sans\tauto\t0\t1\t1\t0\t\t0\t1");
    EXPECT_FALSE(format_at(*one, 1).boolProperty(kTextRotateRomanProperty));
}

TEST(TextDocumentRuns, ReadersGoByColumnCount) {
    // The header says v2, yet the line has eleven columns, as many as the v3 lines above. Leading
    // and tracking must still be read, so the columns present decide and not the version number.
    const auto document = document_from("Hello", "v2\n0\t5\t20\t0\t0\t#000000\tDejaVu%20Sans\tauto\t50\t1\t1");
    EXPECT_TRUE(format_at(*document, 0).boolProperty(kTextAutoLeadingProperty));
    EXPECT_DOUBLE_EQ(format_at(*document, 0).doubleProperty(kTextTrackingProperty), 50.0);
}

TEST(TextDocumentRuns, UnusableLinesAreSkippedAndSizesClamped) {
    // Only the last line is usable. Its 99 characters from position 3 are cut at the end of
    // "Hello", which leaves positions 3 and 4, and its size is brought down to the maximum. The
    // fifth line has a start too large for a 32-bit int.
    const auto document = document_from("Hello",
                                        "v1\n"
                                        "9\t2\t40\t0\t0\t#ff0000\tDejaVu%20Sans\n"   // starts past the end
                                        "0\t0\t40\t0\t0\t#ff0000\tDejaVu%20Sans\n"   // empty
                                        "0\t5\tinf\t0\t0\t#ff0000\tDejaVu%20Sans\n"  // no size
                                        "0\t5\t30\t0\t0\t#ff0000\n"                  // six columns
                                        "99999999999\t1\t30\t0\t0\t#ff0000\tDejaVu%20Sans\n"
                                        "3\t99\t1e300\t0\t0\t#00ff00\tDejaVu%20Sans");
    // One usable run is enough to keep the fallback away: the default black is not filled in for
    // the characters that no run covers.
    for (int position = 0; position < 3; ++position) {
        EXPECT_FALSE(format_at(*document, position).hasProperty(QTextFormat::ForegroundBrush)) << position;
    }
    EXPECT_EQ(format_at(*document, 4).font().pixelSize(), kMaximumTextPixelSize);
    EXPECT_EQ(format_at(*document, 4).foreground().color(), QColor(Qt::green));

    // Without a usable run the base font and the default colour cover the text.
    QTextDocument fallback;
    fallback.setPlainText("Hello");
    apply_velmor_text_runs_to_document(fallback, "v1\n0\t5\tnan\t0\t0\t#ff0000\tDejaVu%20Sans", base_font(),
                                       QColor(), 1.5, 0);
    // The scale applies to the base font too, 20 * 1.5 = 30. The invalid QColor ends up as black,
    // and the last argument, 0 here, goes with a font that is not antialiased.
    EXPECT_EQ(format_at(fallback, 2).font().pixelSize(), 30);
    EXPECT_EQ(format_at(fallback, 2).foreground().color(), QColor(Qt::black));
    EXPECT_EQ(format_at(fallback, 2).font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST(TextDocumentRuns, SeparatorsCarryTheirParagraphsFormat) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red;
    red.setFont(base_font(), QTextCharFormat::FontPropertiesAll);
    red.setForeground(QColor(Qt::red));
    cursor.insertText("ab", red);
    QTextCharFormat blue = red;
    blue.setForeground(QColor(Qt::blue));
    cursor.insertBlock(QTextBlockFormat(), blue);  // an empty paragraph whose own format is blue
    cursor.insertBlock(QTextBlockFormat(), red);
    cursor.insertText("c", red);
    // Position 2 is the separator that ends "ab" and position 3 the one that ends the empty
    // paragraph, so they are red and blue. A run stops at its paragraph's end: positions 0 to 2
    // are all red but stay two lines.
    EXPECT_EQ(rich_text_runs_from_document(document, dejavu(), Qt::black),
              QString("v1\n0\t2\t20\t0\t0\t#ff0000\tDejaVu%20Sans\n2\t1\t20\t0\t0\t#ff0000\tDejaVu%20Sans\n"
                      "3\t1\t20\t0\t0\t#0000ff\tDejaVu%20Sans\n4\t1\t20\t0\t0\t#ff0000\tDejaVu%20Sans"));
}

TEST(TextDocumentRuns, FamiliesAndStylesSurviveEncoding) {
    TextCharacterStyles none;
    // The family contains a tab, which would split the column if it were not written as %09.
    // Letters beyond ASCII are encoded as UTF-8 bytes, so é becomes %C3%A9.
    const QString runs = "v5\n0\t3\t20\t0\t0\t#000000\tNo%20Such%09Font%C3%A9\tauto\t0\t1\t1\t0\tHeavy%20%C3%89";
    const auto document = document_from("abc", runs);
    EXPECT_EQ(text_display_family_from_format(format_at(*document, 0), {}), QString::fromUtf8("No Such\tFonté"));
    EXPECT_EQ(format_at(*document, 0).stringProperty(kTextStyleNameProperty), QString::fromUtf8("Heavy É"));
    EXPECT_EQ(rich_text_runs_from_document(*document, dejavu(), Qt::black), runs);
}

TEST(TextDocumentParagraphRuns, ReadAndWrittenByColumns) {
    // A paragraph's length includes its separator: "one" takes 0 to 3, which is length 4, and
    // "two" starts at 4 with length 3 because no separator follows. A "-" in the last column means
    // no run settings, and "auto" leaves the block without a direction.
    const QString paragraphs =
        "v6\n0\t4\tjustifyCenter\t5\t10\t0\t2\t0\t1.5\trtl\t0\thyphenate\n4\t3\tright\t0\t0\t0\t0\t0\t1.2\tauto\t1\t-";
    const auto document = document_from("one\ntwo", {}, paragraphs);
    const QTextBlockFormat first = document->begin().blockFormat();
    EXPECT_EQ(paragraph_alignment_name(first), QString("justifyCenter"));
    EXPECT_EQ(first.layoutDirection(), Qt::RightToLeft);
    EXPECT_DOUBLE_EQ(first.textIndent(), 5.0);
    EXPECT_DOUBLE_EQ(first.leftMargin(), 10.0);
    EXPECT_DOUBLE_EQ(first.topMargin(), 2.0);
    EXPECT_DOUBLE_EQ(first.doubleProperty(kParagraphAutoLeadingProperty), 1.5);
    EXPECT_EQ(first.intProperty(kParagraphLastLineProperty), 0);
    EXPECT_EQ(first.stringProperty(kParagraphRunSettingsProperty), QString("hyphenate"));
    const QTextBlockFormat second = document->begin().next().blockFormat();
    EXPECT_FALSE(second.hasProperty(QTextFormat::LayoutDirection));
    EXPECT_FALSE(second.hasProperty(kParagraphRunSettingsProperty));
    // A paragraph read without a direction is written as left to right.
    QString written = paragraphs;
    written.replace("\tauto\t", "\tltr\t");
    EXPECT_EQ(paragraph_runs_from_document(*document), written);

    QTextDocument plain;
    plain.setPlainText("a\nb");
    EXPECT_EQ(paragraph_runs_from_document(plain),
              QString("v4\n0\t2\tleft\t0\t0\t0\t0\t0\t1.2\tltr\n2\t1\tleft\t0\t0\t0\t0\t0\t1.2\tltr"));
    // The unknown alignment reads back as left. The start past the end and the start that is no
    // number change nothing, and the valid last line still applies after them.
    apply_paragraph_runs_to_document(plain, "v1\n0\t2\tmiddle\n9\t1\tright\nx\t1\tright\n2\t1\tcenter", 1.0);
    EXPECT_EQ(paragraph_alignment_name(plain.begin().blockFormat()), QString("left"));
    EXPECT_EQ(paragraph_alignment_name(plain.lastBlock().blockFormat()), QString("center"));
}

TEST(TextDocumentRuns, ScaleMultipliesSizesLeadingAndShift) {
    QTextDocument document;
    document.setPlainText("Hi");
    apply_velmor_text_runs_to_document(document,
                                       "v8\n0\t2\t10\t0\t0\t#000000\tDejaVu%20Sans\t12\t0\t1\t1\t0\t\t0\t0\t2",
                                       base_font(), Qt::black, 2.0, 3);
    const QTextCharFormat format = format_at(document, 0);
    EXPECT_EQ(format.font().pixelSize(), 20);
    EXPECT_DOUBLE_EQ(format.doubleProperty(kTextLeadingProperty), 24.0);
    EXPECT_DOUBLE_EQ(format.doubleProperty(kTextBaselineShiftProperty), 4.0);
    // Qt takes the baseline offset as a percentage of the font height, so the scaled shift of 4 at
    // 20 pixels gives 4 / 20 * 100 = 20.
    EXPECT_DOUBLE_EQ(format.baselineOffset(), 20.0);
    QTextDocument negative;
    negative.setPlainText("Hi");
    apply_velmor_text_runs_to_document(negative, "v1\n0\t2\t10\t0\t0\t#000000\tDejaVu%20Sans", base_font(), Qt::black,
                                       -3.0, 3);
    // 10 * -3 would be negative, a size QFont does not accept, so the result is held at 1 pixel.
    EXPECT_EQ(format_at(negative, 0).font().pixelSize(), 1);
}

}  // namespace
}  // namespace velmor::ui
