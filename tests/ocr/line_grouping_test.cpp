/*
 * Pins down how recognised lines are gathered into blocks of text and in which order the blocks
 * come out. The tests build upright boxes with line_at, wrap them in a Result and compare the
 * lines of the resulting blocks, where a number is a line's position in the input. Whether
 * neighbours join depends on their distance, overlap, tilt and direction, and on how alike their
 * heights and character widths are, so many cases start from a pair that joins and change one of
 * these. lines_as_blocks is the plain alternative that gives every line a block of its own.
 */
#include "ocr/line_grouping.h"

#include <gtest/gtest.h>

namespace velmor::ocr {
namespace {

// The length of the text matters as much as the box, since grouping compares the width per
// character: the default 9 characters over 300 pixels give about 33. The angle is only stored and
// the quad stays upright, so a tilted case differs from its upright twin in the angle alone.
[[nodiscard]] Line line_at(double x, double y, double w, double h, std::string text = "text line", double angle = 0.0,
                           bool vertical = false) {
    Line line;
    line.text = std::move(text);
    line.box = Box{x, y, w, h};
    line.quad = quad_from_box(line.box);
    line.angle = angle;
    line.vertical = vertical;
    return line;
}

[[nodiscard]] Result result_of(std::vector<Line> lines) {
    Result result;
    result.lines = std::move(lines);
    return result;
}

// Keeps the order of blocks and of lines inside them, so a comparison covers reading order as well
// as membership.
[[nodiscard]] std::vector<std::vector<std::uint64_t>> groups(const std::vector<Block>& blocks) {
    std::vector<std::vector<std::uint64_t>> out;
    for (const Block& block : blocks) {
        out.push_back(block.lines);
    }
    return out;
}

using Groups = std::vector<std::vector<std::uint64_t>>;

TEST(OcrLineGrouping, EmptyAndSingleLines) {
    EXPECT_TRUE(group_lines_into_blocks(Result{}).empty());
    const std::vector<Block> one = group_lines_into_blocks(result_of({line_at(5, 6, 300, 20)}));
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].lines, (std::vector<std::uint64_t>{0}));
    // One line has no pitch to measure, so the spacing is 0, and the alignment falls back to 0,
    // the value for left edges.
    EXPECT_EQ(one[0].line_spacing, 0.0);
    EXPECT_EQ(one[0].alignment, 0);
    EXPECT_EQ(one[0].line_height, 20.0);
    EXPECT_DOUBLE_EQ(one[0].box.width, 300.0);
}

TEST(OcrLineGrouping, StackingDecidesBlocks) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        Groups groups;
    };
    const std::vector<Case> cases = {
        {"24 apart", {line_at(0, 0, 300, 20), line_at(0, 24, 300, 20)}, {{0, 1}}},
        {"50 apart", {line_at(0, 0, 300, 20), line_at(0, 50, 300, 20)}, {{0}, {1}}},
        {"side by side", {line_at(0, 0, 100, 20), line_at(150, 2, 100, 20)}, {{0}, {1}}},
        {"tilted 3 degrees", {line_at(0, 0, 300, 20), line_at(0, 24, 300, 20, "text line", 3.0)}, {{0}, {1}}},
        {"NaN angle", {line_at(0, 0, 300, 20), line_at(0, 24, 300, 20, "text line", std::nan(""))}, {{0}, {1}}},
        {"heights 20 and 12, short text",
         {line_at(0, 0, 300, 20, "abc"), line_at(0, 22, 300, 12, "abcdefgh")},
         {{0}, {1}}},
        {"heights 20 and 12, long texts",
         {line_at(0, 0, 300, 20, "abcdefgh"), line_at(0, 22, 300, 12, "abcdefghi")},
         {{0, 1}}},
        {"character widths apart",
         {line_at(0, 0, 300, 20, "abcd"), line_at(0, 24, 300, 20, "abcdefghijklmnop")},
         {{0}, {1}}},
        {"little along overlap", {line_at(0, 0, 300, 20), line_at(200, 24, 300, 20)}, {{0}, {1}}},
        {"vertical beside horizontal",
         {line_at(0, 0, 20, 300, "text", 0.0, true), line_at(24, 0, 20, 300, "text", 0.0, false)},
         {{1}, {0}}},
        {"reading order is top to bottom", {line_at(0, 24, 300, 20), line_at(0, 0, 300, 20)}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groups(group_lines_into_blocks(result_of(c.lines))), c.groups) << c.what;
    }
}

TEST(OcrLineGrouping, ATiltedLineCountsOnlyAsOnTheSameRow) {
    // Line 2 spans below lines 0 and 1, which share a row; a character every 20 pixels.
    const auto lines = [](double tilt) {
        return result_of({line_at(0, 0, 140, 20, "abcdefg"), line_at(160, 0, 140, 20, "abcdefg", tilt),
                          line_at(0, 24, 300, 20, "abcdefghijklmno")});
    };
    // Upright, line 2 stacks under both and joins neither.
    EXPECT_EQ(groups(group_lines_into_blocks(lines(0.0))), (Groups{{0}, {1}, {2}}));
    // Tilted, line 1 has no stacking edge, so line 2 joins line 0.
    EXPECT_EQ(groups(group_lines_into_blocks(lines(3.0))), (Groups{{0, 2}, {1}}));
}

TEST(OcrLineGrouping, LinesOnOneRowInsideASetStandAlone) {
    // Lines 0 and 1 overlap by half their height: a stacking edge and the same row at once.
    const Result result = result_of(
        {line_at(0, 0, 300, 20), line_at(0, 10, 300, 20), line_at(400, 0, 300, 20), line_at(400, 24, 300, 20)});
    EXPECT_EQ(groups(group_lines_into_blocks(result)), (Groups{{0}, {2, 3}, {1}}));
}

TEST(OcrLineGrouping, TwoColumnsUnderAHeading) {
    const Result result = result_of({
        line_at(0, 0, 600, 20, "A heading over both"),   // 0
        line_at(0, 24, 280, 20, "left column one"),      // 1
        line_at(320, 24, 280, 20, "right column one"),   // 2
        line_at(0, 48, 280, 20, "left column two"),      // 3
        line_at(320, 48, 280, 20, "right column two"),   // 4
        line_at(0, 72, 600, 20, "A footer under both"),  // 5
    });
    const std::vector<Block> blocks = group_lines_into_blocks(result);
    // The heading's and the footer's edges to the side-by-side lines are dropped.
    EXPECT_EQ(groups(blocks), (Groups{{0}, {1, 3}, {2, 4}, {5}}));
    Result no_footer = result;
    no_footer.lines.pop_back();
    EXPECT_EQ(groups(group_lines_into_blocks(no_footer)), (Groups{{0}, {1, 3}, {2, 4}}));
}

TEST(OcrLineGrouping, ColumnsOfSeveralLinesStayTogether) {
    const Result result = result_of({
        line_at(0, 0, 280, 20, "left column one"),
        line_at(0, 24, 280, 20, "left column two"),
        line_at(0, 48, 280, 20, "left column three"),
        line_at(400, 100, 280, 20, "right column one"),
        line_at(400, 124, 280, 20, "right column two"),
    });
    const std::vector<Block> blocks = group_lines_into_blocks(result);
    EXPECT_EQ(groups(blocks), (Groups{{0, 1, 2}, {3, 4}}));
    EXPECT_DOUBLE_EQ(blocks[0].line_spacing, 24.0);
    EXPECT_DOUBLE_EQ(blocks[0].line_height, 20.0);
    // From the top of the first line to the bottom of the third: 48 + 20 = 68.
    EXPECT_DOUBLE_EQ(blocks[0].box.height, 68.0);
}

TEST(OcrLineGrouping, Alignment) {
    struct Case {
        const char* what;
        std::vector<double> lefts;
        int alignment;
    };
    // Lengths 100, 300 and 200.
    const std::vector<Case> cases = {
        {"centred", {100, 0, 50}, 1},
        {"left edges", {0, 0, 0}, 0},
        {"right edges", {200, 0, 100}, 2},
    };
    const double lengths[] = {100, 300, 200};
    for (const Case& c : cases) {
        std::vector<Line> lines;
        for (std::size_t i = 0; i < 3; ++i) {
            // One character every 25 pixels keeps the character widths equal.
            lines.push_back(line_at(c.lefts[i], 24.0 * i, lengths[i], 20, std::string(lengths[i] / 25, 'x')));
        }
        const std::vector<Block> blocks = group_lines_into_blocks(result_of(lines));
        ASSERT_EQ(blocks.size(), 1U) << c.what;
        EXPECT_EQ(blocks[0].alignment, c.alignment) << c.what;
    }
}

TEST(OcrLineGrouping, SpacingIsTheMedianPitch) {
    // The pitches are 24, 24 and 30. Their median is 24, where a mean would give 26.
    std::vector<Line> lines = {line_at(0, 0, 300, 20), line_at(0, 24, 300, 20), line_at(0, 48, 300, 20),
                               line_at(0, 78, 300, 20)};
    std::vector<Block> blocks = group_lines_into_blocks(result_of(lines));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_DOUBLE_EQ(blocks[0].line_spacing, 24.0);
    // Leaves the pitches 24 and 30; with an even count the median is the mean of the middle two,
    // 27.
    lines.erase(lines.begin());
    blocks = group_lines_into_blocks(result_of(lines));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_DOUBLE_EQ(blocks[0].line_spacing, 27.0);
}

TEST(OcrLineGrouping, VerticalBlocksReadRightToLeftAfterHorizontalOnes) {
    const Result result = result_of({
        line_at(100, 0, 20, 300, "text", 0.0, true),
        line_at(124, 0, 20, 300, "text", 0.0, true),
        line_at(0, 500, 300, 20),
        line_at(400, 10, 20, 100, "text", 0.0, true),
        line_at(400, 0, 20, 5, "t", 0.0, true),
    });
    const std::vector<Block> blocks = group_lines_into_blocks(result);
    EXPECT_EQ(groups(blocks), (Groups{{2}, {4}, {3}, {1, 0}}));
    EXPECT_TRUE(blocks[3].vertical);
}

TEST(OcrLineGrouping, OneBlockPerLineSorted) {
    const Result result = result_of({line_at(200, 10, 50, 20), line_at(0, 10, 50, 20), line_at(0, 0, 50, 5),
                                     line_at(10, 0, 20, 50, "text", 0.0, true)});
    const std::vector<Block> blocks = lines_as_blocks(result);
    // Horizontal lines are sorted by top and then left; the vertical line comes last although its
    // top is 0.
    EXPECT_EQ(groups(blocks), (Groups{{2}, {1}, {0}, {3}}));
    // For a vertical line the line height is measured across it, so it is the box's width of 20
    // and not its height of 50.
    EXPECT_EQ(blocks[3].line_height, 20.0);
}

}  // namespace
}  // namespace velmor::ocr
