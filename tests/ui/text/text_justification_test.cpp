/*
 * Lays out one-paragraph justified documents at chosen widths and checks the word spacing written
 * into their character formats, the shift of their last line and the test for joining scripts. A
 * helper builds and lays out each document, the function under test edits it, and a second helper
 * reads the spacing back from the fragments. Line starts are recorded before an edit so that they
 * can be compared after it. The expected numbers rest on real glyph widths, so the named fonts
 * must be installed.
 */
#include "ui/text/text_justification.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

#include "support/qt_print.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// The tests fill this positionally as {text, family, mode, direction}, so the fields must keep
// their order. The text has no line breaks, because the helpers look at the first block alone.
struct Paragraph {
    QString text;
    const char* family = "Liberation Sans";
    int justify_last_line = 0;  // 0 start, 1 centre, 2 end, 3 all
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// A justified one-paragraph document in a 20-pixel face, without margins.
std::unique_ptr<QTextDocument> justified_document(const Paragraph& paragraph, double width) {
    auto document = std::make_unique<QTextDocument>();
    // With no margin the text width is also the line width, so a width of natural + 10 leaves
    // exactly 10 pixels of slack.
    document->setDocumentMargin(0);
    QFont font(paragraph.family);
    font.setPixelSize(20);
    // QFontInfo names the face that was really matched. A substitute face has other advances and
    // would break lines elsewhere. A fatal ASSERT cannot be used here, as the function returns a
    // value.
    EXPECT_EQ(QFontInfo(font).family(), QString(paragraph.family)) << "the test needs " << paragraph.family;
    document->setDefaultFont(font);
    document->setPlainText(paragraph.text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignJustify);
    format.setLayoutDirection(paragraph.direction);
    // Mode 0 leaves the property off the block, so those rows test an absent property and not a
    // stored zero.
    if (paragraph.justify_last_line != 0) {
        format.setProperty(kParagraphJustifyLastLineProperty, paragraph.justify_last_line);
    }
    cursor.mergeBlockFormat(format);
    // Qt lays a document out lazily. Asking for documentSize() after the width is set runs the
    // layout to its end, so callers can read lines from the block's layout at once.
    document->setTextWidth(width);
    (void)document->documentLayout()->documentSize();
    return document;
}

// The huge width puts the paragraph on one line, whose natural width is then that of the whole
// text. The document has to stay alive while its layout is read, as it owns the layout.
double natural_width(const Paragraph& paragraph) {
    const auto document = justified_document(paragraph, 100000);
    return document->begin().layout()->lineAt(0).naturalTextWidth();
}

// A missing property reads as 0, the same as a written 0, so a result of 0 cannot tell a reset
// from an untouched document. Tests that need the difference ask hasProperty().
double largest_word_spacing(const QTextDocument& document) {
    double largest = 0.0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of one character format, so spacing set on part of the text splits
        // it into several fragments. Looking at the first fragment alone would miss such an edit.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            largest = std::max(largest, it.fragment().charFormat().fontWordSpacing());
        }
    }
    return largest;
}

const QString kLatin = QStringLiteral("the quick brown fox jumps over the lazy dog and runs far away into the hills");
const QString kArabic = QString::fromUtf8(
    "\u0641\u064a \u0627\u0644\u0628\u062f\u0621 \u0643\u0627\u0646 \u0627\u0644\u0643\u0644\u0645\u0629 "
    "\u0648\u0627\u0644\u0643\u0644\u0645\u0629 \u0643\u0627\u0646 \u0639\u0646\u062f \u0627\u0644\u0644\u0647 "
    "\u0648\u0643\u0627\u0646 \u0627\u0644\u0643\u0644\u0645\u0629 \u0627\u0644\u0644\u0647");
// Four words of three letters, so three gaps. The spacing test divides its slack by this 3.
const QString kHebrew = QString::fromUtf8("\u05d0\u05d1\u05d2 \u05d3\u05d4\u05d5 \u05d6\u05d7\u05d8 \u05d9\u05db\u05dc");

TEST(TextJustification, OnlyJoiningScriptsAndRightToLeftParagraphsGetWordSpaceEdits) {
    auto latin = justified_document({kLatin}, 200);
    // Without wrapped lines there would be nothing to justify, and a spacing of zero would prove
    // nothing.
    ASSERT_GT(latin->begin().layout()->lineCount(), 2);
    apply_word_space_justification_to_document(*latin);
    EXPECT_EQ(largest_word_spacing(*latin), 0.0);

    auto arabic = justified_document({kArabic, "Noto Naskh Arabic", 0, Qt::RightToLeft}, 230);
    const QTextLayout* layout = arabic->begin().layout();
    ASSERT_EQ(layout->lineCount(), 2);
    // Wider gaps can push a word onto the next line, so the breaks are recorded before the edit.
    const std::vector<int> before = block_line_starts(arabic->begin());
    apply_word_space_justification_to_document(*arabic);
    EXPECT_GT(largest_word_spacing(*arabic), 0.0);
    EXPECT_EQ(block_line_starts(arabic->begin()), before);
    // The justified first line now fills the width to within the last 1/64 per gap.
    EXPECT_NEAR(layout->lineAt(0).naturalTextWidth(), 230.0, 0.1);
}

TEST(TextJustification, AParagraphWhoseLineBreaksMoveIsPutBack) {
    // At this width the line breaker wants more room than the widened first
    // line leaves, so the verification undoes the paragraph.
    auto arabic = justified_document({kArabic, "Noto Naskh Arabic", 0, Qt::RightToLeft}, 150);
    const std::vector<int> before = block_line_starts(arabic->begin());
    // Fixes the starting layout. With other breaks the widened line might still fit and nothing
    // would be undone.
    ASSERT_EQ(before.size(), 3U);
    apply_word_space_justification_to_document(*arabic);
    EXPECT_EQ(block_line_starts(arabic->begin()), before);
    EXPECT_EQ(largest_word_spacing(*arabic), 0.0);
    QTextCursor cursor(arabic.get());
    // charFormat() describes the character before the cursor. Position 3 therefore reads index 2,
    // the space after the two-letter first word, which is a gap that was widened and then reset.
    cursor.setPosition(3);
    EXPECT_TRUE(cursor.charFormat().hasProperty(QTextFormat::FontWordSpacing)) << "a reset writes 0";
}

TEST(TextJustification, WordSpacingIsTheSlackOverTheGapsInWhole64ths) {
    // Mode 3 matters here: the paragraph is a single line, which makes it the last line too, and
    // it must still be justified.
    const Paragraph hebrew{kHebrew, "Noto Sans Hebrew", 3, Qt::RightToLeft};
    const double natural = natural_width(hebrew);
    QFont font("Noto Sans Hebrew");
    font.setPixelSize(20);
    // A last glyph that reaches past its advance would blur where the line ends, and the slack
    // would no longer be exactly the number in the table.
    ASSERT_GE(QFontMetricsF(font).rightBearing(kHebrew.back()), 0.0) << "the last letter must not overhang";
    // 10 / 3 = 3.333, which is 213.3 sixty-fourths, cut to 213 / 64 = 3.328125. 0.03 / 3 = 0.01 is
    // 0.64 of a sixty-fourth and is cut to 0. 30 / 3 = 10 needs no cutting.
    const struct {
        double slack;
        double spacing;
    } cases[] = {{10.0, 3.328125}, {0.03, 0.0}, {30.0, 10.0}};
    for (const auto& c : cases) {
        auto document = justified_document(hebrew, natural + c.slack);
        ASSERT_EQ(document->begin().layout()->lineCount(), 1);
        apply_word_space_justification_to_document(*document);
        // Exact comparison works because multiples of 1/64 have exact binary values.
        EXPECT_EQ(largest_word_spacing(*document), c.spacing) << "slack " << c.slack;
    }
}

TEST(TextJustification, SetWordSpacingResetWritesZeroRatherThanRemoving) {
    auto document = justified_document({kLatin}, 200);
    // Called directly, the setter writes spacing into Latin text as well, so the choice by script
    // is not made here.
    set_word_spacing(*document, {{4, 5, 2.5}}, false);
    EXPECT_EQ(largest_word_spacing(*document), 2.5);
    // The same edit with the reset flag writes 0 over its range and ignores the 2.5 it carries.
    set_word_spacing(*document, {{4, 5, 2.5}}, true);
    const QTextCharFormat format = document->begin().begin().fragment().charFormat();
    EXPECT_EQ(largest_word_spacing(*document), 0.0);
    QTextCursor cursor(document.get());
    // Position 6 reads the character at index 5, inside the edited word "quick".
    cursor.setPosition(6);
    EXPECT_TRUE(cursor.charFormat().hasProperty(QTextFormat::FontWordSpacing));
}

TEST(TextJustification, LastLineShiftFollowsModeAndDirection) {
    // Each line has 30 pixels to spare. Centre takes half and end takes all of it. A right-to-left
    // line starts at the right edge, so its shift is negative.
    const struct {
        const char* family;
        const QString* text;
        Qt::LayoutDirection direction;
        int mode;
        double shift;
    } cases[] = {
        {"Noto Sans Hebrew", &kHebrew, Qt::RightToLeft, 1, -15.0},
        {"Noto Sans Hebrew", &kHebrew, Qt::RightToLeft, 2, -30.0},
        {"Liberation Sans", &kLatin, Qt::LeftToRight, 1, 15.0},
        {"Liberation Sans", &kLatin, Qt::LeftToRight, 2, 30.0},
        {"Liberation Sans", &kLatin, Qt::LeftToRight, 0, 0.0},
        {"Liberation Sans", &kLatin, Qt::LeftToRight, 3, 0.0},
    };
    for (const auto& c : cases) {
        const Paragraph paragraph{*c.text, c.family, c.mode, c.direction};
        auto document = justified_document(paragraph, natural_width(paragraph) + 30.0);
        const QTextBlock block = document->begin();
        ASSERT_EQ(block.layout()->lineCount(), 1);
        // The tolerance covers one step of 1/64, about 0.016, in the measured widths.
        EXPECT_NEAR(justified_last_line_shift(block, block.layout()->lineAt(0)), c.shift, 0.02)
            << c.family << " mode " << c.mode;
    }
    // Earlier lines of a wrapped paragraph never shift; the last one does.
    auto wrapped = justified_document({kLatin, "Liberation Sans", 2}, 200);
    const QTextBlock block = wrapped->begin();
    const QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 2);
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        EXPECT_EQ(justified_last_line_shift(block, layout->lineAt(i)), 0.0);
    }
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // The wrapped line's slack is not known in advance, so the expected shift is worked out from
    // the line itself: mode 2 moves it by all the room it leaves.
    EXPECT_NEAR(justified_last_line_shift(block, last), last.width() - last.naturalTextWidth(), 1e-9);
    // A default QTextLine is invalid and belongs to no layout. It must give 0 and not be read.
    EXPECT_EQ(justified_last_line_shift(block, QTextLine()), 0.0);
}

TEST(TextJustification, JustifyAllForcesTheLastLineOfNonJoiningParagraphs) {
    auto latin = justified_document({kLatin, "Liberation Sans", 3}, 200);
    auto arabic = justified_document({kArabic, "Noto Naskh Arabic", 3}, 200);
    apply_justify_all_to_document(*latin);
    apply_justify_all_to_document(*arabic);
    (void)latin->documentLayout()->documentSize();
    // Finds the largest glyph origin on the last line. That is where the last glyph starts and not
    // its right edge, which is enough for comparing two layouts of the same text.
    const auto last_glyph_right = [](const QTextDocument& document) {
        const QTextLayout* layout = document.begin().layout();
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        double right = 0.0;
        for (const QGlyphRun& run : last.glyphRuns()) {
            for (const QPointF& p : run.positions()) {
                right = std::max(right, p.x());
            }
        }
        return right;
    };
    // The same text and width in mode 0, not passed to the function, shows where the last line
    // ends unstretched. The margin of 5 pixels is far more than rounding could give.
    auto plain = justified_document({kLatin, "Liberation Sans", 0}, 200);
    EXPECT_GT(last_glyph_right(*latin), last_glyph_right(*plain) + 5.0);
    EXPECT_FALSE(block_has_cursive_script(latin->begin()));
    EXPECT_TRUE(block_has_cursive_script(arabic->begin()));
}

TEST(TextJustification, JoiningScriptTestWalksCodePoints) {
    // One joining character anywhere decides, even after Latin text. U+10AC0 is stored as D802
    // DEC0, so a test of single UTF-16 units would miss it. The last row has the same D802
    // followed by a plain letter, which must not be paired up.
    const struct {
        QString text;
        bool joining;
    } cases[] = {
        {QStringLiteral("plain latin"), false},
        {QString::fromUtf8("x \u0710\u0712"), true},               // Syriac
        {QString::fromUtf8("\u1820\u1821"), true},                 // Mongolian
        {QString::fromUtf8("a\u07ca"), true},                      // N'Ko
        {QString::fromUcs4(U"\U00010AC0"), true},                  // Manichaean, a surrogate pair
        {QString::fromUtf8("\u05d0\u05d1"), false},                // Hebrew does not join
        {QString(QChar(0xD802)) + QStringLiteral("x"), false},     // a lone surrogate
    };
    for (const auto& c : cases) {
        QTextDocument document;
        document.setPlainText(c.text);
        EXPECT_EQ(block_has_cursive_script(document.begin()), c.joining) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
