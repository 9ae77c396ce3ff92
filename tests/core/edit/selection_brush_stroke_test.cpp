/*
 * Checks a selection brush stroke by stamping segments onto a small canvas and reading the
 * coverage back. One shared table of strokes feeds two tests: the first compares the fast stamp
 * with the reference stamp, the second rebuilds the reported spans from planes read before and
 * after each stamp. The later tests use hand-built strokes to pin limits, clipping, plane growth
 * and the coverage profile. Segments stamped on one stroke build on each other, because coverage
 * keeps the higher value, so their order and the reuse of the same object matter.
 */
#include "core/edit/selection_brush_stroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace velmor {
namespace {

// Small enough to compare pixel by pixel, yet the table's size 301 brush and the segments from x =
// -5 to x = 101 still run past the edges and exercise clipping.
constexpr int kSide = 96;

struct Seg {
    int x0, y0, x1, y1;
};

// The whole canvas as a plane of coverage bytes.
std::vector<int> canvas_values(const SelectionBrushStroke& stroke) {
    // The cast comes before the multiplication so that the product is computed as std::size_t and
    // not as int.
    std::vector<int> values(static_cast<std::size_t>(stroke.canvas_width()) * stroke.canvas_height());
    for (int y = 0; y < stroke.canvas_height(); ++y) {
        for (int x = 0; x < stroke.canvas_width(); ++x) {
            values[static_cast<std::size_t>(y) * stroke.canvas_width() + x] = stroke.coverage_at(x, y);
        }
    }
    return values;
}

// The first segment of each case has zero length, a single dab, and each later one starts where
// the one before it ended, as in a continuous drag.
struct StrokeCase {
    int size, hardness, opacity;
    std::vector<Seg> segments;
};

const std::vector<StrokeCase>& stroke_cases() {
    static const std::vector<StrokeCase> cases = {
        {1, 100, 100, {{10, 10, 10, 10}, {10, 10, 30, 17}}},
        {2, 100, 100, {{5, 5, 5, 5}}},
        {7, 0, 100, {{20, 20, 20, 20}, {20, 20, 40, 50}}},
        {16, 50, 100, {{48, 48, 48, 48}, {48, 48, 60, 48}, {60, 48, 60, 80}}},
        {17, 100, 50, {{3, 3, 3, 3}, {3, 3, 90, 90}}},
        {40, 30, 70, {{-5, 40, -5, 40}, {-5, 40, 50, 10}, {50, 10, 101, 70}}},
        {301, 0, 100, {{48, 48, 48, 48}}},
        {15, 80, 100, {{30, 60, 30, 60}, {30, 60, 31, 61}, {31, 61, 70, 20}, {70, 20, 10, 22}}},
    };
    return cases;
}

TEST(SelectionBrushStroke, FastAndReferenceStampsPaintTheSamePlane) {
    for (const StrokeCase& c : stroke_cases()) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " hardness " << c.hardness << " opacity "
                                        << c.opacity);
        SelectionBrushStroke fast(kSide, kSide, c.size, c.hardness, c.opacity);
        SelectionBrushStroke reference(kSide, kSide, c.size, c.hardness, c.opacity);
        for (const Seg& s : c.segments) {
            // Both strokes must take the same segments in the same order, since a stamp's result
            // depends on what the stroke already holds.
            const Rect a = fast.stamp(s.x0, s.y0, s.x1, s.y1);
            const Rect b = reference.stamp_reference(s.x0, s.y0, s.x1, s.y1);
            EXPECT_EQ(a, b);
        }
        const std::vector<int> fv = canvas_values(fast);
        const std::vector<int> rv = canvas_values(reference);
        int worst = 0;
        for (std::size_t i = 0; i < fv.size(); ++i) {
            worst = std::max(worst, std::abs(fv[i] - rv[i]));
        }
        // The fast path may differ from the reference by one coverage step out of 255, while the
        // rectangles must match exactly.
        EXPECT_LE(worst, 1);
        EXPECT_EQ(fast.stroke_bounds(), reference.stroke_bounds());
        // The reference stamp returns its rectangle but records no spans and no changed area, so
        // those two accessors describe fast stamps only.
        EXPECT_TRUE(reference.spans().empty());
        EXPECT_EQ(reference.last_changed(), Rect{});
    }
}

TEST(SelectionBrushStroke, SpansListExactlyThePixelsThatRose) {
    for (const StrokeCase& c : stroke_cases()) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " hardness " << c.hardness);
        SelectionBrushStroke stroke(kSide, kSide, c.size, c.hardness, c.opacity);
        for (const Seg& s : c.segments) {
            // Taken anew for each segment, because spans() and last_changed() describe the latest
            // stamp and not the whole stroke.
            const std::vector<int> before = canvas_values(stroke);
            stroke.stamp(s.x0, s.y0, s.x1, s.y1);
            const std::vector<int> after = canvas_values(stroke);
            std::vector<SelectionBrushSpan> expected;
            // Sentinels for an empty result: left starts past the last column so that min() can
            // lower it, and -1 in the others means no pixel has risen yet.
            int left = kSide, right = -1, top = -1, bottom = -1;
            for (int y = 0; y < kSide; ++y) {
                int lo = -1, hi = -1;
                for (int x = 0; x < kSide; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * kSide + x;
                    // A stamp may never lower coverage; if it did, the search for risen pixels
                    // below would miss the change.
                    ASSERT_GE(after[i], before[i]);
                    if (after[i] > before[i]) {
                        lo = lo < 0 ? x : lo;
                        hi = x;
                    }
                }
                if (lo >= 0) {
                    // Spans are half-open and come one per row from top to bottom. If columns 4 to
                    // 9 rose on row 7, the entry is {7, 4, 10}.
                    expected.push_back({y, lo, hi + 1});
                    left = std::min(left, lo);
                    right = std::max(right, hi);
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
            // A span may also cover already full pixels inside the solid run; its ends always rose.
            ASSERT_EQ(stroke.spans().size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(stroke.spans()[k], expected[k]) << "span " << k;
            }
            // The tracked edges are inclusive, hence the + 1 in both extents: columns 4 to 9 give
            // a width of 6. With no risen pixel the sentinels must not reach the arithmetic, so
            // the empty rectangle is chosen instead.
            const Rect changed = expected.empty() ? Rect{} : Rect{left, top, right + 1 - left, bottom - top + 1};
            EXPECT_EQ(stroke.last_changed(), changed);
        }
    }
}

TEST(SelectionBrushStroke, EdgeCases) {
    {  // size 1 writes only full values within half a pixel
        // Hardness 0 would give a larger brush a soft edge; at size 1 it must have no effect.
        SelectionBrushStroke stroke(kSide, kSide, 1, 0, 100);
        stroke.stamp(10, 10, 20, 14);
        for (int v : canvas_values(stroke)) {
            EXPECT_TRUE(v == 0 || v == 255);
        }
        EXPECT_EQ(stroke.coverage_at(10, 10), 255);
        EXPECT_EQ(stroke.coverage_at(20, 14), 255);
    }
    {  // hardness 100 is a hard disc; opacity 50 writes at most 128
        SelectionBrushStroke stroke(kSide, kSide, 20, 100, 50);
        stroke.stamp(40, 40, 40, 40);
        // Tracks the peak because the loop's check alone would also pass on a canvas left entirely
        // at 0.
        int top = 0;
        for (int v : canvas_values(stroke)) {
            EXPECT_TRUE(v == 0 || v == 128);
            top = std::max(top, v);
        }
        EXPECT_EQ(top, 128);
        // Size 20 means a radius of 10, and the rim belongs to the disc: x = 50 lies exactly 10
        // from the centre, x = 51 lies 11 away.
        EXPECT_EQ(stroke.coverage_at(50, 40), 128);
        EXPECT_EQ(stroke.coverage_at(51, 40), 0);
    }
    {  // opacity 0 changes nothing
        SelectionBrushStroke stroke(kSide, kSide, 20, 100, 0);
        stroke.stamp(40, 40, 60, 40);
        EXPECT_TRUE(stroke.spans().empty());
        EXPECT_EQ(stroke.last_changed(), Rect{});
        EXPECT_TRUE(std::all_of(stroke.painted_coverage().begin(), stroke.painted_coverage().end(),
                                [](std::uint8_t v) { return v == 0; }));
    }
    {  // a second identical dab yields no spans
        SelectionBrushStroke stroke(kSide, kSide, 12, 40, 100);
        stroke.stamp(30, 30, 30, 30);
        EXPECT_FALSE(stroke.spans().empty());
        // The same dab reaches the same values, and since only a higher value is written, nothing
        // rises. It also shows that spans from the earlier stamp are dropped.
        stroke.stamp(30, 30, 30, 30);
        EXPECT_TRUE(stroke.spans().empty());
    }
    {  // a dab then a continuing segment equals the one segment
        SelectionBrushStroke chained(kSide, kSide, 9, 30, 100);
        chained.stamp(10, 10, 10, 10);
        chained.stamp(10, 10, 20, 10);
        SelectionBrushStroke single(kSide, kSide, 9, 30, 100);
        single.stamp(10, 10, 20, 10);
        // The first dab covers only what the segment's own start covers again, so keeping the
        // maximum makes the two planes exactly equal.
        EXPECT_EQ(canvas_values(chained), canvas_values(single));
    }
    {  // a softer stroke over a harder one keeps the higher values
        SelectionBrushStroke stroke(kSide, kSide, 30, 100, 100);
        stroke.stamp(48, 48, 48, 48);
        const std::vector<int> hard = canvas_values(stroke);
        SelectionBrushStroke soft(kSide, kSide, 30, 100, 100);
        soft.stamp(48, 48, 48, 48);
        soft.stamp_reference(48, 48, 48, 48);
        EXPECT_EQ(canvas_values(soft), hard);
    }
    {  // partly outside paints inside only; wholly outside returns the empty rectangle
        SelectionBrushStroke stroke(kSide, kSide, 20, 100, 100);
        const Rect partly = stroke.stamp(-5, 50, -5, 50);
        // Radius 10 around (-5, 50) spans x from -15 to 5 and y from 40 to 60. Clipping at x = 0
        // leaves 6 columns and 21 rows.
        EXPECT_EQ(partly, (Rect{0, 40, 6, 21}));
        EXPECT_EQ(stroke.stamp(-50, -50, -40, -60), Rect{});
        // A stamp that misses the canvas must not stretch the bounds gathered so far.
        EXPECT_EQ(stroke.stroke_bounds(), partly);
    }
    {  // a stroke that never touched the canvas has no painted coverage
        SelectionBrushStroke stroke(kSide, kSide, 20, 100, 100);
        stroke.stamp(500, 500, 600, 500);
        EXPECT_TRUE(stroke.painted_coverage().empty());
        EXPECT_TRUE(stroke.plane_row(0).empty());
    }
}

TEST(SelectionBrushStroke, ConstructorClampsAndPlaneGrowsWithTheStroke) {
    // Each argument is out of range on purpose: negative sides become 0, size stops at 1024, and
    // hardness and opacity are held within 0 to 100.
    const SelectionBrushStroke clamped(-3, -4, 5000, 150, -5);
    EXPECT_EQ(clamped.canvas_width(), 0);
    EXPECT_EQ(clamped.canvas_height(), 0);
    EXPECT_EQ(clamped.size(), 1024);
    EXPECT_EQ(clamped.hardness(), 100);
    EXPECT_EQ(clamped.opacity(), 0);

    SelectionBrushStroke stroke(4096, 4096, 10, 100, 100);
    stroke.stamp(2000, 2000, 2000, 2000);
    const Rect first = stroke.plane_rect();
    // The plane extends 261 pixels from the centre on each side, 5 of them the brush radius and
    // 256 the margin: 2000 - 261 = 1739 and 2 * 261 + 1 = 523.
    EXPECT_EQ(first, (Rect{1739, 1739, 523, 523}));
    // Reaches x = 2105, short of the plane's last column 2261, so no growth is needed.
    stroke.stamp(2000, 2000, 2100, 2000);
    EXPECT_EQ(stroke.plane_rect(), first);  // inside the margin
    // Reaches x = 2405, beyond column 2261, which forces the plane to grow to the right while its
    // left edge stays put.
    stroke.stamp(2100, 2000, 2400, 2000);
    const Rect grown = stroke.plane_rect();
    EXPECT_EQ(grown.x, first.x);
    EXPECT_GT(grown.x + grown.width, 2405);
    EXPECT_EQ(stroke.coverage_at(2000, 2000), 255);  // kept across the move
    const std::vector<std::uint8_t> painted = stroke.painted_coverage();
    const Rect b = stroke.stroke_bounds();
    ASSERT_EQ(painted.size(), static_cast<std::size_t>(b.width) * b.height);
    // Painted coverage is cropped to the stroke bounds and stored row by row, so canvas
    // coordinates must first be shifted by the bounds' origin.
    EXPECT_EQ(painted[static_cast<std::size_t>(2000 - b.y) * b.width + (2000 - b.x)], 255);
}

TEST(SelectionBrushStroke, OnePointCoverageFollowsTheProfile) {
    // The first argument is a squared distance: 0.25 is half a pixel, the radius of a size 1
    // brush, and lies inside, while 0.26 is already outside.
    EXPECT_EQ(selection_brush_coverage(0.25, 1, 0), 1.0f);
    EXPECT_EQ(selection_brush_coverage(0.26, 1, 100), 0.0f);
    // For size 20 the squared radius is 100, so 99 and 101 fall on either side of the hard edge.
    EXPECT_EQ(selection_brush_coverage(99.0, 20, 100), 1.0f);
    EXPECT_EQ(selection_brush_coverage(101.0, 20, 100), 0.0f);
    // A squared distance of 50 is about 7.07 pixels, inside the radius of 10, where hardness 0
    // must give a value strictly between none and full.
    EXPECT_GT(selection_brush_coverage(50.0, 20, 0), 0.0f);
    EXPECT_LT(selection_brush_coverage(50.0, 20, 0), 1.0f);
}

}  // namespace
}  // namespace velmor
