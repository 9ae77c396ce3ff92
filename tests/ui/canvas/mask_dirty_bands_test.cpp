// The mask brush's dirty bands: close spans merge, a band keeps at most three
// spans, and a region replaces a repaint only when it is worth it.

#include <gtest/gtest.h>

#include <QRegion>

#include <utility>
#include <vector>

#include "support/qt_print.h"
#include "ui/canvas/mask_dirty_bands.h"

namespace velmor::ui {
namespace {

using Spans = std::vector<std::pair<int, int>>;

// Each case feeds its spans, in the listed order, to a single row, so one band collects them and
// its final list shows the merging. Order matters in the bridging case: the third span lies near
// both earlier ones and pulls them into 0 to 70.
TEST(MaskStrokeDirtyBands, SpansWithinSixteenColumnsMerge) {
    const struct {
        const char* name;
        Spans added;
        Spans kept;
    } cases[] = {
        {"a gap of 9 merges", {{10, 20}, {30, 40}}, {{10, 40}}},
        {"a gap of 19 stays", {{10, 20}, {40, 50}}, {{10, 20}, {40, 50}}},
        {"a span bridging two absorbs both", {{0, 5}, {60, 70}, {20, 50}}, {{0, 70}}},
        {"a fourth span merges the closest pair", {{0, 1}, {100, 101}, {200, 201}, {230, 300}},
         {{0, 1}, {100, 101}, {200, 300}}},
        {"equal gaps merge the leftmost pair", {{0, 0}, {50, 50}, {100, 100}, {150, 150}},
         {{0, 50}, {100, 100}, {150, 150}}},
    };
    for (const auto& c : cases) {
        MaskStrokeDirtyBands bands;
        // A shift of 3 makes bands 8 rows high, so row 5 falls into band 0.
        bands.clear(3);
        for (const auto& [first, last] : c.added) {
            bands.add_span(5, first, last);
        }
        // The next line dereferences begin(), which would be invalid on an empty map, so a wrong
        // count has to end the test here.
        ASSERT_EQ(bands.bands().size(), 1u) << c.name;
        EXPECT_EQ(bands.bands().begin()->second.spans, c.kept) << c.name;
    }
}

TEST(MaskStrokeDirtyBands, BandHeightFollowsTheBrushSize) {
    // The pairs sit on both sides of the limits: 128 still gives bands of 8 rows (shift 3), 129
    // already gives 16 (shift 4), and from there each doubling of the size adds one to the shift.
    const std::pair<int, int> cases[] = {{1, 3},    {128, 3},  {129, 4},  {256, 4},  {512, 5},
                                         {1024, 6}, {2048, 7}, {4096, 8}, {4097, 9}, {5000, 9}};
    for (const auto& [size, shift] : cases) {
        EXPECT_EQ(MaskStrokeDirtyBands::shift_for(size), shift) << size;
    }
    MaskStrokeDirtyBands bands;
    bands.clear(3);
    // Rows 7 and 3 share band 0 while row 8 opens band 1. Row 3 comes last on purpose: first_row
    // has to drop to 3 although the band began at row 7.
    bands.add_span(7, 0, 1);
    bands.add_span(8, 0, 1);
    bands.add_span(3, 0, 1);
    ASSERT_EQ(bands.bands().size(), 2u);
    EXPECT_EQ(bands.bands().at(0).first_row, 3);
    EXPECT_EQ(bands.bands().at(0).last_row, 7);
}

TEST(MaskStrokeDirtyBands, TheRegionReplacesOnlyRepaintsItHalves) {
    // Bands of 8 rows; each span is 2 columns wide, spans 40 columns apart.
    const auto bands_with = [](const std::vector<int>& spans_per_band, int width = 2) {
        MaskStrokeDirtyBands bands;
        bands.clear(3);
        for (std::size_t b = 0; b < spans_per_band.size(); ++b) {
            for (int s = 0; s < spans_per_band[b]; ++s) {
                for (int row = static_cast<int>(b) * 8; row < static_cast<int>(b) * 8 + 8; ++row) {
                    // Last columns are inclusive, hence the minus one. With the default width the
                    // spans are 0 to 1 and 40 to 41, too far apart to merge.
                    bands.add_span(row, s * 40, s * 40 + width - 1);
                }
            }
        }
        // The written area equals the bounds used by the cases below. The "other bounds" case is
        // one column narrower and so expects no region.
        bands.add_written(QRect(0, 0, 1000, 1000));
        return bands;
    };
    const QRect bounds(0, 0, 1000, 1000);
    // 47 bands with one span and a last one with two give 49 spans in 48 bands, just past the
    // limit for one rectangle per span but still within the limit for one per band.
    std::vector<int> two_in_the_last(48, 1);
    two_in_the_last.back() = 2;
    // The areas 65535 and 65536 straddle the smallest repaint worth replacing. In the last case 5
    // bands of 8 rows by 1000 columns cover 40000 pixels, more than half of 65536, so there the
    // coverage is what rejects the region.
    const struct {
        const char* name;
        MaskStrokeDirtyBands bands;
        std::int64_t area;
        QRect bounds;
        QRegion region;  // empty: none
    } cases[] = {
        {"too small a repaint", bands_with({1, 1, 1, 1}), 65535, bounds, QRegion()},
        {"other bounds", bands_with({1, 1, 1, 1}), 1000000, QRect(0, 0, 999, 1000), QRegion()},
        {"48 spans: one rectangle each", bands_with(std::vector<int>(48, 1)), 1000000, bounds,
         QRegion(0, 0, 2, 384)},
        // The two spans of the last band become one rectangle over its rows.
        {"49 spans in 48 bands: one rectangle per band", bands_with(two_in_the_last), 1000000, bounds,
         QRegion(0, 0, 2, 376) + QRegion(0, 376, 42, 8)},
        {"49 spans in 49 bands: none", bands_with(std::vector<int>(49, 1)), 1000000, bounds, QRegion()},
        {"more than half the area: none", bands_with({1, 1, 1, 1, 1}, 1000), 65536, bounds, QRegion()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bands.region(c.bounds, c.area), c.region) << c.name;
    }
    // With nothing recorded the region stays empty, even for a repaint area above the minimum.
    MaskStrokeDirtyBands empty;
    EXPECT_TRUE(empty.region(QRect(), 100000).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
