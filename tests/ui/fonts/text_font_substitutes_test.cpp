/*
 * Checks what happens to text whose font family is not installed or lacks glyphs for its
 * characters. It goes from classing characters and testing glyph coverage, through collecting the
 * problem families of a layer and its runs, to ranking substitutes and building the family list
 * and QFont used for rendering. The expectations rest on the set of installed fonts: Arial must be
 * absent, no tried substitute may draw Han, and the DejaVu, Liberation and Noto families named
 * must be present. Faces registered without a scope object are not removed by these tests, which
 * matters to lookups that run later in the same process.
 */
#include "ui/fonts/text_font_substitutes.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include <string>

#include "core/model/layer.h"
#include "support/qt_print.h"
#include "ui/fonts/registered_font_fixture.h"
#include "ui/fonts/text_family_match.h"

namespace velmor::ui {
namespace {

// The two samples separate the installed fonts: DejaVu Sans draws the Arabic one while Noto Sans
// does not, and DejaVu Sans cannot draw the Han one.
const QString kArabic = QString::fromUtf8("مرحبا");
const QString kHan = QString::fromUtf8("漢字");

// The layer is of the pixel kind, so its metadata alone makes it a text layer. The runs entry is
// left out when empty, and the layer's one font then answers for the whole text.
Layer text_layer(const std::string& text, const std::string& font, const std::string& runs = {}) {
    Layer layer(7, "Text", LayerKind::pixel);
    layer.metadata()["velmor.text"] = text;
    layer.metadata()["velmor.text.font"] = font;
    if (!runs.empty()) {
        layer.metadata()["velmor.text.runs"] = runs;
    }
    return layer;
}

// One run line: start, length, four fields not read here, the family percent-encoded.
std::string run(const std::string& start, const std::string& length, const std::string& family) {
    // Start and length are strings so that a test can pass values such as "x" that do not parse.
    // Percent-encoding keeps a tab or line break in a family name from splitting the line.
    return start + "\t" + length + "\t36\t#000000\t\t0\t" +
           QByteArray::fromStdString(family).toPercentEncoding().toStdString() + "\t0";
}

TEST(TextFontSubstitutes, CharactersFallIntoWritingSystems) {
    // Han characters and digits give Any because they do not belong to a single writing system,
    // while kana and Hangul do.
    const std::vector<std::pair<char32_t, QFontDatabase::WritingSystem>> cases = {
        {U'a', QFontDatabase::Latin},        {U'\u03b1', QFontDatabase::Greek},     {U'\u044f', QFontDatabase::Cyrillic},
        {U'\u05e9', QFontDatabase::Hebrew},  {U'\u0639', QFontDatabase::Arabic},    {U'\u0915', QFontDatabase::Devanagari},
        {U'\u0e01', QFontDatabase::Thai},    {U'\ud55c', QFontDatabase::Korean},    {U'\u3042', QFontDatabase::Japanese},
        {U'\u30a2', QFontDatabase::Japanese}, {U'\u6f22', QFontDatabase::Any},      {U'1', QFontDatabase::Any},
    };
    for (const auto& [character, system] : cases) {
        EXPECT_EQ(writing_system_for_character(character), system) << static_cast<int>(character);
    }
    // The expected answer is worked out from the installed fonts: the first of the three systems
    // that has a family, or Any when none has. The order must stay the same as in the function
    // under test.
    QFontDatabase::WritingSystem han = QFontDatabase::Any;
    for (const auto system : {QFontDatabase::Japanese, QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese}) {
        if (!QFontDatabase::families(system).isEmpty()) {
            han = system;
            break;
        }
    }
    EXPECT_EQ(fallback_writing_system_for_character(U'\u6f22'), han);
    // A character with a definite system keeps it; the fallback applies to the undecided ones.
    EXPECT_EQ(fallback_writing_system_for_character(U'\u044f'), QFontDatabase::Cyrillic);
    EXPECT_TRUE(writing_system_has_any_family(QFontDatabase::Latin));
    EXPECT_TRUE(writing_system_has_any_family(QFontDatabase::Latin));
}

TEST(TextFontSubstitutes, FamiliesDrawTheCharactersTheyHaveGlyphsFor) {
    struct Case {
        QString family;
        QString sample;
        bool draws;
    };
    // False needs evidence: a family that can be checked and a sample in which it draws no
    // character. Blank samples, control characters, characters outside the BMP and a blank family
    // leave nothing to check and give true, even for a family that is not installed.
    const std::vector<Case> cases = {
        {"DejaVu Sans", "abc", true},
        {"DejaVu Sans", kHan, false},
        {"DejaVu Sans", kHan + "a", true},  // one drawn character is enough
        {"Noto Sans", kArabic, false},
        {"DejaVu Sans", kArabic, true},
        {"Noto Naskh Arabic", kArabic, true},
        {"No Such Family Here", " \t\r\n\u00a0\u0085\u0001", true},  // nothing to check
        {"Noto Sans", QString::fromUtf8("😀🎉"), true},                // outside the BMP: not examined
        {"Noto Sans", "", true},
        {"  ", kHan, true},
        {"liberation-serif", kHan, false},
        {"LiberationSerif-Bold", "x", true},  // a PostScript name through the face-name index
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_family_draws_any_of(c.family, c.sample), c.draws)
            << c.family.toStdString() << " / " << c.sample.toStdString();
    }
}

TEST(TextFontSubstitutes, MissingAndUnsupportedFamiliesAreCollectedOnce) {
    QStringList missing;
    QStringList unsupported;
    // "foo bar  " and "Foo-Bar" count as duplicates of "Foo Bar", and the first spelling is the
    // one kept. "PSD Text" is a placeholder that is not reported in either case, and the empty
    // name is skipped.
    for (const char* family : {"Foo Bar", "foo bar  ", "Foo-Bar", "PSD Text", "psd text", "", "DejaVu Sans"}) {
        append_missing_text_family(missing, family, "abc", &unsupported);
    }
    // An installed family without the glyphs goes into both lists, trimmed and once. A caller that
    // does not need the second list may pass a null pointer.
    append_missing_text_family(missing, " Noto Sans ", kArabic, &unsupported);
    append_missing_text_family(missing, "NOTO SANS", kArabic, &unsupported);
    append_missing_text_family(missing, "Noto Sans", kArabic, nullptr);
    EXPECT_EQ(missing, (QStringList{"Foo Bar", "Noto Sans"}));
    EXPECT_EQ(unsupported, QStringList{"Noto Sans"});
}

TEST(TextFontSubstitutes, TextLayersReportTheirRunsFamilies) {
    // The text has nine units: "abc", a space and five Arabic letters. The last run starts at 3
    // and claims 99, so it is cut at the end and covers the space and the Arabic, which Noto Naskh
    // Arabic draws. The line with six fields has no family and the line of spaces no fields, so
    // neither adds a name.
    const std::string runs = "v1\n" + run("0", "3", "Missing One") + "\n" + run("-5", "3", "Noto Sans") + "\n" +
                             run("x", "3", "Other Missing") + "\n" + run("4", "0", "Noto Sans") + "\n" +
                             "0\t3\t36\t#000000\t\t0\n" + "   \n" + run("3", "99", "Noto Naskh Arabic");
    // "abc" then Arabic: Noto Sans draws the first three units and its empty
    // run; the whole text goes to the run with the unparsable start.
    const Layer layer = text_layer("abc " + kArabic.toStdString(), "DejaVu Sans", runs);
    EXPECT_EQ(missing_text_families_for_layer(layer), (QStringList{"Missing One", "Other Missing"}));
    const TextFontProblems problems = text_font_problems_for_layer(layer);
    EXPECT_EQ(problems.missing_families, (QStringList{"Missing One", "Other Missing"}));
    EXPECT_TRUE(problems.unsupported_families.isEmpty());

    const Layer arabic = text_layer(kArabic.toStdString(), "Noto Sans");
    // The plain list mixes absent families with installed ones that lack the glyphs, while
    // TextFontProblems keeps them apart: the same layer leaves its missing_families empty.
    EXPECT_EQ(missing_text_families_for_layer(arabic), QStringList{"Noto Sans"});
    EXPECT_EQ(text_font_problems_for_layer(arabic).unsupported_families, QStringList{"Noto Sans"});
    EXPECT_TRUE(text_font_problems_for_layer(arabic).missing_families.isEmpty());

    const Layer placeholder = text_layer("Hello", "psd TEXT");
    EXPECT_TRUE(missing_text_families_for_layer(placeholder).isEmpty());
    // Spaces and line breaks need no glyphs, so even an absent family is no problem for this text.
    const Layer blank = text_layer("  \n ", "Missing One");
    EXPECT_TRUE(missing_text_families_for_layer(blank).isEmpty());
    // A font entry without a text entry does not make a text layer, so its absent family is not
    // reported.
    Layer pixels(8, "Pixels", LayerKind::pixel);
    pixels.metadata()["velmor.text.font"] = "Missing One";
    EXPECT_TRUE(missing_text_families_for_layer(pixels).isEmpty());
    EXPECT_TRUE(text_font_problems_for_layer(pixels).missing_families.isEmpty());
}

// Flattens each substitute to "family|display family|kind|class", with the enums as numbers, so
// that a whole ranked list can be compared at once, order included.
QStringList described(const QList<TextFontSubstitute>& substitutes) {
    QStringList out;
    for (const TextFontSubstitute& s : substitutes) {
        out.append(QStringLiteral("%1|%2|%3|%4")
                       .arg(s.family, s.display_family)
                       .arg(static_cast<int>(s.kind))
                       .arg(static_cast<int>(s.font_class)));
    }
    return out;
}

TEST(TextFontSubstitutes, MissingFamiliesGetRankedInstalledSubstitutes) {
    ASSERT_FALSE(available_text_family_match("Arial").has_value()) << "the tests expect Arial to be missing";
    struct Case {
        QString family;
        QString sample;
        QStringList expected;
    };
    // Bold, italic and "MT" endings do not change the answer for Arial, but "Condensed" raises the
    // kind from 0 to 2. Verdana gets two entries, and their order is the ranking. The sample
    // filters the list: "Some Grotesk" gets Liberation Sans for "abc" but DejaVu Sans for Arabic,
    // and for Han even Arial gets nothing.
    const std::vector<Case> cases = {
        {"Arial", "abc", {"Liberation Sans|Liberation Sans|0|0"}},
        {"Helvetica", "abc", {"Liberation Sans|Liberation Sans|0|0"}},
        {"ArialMT", "", {"Liberation Sans|Liberation Sans|0|0"}},
        {"Arial-BoldMT", "", {"Liberation Sans|Liberation Sans|0|0"}},
        {"Arial Italic", "", {"Liberation Sans|Liberation Sans|0|0"}},
        {"Arial-It", "", {"Liberation Sans|Liberation Sans|0|0"}},
        {"Arial Condensed", "", {"Liberation Sans|Liberation Sans|2|0"}},
        {"TimesNewRomanPS-BoldItalicMT", "", {"Liberation Serif|Liberation Serif|0|0"}},
        {"Verdana", "abc", {"DejaVu Sans|DejaVu Sans|2|0", "Liberation Sans|Liberation Sans|2|2"}},
        {"Consolas", "", {"Liberation Mono|Liberation Mono|2|3"}},
        {"Some Grotesk", "abc", {"Liberation Sans|Liberation Sans|2|2"}},
        {"Some Grotesk", kArabic, {"DejaVu Sans|DejaVu Sans|2|2"}},  // the first default that draws it
        {"Arial", kHan, {}},
        {"Webdings", "abc", {}},
        {"Fancy Script Font", "abc", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(described(installed_text_font_substitutes(c.family, c.sample)), c.expected)
            << c.family.toStdString();
    }

    // A style that flags cannot express is carried over once such a face is installed.
    const test::ScopedFixtureFace black({"Liberation Sans", "Black", "LiberationSans-BlackFixture", 900});
    // The new face must have joined the existing family. Under another family name it would not be
    // a style of Liberation Sans, and the next check would mean nothing.
    ASSERT_EQ(black.families(), QStringList{"Liberation Sans"});
    // The family stays "Liberation Sans" while the display family carries the style, so the two
    // fields of a substitute can differ.
    EXPECT_EQ(described(installed_text_font_substitutes("Arial Black", "abc")),
              QStringList{"Liberation Sans|Liberation Sans Black|0|0"});
}

TEST(TextFontSubstitutes, OneFamilyReplacesAMissingOne) {
    EXPECT_EQ(substituted_text_family("Arial", "Hello"), "Liberation Sans");
    EXPECT_EQ(substituted_text_family("Helvetica", "Hello"), "Liberation Sans");
    // An installed family that draws the text is returned unchanged, and so is the placeholder
    // name below.
    EXPECT_EQ(substituted_text_family("DejaVu Sans", "Hello"), "DejaVu Sans");
    EXPECT_EQ(substituted_text_family("PSD Text", "Hello"), "PSD Text");
    EXPECT_EQ(substituted_text_family("Noto Sans", kArabic), "DejaVu Sans");  // the class default that draws it
    // No row and no class: the family the platform draws instead, when it draws the text.
    const QString replaced = substituted_text_family("Zzq Unknown", "Hello");
    // Which family the platform picks depends on the machine, so the checks ask just for a
    // different name that is installed.
    EXPECT_NE(replaced, "Zzq Unknown");
    EXPECT_TRUE(available_text_family_match(replaced).has_value()) << replaced.toStdString();
    // Nothing draws Han here: the family stays.
    EXPECT_EQ(substituted_text_family("DejaVu Sans", kHan), "DejaVu Sans");
    // The key drops case, spaces and hyphens. A name made of hyphens alone would become empty, so
    // it keeps its trimmed form and cannot collide with a blank name.
    EXPECT_EQ(text_font_replacement_key(" Times New-Roman "), "timesnewroman");
    EXPECT_EQ(text_font_replacement_key(" --- "), "---");
    EXPECT_EQ(text_font_class("Arial Black"), FontClass::SansSerif);
    EXPECT_EQ(text_font_class("Fira Mono"), FontClass::Monospace);
    EXPECT_EQ(text_font_class("   "), FontClass::Unknown);
}

TEST(TextFontSubstitutes, DisplayFamiliesGetRenderFamiliesAndFonts) {
    EXPECT_EQ(render_text_families_for_display_family("dejavu sans"), QStringList{"DejaVu Sans"});
    // A missing family stays first in its own list, ahead of the substitute, so the original name
    // can still be read back from the font.
    EXPECT_EQ(render_text_families_for_display_family("Arial"), (QStringList{"Arial", "Liberation Sans"}));
    const QStringList naskh = render_text_families_for_display_family("Noto  Naskh Arabic");
    // The Arabic family comes second: the Latin family in front of it supplies the Latin letters.
    EXPECT_EQ(naskh, (QStringList{preferred_latin_text_fallback_family(), "Noto Naskh Arabic"}));
    const QFont arabic = render_text_font_for_display_family("Noto Naskh Arabic", 20, false, false, 2, {});
    // Reading the name back must skip that leading Latin family; taking the first entry would show
    // the wrong font to the user.
    EXPECT_EQ(display_text_family_from_font(arabic), "Noto Naskh Arabic");
    EXPECT_EQ(display_text_family_from_font(render_text_font_for_display_family("Arial", 20, false, false, 2, {})),
              "Arial");

    // A stored answer that no substitute exists is recomputed once fonts change.
    EXPECT_EQ(render_text_families_for_display_family("ITC Zapf Chancery"), QStringList{"ITC Zapf Chancery"});
    ASSERT_EQ(test::register_fixture_face({"Z003", "Medium Italic", "", 500, true}), QStringList{"Z003"});
    EXPECT_EQ(render_text_families_for_display_family("ITC Zapf Chancery"), (QStringList{"ITC Zapf Chancery", "Z003"}));

    // After the name come pixel size, bold, italic, the smoothing mode and the style. Mode 0 turns
    // smoothing off with full hinting, and mode 4 below asks for smoothing without hinting. The
    // style is matched whatever its case and stored in the face's own spelling.
    const QFont tiny = render_text_font_for_display_family("Liberation Sans", 1, true, true, 0, "bold italic");
    EXPECT_EQ(tiny.pixelSize(), 1);
    EXPECT_EQ(tiny.weight(), QFont::Bold);
    EXPECT_EQ(tiny.style(), QFont::StyleItalic);
    EXPECT_EQ(tiny.styleName(), "Bold Italic");
    EXPECT_EQ(tiny.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    EXPECT_EQ(tiny.hintingPreference(), QFont::PreferFullHinting);
    // A size of 0 is raised to 1, because QFont does not accept a pixel size of zero or less.
    EXPECT_EQ(render_text_font_for_display_family("Liberation Sans", 0, false, false, 1, "").pixelSize(), 1);

    // The stored name already identifies the bold face. The unknown style and the two false flags
    // must not override it, so the font ends up as family "Liberation Sans" with style "Bold".
    const QFont stored = render_text_font_for_display_family("LiberationSans-Bold", 30, false, false, 4, "No Such");
    EXPECT_EQ(stored.families(), QStringList{"Liberation Sans"});
    EXPECT_EQ(stored.styleName(), "Bold");
    EXPECT_EQ(stored.pixelSize(), 30);
    EXPECT_EQ(stored.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
    EXPECT_EQ(stored.hintingPreference(), QFont::PreferNoHinting);
    // The QFont repeats what was asked for; QFontInfo and QRawFont report the face that was
    // matched, so both are needed to show that the request took effect.
    EXPECT_EQ(QFontInfo(stored).family(), "Liberation Sans");
    EXPECT_EQ(QRawFont::fromFont(stored).styleName(), "Bold");  // the stored face is drawn

    ensure_headless_system_fonts_loaded();
    // Loading the system fonts does not provide Arial, so registering it has to report failure.
    EXPECT_FALSE(try_register_missing_system_font_family("Arial"));
}

}  // namespace
}  // namespace velmor::ui
