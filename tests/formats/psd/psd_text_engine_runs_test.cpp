/*
 * Writes small engine-data texts, reads them back as style and paragraph runs, and checks the
 * ranges and fields that come out. engine_data wraps the run dictionaries and lengths together
 * with a font set and normal sheets; style_runs and paragraph_runs turn that text into bytes and
 * call the extractors. These two helpers turn a refused extraction into an empty vector, so tests
 * about refusal call the extractors directly. The later tests check the language number maps and
 * the run text serialized from runs that were read this way.
 */
#include "formats/psd/text_engine_data.h"

#include "formats/psd/text_run_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Writes a PDF-style string with a byte order mark in which each high byte is the four-character
// octal escape \000, so the reader has to decode escapes before it decodes UTF-16. It suits ASCII
// names without parentheses or backslashes, since those are not escaped here.
std::string utf16_name(const std::string& ascii) {
    std::string out = "(\xFE\xFF";
    for (const char c : ascii) {
        out += "\\000";
        out += c;
    }
    return out + ")";
}

// Engine data of a type layer: the runs' dictionaries and lengths, the font
// set and the normal sheets.
std::string engine_data(const std::string& style_lengths, const std::string& style_runs,
                        const std::string& paragraph_lengths = "1", const std::string& paragraph_runs = "<< >>",
                        const std::string& style_sheet = "", const std::string& paragraph_sheet = "") {
    // The font set has indexes 0 to 3, so /Font 7 lies outside it. Entry 1 carries an empty /Name
    // before the real one, and the reader must still find the real one. The sheets passed in are
    // entry 0 of their sets, and both normal-sheet indexes point to 0; without that link their
    // values would not reach the runs.
    return "<< /EngineDict << /ParagraphRun << /RunArray [ " + paragraph_runs + " ] /RunLengthArray [ " +
           paragraph_lengths + " ] >> /StyleRun << /RunArray [ " + style_runs + " ] /RunLengthArray [ " +
           style_lengths + " ] >> >> /ResourceDict << /FontSet [ << /Name " + utf16_name("ArialMT") +
           " >> << /Name () /Name " + utf16_name("TimesNewRomanPS-BoldItalicMT") + " >> << /Name " +
           utf16_name("MyriadPro-It") + " >> << /Name " + utf16_name("AdobeInvisFont") +
           " >> ] /StyleSheetSet [ << /StyleSheetData << " + style_sheet +
           " >> >> ] /ParagraphSheetSet [ << /Properties << " + paragraph_sheet +
           " >> >> ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 >> >>";
}

// Size 30 and colour 9, 9, 9 are the fallbacks handed to the extractor, picked up when neither the
// run nor a sheet gives a value. The optional spans carry sizes, features and kerning that come
// from outside the engine data.
std::vector<PsdTextStyleRun> style_runs(const std::string& data, const std::string& text,
                                        std::span<const TextParagraphFontSize> sizes = {},
                                        std::span<const TextStyleRunFeatures> features = {},
                                        std::span<const TextStyleRunKerning> kerning = {}) {
    const std::vector<std::uint8_t> bytes = bytes_of(data);
    return extract_engine_text_runs(bytes, text, 30, RgbColor{9, 9, 9}, CmykColorConverter{}, sizes, features,
                                    kerning)
        .value_or(std::vector<PsdTextStyleRun>{});
}

// Refused data and data without runs both come back as an empty vector, so callers assert the size
// before they index.
std::vector<PsdTextParagraphRun> paragraph_runs(const std::string& data, const std::string& text) {
    const std::vector<std::uint8_t> bytes = bytes_of(data);
    return extract_engine_paragraph_runs(bytes, text).value_or(std::vector<PsdTextParagraphRun>{});
}

TEST(PsdEngineStyleRuns, RangesFollowTheLengthsAndTheText) {
    // Three dictionaries and two lengths: at most two runs; the second is clipped to the text.
    std::vector<PsdTextStyleRun> runs =
        style_runs(engine_data("3 40", "<< /FontSize 10 >> << /FontSize 11 >> << /FontSize 12 >>"), "Hello");
    // Stops the test before an index past the end. "Hello" has five units: the first run takes 3,
    // which leaves 2 for the length of 40.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].length, 2);
    EXPECT_EQ(runs[1].font_size, 11.0);
    // Zero, negative and huge lengths neither move the start nor overflow it.
    runs = style_runs(engine_data("0 -4 1e300 1e300 2", "<< >> << >> << >> << >> << >>"), "abc");
    // The zero and negative lengths yield no run, the first 1e300 is clipped to the three units of
    // the text, and the entries after it start at the end and yield nothing.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].length, 3);
    // Lengths count UTF-16 code units.
    runs = style_runs(engine_data("2 1", "<< >> << >>"), "\xF0\x9F\x98\x80!");
    // The emoji takes two code units and the exclamation mark one. Counted in code points the text
    // would be only two long, and the second run would be lost.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].start, 2);
    // With no arrays, or with a length but no dictionary, the result is nullopt rather than an
    // empty list. The style_runs helper would hide that difference.
    EXPECT_FALSE(extract_engine_text_runs(bytes_of("/StyleRun"), "x", 12, {}, {}, {}, {}, {}));
    EXPECT_FALSE(extract_engine_text_runs(bytes_of(engine_data("4", "")), "x", 12, {}, {}, {}, {}, {}));
}

TEST(PsdEngineStyleRuns, FieldsFromTheRunAndTheNormalSheet) {
    // The normal sheet shared by all cases: a field absent from the run should come from here. The
    // colour's first value is not a channel, so [ 1 1 0 1 ] reads as 255, 0, 255. Language 300 is
    // not accepted and leaves the field unset.
    const std::string sheet =
        "/Font 0 /FontSize 24 /FillColor << /Type 1 /Values [ 1 1 0 1 ] >> /FontCaps 1 /Language 300 "
        "/Tracking 5 /HorizontalScale 2 /AutoLeading false /Leading 20";
    // The check is a plain function pointer, so the lambdas in the table must not capture
    // anything.
    struct Case {
        const char* run;
        void (*check)(const PsdTextStyleRun&);
    };
    const Case cases[] = {
        {"", [](const PsdTextStyleRun& r) {
             EXPECT_EQ(r.font_family, "Arial");
             EXPECT_EQ(r.font_size, 24.0);
             EXPECT_EQ(r.color, (RgbColor{255, 0, 255}));
             EXPECT_EQ(r.caps, 1);
             EXPECT_EQ(r.tracking, 5.0);
             EXPECT_EQ(r.horizontal_scale, 2.0);
             EXPECT_EQ(r.leading, 20.0);
             EXPECT_FALSE(r.language);
         }},
        {"/Font 1 /FontSize .2", [](const PsdTextStyleRun& r) {
             // The readable family and the style flags are taken from the PostScript name:
             // "TimesNewRomanPS-BoldItalicMT" gives the spaced family plus bold and italic, and
             // the suffix "-It" of the next case gives italic.
             EXPECT_EQ(r.font_family, "Times New Roman");
             EXPECT_TRUE(r.bold);
             EXPECT_TRUE(r.italic);
             // A number without a leading digit is read, and .2 is then raised to the minimum of
             // 1. At the other end 20000 is lowered to 8192.
             EXPECT_EQ(r.font_size, 1.0);
         }},
        {"/Font 2 /FontSize 20000", [](const PsdTextStyleRun& r) {
             EXPECT_EQ(r.font_family, "Myriad Pro");
             EXPECT_TRUE(r.italic);
             EXPECT_EQ(r.font_size, 8192.0);
         }},
        {"/Font 7", [](const PsdTextStyleRun& r) { EXPECT_EQ(r.font_family, "Arial"); }},
        {"/Font -1", [](const PsdTextStyleRun& r) { EXPECT_EQ(r.font_family, "Arial"); }},
        {"/Font 1e300 /BaselineDirection -1e300", [](const PsdTextStyleRun& r) {
             // Converting 1e300 straight to an integer is undefined behaviour in C++, so the
             // reader has to bound such numbers first. This case exercises that for the font index
             // and the baseline direction.
             EXPECT_EQ(r.font_family, "Arial");
             EXPECT_NE(r.baseline_direction, 2);
         }},
        {"/FontCaps 5 /FontBaseline 2", [](const PsdTextStyleRun& r) {
             // Caps of 5 is out of range, and the sheet's 1 is used instead.
             EXPECT_EQ(r.caps, 1);
             EXPECT_EQ(r.font_baseline, 2);
         }},
        {"/AutoKerning false /Kerning -50", [](const PsdTextStyleRun& r) {
             // Manual kerning is mode 0 and keeps its number. With automatic kerning, mode 1, the
             // stored -50 is discarded.
             EXPECT_EQ(r.kerning_mode, 0);
             EXPECT_EQ(r.kerning, -50.0);
         }},
        {"/AutoKerning true /Kerning -50", [](const PsdTextStyleRun& r) {
             EXPECT_EQ(r.kerning_mode, 1);
             EXPECT_EQ(r.kerning, 0.0);
         }},
        {"/AutoLeading true /Leading 30", [](const PsdTextStyleRun& r) { EXPECT_FALSE(r.leading); }},
        {"/AutoLeading false /Leading 0", [](const PsdTextStyleRun& r) { EXPECT_FALSE(r.leading); }},
        {"/Language 4", [](const PsdTextStyleRun& r) { EXPECT_EQ(r.language, 42); }},
        {"/Language 14", [](const PsdTextStyleRun& r) { EXPECT_FALSE(r.language); }},
        {"/Tracking 20000 /VerticalScale 0.005 /BaselineShift 3", [](const PsdTextStyleRun& r) {
             // Out-of-range tracking becomes the neutral 0, not the sheet's 5, unlike caps above.
             // A vertical scale of 0.005 likewise becomes 1.
             EXPECT_EQ(r.tracking, 0.0);
             EXPECT_EQ(r.vertical_scale, 1.0);
             EXPECT_EQ(r.baseline_shift, 3.0);
         }},
        {"/HindiNumbers true /Ligatures false /Underline true /FauxBold true", [](const PsdTextStyleRun& r) {
             EXPECT_EQ(r.digits, 2);
             EXPECT_FALSE(r.ligatures);
             EXPECT_TRUE(r.underline);
             EXPECT_TRUE(r.faux_bold);
             EXPECT_TRUE(text_run_has_character_styles(r));
             EXPECT_TRUE(text_run_has_middle_eastern_settings(r));
         }},
    };
    for (const Case& c : cases) {
        // The checks run in lambdas called from one place, so the trace adds the run's text to a
        // failure message and shows which case it was.
        SCOPED_TRACE(c.run);
        const std::vector<PsdTextStyleRun> runs =
            style_runs(engine_data("4", std::string("<< /StyleSheet << /StyleSheetData << ") + c.run + " >> >> >>",
                                   "1", "<< >>", sheet),
                       "abcd");
        ASSERT_EQ(runs.size(), 1u);
        c.check(runs[0]);
    }
    // Without a sheet the arguments answer.
    const std::vector<PsdTextStyleRun> bare = style_runs("/StyleRun << /RunArray [ << >> ] /RunLengthArray [ 2 ] >>", "ab");
    // This data has no resource dictionary at all, so size and colour are the fallbacks of
    // style_runs. Automatic leading is on when nothing says otherwise, which the version table in
    // RunTextOfReadRuns depends on.
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].font_size, 30.0);
    EXPECT_EQ(bare[0].color, (RgbColor{9, 9, 9}));
    EXPECT_TRUE(bare[0].auto_leading);
    EXPECT_FALSE(text_run_has_character_styles(bare[0]));
}

TEST(PsdEngineStyleRuns, ParagraphSizesFeaturesAndKerningSplitRuns) {
    const std::string data = engine_data("15", "<< >>");
    const std::string text(15, 'x');
    // Equal neighbours are merged, so the two entries of 5 at size 12 become one run of 10. The
    // last entry has length 0 and still covers the remaining 5 units.
    const TextParagraphFontSize sizes[] = {{5, 12.0}, {5, 12.0}, {0, 20.0}};
    std::vector<PsdTextStyleRun> runs = style_runs(data, text, sizes);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 10);
    EXPECT_EQ(runs[0].font_size, 12.0);
    EXPECT_EQ(runs[1].start, 10);
    EXPECT_EQ(runs[1].length, 5);
    EXPECT_EQ(runs[1].font_size, 20.0);
    // A run with its own size is not split.
    EXPECT_EQ(style_runs(engine_data("15", "<< /FontSize 9 >>"), text, sizes).size(), 1u);

    TextStyleRunFeatures ordinals;
    ordinals.length = 4;
    ordinals.ordinals = true;
    // The second entry is default-built and ends the ordinals: the first 4 units have them and the
    // remaining 6 do not.
    const TextStyleRunFeatures features[] = {ordinals, TextStyleRunFeatures{}};
    runs = style_runs(engine_data("10", "<< >>"), std::string(10, 'x'), {}, features);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].ordinals);
    EXPECT_EQ(runs[0].length, 4);
    EXPECT_FALSE(runs[1].ordinals);
    EXPECT_EQ(runs[1].length, 6);

    // Each entry holds length, mode and amount. The two equal entries merge into 6 units, and the
    // last one is stretched from 1 to the remaining 4. Its mode 2 is kept, but the amount of 5 is
    // dropped, since only manual kerning carries a number.
    const TextStyleRunKerning kerning[] = {{3, 0, -20.0}, {3, 0, -20.0}, {1, 2, 5.0}};
    runs = style_runs(engine_data("10", "<< >>"), std::string(10, 'x'), {}, {}, kerning);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].length, 6);
    EXPECT_EQ(runs[0].kerning, -20.0);
    EXPECT_EQ(runs[1].kerning_mode, 2);
    EXPECT_EQ(runs[1].kerning, 0.0);
    EXPECT_EQ(runs[1].length, 4);
}

TEST(PsdEngineParagraphRuns, RangesAndFields) {
    std::vector<PsdTextParagraphRun> runs = paragraph_runs(
        engine_data("1", "<< >>", "6 0 5", "<< /Justification 9 >> << >> << /Justification -1 >>"), "Hello\nWorl");
    // A zero length drops its run together with its dictionary, so the third dictionary still
    // pairs with the length 5, clipped to the 4 units left after "Hello\n". Justification is
    // clamped to 0..6, as it is when written.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 6);
    EXPECT_EQ(runs[0].justification, 6);
    EXPECT_EQ(runs[1].start, 6);
    EXPECT_EQ(runs[1].length, 4);
    EXPECT_EQ(runs[1].justification, 0);

    struct Case {
        const char* run;
        void (*check)(const PsdTextParagraphRun&);
    };
    // /ParagraphDirection wins over /Direction: 0 beside a /Direction of 1 reads as "ltr". With
    // neither key the direction stays empty, which is distinct from "ltr".
    const Case cases[] = {
        {"", [](const PsdTextParagraphRun& r) {
             EXPECT_EQ(r.auto_leading_fraction, 1.5);  // the sheet's
             EXPECT_TRUE(r.auto_hyphenate);
             EXPECT_EQ(r.direction, "");
             EXPECT_EQ(r.hyphenated_word_size, 6);
         }},
        {"/AutoLeading 1.0 /Zone 0 /HyphenatedWordSize 2000 /PreHyphen 3", [](const PsdTextParagraphRun& r) {
             EXPECT_EQ(r.auto_leading_fraction, 1.0);
             // An explicit zero is a valid zone and must not be mistaken for a missing value.
             EXPECT_EQ(r.hyphenation_zone, 0.0);
             // Reading replaces an out-of-range 2000 with the default 6, whereas
             // engine_paragraph_properties clamps large values to 1000.
             EXPECT_EQ(r.hyphenated_word_size, 6);
             EXPECT_EQ(r.pre_hyphen, 3);
         }},
        {"/AutoLeading 12 /AutoHyphenate false", [](const PsdTextParagraphRun& r) {
             // An automatic leading of 12 is refused and the sheet's 1.5 is used; the explicit
             // false, however, overrides the sheet's true.
             EXPECT_EQ(r.auto_leading_fraction, 1.5);
             EXPECT_FALSE(r.auto_hyphenate);
         }},
        {"/ParagraphDirection 1", [](const PsdTextParagraphRun& r) { EXPECT_EQ(r.direction, "rtl"); }},
        {"/ParagraphDirection 0 /Direction 1", [](const PsdTextParagraphRun& r) { EXPECT_EQ(r.direction, "ltr"); }},
        {"/Direction 1", [](const PsdTextParagraphRun& r) { EXPECT_EQ(r.direction, "rtl"); }},
        {"/StartIndent 4 /EndIndent -2 /SpaceBefore 1e999 /FirstLineIndent 3", [](const PsdTextParagraphRun& r) {
             // Negative indents are kept. The number 1e999 exceeds the range of a double, and the
             // spacing ends at zero instead of infinity.
             EXPECT_EQ(r.start_indent, 4.0);
             EXPECT_EQ(r.end_indent, -2.0);
             EXPECT_EQ(r.space_before, 0.0);
             EXPECT_EQ(r.first_line_indent, 3.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        runs = paragraph_runs(engine_data("1", "<< >>", "3", std::string("<< /Properties << ") + c.run + " >> >>", "",
                                          "/AutoLeading 1.5 /AutoHyphenate true"),
                              "abc");
        ASSERT_EQ(runs.size(), 1u);
        c.check(runs[0]);
    }
    runs = paragraph_runs("/ParagraphRun << /RunArray [ << >> ] /RunLengthArray [ 3 ] >>", "abc");
    ASSERT_EQ(runs.size(), 1u);
    // With no sheet to ask, the built-in 1.2 applies.
    EXPECT_EQ(runs[0].auto_leading_fraction, 1.2);
    EXPECT_FALSE(extract_engine_paragraph_runs(bytes_of("/ParagraphRun"), "abc"));
}

TEST(PsdEngineParagraphRuns, LanguageNumbers) {
    // Some numbers are remapped and others, such as 3, pass through. The style-run reader leaves
    // the language unset for /Language 14 even though this map returns 14 for it.
    const std::pair<int, int> tysh_to_txt2[] = {{37, 39}, {4, 42}, {14, 14}, {15, 43}, {3, 3}};
    for (const auto& [tysh, txt2] : tysh_to_txt2) {
        EXPECT_EQ(photoshop_txt2_language_from_tysh(tysh), txt2) << tysh;
    }
    // This is not the exact inverse of the table above: 37 maps to 39, yet 37 is reached from 41.
    // Both 14 and 45 end at 14, and -1, 29 and 40 give 0.
    const std::pair<int, int> txt2_to_tysh[] = {{41, 37}, {40, 0}, {14, 14}, {45, 14}, {29, 0}, {-1, 0}, {28, 28}};
    for (const auto& [txt2, tysh] : txt2_to_tysh) {
        EXPECT_EQ(photoshop_tysh_language_from_txt2(txt2), tysh) << txt2;
    }
}

TEST(PsdEngineRuns, RunTextOfReadRuns) {
    const std::vector<PsdTextStyleRun> runs =
        style_runs(engine_data("2 3", "<< /Font 1 /FontSize 11.5 >> << /Font 2 /FontSize 12 /Tracking 40 >>"),
                   "Hello");
    ASSERT_EQ(runs.size(), 2u);
    const std::string text = serialize_velmor_text_runs(runs);
    // Spaces in family names are percent-encoded in this text. An empty list still produces the
    // bare header "v1", without a line break.
    EXPECT_EQ(text.substr(0, 3), "v3\n");
    EXPECT_NE(text.find("Times%20New%20Roman"), std::string::npos);
    EXPECT_EQ(serialize_velmor_text_runs({}), "v1");
    // The version rises only as far as the fields of the runs read need.
    const std::pair<const char*, const char*> versions[] = {
        {"/FontSize 12 /AutoLeading false", "v1"},
        {"/FontSize 12 /AutoLeading false /Leading 14", "v2"},
        {"/FontSize 11.5 /AutoLeading false", "v3"},
        {"/FontSize 12", "v3"},  // automatic leading
        {"/FontSize 12 /AutoLeading false /FauxBold true", "v4"},
        {"/FontSize 12 /AutoLeading false /FontCaps 2", "v9"},
    };
    // Automatic leading alone already requires v3, so the other entries switch it off to show what
    // their own field needs.
    for (const auto& [run, version] : versions) {
        const std::vector<PsdTextStyleRun> read = style_runs(engine_data("2", std::string("<< ") + run + " >>"), "ab");
        ASSERT_EQ(read.size(), 1u) << run;
        // Comparing the line break as well keeps "v1" from matching a longer number that begins
        // with the same digit.
        EXPECT_EQ(serialize_velmor_text_runs(read).substr(0, 3), std::string(version) + "\n") << run;
    }
    const std::vector<PsdTextParagraphRun> paragraphs =
        paragraph_runs(engine_data("5", "<< >>", "5", "<< /ParagraphDirection 1 /Justification 2 >>"), "Hello");
    ASSERT_EQ(paragraphs.size(), 1u);
    // Fields are separated by tabs: start, length, alignment, five zero indents and spacings, the
    // automatic leading and the direction. Justification 2 is written as "center".
    EXPECT_EQ(serialize_velmor_paragraph_runs(paragraphs), "v4\n0\t5\tcenter\t0\t0\t0\t0\t0\t1.2\trtl");
}

}  // namespace
}  // namespace velmor::psd
