/*
 * Checks how character styles such as small caps, ligatures and raised text turn into OpenType
 * features, letter spacing and baseline shifts on a document's formats. Most tests build a
 * one-fragment document, run the style pass over it, and read the resulting format back from the
 * first fragment. The expected spacing comes from shaping the same string with and without a
 * feature, so no font-specific width is written down.
 */
#include "ui/text/text_opentype_styles.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "support/qt_print.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

constexpr const char* kLibertine = "Linux Libertine O";

QFont pixel_font(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The name must be a valid tag of four characters, because the optional is dereferenced without a
// check.
TextFontTag tag(const char* name) { return *TextFontTag::from_string(QLatin1String(name)); }

TEST(TextFontFeatures, TagsAndNames) {
    EXPECT_FALSE(TextFontTag::from_string("smc").has_value());
    EXPECT_FALSE(TextFontTag::from_string("smcpx").has_value());
    EXPECT_FALSE(TextFontTag::from_string(QString::fromUtf8("smcé")).has_value());
    // The characters are packed with the first one highest: l, i, g, a are 6C, 69, 67, 61.
    EXPECT_EQ(tag("liga").value(), 0x6C696761u);
    EXPECT_EQ(text_font_feature_name({tag("liga"), 0}), QString("-liga"));
    EXPECT_EQ(text_font_feature_name({tag("smcp"), 1}), QString("smcp"));
    EXPECT_EQ(parse_text_font_feature_name("-calt"), (TextFontFeature{tag("calt"), 0}));
    EXPECT_FALSE(parse_text_font_feature_name("-ca").has_value());
    TextFontFeatures features;
    set_text_font_feature(features, tag("calt"), 0);
    set_text_font_feature(features, tag("smcp"), 1);
    // Setting a tag that is already present replaces its value, so two names remain and calt reads
    // back as 1 instead of 0.
    set_text_font_feature(features, tag("calt"), 1);
    EXPECT_EQ(text_font_feature_names(features), (QStringList{"calt", "smcp"}));
    EXPECT_EQ(text_font_feature_value(features, tag("calt")), 1u);
    EXPECT_FALSE(text_font_feature_value(features, tag("liga")).has_value());
}

class LibertineShaping : public ::testing::Test {
protected:
    void SetUp() override {
        font = pixel_font(kLibertine, 40);
        // QFontInfo reports the family that was matched, not the one asked for, so a substituted
        // font is caught here. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(QFontInfo(font).family(), QString(kLibertine)) << "fonts-linuxlibertine is needed";
    }
    QFont font;
};

TEST_F(LibertineShaping, FeaturesChangeTheGlyphs) {
    const ShapedGlyphs plain = shape("Small", font, {});
    ASSERT_EQ(plain.glyphs.size(), 5u);
    EXPECT_GT(plain.advance, 0.0);
    EXPECT_NE(shape("Small", font, {{tag("smcp"), 1}}).glyphs, plain.glyphs);
    EXPECT_NE(shape("1/2", font, {{tag("frac"), 1}}).glyphs, shape("1/2", font, {}).glyphs);
    // The font joins f and i into one glyph by default, so switching liga off must give two.
    const ShapedGlyphs ligature = shape("fi", font, {});
    EXPECT_EQ(ligature.glyphs.size(), 1u);
    EXPECT_EQ(shape("fi", font, {{tag("liga"), 0}}).glyphs.size(), 2u);
    ASSERT_EQ(plain.runs.size(), 1);
    EXPECT_EQ(plain.runs.front().glyphIndexes().size(), 5);
    EXPECT_NEAR(plain.positions.back().x() + plain.advances.back(), plain.advance, 1e-9);
}

// A one-fragment document of `text` whose format carries `styles`.
std::unique_ptr<QTextDocument> styled(const QString& text, const QFont& font, const TextCharacterStyles& styles) {
    auto document = std::make_unique<QTextDocument>();
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    set_text_character_styles_on_format(format, styles);
    QTextCursor(document.get()).insertText(text, format);
    return document;
}

// Reads only the first fragment of the first block, so the document must hold text there.
QTextCharFormat first_format(QTextDocument& document) { return document.begin().begin().fragment().charFormat(); }

TEST_F(LibertineShaping, SmallCapsBecomeAFeatureWithCompensatedSpacing) {
    TextCharacterStyles styles;
    styles.caps = 1;
    const auto document = styled("Small caps", font, styles);
    apply_text_character_styles_to_document(*document, false, {{tag("calt"), 0}});
    const QTextCharFormat format = first_format(*document);
    EXPECT_EQ(format.property(kTextRenderFeaturesProperty).toStringList(), (QStringList{"-calt", "smcp"}));
    EXPECT_EQ(format.font().capitalization(), QFont::MixedCase);
    EXPECT_TRUE(text_format_has_render_features(format));
    EXPECT_EQ(format.doubleProperty(kTextRenderLetterSpacingProperty), 0.0);
    // Both widths are shaped with calt off, so their difference comes from smcp alone. It is
    // shared among the ten characters of the string: a gain of 5 px would give each 0.5 px. The
    // tolerance is 1/64 px, the step in which Qt stores font spacing.
    const double plain = shape("Small caps", font, {{tag("calt"), 0}}).advance;
    const double featured = shape("Small caps", font, {{tag("calt"), 0}, {tag("smcp"), 1}}).advance;
    EXPECT_NEAR(format.font().letterSpacing(), (featured - plain) / 10.0, 1.0 / 64);

    const TextFeaturedFont drawn = text_render_featured_font(format);
    EXPECT_EQ(drawn.features, (TextFontFeatures{{tag("calt"), 0}, {tag("smcp"), 1}}));
    // The added spacing only makes up for the width difference during layout. The drawing font
    // comes with the features themselves, so it goes back to the recorded spacing of 0.
    EXPECT_EQ(drawn.font.letterSpacing(), 0.0);
}

TEST_F(LibertineShaping, OnlyFeaturesThatChangeGlyphsAreRecorded) {
    TextCharacterStyles no_ligatures;
    no_ligatures.ligatures = false;
    // Hello holds no ligature in this font, so turning ligatures off changes no glyph and the
    // format must stay equal; office does hold one and records -liga.
    const auto without = styled("Hello", font, no_ligatures);
    const QTextCharFormat before = first_format(*without);
    apply_text_character_styles_to_document(*without, false);
    EXPECT_EQ(first_format(*without), before);

    const auto with = styled("office", font, no_ligatures);
    apply_text_character_styles_to_document(*with, false);
    EXPECT_EQ(first_format(*with).property(kTextRenderFeaturesProperty).toStringList(), QStringList{"-liga"});
}

TEST(TextOpenTypeStyles, PlainDocumentsStayAsTheyAre) {
    QTextDocument document;
    QTextCharFormat format;
    format.setFont(pixel_font("DejaVu Sans", 20), QTextCharFormat::FontPropertiesAll);
    QTextCursor(&document).insertText("plain text", format);
    const QString html = document.toHtml();
    apply_text_character_styles_to_document(document, false);
    EXPECT_EQ(document.toHtml(), html);
}

TEST(TextOpenTypeStyles, SuperscriptAndSubscript) {
    for (const int position : {1, 2}) {
        TextCharacterStyles styles;
        styles.position = position;
        const auto document = styled("x2", pixel_font("DejaVu Sans", 20), styles);
        apply_text_character_styles_to_document(*document, false);
        const QTextCharFormat format = first_format(*document);
        // 6.66 px is 0.333 of the 20 px font size, upwards for position 1 and downwards for 2.
        const double shift = position == 1 ? 6.66 : -6.66;
        EXPECT_EQ(format.font().pixelSize(), 12) << position;
        EXPECT_NEAR(format.doubleProperty(kTextBaselineShiftProperty), shift, 1e-9);
        // Qt takes the baseline offset as a percentage of the font height, so the pixel shift is
        // divided by the height of the already reduced font: with a height of 15, 6.66 px would be
        // 44.4.
        EXPECT_NEAR(format.baselineOffset(), shift * 100.0 / QFontMetricsF(format.font()).height(), 1e-9);
    }
    TextCharacterStyles both;
    both.position = 1;
    both.caps = 1;
    const auto vertical = styled("x2", pixel_font("DejaVu Sans", 20), both);
    // With the flag set, size and baseline stay as they were and small caps fall back to Qt's own
    // capitalization, so no render feature is recorded.
    apply_text_character_styles_to_document(*vertical, true);
    const QTextCharFormat format = first_format(*vertical);
    EXPECT_EQ(format.font().pixelSize(), 20);
    EXPECT_EQ(format.font().capitalization(), QFont::SmallCaps);
    EXPECT_FALSE(format.hasProperty(kTextBaselineShiftProperty));
    EXPECT_FALSE(text_format_has_render_features(format));
}

}  // namespace
}  // namespace velmor::ui
