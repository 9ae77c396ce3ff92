// Reading a text layer's run metadata back into PSD runs, the line splits,
// the tiling the type-layer writer relies on, and the number lists.

#include "formats/psd/text_run_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

// The values differ from those in the sample records, so a field that shows one of them must have
// been inherited.
PsdTextStyleRun defaults_run() {
    PsdTextStyleRun run;
    run.font_family = "Defaults";
    run.font_size = 20.0;
    run.color = {1, 2, 3};
    run.leading = 30.0;
    run.underline = true;
    return run;
}

// Reduces a run to its position, so that whole lists can be compared in one check without the
// style fields.
struct Range {
    std::int32_t start;
    std::int32_t length;
    friend bool operator==(const Range&, const Range&) = default;
};

// Works for style and paragraph runs alike, since it needs only their start and length.
template <typename Run>
std::vector<Range> ranges(const std::vector<Run>& runs) {
    std::vector<Range> out;
    for (const Run& run : runs) {
        out.push_back({run.start, run.length});
    }
    return out;
}

TEST(PsdTextRunMetadata, StyleRecordsRepairedDroppedAndTailFilled) {
    struct Case {
        // One record per line, with tab-separated start, length, size, bold, italic, colour and
        // font. A version line may come first.
        const char* value;
        const char* text;
        std::vector<Range> expected;
    };
    // A negative start moves to 0 and keeps its length, so -4 with length 2 covers 0..2. A length
    // past the end is clipped. Records that are short, empty or start beyond the text are dropped,
    // and if none is left one default run covers the text. A gap before the first run stays open,
    // as in {2, 3}. In the overlap case the tail begins at 2 + 2 = 4, the end of the last run, and
    // not at 5.
    const Case cases[] = {
        {"", "abcde", {{0, 5}}},
        {"", "", {}},
        {"v1\nv9\r\n", "abcde", {{0, 5}}},
        {"v\n0\t1\t2", "abcde", {{0, 5}}},  // "v" alone is a short record
        {"v1\n0\t3\t12\t1\t0\t#FF0000\tArial", "abcde", {{0, 3}, {3, 2}}},
        {"10\t2\t12\t0\t0\t#000000\tA", "abcde", {{0, 5}}},
        {"-4\t2\t12\t0\t0\t#000000\tA", "abcde", {{0, 2}, {2, 3}}},
        {"2\t100\t12\t0\t0\t#000000\tA", "abcde", {{2, 3}}},
        {"2\t0\t12\t0\t0\t#000000\tA", "abcde", {{0, 5}}},
        // Overlaps stay as read; only the tail after the last run is filled.
        {"0\t5\t12\t0\t0\t#000000\tA\n2\t2\t12\t0\t0\t#000000\tA", "abcdefghij", {{0, 5}, {2, 2}, {4, 6}}},
        {"0\t3\t12\t0\t0\t#000000\tA\r\n3\t2\t12\t0\t0\t#000000\tB\r\n", "abcde", {{0, 3}, {3, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ranges(parse_velmor_text_runs_metadata(c.value, c.text, defaults_run())), c.expected) << c.value;
    }
    const std::vector<PsdTextStyleRun> red =
        parse_velmor_text_runs_metadata("v1\n0\t3\t12\t1\t0\t#FF0000\tArial", "abcde", defaults_run());
    EXPECT_EQ(red[0].font_size, 12.0);
    EXPECT_TRUE(red[0].bold);
    EXPECT_FALSE(red[0].italic);
    EXPECT_EQ(red[0].color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(red[0].font_family, "Arial");
    EXPECT_EQ(red[1].font_family, "Defaults");
}

TEST(PsdTextRunMetadata, StyleFieldRules) {
    // The prefix makes the record cover all five letters, so no filler run is added and the front
    // run is the one under test.
    const auto read = [](const std::string& fields) {
        return parse_velmor_text_runs_metadata("0\t5\t" + fields, "abcde", defaults_run()).front();
    };
    // Numeric sizes are held to 1..8192, while text that is no number leaves the default of 20.
    EXPECT_EQ(read("0.5\t0\t0\t#000000\tA").font_size, 1.0);
    EXPECT_EQ(read("9000\t0\t0\t#000000\tA").font_size, 8192.0);
    EXPECT_EQ(read("big\t0\t0\t#000000\tA").font_size, 20.0);
    EXPECT_EQ(read("12\t0\t0\t#00000\tA").color, (RgbColor{1, 2, 3}));
    EXPECT_EQ(read("12\t0\t0\t#000000\tPSD%20tExt").font_family, "Defaults");
    EXPECT_EQ(read("12\t0\t0\t#000000\t%zz").font_family, "%zz");
    EXPECT_EQ(read("12\tx\t0\t#000000\tA").bold, false);

    // Automatic leading clears the inherited number. The word must be in lower case, and zero or
    // negative numbers are refused, so the inherited 30 survives in the cases below.
    const PsdTextStyleRun automatic = read("12\t0\t0\t#000000\tA\tauto");
    EXPECT_TRUE(automatic.auto_leading);
    EXPECT_FALSE(automatic.leading.has_value());
    for (const char* leading : {"-3", "0", "Auto"}) {
        const PsdTextStyleRun kept = read(std::string("12\t0\t0\t#000000\tA\t") + leading);
        EXPECT_EQ(kept.leading, std::optional<double>(30.0)) << leading;
        EXPECT_FALSE(kept.auto_leading) << leading;
    }
    // Out-of-range tracking and scale are not pulled to the nearest limit: 10000 ends as 0 and
    // 0.01 as 1, while 99 is accepted. The baseline shift of 100000 below likewise ends as 0.
    const PsdTextStyleRun v3 = read("12\t0\t0\t#000000\tA\t14\t10000\t0.01\t99");
    EXPECT_EQ(v3.tracking, 0.0);
    EXPECT_EQ(v3.horizontal_scale, 1.0);
    EXPECT_EQ(v3.vertical_scale, 99.0);
    const PsdTextStyleRun v8 = read("12\t0\t0\t#000000\tA\t14\t5\t1\t1\t1\tBold\t1\t2\t100000");
    EXPECT_TRUE(v8.faux_bold);
    EXPECT_EQ(v8.font_style, "Bold");
    EXPECT_TRUE(v8.faux_italic);
    EXPECT_EQ(v8.baseline_direction, 2);
    EXPECT_EQ(v8.baseline_shift, 0.0);
    EXPECT_TRUE(v8.underline);  // character styles stay the defaults' without field 17
    // The trailing tab adds field 17 with nothing in it. Its presence alone is enough to replace
    // the inherited underline.
    EXPECT_FALSE(read("12\t0\t0\t#000000\tA\t14\t5\t1\t1\t1\tBold\t1\t2\t3\t").underline);
}

TEST(PsdTextRunMetadata, ParagraphRecords) {
    const auto read = [](const std::string& value, const char* text = "abcdefghij") {
        return parse_velmor_paragraph_runs_metadata(value, text);
    };
    // A paragraph list is never empty here: even empty text gets one run of length 1, where the
    // style list above stays empty.
    EXPECT_EQ(ranges(read("", "")), (std::vector<Range>{{0, 1}}));
    EXPECT_EQ(ranges(read("", "ab")), (std::vector<Range>{{0, 2}}));
    EXPECT_EQ(read("0\t4\tJustifyAll").front().justification, 6);
    // An unknown alignment word falls back to 0.
    EXPECT_EQ(read("0\t4\tcentre").front().justification, 0);
    // A leading fraction of 12 is refused and ends as 1.2, while 0.9 passes.
    EXPECT_EQ(read("0\t4\tleft\t1\t2\t3\t4\t5\t12").front().auto_leading_fraction, 1.2);
    EXPECT_EQ(read("0\t4\tleft\t1\t2\t3\t4\t5\t0.9").front().auto_leading_fraction, 0.9);
    // The direction is case-sensitive, so "RTL" is read as no direction.
    EXPECT_EQ(read("0\t4\tleft\t1\t2\t3\t4\t5\t1.2\tRTL").front().direction, "");
    EXPECT_EQ(read("0\t4\tleft\t1\t2\t3\t4\t5\t1.2\trtl\t7").front().layout_option, 2);
    // Indents have no range check when read; the engine writer holds them.
    EXPECT_EQ(read("0\t4\tleft\t1e9\t0\t0\t0\t0").front().first_line_indent, 1e9);
    // Paragraph records come back sorted by start. Neither the gap from 3 to 6 nor the tail from 8
    // to 10 is filled, unlike the tail of the style runs.
    EXPECT_EQ(ranges(read("6\t2\tleft\n0\t3\tright")), (std::vector<Range>{{0, 3}, {6, 2}}));
}

TEST(PsdTextRunMetadata, LineBreaks) {
    // Each run includes its line break, so "bc" and its break give length 3. A break at the very
    // end opens no further run. The second argument becomes the justification of the runs.
    const std::vector<PsdTextParagraphRun> lines = paragraph_runs_from_text_line_breaks("a\nbc\n", 2);
    EXPECT_EQ(ranges(lines), (std::vector<Range>{{0, 2}, {2, 3}}));
    EXPECT_EQ(lines[1].justification, 2);
    EXPECT_EQ(ranges(paragraph_runs_from_text_line_breaks("a\nbc", 0)), (std::vector<Range>{{0, 2}, {2, 2}}));
    EXPECT_EQ(ranges(paragraph_runs_from_text_line_breaks("", 0)), (std::vector<Range>{{0, 1}}));

    PsdTextStyleRun whole = defaults_run();
    // Seven is the full length of the sample, counting both breaks.
    whole.length = 7;
    EXPECT_EQ(ranges(split_single_style_run_on_line_breaks({whole}, "ab\ncd\ne")),
              (std::vector<Range>{{0, 3}, {3, 3}, {6, 1}}));
    PsdTextStyleRun later = whole;
    later.start = 1;
    // Only a single run that starts at 0 is split. This one comes back unchanged, even though 1 +
    // 7 passes the end of the text.
    EXPECT_EQ(ranges(split_single_style_run_on_line_breaks({later}, "ab\ncd\ne")), (std::vector<Range>{{1, 7}}));
    EXPECT_EQ(ranges(split_single_style_run_on_line_breaks({whole, whole}, "ab\ncd\ne")).size(), 2u);
}

TEST(PsdTextRunMetadata, NormalisedRunsTileTheText) {
    struct Case {
        std::vector<Range> runs;
        std::int32_t length;
        std::vector<Range> expected;
    };
    // The result covers 0 to the length with no gap or overlap. In the second case the runs are
    // sorted, 2..4 gets a filler, and the last run grows from 4..7 to 4..8. In the third, the
    // second run covers 3..9, loses 3..6 to the run before it and is clipped at 7, which leaves
    // {6, 1}. Zero length gives no runs at all.
    const Case cases[] = {
        {{{0, 5}, {2, 2}}, 10, {{0, 10}}},  // the overlapped run goes, the last one grows
        {{{4, 3}, {0, 2}}, 8, {{0, 2}, {2, 2}, {4, 4}}},  // sorted, the gap filled
        {{{0, 6}, {3, 6}}, 7, {{0, 6}, {6, 1}}},  // overlap cut, clipped to the length
        {{{9, 2}}, 5, {{0, 5}}},
        {{}, 3, {{0, 3}}},
        {{{0, 2}}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<PsdTextStyleRun> runs;
        for (const Range& range : c.runs) {
            PsdTextStyleRun run;
            run.start = range.start;
            run.length = range.length;
            runs.push_back(run);
        }
        const std::vector<PsdTextStyleRun> tiled = normalized_text_style_runs(runs, c.length, defaults_run());
        EXPECT_EQ(ranges(tiled), c.expected) << c.length;
    }
    // The run ends exactly at the length, so the only filler is the one in front of it, and that
    // takes the style of the defaults.
    PsdTextStyleRun late;
    late.start = 4;
    late.length = 3;
    const std::vector<PsdTextStyleRun> tiled = normalized_text_style_runs({late}, 7, defaults_run());
    EXPECT_EQ(tiled.front().font_family, "Defaults");
}

TEST(PsdTextRunMetadata, NumberLists) {
    // Exactly six numbers are taken. A seventh is ignored, but a missing or unreadable one voids
    // the whole array.
    EXPECT_EQ(parse_double_array6("1 0 0 1 10 20"), (std::array<double, 6>{1, 0, 0, 1, 10, 20}));
    EXPECT_EQ(parse_double_array6("  1\t0 0 1 10 20 30"), (std::array<double, 6>{1, 0, 0, 1, 10, 20}));
    EXPECT_FALSE(parse_double_array6("1 0 0 1 10").has_value());
    EXPECT_FALSE(parse_double_array6("1 0 0 1 10 x").has_value());
    EXPECT_EQ(parse_text_bounds_metadata("0 -12 40 3"), (std::array<double, 4>{0, -12, 40, 3}));
    // Runs of mixed white space count as one separator and give no empty fields. The views point
    // into the argument, here a literal that outlives them.
    EXPECT_EQ(split_space_fields("\v a  b\r\nc "), (std::vector<std::string_view>{"a", "b", "c"}));
}

}  // namespace
}  // namespace velmor::psd
