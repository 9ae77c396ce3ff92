// Text showing through the content interpreter: which shows join one run
// (widths, gaps, baseline and space steps, TJ adjustments), invisible text,
// fonts without Unicode mappings with and without the unmapped-text
// callable, vertical writing, and the text run's place among other events.

#include "pdf_recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::run_with_resources;

// F1: widths of 500 for A..z; F2: the same standard font without widths;
// F3: a subset font whose codes A..C name glyphs with no character; F4 a
// vertical CID font with a ToUnicode map (object 2).
const std::string kFonts =
    "<< /Font << "
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 122 /Widths [" +
    [] {
        // One entry for each code from FirstChar 65 to LastChar 122, 58 in all, because a reader
        // finds a width at the code minus FirstChar. A width of 500 is half an em, so each of
        // these glyphs advances 5 units at size 10, and the positions in the tests below rest on
        // that.
        std::string widths;
        for (int i = 65; i <= 122; ++i) {
            widths += "500 ";
        }
        return widths;
    }() +
    "] >> "
    "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
    "/F3 << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Body-Regular /FirstChar 65 /LastChar 67 "
    "/Widths [500 500 500] /Encoding << /Differences [65 /g1 /g2 /g3] >> >> "
    "/F4 << /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V /ToUnicode 2 0 R "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /DW 1000 >>] >> "
    ">> >>";

// Codes 1 and 2 map to visible characters and code 3 to U+3000, the ideographic space, which lets
// the vertical test advance over a glyph that shows nothing.
const std::string kVerticalMap = sample::stream_object(
    "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 3 beginbfchar <0001> <65E5> <0002> <672C> <0003> <3000> endbfchar endcmap end end");

// The map must stay the first extra object: the /ToUnicode entry of F4 refers to it by number as 2
// 0 R. Each call interprets its content afresh, so nothing learned about a font in one call
// reaches the next.
sample::ContentRun run_text(const std::string& content, ContentOptions options = {}) {
    return run_with_resources(kFonts, content, {kVerticalMap}, std::move(options));
}

// The cases place the second show relative to where the first ends. "Hello" is 5 glyphs of 5 units
// and ends at 25, so 26 0 Td leaves a gap of 1, or 0.1 em, and the joined width is 26 + 25 = 51.
// With 24 0 Td the shows overlap by 1 and the width is 49.
TEST(PdfTextRuns, ShowsJoinOneRunByWidthsAndGaps) {
    // A TJ number is in thousandths of an em and is subtracted from the position: -20 adds 0.2 to
    // the 25 units of "Hello", while -1000 opens a gap of a whole em after "Hel", whose own width
    // is 3 x 5 = 15.
    const struct {
        std::string label;
        std::string content;
        std::vector<std::string> runs;
        // Empty when the run must have no intended width, as with F2, which has no /Widths to add
        // up. Without widths the end of a show is unknown, so only the strings of one TJ are
        // joined.
        std::optional<double> first_width;
    } cases[] = {
        {"adjacent shows", "BT /F1 10 Tf (Hello) Tj (World) Tj ET", {"HelloWorld"}, 50},
        {"a gap of 0.1 em is absorbed", "BT /F1 10 Tf (Hello) Tj 26 0 Td (World) Tj ET", {"HelloWorld"}, 51},
        {"without widths each show is a run", "BT /F2 10 Tf (Hello) Tj (World) Tj ET", {"Hello", "World"}, {}},
        {"one TJ joins without widths", "BT /F2 10 Tf [(Hello) (World)] TJ ET", {"HelloWorld"}, {}},
        {"a small TJ adjustment stays", "BT /F1 10 Tf [(Hel) -20 (lo)] TJ ET", {"Hello"}, 25.2},
        {"a TJ adjustment of 1000 splits", "BT /F1 10 Tf [(Hel) -1000 (lo)] TJ ET", {"Hel", "lo"}, 15},
        {"0.8 em above starts a run", "BT /F1 10 Tf (Hello) Tj 25 8 Td (World) Tj ET", {"Hello", "World"}, 25},
        {"0.1 em back on the baseline is absorbed", "BT /F1 10 Tf (Hello) Tj 24 0 Td (World) Tj ET", {"HelloWorld"},
         49},
        {"0.1 em back and raised starts a run", "BT /F1 10 Tf (Hello) Tj 24 3 Td (World) Tj ET", {"Hello", "World"},
         25},
        {"a word gap without a step splits", "BT /F1 10 Tf (A) Tj 10 0 Td (B) Tj ET", {"A", "B"}, 5},
        {"other paint splits", "BT /F1 10 Tf (Hello) Tj 1 0 0 rg (World) Tj ET", {"Hello", "World"}, 25},
        {"another size splits", "BT /F1 10 Tf (Hello) Tj /F1 11 Tf (World) Tj ET", {"Hello", "World"}, 25},
        {"BT and ET keep the run", "BT /F1 10 Tf (Hello) Tj ET BT 1 0 0 1 25 0 Tm /F1 10 Tf (World) Tj ET",
         {"HelloWorld"}, 50},
        {"a path delivers the run first", "BT /F1 10 Tf (Hello) Tj ET 0 0 m 1 1 l S BT 1 0 0 1 25 0 Tm (World) Tj ET",
         {"Hello", "World"}, 25},
        {"no font shows nothing", "BT (Hello) Tj ET", {}, {}},
    };
    for (const auto& c : cases) {
        const sample::ContentRun result = run_text(c.content);
        EXPECT_EQ(result.sink.text_of_runs(), c.runs) << c.label;
        // The case without a font delivers no run, so the first element may be read only after
        // this check. A run that is missing elsewhere has already failed the comparison of the
        // texts.
        if (!result.sink.texts.empty()) {
            // Presence is compared apart from the value, so a width that appears where none is
            // expected fails as well as one that is lost.
            EXPECT_EQ(result.sink.texts[0].intended_width.has_value(), c.first_width.has_value()) << c.label;
            if (c.first_width && result.sink.texts[0].intended_width) {
                EXPECT_NEAR(*result.sink.texts[0].intended_width, *c.first_width, 1e-9) << c.label;
            }
        }
    }
}

// Every state operator gets a value other than its default, so a field that was not copied into
// the run shows up.
TEST(PdfTextRuns, RunsCarryTheirStateAndPositions) {
    const sample::ContentRun result =
        run_text("2 0 0 2 10 20 cm 0 0 1 rg 1 0 0 RG 0.5 Tc 2 Tw 80 Tz 1 Ts 2 Tr BT /F1 10 Tf 3 4 Td [(Hel) -20 (lo)] TJ ET");
    ASSERT_EQ(result.sink.texts.size(), 1u);
    const TextRun& run = result.sink.texts[0];
    EXPECT_EQ(run.text, "Hello");
    EXPECT_EQ(run.font_family, "Helvetica");
    // The size stays the Tf operand. The factor 2 of the cm and the 80 percent of Tz show in the
    // matrix instead.
    EXPECT_DOUBLE_EQ(run.font_size, 10);
    EXPECT_EQ(run.fill.color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(run.stroke.color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(run.render_mode, 2);
    EXPECT_DOUBLE_EQ(run.char_spacing, 0.5);
    EXPECT_DOUBLE_EQ(run.word_spacing, 2);
    // Tz takes a percentage and the run holds the factor, so 80 becomes 0.8.
    EXPECT_DOUBLE_EQ(run.horizontal_scale, 0.8);
    EXPECT_DOUBLE_EQ(run.rise, 1);
    // [Tfs Th, 0, 0, Tfs, 0, Ts] x Tm x CTM.
    EXPECT_DOUBLE_EQ(run.matrix.a, 16);
    // The cm doubles and then shifts by (10, 20). That gives d = 10 x 2 = 20, e = 3 x 2 + 10 = 16
    // and f = (4 + 1) x 2 + 20 = 30, where the 1 is the text rise.
    EXPECT_DOUBLE_EQ(run.matrix.d, 20);
    EXPECT_DOUBLE_EQ(run.matrix.e, 16);
    EXPECT_DOUBLE_EQ(run.matrix.f, 30);
    // Each glyph advances (5 + 0.5) x 0.8; the TJ number adds 0.2 x 0.8.
    const std::vector<double> starts{0, 4.4, 8.8, 13.36, 17.76};
    ASSERT_EQ(run.character_starts.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_NEAR(run.character_starts[i], starts[i], 1e-9) << i;
    }
    ASSERT_TRUE(run.intended_width);
    // The last glyph starts at 17.76 and adds its full advance of 4.4, character spacing included.
    // The word spacing of 2 adds nothing, as the string has no space.
    EXPECT_NEAR(*run.intended_width, 22.16, 1e-9);
}

TEST(PdfTextRuns, BaselineAndSpaceStepsStayInTheRun) {
    // Td counts from the start of the line, not from the end of the last show. "Wor" therefore
    // starts at (25, 3), right where "Hello" ends, and "ld" at (40, 0), right where "Wor" ends.
    const sample::ContentRun raised = run_text("BT /F1 10 Tf (Hello) Tj 25 3 Td (Wor) Tj 15 -3 Td (ld) Tj ET");
    ASSERT_EQ(raised.sink.text_of_runs(), std::vector<std::string>{"HelloWorld"});
    const std::vector<TextRun::Step>& steps = raised.sink.texts[0].steps;
    ASSERT_EQ(steps.size(), 2u);
    // The offset is the place in the joined text at which the step takes effect: 5 after "Hello"
    // and 8 after "HelloWor".
    EXPECT_EQ(steps[0].offset, 5u);
    EXPECT_NEAR(steps[0].baseline_shift, 3, 1e-9);
    EXPECT_DOUBLE_EQ(steps[0].extra_advance, 0);
    EXPECT_EQ(steps[1].offset, 8u);
    // The shift is measured from the baseline of the run's start, not from the step before it, so
    // a return to that baseline is 0 and not -3.
    EXPECT_NEAR(steps[1].baseline_shift, 0, 1e-9);

    // Letter by letter with word gaps of 0.5 em: a baseline change first
    // allows space steps, and then they continue.
    const sample::ContentRun spaced =
        run_text("BT /F1 10 Tf (A) Tj 5 3 Td (B) Tj 10 -3 Td (C) Tj 10 0 Td (D) Tj ET");
    ASSERT_EQ(spaced.sink.text_of_runs(), std::vector<std::string>{"ABCD"});
    const TextRun& run = spaced.sink.texts[0];
    // A ends at 5 and B starts there, raised by 3. B ends at 10 and C starts at 15, C ends at 20
    // and D starts at 25. Both gaps are 5, and each step holds its own gap, not a running sum.
    ASSERT_EQ(run.steps.size(), 3u);
    EXPECT_EQ(run.steps[1].offset, 2u);
    EXPECT_NEAR(run.steps[1].extra_advance, 5, 1e-9);
    EXPECT_NEAR(run.steps[2].extra_advance, 5, 1e-9);
    ASSERT_TRUE(run.intended_width);
    // D starts at 25 and is 5 wide. The width of the run includes both gaps: four glyphs alone
    // would make 20.
    EXPECT_NEAR(*run.intended_width, 30, 1e-9);
}

TEST(PdfTextRuns, InvisibleTextGoesToHiddenRuns) {
    // The change of render mode ends the hidden run, and the sink's log keeps the order of the
    // shows across both kinds of run.
    const sample::ContentRun hidden = run_text("BT /F1 10 Tf 3 Tr (Hi) Tj 0 Tr (There) Tj ET");
    EXPECT_EQ(hidden.sink.events, (std::vector<std::string>{"hidden Hi", "text There"}));

    // Unmapped glyphs in mode 3 raise no notice, since nothing would have been painted. Mode 7
    // adds the glyphs to the clip, and there the font is still reported.
    const sample::ContentRun mode3 = run_text("BT /F3 10 Tf 3 Tr (AB) Tj ET");
    EXPECT_TRUE(mode3.sink.notices.empty());
    const sample::ContentRun mode7 = run_text("BT /F3 10 Tf 7 Tr (AB) Tj ET");
    EXPECT_EQ(mode7.sink.notices, std::vector<std::string>{unmapped_font_notice("Body-Regular")});
}

TEST(PdfTextRuns, UnmappedGlyphsAskTheCallableAndLearn) {
    // No callable: nothing to show, the font is reported without its subset prefix.
    const sample::ContentRun unasked = run_text("BT /F3 10 Tf (AB) Tj ET");
    EXPECT_TRUE(unasked.sink.texts.empty());
    EXPECT_EQ(unasked.sink.notices, std::vector<std::string>{unmapped_font_notice("Body-Regular")});

    std::vector<UnmappedTextSpan> asked;
    std::string answer = "xy";
    ContentOptions options;
    // The callable holds references to the two locals above. The options can therefore be reused
    // below while a new value of the answer changes what it returns, and both locals must outlive
    // each call that uses the options.
    options.unmapped_text = [&](const UnmappedTextSpan& span) {
        asked.push_back(span);
        return answer;
    };
    // The answer "xy" pairs A with x and B with y, so the later (BA) reads "yx" without another
    // question. The new paint and position keep it a run of its own.
    const sample::ContentRun learned = run_text("BT /F3 10 Tf (AB) Tj ET BT 0 0 1 rg 1 0 0 1 0 50 Tm (BA) Tj ET", options);
    EXPECT_EQ(learned.sink.text_of_runs(), (std::vector<std::string>{"xy", "yx"}));
    ASSERT_EQ(asked.size(), 1u);  // the second run's codes were known
    EXPECT_EQ(asked[0].glyph_count, 2u);
    EXPECT_LT(asked[0].x0, asked[0].x1);
    EXPECT_TRUE(learned.sink.notices.empty());

    // One glyph: the span from the previous glyph, answered with a space between.
    const struct {
        std::string answer;
        std::vector<std::string> runs;
    } single[] = {
        {"a b", {"Hi", "b"}},
        {"ab", {"Hi", "b"}},
        {"b", {"Hi"}},
        {"abcd", {"Hi"}},
    };
    // With one unmapped glyph the span also covers the mapped glyph before it, so two glyphs are
    // asked for and the last character of a fitting answer is taken for the unmapped one. Both "a
    // b" and "ab" give "b", while one character or four fit no such pair and leave the glyph
    // unshown.
    for (const auto& c : single) {
        // Emptied in each round so that the count below belongs to this answer alone. It is 1
        // every time, as no mapping is kept from the round before.
        asked.clear();
        answer = c.answer;
        const sample::ContentRun one = run_text("BT /F1 10 Tf (Hi) Tj /F3 10 Tf 40 0 Td (C) Tj ET", options);
        EXPECT_EQ(one.sink.text_of_runs(), c.runs) << c.answer;
        ASSERT_EQ(asked.size(), 1u) << c.answer;
        EXPECT_EQ(asked[0].glyph_count, 2u);
    }

    // An answer that does not fit the glyphs replaces the text when it is short enough.
    answer = "whole";
    // Five characters cannot be paired with three glyphs, so they stand for the whole run and no
    // single code is learned from them. With 33 characters for the same glyphs the text is
    // dropped.
    EXPECT_EQ(run_text("BT /F3 10 Tf (ABC) Tj ET", options).sink.text_of_runs(), std::vector<std::string>{"whole"});
    answer = std::string(33, 'z');
    EXPECT_TRUE(run_text("BT /F3 10 Tf (ABC) Tj ET", options).sink.texts.empty());
}

TEST(PdfTextRuns, SpansAreInPageUserSpace) {
    std::vector<UnmappedTextSpan> asked;
    ContentOptions options;
    // This transform doubles and flips the page. A span given in device space would start at x =
    // 42 rather than 21, so the expectations below hold only if the base transform is taken out
    // again.
    options.base_transform = {2, 0, 0, -2, 0, 200};
    options.unmapped_text = [&](const UnmappedTextSpan& span) {
        asked.push_back(span);
        return std::string();
    };
    // The interpreter starts at the base transform, as the page entry points do.
    (void)run_text("BT /F3 10 Tf 1 0 0 1 20 30 Tm (AB) Tj ET", options);
    ASSERT_EQ(asked.size(), 1u);
    // Glyph centres at 0.25 em, 0.3 em up, half-extent 0.3 x 0.5 em.
    EXPECT_NEAR(asked[0].x0, 20 + 2.5 - 1.5, 1e-9);
    // The baseline is at 30 and the height of 0.3 em adds 3. In x the first glyph starts at 20 and
    // the second at 25, so the span runs from 21 to 29.
    EXPECT_NEAR(asked[0].y0, 33, 1e-9);
    EXPECT_NEAR(asked[0].x1, 25 + 2.5 + 1.5, 1e-9);
}

TEST(PdfTextRuns, MissingFontsAreSubstitutedOnce) {
    // The same missing name is selected twice, yet the exact comparison of the notices allows one.
    // The move of two em down keeps the shows in separate runs.
    const sample::ContentRun result = run_text("BT /Nope 10 Tf (Hi) Tj /Nope 10 Tf 0 -20 Td (Again) Tj ET");
    EXPECT_EQ(result.sink.text_of_runs(), (std::vector<std::string>{"Hi", "Again"}));
    EXPECT_EQ(result.sink.texts[0].font_family, "Helvetica");
    EXPECT_EQ(result.sink.notices, std::vector<std::string>{"A PDF font resource was missing and was substituted."});
}

TEST(PdfTextRuns, VerticalTextIsOneRunPerGlyph) {
    // The middle code is the ideographic space: it gives no run but still takes its em of advance,
    // which is why the second visible glyph lies 20 units below the first.
    const sample::ContentRun result = run_text("BT /F4 10 Tf 100 200 Td <000100030002> Tj ET");
    EXPECT_EQ(result.sink.text_of_runs(), (std::vector<std::string>{"\xE6\x97\xA5", "\xE6\x9C\xAC"}));
    ASSERT_EQ(result.sink.texts.size(), 2u);
    // Origin less the position vector (0.5, 0.88) em; each glyph one em down.
    EXPECT_NEAR(result.sink.texts[0].matrix.e, 95, 1e-9);
    EXPECT_NEAR(result.sink.texts[0].matrix.f, 191.2, 1e-9);
    // 200 - 8.8 - 2 x 10 = 171.2.
    EXPECT_NEAR(result.sink.texts[1].matrix.f, 171.2, 1e-9);

    // A positive TJ number moves the next glyph down, without horizontal scaling.
    const sample::ContentRun moved = run_text("BT /F4 10 Tf 50 Tz 100 200 Td [<0001> 500 <0002>] TJ ET");
    ASSERT_EQ(moved.sink.texts.size(), 2u);
    EXPECT_NEAR(moved.sink.texts[1].matrix.f - moved.sink.texts[0].matrix.f, -15, 1e-9);
}

TEST(PdfTextRuns, QuoteOperatorsMoveToTheNextLine) {
    const sample::ContentRun result =
        run_text("BT /F1 10 Tf 12 TL 0 100 Td (One) Tj (Two) ' 3 1 (Three) \" ET");
    ASSERT_EQ(result.sink.text_of_runs(), (std::vector<std::string>{"One", "Two", "Three"}));
    // Each quote operator first moves down by the leading of 12, so the baselines are 100, 88 and
    // 76. At size 10 that is 1.2 em, too far for the shows to join.
    EXPECT_DOUBLE_EQ(result.sink.texts[1].matrix.f, 88);
    EXPECT_DOUBLE_EQ(result.sink.texts[2].matrix.f, 76);
    // The double quote operator takes word spacing first and character spacing second. Swapped
    // operands would still show the text, so both values are checked.
    EXPECT_DOUBLE_EQ(result.sink.texts[2].word_spacing, 3);
    EXPECT_DOUBLE_EQ(result.sink.texts[2].char_spacing, 1);
}

}  // namespace
}  // namespace velmor::pdf
