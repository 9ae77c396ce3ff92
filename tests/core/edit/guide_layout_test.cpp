// Where the guides of a column or row layout fall, and the built-in layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/edit/guide_layout.h"

namespace velmor {
namespace {

TEST(GuideLayout, PositionsOfOneAxis) {
    struct Case {
        const char* name;
        GuideLayoutAxis axis;
        int extent;
        std::vector<std::int32_t> expected;
    };
    // An axis lists count, gutter, start margin and end margin in pixels, and positions are in
    // 1/32 pixel. Three columns with a gutter of 20 are (1000 - 40) / 3 = 320 wide, so guides fall
    // at 320, 340, 660 and 680, the first being 320·32 = 10240. When the gutters need more than
    // the span, as 2·600 does against 990, only the margin guides remain. Overlapping margins of
    // 600 give 400 and 600, in ascending order.
    const Case cases[] = {
        {"two columns", {2, 0.0, 0.0, 0.0}, 1000, {16000}},
        {"three columns with gutter", {3, 20.0, 0.0, 0.0}, 1000, {10240, 10880, 21120, 21760}},
        {"four columns with margins", {4, 0.0, 10.0, 10.0}, 1000, {320, 8160, 16000, 23840, 31680}},
        {"zero margins add nothing", {0, 0.0, 0.0, 0.0}, 1000, {}},
        {"negative margins count as zero", {2, 0.0, -50.0, -50.0}, 1000, {16000}},
        {"one column gives only margins", {1, 0.0, 5.0, 0.0}, 100, {160}},
        {"gutters use the whole span", {3, 600.0, 10.0, 0.0}, 1000, {320}},
        {"margins over the whole span", {2, 0.0, 600.0, 600.0}, 1000, {12800, 19200}},
        {"zero extent", {2, 0.0, 10.0, 10.0}, 0, {}},
        {"negative extent", {2, 0.0, 10.0, 10.0}, -5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guide_layout_positions_32(c.axis, c.extent), c.expected) << c.name;
    }
    // 100.015625 px is 3200.5 units: rounded after the multiplication, halves away from zero.
    const GuideLayoutAxis half{0, 0.0, 100.015625, 0.0};
    // The count is 0 here, so a margin yields its guide even when there are no columns.
    EXPECT_EQ(guide_layout_positions_32(half, 1000), std::vector<std::int32_t>{3201});
}

TEST(GuideLayout, PositionsAreAscendingWithoutRepeats) {
    // The end margin comes before the boundaries, and columns far below a
    // unit all round to the same position.
    const GuideLayoutAxis axis{2, 0.0, 0.0, 500.0};
    // The end margin lies at 1000 - 500 = 500 and the single boundary at 250, so sorting is what
    // puts 8000 before 16000.
    EXPECT_EQ(guide_layout_positions_32(axis, 1000), (std::vector<std::int32_t>{8000, 16000}));
    // Only 0.003 pixels remain for three columns. The boundaries at 0.001 and 0.002 and the margin
    // at 0.003 are all below 0.1 units, so they round to 0 and must merge into one guide.
    const GuideLayoutAxis tiny{3, 0.0, 0.0, 999.997};
    EXPECT_EQ(guide_layout_positions_32(tiny, 1000), std::vector<std::int32_t>{0});
    const GuideLayoutAxis with_gutter{2, 20.0, 490.0, 0.0};
    // Margin at 490, column (1000 − 490 − 20) / 2 = 245: boundary 735 and 755.
    EXPECT_EQ(guide_layout_positions_32(with_gutter, 1000), (std::vector<std::int32_t>{15680, 23520, 24160}));
}

TEST(GuideLayout, TheBuiltInPresets) {
    const std::vector<GuideLayoutPreset>& presets = guide_layout_presets();
    // Compares addresses: repeated calls must return the same list, not a fresh copy.
    EXPECT_EQ(&presets, &guide_layout_presets());
    // Must stop the test on a mismatch, because the loop and the fixed indexes below rely on seven
    // entries.
    ASSERT_EQ(presets.size(), 7u);
    const char* ids[] = {"guideLayout.2columns", "guideLayout.3columns", "guideLayout.4columns", "guideLayout.2x2",
                         "guideLayout.3x3",      "guideLayout.4x4",      "guideLayout.12columnsGutter"};
    const char* names[] = {"2 Columns",  "3 Columns",  "4 Columns",  "2 x 2 Grid",
                           "3 x 3 Grid", "4 x 4 Grid", "12 Columns, 20 px Gutter"};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].id, ids[i]);
        EXPECT_STREQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].columns.margin_start, 0.0);
        EXPECT_EQ(presets[i].rows.margin_end, 0.0);
    }
    // Grid presets fill both axes, while a columns-only preset leaves its row count at 0, which by
    // the cases above gives no row guides.
    EXPECT_EQ(presets[3].rows.count, 2);
    EXPECT_EQ(presets[0].rows.count, 0);
    EXPECT_EQ(presets[6].columns.count, 12);
    EXPECT_EQ(presets[6].columns.gutter, 20.0);
}

}  // namespace
}  // namespace velmor
