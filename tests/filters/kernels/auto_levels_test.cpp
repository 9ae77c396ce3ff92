/*
 * Checks how input points are found in a histogram, how a levels record becomes a 256-entry table,
 * and how the colour analysis turns pixels into one table for each channel. The analysis takes two
 * passes over the same pixels: the extremes first, then, once resolve_points has succeeded, the
 * midtones, and only then are the tables read. The auto_color helper keeps that order, while two
 * of the tests drive the analysis by hand to look at its state between the steps.
 */
#include "filters/kernels/auto_levels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor {
namespace {

using Histogram = std::array<std::uint32_t, 256>;

// Bins that aren't listed stay zero. A bin listed twice keeps its last count instead of the sum,
// and the index isn't checked, so it must lie in 0 to 255.
Histogram histogram_of(const std::vector<std::pair<int, std::uint32_t>>& bins) {
    Histogram h{};
    for (const auto& [bin, count] : bins) {
        h[static_cast<std::size_t>(bin)] = count;
    }
    return h;
}

TEST(AutoLevels, ClipScan) {
    struct Case {
        std::vector<std::pair<int, std::uint32_t>> bins;
        // Passed to the scan separately from the histogram, so it must equal the sum of the bins.
        std::uint64_t count;
        std::optional<std::pair<int, int>> points;
    };
    // In the five-bin case the scan from the top mirrors the one from below: bin 250 gives one
    // sample and bin 200 the second, so the high point is 200. The last case shows that points
    // only two levels apart still count as a range.
    const std::vector<Case> cases{
        {{{100, 5000}}, 5000, std::nullopt},             // one bin
        {{{40, 1}}, 1, std::nullopt},                    // one sample never exceeds the threshold
        {{{254, 500}, {255, 500}}, 1000, std::nullopt},  // low point at 254
        {{{255, 1000}}, 1000, std::nullopt},
        // 1000 samples: threshold 1, the low point is where two have been counted.
        {{{3, 1}, {10, 1}, {50, 996}, {200, 1}, {250, 1}}, 1000, std::make_pair(10, 200)},
        {{{0, 500}, {2, 500}}, 1000, std::make_pair(0, 2)},
    };
    for (const Case& c : cases) {
        const std::optional<LevelsRecord> got = auto_levels_clip_scan(histogram_of(c.bins), c.count);
        // Has to stop the test on a mismatch, because c.points is dereferenced below whenever the
        // scan returned a record.
        ASSERT_EQ(got.has_value(), c.points.has_value()) << c.count;
        if (got) {
            // Only the first two values come from the histogram; the other three are the same for
            // every record found.
            EXPECT_EQ(*got, (LevelsRecord{c.points->first, c.points->second, 100, 0, 255}));
        }
    }
}

TEST(AutoLevels, Tables) {
    EXPECT_EQ(auto_levels_lut(LevelsRecord{0, 255, 100, 0, 255}), auto_levels_identity_lut());
    // Maps 50 to 150 onto 0 to 255: input 100 gives (100 - 50) / 100 * 255 = 127.5. Inputs below
    // the black point, such as 20, are held at 0.
    const ByteTable stretched = auto_levels_lut(LevelsRecord{50, 150, 100, 0, 255});
    EXPECT_EQ(stretched[50], 0);
    EXPECT_EQ(stretched[100], 128);  // 127.5 rounds away from zero
    EXPECT_EQ(stretched[150], 255);
    EXPECT_EQ(stretched[20], 0);
    // A white input at or below the black input is first moved to black + 1.
    EXPECT_EQ(auto_levels_lut(LevelsRecord{80, 10, 100, 0, 255}), auto_levels_lut(LevelsRecord{80, 81, 100, 0, 255}));
}

// Runs the whole analysis over the pixels. If no points can be resolved, the midtone pass is
// skipped and three identity tables come back, so a caller who needs to tell this from a real
// result must pass resolved.
std::array<ByteTable, 3> auto_color(const std::vector<std::array<std::uint8_t, 3>>& pixels, bool* resolved = nullptr) {
    AutoColorAnalysis analysis{};
    for (const auto& p : pixels) {
        analysis.add_extreme_sample(p.data());
    }
    const bool ok = analysis.resolve_points();
    if (resolved != nullptr) {
        *resolved = ok;
    }
    if (!ok) {
        return {auto_levels_identity_lut(), auto_levels_identity_lut(), auto_levels_identity_lut()};
    }
    for (const auto& p : pixels) {
        analysis.add_midtone_sample(p.data());
    }
    return analysis.luts();
}

TEST(AutoColor, GreyImagesResolveNothing) {
    // Starts as true so that the false expected below can only come from the call.
    bool resolved = true;
    (void)auto_color(std::vector<std::array<std::uint8_t, 3>>(500, {90, 90, 90}), &resolved);
    EXPECT_FALSE(resolved);
    AutoColorAnalysis empty{};
    EXPECT_FALSE(empty.resolve_points());
}

TEST(AutoColor, OneChannelRangeEnablesOnlyThatChannel) {
    std::vector<std::array<std::uint8_t, 3>> pixels;
    // Red runs through 60 to 159, twenty pixels for each level, while green and blue stay at 120
    // and so have no range to stretch.
    for (int i = 0; i < 2000; ++i) {
        pixels.push_back({static_cast<std::uint8_t>(60 + i % 100), 120, 120});
    }
    AutoColorAnalysis analysis{};
    for (const auto& p : pixels) {
        analysis.add_extreme_sample(p.data());
    }
    ASSERT_TRUE(analysis.resolve_points());
    EXPECT_EQ(analysis.channel_enabled, (std::array<bool, 3>{true, false, false}));
    const std::array<AutoColorLevels, 3> curves = analysis.curves();
    // No midtone sample was added, so the gammas stay at the neutral 100.
    for (const AutoColorLevels& c : curves) {
        EXPECT_EQ(c.gamma_percent, 100);
    }
    const std::array<ByteTable, 3> tables = analysis.luts();
    EXPECT_EQ(tables[1], auto_levels_identity_lut());
    EXPECT_EQ(tables[2], auto_levels_identity_lut());
    // Red is stretched outwards: its lowest level gets darker and its highest brighter.
    EXPECT_LT(tables[0][60], 60);
    EXPECT_GT(tables[0][159], 159);
}

TEST(AutoColor, MidtoneBucketsAndAColourCastCorrected) {
    AutoColorAnalysis analysis{};
    // resolve_points isn't called here, so the stretch tables are set by hand. Identity tables let
    // 128 and 255 reach the bucketing unchanged.
    analysis.stretch_luts = {auto_levels_identity_lut(), auto_levels_identity_lut(), auto_levels_identity_lut()};
    const std::uint8_t grey[3] = {128, 128, 128};
    const std::uint8_t white[3] = {255, 255, 255};
    analysis.add_midtone_sample(grey);
    analysis.add_midtone_sample(white);
    EXPECT_EQ(analysis.neutral_counts[2], 1u);
    std::uint64_t total = 0;
    for (const std::uint64_t q : analysis.neutral_counts) {
        total += q;
    }
    // With the check above, this shows that the grey sample is the only one counted and that white
    // falls into no bucket.
    EXPECT_EQ(total, 1u);
    // A warm cast: red raised, blue lowered over a full tonal range. Auto Color
    // moves the mid greys' channels closer together.
    std::vector<std::array<std::uint8_t, 3>> pixels;
    // Each of the 256 levels comes eight times, 2048 pixels in all. Red runs from 30 and is capped
    // at 255, green covers 0 to 255, and blue ends at 255 * 8 / 10 = 204.
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 8; ++k) {
            const int v = i;
            pixels.push_back({static_cast<std::uint8_t>(std::min(255, 30 + v * 9 / 10)), static_cast<std::uint8_t>(v),
                              static_cast<std::uint8_t>(v * 8 / 10)});
        }
    }
    bool resolved = false;
    const std::array<ByteTable, 3> tables = auto_color(pixels, &resolved);
    ASSERT_TRUE(resolved);
    // The pixel for level 128 by the same formulas: red 30 + 115 = 145 and blue 102, so the gap
    // before correction is 43.
    const std::array<std::uint8_t, 3> mid = {static_cast<std::uint8_t>(30 + 128 * 9 / 10), 128, static_cast<std::uint8_t>(128 * 8 / 10)};
    const int before = mid[0] - mid[2];
    const int after = tables[0][mid[0]] - tables[2][mid[2]];
    // The absolute value is needed because the correction may carry red below blue.
    EXPECT_LT(std::abs(after), before);
}

}  // namespace
}  // namespace velmor
