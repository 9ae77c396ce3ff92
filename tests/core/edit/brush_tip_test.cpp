/*
 * Checks how a brush tip is prepared for painting: a mask is reduced to a chain of ever smaller
 * levels, a level is resampled to the requested size, and the result may be softened by blurring.
 * Uniform masks show that no step shifts the brightness, while an irregular pattern reveals
 * misplaced pixels. Expected values are small enough to work out by hand, except for softening,
 * which is compared with a slow direct version. Invalid input is tested at each stage and should
 * give an empty or unchanged result, or an exception for oversized sides.
 */
#include "core/edit/brush_tip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// Always yields a mask that matches its dimensions. Tests of invalid input damage one field
// afterwards, so each covers a single defect.
BrushTip uniform_tip(std::int32_t width, std::int32_t height, std::uint8_t value, double spacing = 0.25) {
    BrushTip tip;
    tip.width = width;
    tip.height = height;
    tip.mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), value);
    tip.spacing = spacing;
    return tip;
}

// A deterministic pattern so that shifts and transpositions show.
BrushTip pattern_tip(std::int32_t width, std::int32_t height) {
    BrushTip tip = uniform_tip(width, height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The factors for x and y differ, so swapping the axes changes the values: (1, 2)
            // gives 221 and (2, 1) gives 167. The remainder keeps the value within a byte.
            tip.mask[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x * 37 + y * 91 + x * y) % 256);
        }
    }
    return tip;
}

TEST(BrushTipMipsTest, LevelSizesHalveDownToTwoPixels) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::vector<std::pair<std::int32_t, std::int32_t>> levels;
    };
    // Each side is halved and rounded up, so 25 becomes 13 and a side of 1 stays 1. The chain ends
    // once both sides are at most 2, which is why a 2 × 2 tip has a single level.
    const Case cases[] = {
        {100, 50, {{100, 50}, {50, 25}, {25, 13}, {13, 7}, {7, 4}, {4, 2}, {2, 1}}},
        {1, 1, {{1, 1}}},
        {2, 2, {{2, 2}}},
        {3, 1, {{3, 1}, {2, 1}}},
        {1, 9, {{1, 9}, {1, 5}, {1, 3}, {1, 2}}},
        {17, 16, {{17, 16}, {9, 8}, {5, 4}, {3, 2}, {2, 1}}},
    };
    for (const Case& c : cases) {
        const BrushTipMipChain chain = build_brush_tip_mips(uniform_tip(c.width, c.height, 200, 0.4));
        ASSERT_EQ(chain.size(), c.levels.size()) << c.width << "x" << c.height;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, c.levels[i].first) << c.width << "x" << c.height << " level " << i;
            EXPECT_EQ(chain[i].height, c.levels[i].second) << c.width << "x" << c.height << " level " << i;
            EXPECT_EQ(chain[i].mask.size(), static_cast<std::size_t>(chain[i].width * chain[i].height));
            // Spacing is copied to every level unchanged, and a uniform mask must keep its value
            // through repeated averaging.
            EXPECT_EQ(chain[i].spacing, 0.4);
            EXPECT_TRUE(std::all_of(chain[i].mask.begin(), chain[i].mask.end(), [](std::uint8_t v) { return v == 200; }));
        }
    }
}

// The mask must hold exactly width × height bytes: one too few, one too many and none at all are
// refused, as are sides that are not positive.
TEST(BrushTipMipsTest, InvalidTipsGiveAnEmptyChain) {
    BrushTip short_mask = uniform_tip(4, 4, 1);
    short_mask.mask.pop_back();
    BrushTip long_mask = uniform_tip(4, 4, 1);
    long_mask.mask.push_back(1);
    BrushTip no_mask = uniform_tip(4, 4, 1);
    no_mask.mask.clear();
    BrushTip zero_width = uniform_tip(4, 4, 1);
    zero_width.width = 0;
    BrushTip negative_height = uniform_tip(4, 4, 1);
    negative_height.height = -4;
    for (const BrushTip& tip : {short_mask, long_mask, no_mask, zero_width, negative_height}) {
        EXPECT_TRUE(build_brush_tip_mips(tip).empty()) << tip.width << "x" << tip.height << " " << tip.mask.size();
    }
}

TEST(BrushTipMipsTest, LevelPixelsAreRoundedMeansWithClampedEdges) {
    BrushTip tip = uniform_tip(3, 3, 0);
    // At an odd size the last column and row have no partner, so they are paired with themselves.
    // The corner 3 is thus averaged with three copies of itself and stays 3.
    tip.mask = {0, 0, 1,  //
                0, 0, 1,  //
                2, 2, 3};
    BrushTipMipChain chain = build_brush_tip_mips(tip);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].mask, tip.mask);
    // (0+0+0+0+2)>>2, (1+1+1+1+2)>>2, (2·4+2)>>2, (3·4+2)>>2.
    EXPECT_EQ(chain[1].mask, (std::vector<std::uint8_t>{0, 1, 2, 3}));

    BrushTip row = uniform_tip(3, 1, 0);
    row.mask = {10, 20, 255};
    chain = build_brush_tip_mips(row);
    ASSERT_EQ(chain.size(), 2u);
    // The single row is used twice: (10 + 20 + 10 + 20 + 2) >> 2 = 15. The last column gives (4 ·
    // 255 + 2) >> 2 = 255, so the sum must be wider than a byte.
    EXPECT_EQ(chain[1].mask, (std::vector<std::uint8_t>{15, 255}));

    BrushTip bright = uniform_tip(5, 5, 255);
    chain = build_brush_tip_mips(bright);
    for (const BrushTip& level : chain) {
        EXPECT_TRUE(std::all_of(level.mask.begin(), level.mask.end(), [](std::uint8_t v) { return v == 255; }));
    }
}

// A 100 × 50 chain whose levels are uniform with distinct values, so the
// scaled tip tells which level it was sampled from.
BrushTipMipChain marked_chain() {
    BrushTipMipChain chain = build_brush_tip_mips(uniform_tip(100, 50, 0));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Level 0 gets 10, level 1 gets 20 and so on up to 70 for the seventh. Resampling a
        // uniform level keeps its value, so the mark survives scaling.
        std::fill(chain[i].mask.begin(), chain[i].mask.end(), static_cast<std::uint8_t>(10 * (i + 1)));
    }
    return chain;
}

TEST(ScaledBrushTipTest, SizeOriginAndSourceLevel) {
    struct Case {
        std::int32_t size;
        std::int32_t width;
        std::int32_t height;
        std::uint8_t level_mark;
    };
    // The source is the smallest level whose width is still at least the requested size, so a tip
    // is enlarged only when it exceeds level 0. Size 51 needs the 100-wide level, while 50 fits
    // the next one exactly. Sizes below 1 count as 1, and the height never drops below 1.
    const Case cases[] = {
        {200, 200, 100, 10},  // larger than the tip: level 0
        {100, 100, 50, 10},
        {51, 51, 26, 10},  // 25.5 rounds away from zero
        {50, 50, 25, 20},
        {30, 30, 15, 20},  // the 50 × 25 level
        {25, 25, 13, 30},
        {3, 3, 2, 60},  // the 4 × 2 level
        {2, 2, 1, 70},
        {1, 1, 1, 70},
        {0, 1, 1, 70},
        {-5, 1, 1, 70},
    };
    const BrushTipMipChain chain = marked_chain();
    for (const Case& c : cases) {
        const ScaledBrushTip tip = make_scaled_brush_tip(chain, c.size);
        EXPECT_EQ(tip.width, c.width) << "size " << c.size;
        EXPECT_EQ(tip.height, c.height) << "size " << c.size;
        // The origin follows the rounded dimensions: size 51 has height 26 and so an origin_y of
        // 13.
        EXPECT_EQ(tip.origin_x, c.width * 0.5) << "size " << c.size;
        EXPECT_EQ(tip.origin_y, c.height * 0.5) << "size " << c.size;
        ASSERT_EQ(tip.mask.size(), static_cast<std::size_t>(c.width * c.height)) << "size " << c.size;
        EXPECT_TRUE(std::all_of(tip.mask.begin(), tip.mask.end(), [&](std::uint8_t v) { return v == c.level_mark; }))
            << "size " << c.size << " sampled " << int(tip.mask[0]);
    }
}

TEST(ScaledBrushTipTest, BilinearSamplesWithCentresAligned) {
    BrushTip tip = uniform_tip(2, 1, 0);
    tip.mask = {0, 255};
    const BrushTipMipChain chain = build_brush_tip_mips(tip);

    // Columns sample at −0.25, 0.25, 0.75 and 1.25: the outer two clamp.
    ScaledBrushTip scaled = make_scaled_brush_tip(chain, 4);
    ASSERT_EQ(scaled.width, 4);
    ASSERT_EQ(scaled.height, 2);
    // The inner columns mix the two values by a quarter: 0.25 × 255 = 63.75 rounds to 64 and 0.75
    // × 255 = 191.25 rounds to 191. Both rows are equal because the source has only one.
    EXPECT_EQ(scaled.mask, (std::vector<std::uint8_t>{0, 64, 191, 255, 0, 64, 191, 255}));

    // One output pixel halfway between the two: 2.5 rounds away from zero.
    tip.mask = {0, 5};
    scaled = make_scaled_brush_tip(build_brush_tip_mips(tip), 1);
    ASSERT_EQ(scaled.mask.size(), 1u);
    EXPECT_EQ(scaled.mask[0], 3);

    // Same size: the tip comes back unchanged.
    const BrushTip pattern = pattern_tip(7, 5);
    scaled = make_scaled_brush_tip(build_brush_tip_mips(pattern), 7);
    EXPECT_EQ(scaled.width, 7);
    EXPECT_EQ(scaled.height, 5);
    // At equal size each sample falls exactly on a source pixel, so no blending may occur.
    EXPECT_EQ(scaled.mask, pattern.mask);
}

TEST(ScaledBrushTipTest, EmptyOrBrokenChains) {
    EXPECT_EQ(make_scaled_brush_tip({}, 10).width, 0);

    BrushTipMipChain broken = build_brush_tip_mips(uniform_tip(8, 8, 9));
    // Without a valid level 0 there is nothing to fall back on, so the result is an empty tip,
    // even though the later levels are intact.
    broken[0].mask.pop_back();
    const ScaledBrushTip none = make_scaled_brush_tip(broken, 4);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(none.mask.empty());

    // A damaged later level ends the chain instead of being read.
    BrushTipMipChain damaged = build_brush_tip_mips(uniform_tip(8, 8, 9));
    ASSERT_EQ(damaged.size(), 3u);
    // The chain is 8 × 8, 4 × 4 and 2 × 2. Size 2 would suit the last level, but that one lies
    // behind the damaged one, so the tip is still made, from level 0.
    damaged[1].mask.clear();
    const ScaledBrushTip from_level0 = make_scaled_brush_tip(damaged, 2);
    EXPECT_EQ(from_level0.width, 2);
    EXPECT_EQ(from_level0.mask, (std::vector<std::uint8_t>(4, 9)));
}

// Three box passes written out directly, without running sums.
std::vector<std::uint8_t> naive_soften(const ScaledBrushTip& tip, int radius) {
    const int w = tip.width + 2 * radius;
    const int h = tip.height + 2 * radius;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(w * h), 0);
    for (int y = 0; y < tip.height; ++y) {
        for (int x = 0; x < tip.width; ++x) {
            // Places the tip in the middle of a larger empty mask, with radius extra pixels on
            // each side for the blur to spread into.
            a[static_cast<std::size_t>((y + radius) * w + x + radius)] = tip.mask[static_cast<std::size_t>(y * tip.width + x)];
        }
    }
    // Three passes of half width d spread by 3 · d pixels, which stays within the margin from
    // radius 3 upwards. For radii 1 and 2, d is still 1, so the blur reaches the border and the
    // clamped reads matter.
    const int d = std::max(1, radius / 3);
    std::vector<std::uint8_t> b(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -d; k <= d; ++k) {
                    sum += a[static_cast<std::size_t>(y * w + std::clamp(x + k, 0, w - 1))];
                }
                // Adding d before dividing by the window width rounds to nearest: with d = 2, a
                // sum of 13 gives 3 and a sum of 12 gives 2.
                b[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((sum + d) / (2 * d + 1));
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int k = -d; k <= d; ++k) {
                    sum += b[static_cast<std::size_t>(std::clamp(y + k, 0, h - 1) * w + x)];
                }
                // The vertical half reads b and writes back to a, so the next pass starts from a
                // and the final result is there. Both halves round to bytes, so their order can
                // affect the result.
                a[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((sum + d) / (2 * d + 1));
            }
        }
    }
    return a;
}

ScaledBrushTip scaled_pattern(std::int32_t width, std::int32_t height) {
    const BrushTip pattern = pattern_tip(width, height);
    ScaledBrushTip tip;
    tip.width = width;
    tip.height = height;
    tip.origin_x = width * 0.5;
    tip.origin_y = height * 0.5;
    tip.mask = pattern.mask;
    return tip;
}

TEST(SoftenBrushTipTest, MatchesDirectBoxPasses) {
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {7, 3}, {10, 10}, {16, 17}, {1, 31}};
    for (const auto& [width, height] : sizes) {
        // The radii include those below 3, values that are not multiples of 3, and 95, where d =
        // 31 makes the window wider than any of these tips.
        for (const int radius : {1, 2, 3, 5, 6, 7, 20, 95}) {
            ScaledBrushTip tip = scaled_pattern(width, height);
            const std::vector<std::uint8_t> expected = naive_soften(tip, radius);
            soften_scaled_brush_tip(tip, radius);
            EXPECT_EQ(tip.width, width + 2 * radius);
            EXPECT_EQ(tip.height, height + 2 * radius);
            EXPECT_EQ(tip.origin_x, width * 0.5 + radius);
            EXPECT_EQ(tip.origin_y, height * 0.5 + radius);
            EXPECT_EQ(tip.mask, expected) << width << "x" << height << " radius " << radius;
        }
    }
}

TEST(SoftenBrushTipTest, TenByTenBySix) {
    ScaledBrushTip tip = make_scaled_brush_tip(build_brush_tip_mips(uniform_tip(10, 10, 255)), 10);
    soften_scaled_brush_tip(tip, 6);
    EXPECT_EQ(tip.width, 22);
    EXPECT_EQ(tip.height, 22);
    EXPECT_EQ(tip.origin_x, 11.0);
    EXPECT_EQ(tip.origin_y, 11.0);
    // With d = 2 the three passes reach 6 pixels: the corner stays empty, the
    // centre is the peak and the edge falls off symmetrically.
    EXPECT_EQ(tip.mask[0], 0);
    // The softened tip spans columns 6 to 15 before blurring, so its middle lies between pixels 10
    // and 11; either one holds the peak.
    const std::uint8_t peak = tip.mask[static_cast<std::size_t>(11 * 22 + 11)];
    EXPECT_GT(peak, 200);
    EXPECT_EQ(*std::max_element(tip.mask.begin(), tip.mask.end()), peak);
    for (int x = 0; x < 22; ++x) {
        // Column x mirrors column 21 - x, and the next check compares the middle row with the
        // middle column, so both axes must be blurred alike.
        EXPECT_EQ(tip.mask[static_cast<std::size_t>(11 * 22 + x)], tip.mask[static_cast<std::size_t>(11 * 22 + 21 - x)]);
        EXPECT_EQ(tip.mask[static_cast<std::size_t>(11 * 22 + x)], tip.mask[static_cast<std::size_t>(x * 22 + 11)]);
    }
    // Column 4 lies two pixels outside the original edge and has picked up some coverage; column
    // 6, the first original one, has lost some.
    EXPECT_GT(tip.mask[static_cast<std::size_t>(11 * 22 + 4)], 0);
    EXPECT_LT(tip.mask[static_cast<std::size_t>(11 * 22 + 6)], 255);
}

TEST(SoftenBrushTipTest, NothingForSmallRadiiOrEmptyTips) {
    for (const int radius : {0, -3}) {
        ScaledBrushTip tip = scaled_pattern(5, 4);
        const std::vector<std::uint8_t> before = tip.mask;
        soften_scaled_brush_tip(tip, radius);
        EXPECT_EQ(tip.width, 5);
        EXPECT_EQ(tip.height, 4);
        EXPECT_EQ(tip.origin_x, 2.5);
        EXPECT_EQ(tip.mask, before);
    }
    ScaledBrushTip empty;
    soften_scaled_brush_tip(empty, 4);
    EXPECT_EQ(empty.width, 0);
    EXPECT_TRUE(empty.mask.empty());

    ScaledBrushTip short_mask = scaled_pattern(5, 4);
    // Leaves 7 of the 20 bytes the dimensions call for. Softening must leave such a tip alone
    // instead of reading past the mask.
    short_mask.mask.resize(7);
    soften_scaled_brush_tip(short_mask, 4);
    EXPECT_EQ(short_mask.width, 5);
    EXPECT_EQ(short_mask.mask.size(), 7u);
}

TEST(SoftenBrushTipTest, SidesBeyond32BitsAreRefused) {
    ScaledBrushTip tip = scaled_pattern(3, 3);
    // The new width would be 3 + 2 × 1073741823 = 2147483649, just above the 32-bit limit of
    // 2147483647. The exception must come before the tip is modified, as the width check after it
    // shows.
    EXPECT_THROW(soften_scaled_brush_tip(tip, std::numeric_limits<std::int32_t>::max() / 2), std::length_error);
    EXPECT_EQ(tip.width, 3);
}

}  // namespace
}  // namespace velmor
