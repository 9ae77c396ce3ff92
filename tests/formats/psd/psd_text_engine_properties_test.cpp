// The paragraph and style-sheet dictionaries of the engine data, their
// number forms under a comma-decimal locale, the two text encodings and the
// first-baseline offset of point text.

#include "formats/psd/text_engine_properties.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace velmor::psd {
namespace {

// Compared as a whole string, so key order, spacing and the number forms are all part of the
// expectation. There is no /ParagraphDirection here because that key appears only for an "rtl"
// run.
constexpr const char* kDefaultParagraph =
    "<< /Justification 0 /FirstLineIndent 0.0 /StartIndent 0.0 /EndIndent 0.0 /SpaceBefore 0.0 /SpaceAfter 0.0 "
    "/AutoHyphenate false /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2 /ConsecutiveHyphens 8 /Zone 36.0 "
    "/WordSpacing [ 0.8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] /GlyphSpacing [ 1.0 1.0 1.0 ] /AutoLeading 1.2 "
    "/LeadingType 0 /Hanging false /Burasagari false /KinsokuOrder 0 /EveryLineComposer false >>";

// The text of the twelve() run with font index 1 in horizontal mode. The leading is derived, 12 *
// 1.2 = 14.4. Keys such as /Tracking or /BaselineShift are absent, so comparing with this string
// also proves that a near-default or rejected value writes no key.
constexpr const char* kBlackTwelve =
    "<< /Font 1 /FontSize 12.000000 /FauxBold false /FauxItalic false /AutoLeading true /Leading 14.400000 "
    "/AutoKerning true /Kerning 0 /FillColor << /Type 1 /Values [ 1.0 0.000000 0.000000 0.000000 ] >> >>";

// Each style-sheet case changes a fresh run from here, so a difference from kBlackTwelve can come
// only from that change.
PsdTextStyleRun twelve() {
    PsdTextStyleRun run;
    run.font_size = 12.0;
    run.auto_leading = true;
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Covers both number forms, the short fraction and the fixed six decimals, so that the locale test
// can repeat the checks while a decimal comma is active.
void expect_number_texts() {
    EXPECT_EQ(engine_paragraph_properties(PsdTextParagraphRun{}), kDefaultParagraph);
    EXPECT_EQ(engine_style_sheet_data(twelve(), 1, false), kBlackTwelve);
    EXPECT_EQ(engine_short_fraction(1.25), "1.25");
}

TEST(PsdTextEngineProperties, ShortFraction) {
    // At most six decimals are written, trailing zeros are dropped and one decimal stays:
    // 2.0000004 rounds to 2.000000 and becomes "2.0". The sign survives rounding to zero ("-0.0"),
    // the magnitude is limited to 100000, and NaN becomes "0.0".
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},      {36.0, "36.0"},          {1.25, "1.25"},   {0.1234567, "0.123457"},
        {-3.5, "-3.5"},    {100.0, "100.0"},        {0.5, "0.5"},     {2.0000004, "2.0"},
        {-0.0000004, "-0.0"}, {1e300, "100000.0"}, {-1e300, "-100000.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(engine_short_fraction(value), text) << value;
    }
}

TEST(PsdTextEngineProperties, ParagraphProperties) {
    EXPECT_EQ(engine_paragraph_properties(PsdTextParagraphRun{}), kDefaultParagraph);
    // Starts from a new default run on each call, so no case sees the change of an earlier one.
    const auto with = [](auto change) {
        PsdTextParagraphRun run;
        change(run);
        return engine_paragraph_properties(run);
    };
    // Justification is clamped to 0..6, so 9 ends at 6 and -1 at 0.
    EXPECT_TRUE(contains(with([](auto& r) { r.justification = 9; }), "/Justification 6 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.justification = -1; }), "/Justification 0 "));
    // The hanging flag is derived from two fields. A first line at -12 counts as hanging together
    // with a start indent of 12, but not with a start indent of zero, as the third check shows.
    const std::string hanging = with([](auto& r) {
        r.first_line_indent = -12;
        r.start_indent = 12;
    });
    EXPECT_TRUE(contains(hanging, "/FirstLineIndent -12.0 /StartIndent 12.0 "));
    EXPECT_TRUE(contains(hanging, "/Hanging true"));
    EXPECT_TRUE(contains(with([](auto& r) { r.first_line_indent = -12; }), "/Hanging false"));
    EXPECT_TRUE(contains(with([](auto& r) { r.space_before = 0.0000004; }), "/SpaceBefore 0.0 "));
    // Unlike engine_short_fraction, which keeps "-0.0" for a tiny negative value, the paragraph
    // dictionary writes a negative zero without its sign.
    EXPECT_TRUE(contains(with([](auto& r) { r.space_before = -0.0; }), "/SpaceBefore 0.0 "));
    // Infinity is replaced by zero, whereas the finite 1e200 below is clamped to the limit.
    EXPECT_TRUE(contains(with([](auto& r) { r.end_indent = INFINITY; }), "/EndIndent 0.0 "));
    // Huge indents stay a short number.
    EXPECT_TRUE(contains(with([](auto& r) { r.start_indent = 1e200; }), "/StartIndent 100000.0 "));
    // An automatic leading out of range is replaced by the default 1.2, not clamped: 10 and 0.01
    // both end there, while 1.25 passes through.
    EXPECT_TRUE(contains(with([](auto& r) { r.auto_leading_fraction = 10; }), "/AutoLeading 1.2 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.auto_leading_fraction = 0.01; }), "/AutoLeading 1.2 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.auto_leading_fraction = 1.25; }), "/AutoLeading 1.25 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.hyphenated_word_size = 5000; }), "/HyphenatedWordSize 1000 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.pre_hyphen = -3; }), "/PreHyphen 0 "));
    // The direction key is added after the last regular key. The match is case-sensitive, so "RTL"
    // and "auto" leave the default dictionary unchanged.
    EXPECT_TRUE(with([](auto& r) { r.direction = "rtl"; }).ends_with("false /ParagraphDirection 1 >>"));
    EXPECT_EQ(with([](auto& r) { r.direction = "RTL"; }), kDefaultParagraph);
    EXPECT_EQ(with([](auto& r) { r.direction = "auto"; }), kDefaultParagraph);
}

TEST(PsdTextEngineProperties, StyleSheetData) {
    EXPECT_EQ(engine_style_sheet_data(twelve(), 1, false), kBlackTwelve);
    const auto with = [](auto change, int font = 1, bool vertical = false) {
        PsdTextStyleRun run = twelve();
        change(run);
        return engine_style_sheet_data(run, font, vertical);
    };
    EXPECT_TRUE(contains(with([](auto& r) {
                             r.auto_leading = false;
                             r.leading = 20.0;
                         }),
                         "/AutoLeading false /Leading 20.000000 "));
    // Automatic leading wins over a stored number: the 20 is ignored and 12 * 1.2 is written. A
    // negative manual leading falls back to the same automatic result.
    EXPECT_TRUE(contains(with([](auto& r) { r.leading = 20.0; }), "/AutoLeading true /Leading 14.400000 "));
    EXPECT_TRUE(contains(with([](auto& r) {
                             r.auto_leading = false;
                             r.leading = -5.0;
                         }),
                         "/AutoLeading true /Leading 14.400000 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.font_size = 0.5; }), "/FontSize 1.000000 "));
    // The leading follows the clamped size, not the stored one: 0.5 is raised to 1, which gives
    // 1.2 and not 0.6.
    EXPECT_TRUE(contains(with([](auto& r) { r.font_size = 0.5; }), "/Leading 1.200000 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.font_size = 1e12; }), "/FontSize 100000.000000 "));
    EXPECT_TRUE(with([](auto&) {}, -3).starts_with("<< /Font 0 "));
    // The vertical argument decides whether /BaselineDirection is written; the run's own
    // baseline_direction of 2 does not bring the key in.
    EXPECT_TRUE(contains(with([](auto&) {}, 1, true), "/FauxItalic false /BaselineDirection 1 /AutoLeading"));
    EXPECT_FALSE(contains(with([](auto& r) { r.baseline_direction = 2; }), "BaselineDirection"));
    // Tracking this close to zero counts as unset and writes no key. Horizontal scale near 1 and
    // baseline shift near 0 get the same tolerance below.
    EXPECT_EQ(with([](auto& r) { r.tracking = 0.00005; }), kBlackTwelve);
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. Rounding half to even would give 2 and
    // -2 and fail here.
    EXPECT_TRUE(contains(with([](auto& r) { r.tracking = 2.5; }), "/Tracking 3 "));
    EXPECT_TRUE(contains(with([](auto& r) { r.tracking = -2.5; }), "/Tracking -3 "));
    EXPECT_EQ(with([](auto& r) { r.horizontal_scale = 1.00005; }), kBlackTwelve);
    EXPECT_TRUE(contains(with([](auto& r) { r.horizontal_scale = 0.8; }), "/HorizontalScale 0.800000 "));
    // The baseline shift uses the short form, while the scale above it uses six fixed decimals.
    EXPECT_TRUE(contains(with([](auto& r) { r.baseline_shift = 3.25; }), "/BaselineShift 3.25 "));
    EXPECT_EQ(with([](auto& r) { r.baseline_shift = -0.00005; }), kBlackTwelve);
    EXPECT_EQ(with([](auto& r) { r.caps = 3; }), kBlackTwelve);
    EXPECT_EQ(with([](auto& r) { r.font_baseline = 3; }), kBlackTwelve);
    EXPECT_TRUE(contains(with([](auto& r) {
                             r.ligatures = false;
                             r.discretionary_ligatures = true;
                         }),
                         " /Ligatures false /DLigatures true /AutoKerning"));
    EXPECT_EQ(with([](auto& r) { r.language = 300; }), kBlackTwelve);
    // Digits has three outcomes: 1 writes false, 2 writes true, and the untouched run writes no
    // key.
    EXPECT_TRUE(contains(with([](auto& r) { r.digits = 1; }), " /HindiNumbers false /AutoKerning"));
    EXPECT_TRUE(contains(with([](auto& r) { r.digits = 2; }), " /HindiNumbers true /AutoKerning"));
    EXPECT_TRUE(contains(with([](auto& r) {
                             r.kerning_mode = 0;
                             r.kerning = -25.5;
                         }),
                         "/AutoKerning false /Kerning -26 /FillColor "));
    // Mode 2 has no form of its own in this dictionary: it is written like automatic kerning, and
    // the 40 is dropped.
    EXPECT_EQ(with([](auto& r) {
                  r.kerning_mode = 2;
                  r.kerning = 40;
              }),
              kBlackTwelve);
    // The first value stays 1.0 and the colour channels follow, divided by 255: 128 / 255 =
    // 0.501961.
    EXPECT_TRUE(contains(with([](auto& r) { r.color = {255, 128, 0}; }), "[ 1.0 1.000000 0.501961 0.000000 ]"));
}

TEST(PsdTextEngineProperties, NumbersIgnoreADecimalCommaLocale) {
    // The locale is process-wide state. A null result means it is not installed and nothing was
    // changed, so the assertion can leave the test at this point without restoring anything.
    const char* comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(comma, nullptr) << "the de_DE.UTF-8 locale is needed";
    expect_number_texts();
    // Puts the start-up locale back, otherwise later tests in the same process would format and
    // parse numbers with a comma.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(PsdTextEngineProperties, TextEncodings) {
    EXPECT_EQ(utf16be_text_bytes("A"), (std::vector<std::uint8_t>{0x00, 0x41}));
    // U+1F600 needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give
    // D83D and lower ten bits 0x200 give DE00. No byte order mark is added here, unlike in the
    // escaped string form.
    EXPECT_EQ(utf16be_text_bytes("\xF0\x9F\x98\x80"), (std::vector<std::uint8_t>{0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_TRUE(utf16be_text_bytes("").empty());
    // The explicit length is needed because the expected bytes contain zeros, at which a plain
    // literal would end. Backslashes and parentheses are escaped as bytes after the encoding; the
    // carriage return further down stays as it is.
    EXPECT_EQ(engine_escaped_utf16_string("a("), std::string("(\xFE\xFF\x00\x61\x00\\(", 8) + ")");
    EXPECT_EQ(engine_escaped_utf16_string(""), "(\xFE\xFF)");
    EXPECT_EQ(engine_escaped_utf16_string("\\)\r"), std::string("(\xFE\xFF\x00\\\\\x00\\)\x00\r)", 12));
    // U+2829: both of its bytes are escaped.
    EXPECT_EQ(engine_escaped_utf16_string("\xE2\xA0\xA9"), "(\xFE\xFF\\(\\))");
}

TEST(PsdTextEngineProperties, PointTextBaselineOffset) {
    // The tight box goes to bounding_box and the loose one to bounds; the cases below depend on
    // which of them is consulted first.
    const auto offset = [](std::map<std::string, std::string> metadata, PsdTextBoundsD tight, PsdTextBoundsD loose) {
        Layer layer(1, "T", LayerKind::text);
        layer.metadata() = std::move(metadata);
        PsdTextGeometry geometry;
        geometry.bounding_box = tight;
        geometry.bounds = loose;
        return point_text_baseline_offset(layer, geometry);
    };
    const PsdTextBoundsD none{};
    // The sources are tried in order: the first_baseline metadata, the bottom of the tight box,
    // the bottom of the loose box, then the font size. The values "1" and "-20" are refused as
    // baselines, so the tight box answers with 7.
    EXPECT_EQ(offset({{"velmor.text.first_baseline", "30.5"}}, none, none), 30.5);
    EXPECT_EQ(offset({{"velmor.text.first_baseline", "1"}}, {0, 0, 5, 7}, none), 7.0);
    EXPECT_EQ(offset({{"velmor.text.first_baseline", "-20"}}, {0, 0, 5, 7}, none), 7.0);
    // The two tight boxes share the bottom 1.5 and differ in height. At 0.7 high the box is
    // skipped for the loose one, at 1.5 it is used. An infinite edge also disqualifies it.
    EXPECT_EQ(offset({}, {0, 0.8, 5, 1.5}, {0, 0, 5, 9}), 9.0);
    EXPECT_EQ(offset({}, {0, 0, 5, 1.5}, {0, 0, 5, 9}), 1.5);
    EXPECT_EQ(offset({}, {-INFINITY, 0, 5, 7}, {0, 0, 5, 9}), 9.0);
    // The last resort is three quarters of the size, 24 * 0.75 = 18. The size 12.9 gives 9.0 and
    // not 9.675, and the result is at least 1, which also covers unreadable or absent sizes.
    EXPECT_EQ(offset({{"velmor.text.size", "24"}}, none, none), 18.0);
    EXPECT_EQ(offset({{"velmor.text.size", "12.9"}}, none, none), 9.0);
    EXPECT_EQ(offset({{"velmor.text.size", "1"}}, none, none), 1.0);
    EXPECT_EQ(offset({{"velmor.text.size", "big"}}, none, none), 1.0);
    EXPECT_EQ(offset({}, none, none), 1.0);
}

}  // namespace
}  // namespace velmor::psd
