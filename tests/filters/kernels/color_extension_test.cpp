/*
 * Checks the search that gives each pixel the index of a nearest visible pixel, from which
 * transparent pixels can borrow a colour. It comes in two variants, rows first with progress
 * reports and columns first without, which agree on distances but can settle ties differently.
 * Fixed small images pin down the special cases and the ties, and generated ones are compared with
 * a brute-force search. The last test follows the progress reports and a cancel.
 */
#include "filters/kernels/color_extension_p.h"

#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace velmor {
namespace {

using kernel_detail::ColorExtension;
using kernel_detail::extend_transparent_colors;
using kernel_detail::extend_transparent_colors_columns_first;

// Transparent everywhere except at the given positions.
FilterRenderResult visible_at(int width, int height, const std::vector<std::pair<int, int>>& visible) {
    // Visibility rests on alpha alone. The pairs are x then y, and an empty list gives a fully
    // transparent image.
    PixelBuffer b = test::filled_pixels(width, height, {0, 0, 0, 0});
    for (const auto& [x, y] : visible) {
        test::set_pixel(b, x, y, {9, 9, 9, 255});
    }
    return {b, Rect::from_size(width, height)};
}

// Row by row, the same numbering that nearest uses both for its positions and for the values it
// holds.
std::uint32_t index_of(int x, int y, int width) { return static_cast<std::uint32_t>(y * width + x); }

// An empty nearest has two meanings, nothing to fill or nothing to fill from, and
// no_visible_source tells them apart. The clear image has colour bytes with alpha 0 and still
// counts as having no source, as does an image without pixels.
TEST(ColorExtension, OpaqueAndTransparentInputs) {
    const FilterProgress none;
    const FilterRenderResult opaque{test::filled_pixels(3, 2, {1, 2, 3, 255}), Rect::from_size(3, 2)};
    const FilterRenderResult clear{test::filled_pixels(3, 2, {1, 2, 3, 0}), Rect::from_size(3, 2)};
    const FilterRenderResult empty{PixelBuffer(0, 0, PixelFormat::rgba8()), Rect{}};
    for (const ColorExtension& e : {extend_transparent_colors(opaque, &none), extend_transparent_colors_columns_first(opaque)}) {
        EXPECT_FALSE(e.no_visible_source);
        EXPECT_TRUE(e.nearest.empty());
    }
    for (const FilterRenderResult* input : {&clear, &empty}) {
        EXPECT_TRUE(extend_transparent_colors(*input, &none).no_visible_source);
        EXPECT_TRUE(extend_transparent_colors_columns_first(*input).no_visible_source);
        EXPECT_TRUE(extend_transparent_colors(*input, &none).nearest.empty());
    }
}

TEST(ColorExtension, TiesFollowEachVariantsRule) {
    const FilterProgress none;
    // Visible ends of a column (columns first) and of a row (rows first): the later one wins.
    EXPECT_EQ(extend_transparent_colors_columns_first(visible_at(1, 3, {{0, 0}, {0, 2}})).nearest[1], index_of(0, 2, 1));
    EXPECT_EQ(extend_transparent_colors(visible_at(3, 1, {{0, 0}, {2, 0}}), &none).nearest[1], index_of(2, 0, 3));
    // Equally far on the row below: the right-hand one.
    EXPECT_EQ(extend_transparent_colors_columns_first(visible_at(5, 2, {{0, 1}, {4, 1}})).nearest[index_of(2, 0, 5)],
              index_of(4, 1, 5));
    // Squared distance 5 to both corners.
    const FilterRenderResult corners = visible_at(4, 4, {{0, 0}, {3, 3}});
    // Pixel (1, 2) is 1 across and 2 down from (0, 0), and 2 across and 1 down from (3, 3). The
    // variants choose opposite corners, so swapping one for the other can change the borrowed
    // colours.
    EXPECT_EQ(extend_transparent_colors_columns_first(corners).nearest[index_of(1, 2, 4)], index_of(0, 0, 4));
    EXPECT_EQ(extend_transparent_colors(corners, &none).nearest[index_of(1, 2, 4)], index_of(3, 3, 4));
}

// The casts to a signed type come before the subtraction because the remainders and quotients are
// unsigned. For indices 0 and 2 at width 3, dx is -2 and gives 4, where unsigned arithmetic would
// wrap. The width must not be zero.
std::int64_t squared_distance(std::uint32_t a, std::uint32_t b, int width) {
    const std::int64_t dx = static_cast<std::int64_t>(a % width) - b % width;
    const std::int64_t dy = static_cast<std::int64_t>(a / width) - b / width;
    return dx * dx + dy * dy;
}

TEST(ColorExtension, EveryPixelNamesANearestVisiblePixelAsABruteForceSearchFinds) {
    const FilterProgress none;
    // A fixed start makes every run test the same images, so a failure can be repeated.
    std::uint32_t state = 17;
    for (int round = 0; round < 60; ++round) {
        // Widths run from 1 to 9 and heights from 1 to 11. As 9 and 11 share no factor, the 60
        // rounds give 60 different sizes, single rows and columns among them.
        const int width = 1 + round % 9;
        const int height = 1 + (round * 7) % 11;
        PixelBuffer b(width, height, PixelFormat::rgba8());
        for (int i = 0; i < width * height; ++i) {
            state = state * 1664525u + 1013904223u;
            // Between about one pixel in two and one in six becomes visible, depending on the
            // round. The top byte is used because the low bits of such a generator repeat quickly.
            // Alpha 200 shows that a partly transparent pixel counts as a source.
            b.mutable_bytes()[static_cast<std::size_t>(i) * 4 + 3] = (state >> 24) % (2 + round % 5) == 0 ? 200 : 0;
        }
        const FilterRenderResult input{b, Rect::from_size(width, height)};
        std::vector<std::uint32_t> visible;
        for (int i = 0; i < width * height; ++i) {
            if (b.data()[static_cast<std::size_t>(i) * 4 + 3] != 0) {
                visible.push_back(static_cast<std::uint32_t>(i));
            }
        }
        for (const ColorExtension& e : {extend_transparent_colors(input, &none), extend_transparent_colors_columns_first(input)}) {
            ASSERT_EQ(e.no_visible_source, visible.empty());
            // With no source or nothing to fill there is no index to check, so the loop goes on to
            // the other variant.
            if (visible.empty() || static_cast<int>(visible.size()) == width * height) {
                EXPECT_TRUE(e.nearest.empty());
                continue;
            }
            ASSERT_EQ(e.nearest.size(), static_cast<std::size_t>(width * height));
            for (int i = 0; i < width * height; ++i) {
                std::int64_t best = std::numeric_limits<std::int64_t>::max();
                for (const std::uint32_t v : visible) {
                    best = std::min(best, squared_distance(static_cast<std::uint32_t>(i), v, width));
                }
                const std::uint32_t chosen = e.nearest[static_cast<std::size_t>(i)];
                // Must stop the test on failure, as chosen is used to index the pixel bytes next.
                ASSERT_LT(chosen, static_cast<std::uint32_t>(width * height));
                EXPECT_NE(b.data()[static_cast<std::size_t>(chosen) * 4 + 3], 0);
                // Compares distances and not indices, because among equally near pixels each
                // variant has its own choice.
                EXPECT_EQ(squared_distance(static_cast<std::uint32_t>(i), chosen, width), best)
                    << width << "x" << height << " pixel " << i;
            }
        }
    }
}

TEST(ColorExtension, RowsFirstReportsEachRowAndColumnAndCancels) {
    FilterRenderResult input = visible_at(10, 10, {{3, 4}});
    std::vector<int> reports;
    const FilterProgress record{[&](int done, int total, FilterProgressStage) {
        EXPECT_EQ(total, 1000000);
        reports.push_back(done);
        return true;
    }};
    (void)extend_transparent_colors(input, &record);
    ASSERT_EQ(reports.size(), 31u);
    // A 10 × 10 image is reported in 30 units, scaled to a million and rounded down: 0, 33333,
    // 66666 and so on up to 966666. The closing report of the full million makes 31.
    for (int u = 0; u < 30; ++u) {
        EXPECT_EQ(reports[static_cast<std::size_t>(u)], u * 1000000 / 30);
    }
    EXPECT_EQ(reports.back(), 1000000);
    // Unit 15 reports exactly 500000 and is the first to be refused, so the cancel comes halfway
    // through.
    const FilterProgress refuse{[](int done, int, FilterProgressStage) { return done < 500000; }};
    EXPECT_THROW((void)extend_transparent_colors(input, &refuse), FilterCancelled);
}

}  // namespace
}  // namespace velmor
