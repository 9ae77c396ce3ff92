/*
 * Pins the exact text that style and paragraph runs are serialized to, and checks that the token
 * lists of a single run parse back into an equal run. The tests start from a small run, change
 * some members and compare the whole string, so a different separator, column order or default
 * shows up at once. Tabs separate columns and newlines separate runs, and the version tag in front
 * depends on which members are in use.
 */
#include "formats/psd/text_run_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// The members set here all fit a v1 line, so a test can copy the run and change it to force a
// higher version. The colour bytes 0x12, 0xab, 0xcd come out as #12abcd and the space in the
// family name as %20.
PsdTextStyleRun plain_run() {
    PsdTextStyleRun run;
    run.start = 0;
    run.length = 5;
    run.font_size = 24.0;
    run.color = {0x12, 0xab, 0xcd};
    run.font_family = "Liberation Sans";
    return run;
}

TEST(PsdRunText, LowestVersionThatHoldsEveryRun) {
    EXPECT_EQ(serialize_velmor_text_runs({}), "v1");
    const std::vector<PsdTextStyleRun> plain = {plain_run()};
    EXPECT_EQ(serialize_velmor_text_runs(plain), "v1\n0\t5\t24\t0\t0\t#12abcd\tLiberation%20Sans");

    PsdTextStyleRun leading = plain_run();
    leading.leading = 30.0;
    EXPECT_EQ(serialize_velmor_text_runs(std::vector{leading}),
              "v2\n0\t5\t24\t0\t0\t#12abcd\tLiberation%20Sans\t30");

    // One run that needs v3 lifts the whole text: the plain run in front is also written with the
    // v3 columns, with auto for its unset leading.
    PsdTextStyleRun fractional = plain_run();
    fractional.font_size = 12.5;
    EXPECT_EQ(serialize_velmor_text_runs(std::vector{plain_run(), fractional}),
              "v3\n0\t5\t24\t0\t0\t#12abcd\tLiberation%20Sans\tauto\t0\t1\t1"
              "\n0\t5\t12.5\t0\t0\t#12abcd\tLiberation%20Sans\tauto\t0\t1\t1");

    PsdTextStyleRun styled = plain_run();
    styled.font_style = "Bold Italic";
    styled.baseline_direction = 2;
    styled.caps = 1;
    // Mode 0 writes the number itself, kern:-20, while mode 2 in the round trip test writes
    // kern:optical.
    styled.kerning_mode = 0;
    styled.kerning = -20.0;
    EXPECT_EQ(serialize_velmor_text_runs(std::vector{styled}),
              "v9\n0\t5\t24\t0\t0\t#12abcd\tLiberation%20Sans\tauto\t0\t1\t1\t0\tBold%20Italic\t0\t2\t0"
              "\tsmallcaps,kern:-20");
}

TEST(PsdRunText, ParagraphRunsByVersion) {
    EXPECT_EQ(serialize_velmor_paragraph_runs({}), "v1");
    PsdTextParagraphRun run;
    run.length = 4;
    run.justification = 6;
    EXPECT_EQ(serialize_velmor_paragraph_runs(std::vector{run}), "v1\n0\t4\tjustifyAll");
    run.direction = "rtl";
    run.first_line_indent = 3.5;
    EXPECT_EQ(serialize_velmor_paragraph_runs(std::vector{run}), "v4\n0\t4\tjustifyAll\t3.5\t0\t0\t0\t0\t1.2\trtl");
    run.every_line_composer = true;
    run.auto_hyphenate = true;
    run.kashida = 4;
    EXPECT_EQ(serialize_velmor_paragraph_runs(std::vector{run}),
              "v6\n0\t4\tjustifyAll\t3.5\t0\t0\t0\t0\t1.2\trtl\t1\thyphenate,kashida:4,everyline");
}

TEST(PsdRunText, CharacterStyleTokensRoundTrip) {
    PsdTextStyleRun run;
    EXPECT_EQ(serialize_text_run_character_styles(run), "-");
    run.caps = 2;
    run.font_baseline = 2;
    run.ligatures = false;
    run.language = 14;
    run.digits = 3;
    run.diacritic_y_offset = 1.25;
    run.mark_y_distance = 50;
    run.justification_alternates = true;
    run.kerning_mode = 2;
    const std::string text = serialize_text_run_character_styles(run);
    EXPECT_EQ(text, "allcaps,subscript,noligatures,language:14,digits:3,diacy:1.25,marky:50,justalt,kern:optical");
    PsdTextStyleRun back;
    back.underline = true;  // reset by the parser
    back.font_size = 9;     // not a character style: kept
    parse_text_run_character_styles(text, back);
    // The parser leaves font_size alone, so the expected run needs the same 9 before the two can
    // compare equal.
    run.font_size = 9;
    EXPECT_EQ(back, run);

    PsdTextStyleRun bad;
    // None of these tokens may change the run: numbers that are too large, text after a number, an
    // infinite kern and the wrong letter case are dropped without an error.
    parse_text_run_character_styles("language:256,language:1x,digits:16,marky:1e6,kern:inf,SMALLCAPS", bad);
    EXPECT_EQ(bad, PsdTextStyleRun{});
}

TEST(PsdRunText, ParagraphSettingsRoundTripAndRefuseMalformedGroups) {
    PsdTextParagraphRun run;
    EXPECT_EQ(serialize_paragraph_run_settings(run), "-");
    // The three changed members share one hyphenation group, which also carries the unchanged 2, 2
    // and 8 between them.
    run.hyphenated_word_size = 5;
    run.hyphenation_zone = 12.5;
    run.hyphenate_capitalized = false;
    const std::string text = serialize_paragraph_run_settings(run);
    EXPECT_EQ(text, "hyphenation:5:2:2:8:12.5:0");
    PsdTextParagraphRun back;
    parse_paragraph_run_settings(text, back);
    EXPECT_EQ(back, run);
    // A good group has six values. Five, seven, or one value out of range refuse the group as a
    // whole, so the valid 5 in front must not reach the run either.
    for (const char* malformed : {"hyphenation:5:2:2:8:12.5", "hyphenation:5:2:2:8:12.5:0:1",
                                  "hyphenation:1001:2:2:8:12.5:0", "hyphenation:5:2:2:8:-1:0", "kashida:5"}) {
        PsdTextParagraphRun parsed;
        parse_paragraph_run_settings(malformed, parsed);
        EXPECT_EQ(parsed, PsdTextParagraphRun{}) << malformed;
    }
}

}  // namespace
}  // namespace velmor::psd
