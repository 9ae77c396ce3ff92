/*
 * Checks how character styles, family names and paragraph alignments are kept in Qt's text formats
 * and turned into text and back. Character styles travel two ways: as custom properties on a
 * QTextCharFormat, with rarer ones packed into one string property, and as a comma-separated token
 * list. Alignment is a Qt flag plus a custom property for the last line, and the two together give
 * one name, which text direction and flow then adjust. The tests need no window and share no
 * state, since each builds its own formats.
 */
#include "ui/text/text_character_styles.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <cmath>
#include <limits>

#include "support/qt_print.h"
#include "ui/fonts/text_family_match.h"

namespace velmor::ui {
namespace {

TEST(TextFormatProperties, IdsFollowTheUserPropertyBase) {
    // QTextFormat::UserProperty is 0x100000, and ids from there on are free for an application.
    // The numbers are pinned because a format finds a value only by its id: after a shift, a
    // property written under the old number would read as absent.
    EXPECT_EQ(kTextDisplayFamilyProperty, 0x10001F);
    EXPECT_EQ(kTextCapsProperty, 0x10002C);
    EXPECT_EQ(kTextRenderFeaturesProperty, 0x100032);
    EXPECT_EQ(kParagraphJustifyLastLineProperty, 0x10003B);
    EXPECT_EQ(kTextExtraCharacterStylesProperty, 0x10003D);
    EXPECT_EQ(kProgrammaticEditSerialProperty, 0x100041);
}

TEST(TextCharacterStylesOnFormats, DefaultsWriteTwelvePropertiesAndReadBack) {
    QTextCharFormat empty;
    EXPECT_EQ(text_character_styles_from_format(empty), TextCharacterStyles{});
    QTextCharFormat format;
    set_text_character_styles_on_format(format, TextCharacterStyles{});
    // Defaults are written out explicitly, except for the language and the packed extras, whose
    // absence already means the default. A format without any of these properties reads back as
    // the same defaults.
    EXPECT_EQ(format.properties().size(), 12);
    EXPECT_FALSE(format.hasProperty(kTextLanguageProperty));
    EXPECT_FALSE(format.hasProperty(kTextExtraCharacterStylesProperty));
    EXPECT_TRUE(format.hasProperty(kTextNoLigaturesProperty));
    EXPECT_EQ(text_character_styles_from_format(format), TextCharacterStyles{});
}

TEST(TextCharacterStylesOnFormats, OutOfRangeValuesFoldAndExtrasTravelTogether) {
    TextCharacterStyles styles;
    // Of these values only caps 5 is out of range and becomes 0. Position 2, language 14 and the
    // rest must come back unchanged, which the comparison with the corrected copy checks in one
    // go.
    styles.caps = 5;
    styles.position = 2;
    styles.ligatures = false;
    styles.language = 14;
    styles.kerning_mode = 0;
    styles.kerning = 12.5;
    styles.digit_set = 3;
    QTextCharFormat format;
    set_text_character_styles_on_format(format, styles);
    EXPECT_EQ(format.intProperty(kTextCapsProperty), 0);
    // Digit set and kerning share one string property. The kerning number is included because mode
    // 0 makes it count.
    EXPECT_EQ(format.stringProperty(kTextExtraCharacterStylesProperty), QString("digits:3,kern:12.5"));
    const TextCharacterStyles back = text_character_styles_from_format(format);
    styles.caps = 0;
    EXPECT_EQ(back, styles);

    TextCharacterStyles manual_value_only;
    // The mode is left at its default here, so the number has no effect and no extras are written.
    manual_value_only.kerning = 12.5;
    QTextCharFormat plain;
    set_text_character_styles_on_format(plain, manual_value_only);
    EXPECT_FALSE(plain.hasProperty(kTextExtraCharacterStylesProperty));

    TextCharacterStyles nan_marks;
    // NaN equals nothing, itself included, so it cannot pass for the default distance and the
    // extras are written.
    nan_marks.mark_y_distance = std::numeric_limits<double>::quiet_NaN();
    QTextCharFormat marks;
    set_text_character_styles_on_format(marks, nan_marks);
    EXPECT_TRUE(marks.hasProperty(kTextExtraCharacterStylesProperty));

    QTextCharFormat foreign;
    // These properties are set by hand, past the setter's checks, so reading has to guard itself:
    // language 300 becomes -1 and caps 7 becomes 0.
    foreign.setProperty(kTextLanguageProperty, 300);
    foreign.setProperty(kTextCapsProperty, 7);
    foreign.setProperty(kTextExtraCharacterStylesProperty, QString("smallcaps,justalt,kern:optical"));
    const TextCharacterStyles read = text_character_styles_from_format(foreign);
    EXPECT_EQ(read.language, -1);
    EXPECT_EQ(read.caps, 0);  // tokens of other members in the extra text are ignored
    EXPECT_TRUE(read.justification_alternates);
    EXPECT_EQ(read.kerning_mode, 2);
}

TEST(TextCharacterStylesText, TokensInTheirOrder) {
    // All defaults give a dash, not an empty string.
    EXPECT_EQ(serialize_text_character_styles({}), QString("-"));
    TextCharacterStyles styles;
    styles.caps = 1;
    styles.position = 1;
    styles.underline = true;
    styles.language = 14;
    EXPECT_EQ(serialize_text_character_styles(styles), QString("smallcaps,superscript,underline,language:14"));
    // Blanks around the list are trimmed, and the unknown token is skipped without losing those
    // before it.
    const TextCharacterStyles parsed = parse_text_character_styles("  allcaps,noligatures,kern:optical,bogus ");
    EXPECT_EQ(parsed.caps, 2);
    EXPECT_FALSE(parsed.ligatures);
    EXPECT_EQ(parsed.kerning_mode, 2);
    EXPECT_EQ(parsed.language, -1);
    // Both numbers are out of range and both tokens are dropped, which leaves plain defaults and
    // not clamped values.
    EXPECT_EQ(parse_text_character_styles("language:256,marky:1e9"), TextCharacterStyles{});
    TextCharacterStyles tiny;
    tiny.kerning_mode = 0;
    tiny.kerning = 1e-9;
    // A tiny kerning is written as a plain 0, not in exponent form.
    EXPECT_EQ(serialize_text_character_styles(tiny), QString("kern:0"));
}

TEST(TextDisplayFamily, StoredNameThenFontThenFallback) {
    QTextCharFormat format;
    // A stored name of blanks counts as none. With no font families either, the trimmed fallback
    // is used, and a blank fallback gives way to the default family.
    format.setProperty(kTextDisplayFamilyProperty, QString("  "));
    format.setFontFamilies(QStringList{});
    EXPECT_EQ(text_display_family_from_format(format, "  Fallback "), QString("Fallback"));
    EXPECT_EQ(text_display_family_from_format(format, " "), default_text_family());
    format.setFontFamilies({"DejaVu Sans"});
    EXPECT_EQ(text_display_family_from_format(format, "Fallback"), QString("DejaVu Sans"));
    set_text_display_family(format, "dejavu sans");
    // The expected name comes from the same lookup the setter uses, so the test does not depend on
    // how the installed font spells it.
    EXPECT_EQ(format.stringProperty(kTextDisplayFamilyProperty), canonical_text_display_family("dejavu sans"));
    EXPECT_EQ(text_display_family_from_format(format, {}), canonical_text_display_family("dejavu sans"));
}

TEST(ParagraphAlignmentNames, NamesOfParagraphs) {
    // The last-line value matters only for justified paragraphs: 2 gives "justifyRight" and 3
    // "justifyAll", while 7 or no value at all gives plain "justify". A centred paragraph carrying
    // 3 is still just "center".
    const struct {
        Qt::Alignment alignment;
        int last_line;  // -1: absent
        const char* name;
    } cases[] = {
        {Qt::AlignJustify, 2, "justifyRight"}, {Qt::AlignJustify, 7, "justify"},
        {Qt::AlignJustify, 3, "justifyAll"},   {Qt::AlignJustify, -1, "justify"},
        {Qt::Alignment(), -1, "left"},         {Qt::AlignHCenter, 3, "center"},
        {Qt::AlignRight, -1, "right"},         {Qt::AlignLeft | Qt::AlignAbsolute, -1, "left"},
    };
    for (const auto& c : cases) {
        QTextBlockFormat format;
        format.setAlignment(c.alignment);
        if (c.last_line >= 0) {
            format.setProperty(kParagraphJustifyLastLineProperty, c.last_line);
        }
        EXPECT_EQ(paragraph_alignment_name(format), QString(c.name)) << c.name;
    }
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setProperty(kParagraphJustifyLastLineProperty, 2);
    // The stored 2 is ignored because the paragraph is not justified.
    EXPECT_EQ(text_justify_last_line(centred), 0);
}

TEST(ParagraphAlignmentNames, LookupAndSetting) {
    EXPECT_EQ(canonical_paragraph_alignment_name(" JUSTIFYALL "), QString("justifyAll"));
    // An unknown name gives a null string here, but the lookup below and the setter fall back to
    // left.
    EXPECT_TRUE(canonical_paragraph_alignment_name("middle").isNull());
    EXPECT_EQ(paragraph_alignment_from_name("middle"), Qt::AlignLeft);
    EXPECT_EQ(paragraph_alignment_from_name("Center"), Qt::AlignHCenter);
    QTextBlockFormat format;
    set_paragraph_alignment(format, "justifyCenter");
    EXPECT_EQ(format.alignment(), Qt::AlignJustify);
    EXPECT_EQ(format.intProperty(kParagraphJustifyLastLineProperty), 1);
    set_paragraph_alignment(format, "left");
    // The property is written as 0 and not removed. When Qt merges block formats, a property that
    // is present replaces the old value, while an absent one would leave it standing.
    EXPECT_TRUE(format.hasProperty(kParagraphJustifyLastLineProperty));
    EXPECT_EQ(format.intProperty(kParagraphJustifyLastLineProperty), 0);
    set_paragraph_alignment(format, "middle");
    EXPECT_EQ(format.alignment(), Qt::AlignLeft);
}

TEST(ParagraphAlignmentNames, DirectionAndFlow) {
    const struct {
        const char* name;
        Qt::LayoutDirection direction;
        TextAlignmentFlow flow;
        const char* shown;
        const char* stored;
    } cases[] = {
        {"justifyRight", Qt::RightToLeft, TextAlignmentFlow::path, "left", "left"},
        {"justify", Qt::RightToLeft, TextAlignmentFlow::box, "justifyRight", "justifyRight"},
        {"justifyCenter", Qt::LeftToRight, TextAlignmentFlow::path, "center", "center"},
        {"justifyAll", Qt::RightToLeft, TextAlignmentFlow::point, "right", "left"},
        {"left", Qt::RightToLeft, TextAlignmentFlow::point, "right", "right"},
        {"Left", Qt::RightToLeft, TextAlignmentFlow::box, "Left", "Left"},
        {"justifyAll", Qt::LeftToRight, TextAlignmentFlow::box, "justifyAll", "justifyAll"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_paragraph_alignment_name(c.name, c.direction, c.flow), QString(c.shown)) << c.name;
        EXPECT_EQ(stored_paragraph_alignment_name(c.name, c.direction, c.flow), QString(c.stored)) << c.name;
    }
}

TEST(TextRunsVersionLine, DigitsAfterTheLetter) {
    // A lower-case v must be followed by at least one digit and by nothing else up to the end.
    for (const char* yes : {"v1", "v9", "v12"}) {
        EXPECT_TRUE(is_text_runs_version_line(yes)) << yes;
    }
    for (const char* no : {"", "v", "v1a", "V1", "x1", "v 1"}) {
        EXPECT_FALSE(is_text_runs_version_line(no)) << no;
    }
}

}  // namespace
}  // namespace velmor::ui
