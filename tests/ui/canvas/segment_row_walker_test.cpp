// The segment row walker: capsule rows with the continuation cut, the pixel
// line, the tip coverage, and walks that split over threads only in whole
// tile bands and write the same pixels as on one thread.

#include <gtest/gtest.h>

#include <QPoint>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "support/scoped_env.h"
#include "ui/canvas/segment_row_walker.h"

namespace velmor::ui {
namespace {

// Rows of `width` pixels from column 0, rows first..last.
std::vector<SegmentRowRuns> block_rows(int first, int last, int width) {
    std::vector<SegmentRowRuns> rows;
    for (int y = first; y <= last; ++y) {
        SegmentRowRuns row;
        row.row = y;
        row.run_count = 1;
        // Runs are half-open, so {0, width} covers columns 0 to width - 1. Entries past run_count
        // are not in use.
        row.runs[0] = {0, width};
        rows.push_back(row);
    }
    return rows;
}

// Collects which thread handled which row. The visitor may run on several threads at once, so the
// set and the map are changed under the mutex.
struct WalkRecord {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::map<int, std::thread::id> row_thread;
    // Counts calls of the walker's row callback: one per row when the walk stays on the calling
    // thread, but a single one for a walk that was split.
    int row_callbacks = 0;
};

// Walks the rows with a visitor that writes to each pixel but returns false where x + y is a
// multiple of 3. Neighbouring pixels still return true along the edges, so the returned rectangle
// spans the whole block.
QRect record_walk(const std::vector<SegmentRowRuns>& rows, std::int64_t pixels, WalkRecord& record,
                  bool threads = true) {
    StrokePixelMap<float> map;
    const auto visit = [&record](int x, int y, auto& slot) {
        slot(x, y) = 1.0f;
        // Rows from block_rows start at column 0, so this records a row once and takes the lock
        // once per row instead of once per pixel.
        if (x == 0) {
            const std::lock_guard lock(record.mutex);
            record.threads.insert(std::this_thread::get_id());
            record.row_thread[y] = std::this_thread::get_id();
        }
        return (x + y) % 3 != 0;
    };
    return walk_segment_rows(rows, pixels, map, visit, [&record] { ++record.row_callbacks; }, threads);
}

TEST(SegmentRowWalker, SplitsOnlyLargeWalksAcrossTileBands) {
    // With a single hardware thread a walk would not split, and the threaded case could not hold.
    if (hardware_worker_threads() < 2) {
        GTEST_SKIP() << "one hardware thread";
    }
    // A split needs three things: permission, at least 8192 pixels and rows in more than one
    // 64-row tile band. Each unsplit case fails one of them; rows 64 to 127 at width 400 make
    // 25600 pixels, yet lie in one band.
    const struct {
        const char* name;
        int first;
        int last;
        int width;
        bool threads_allowed;
        bool threaded;
    } cases[] = {
        {"8191 pixels over three bands", 0, 190, 43, true, false},  // 191 × 43 = 8213: trimmed below
        {"8192 pixels over two bands", 0, 127, 64, true, true},
        {"one tile band, however large", 64, 127, 400, true, false},
        {"threads not allowed", 0, 127, 64, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SegmentRowRuns> rows = block_rows(c.first, c.last, c.width);
        std::int64_t pixels = static_cast<std::int64_t>(rows.size()) * c.width;
        // Only the first case has this total. Shortening its last row by 22, from 43 to 21, leaves
        // 8213 - 22 = 8191, one below the limit, and the other rows still reach column 42, so the
        // expected rectangle stays the same.
        if (pixels == 8213) {
            rows.back().runs[0].second -= 22;
            pixels = 8191;
        }
        WalkRecord record;
        const QRect written = record_walk(rows, pixels, record, c.threads_allowed);
        // A QRect built from two points includes both corners, hence the - 1 on the width and the
        // plain last row.
        EXPECT_EQ(written, QRect(QPoint(0, c.first), QPoint(c.width - 1, c.last)));
        if (c.threaded) {
            EXPECT_EQ(record.row_callbacks, 1);
            // Two tasks split between rows 63 and 64, neither on the calling thread.
            EXPECT_EQ(record.threads.size(), 2u);
            EXPECT_EQ(record.row_thread[0], record.row_thread[63]);
            EXPECT_NE(record.row_thread[63], record.row_thread[64]);
            EXPECT_EQ(record.threads.count(std::this_thread::get_id()), 0u);
        } else {
            EXPECT_EQ(record.row_callbacks, static_cast<int>(rows.size()));
            EXPECT_EQ(record.threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

TEST(SegmentRowWalker, ThreadedAndSingleThreadedWalksWriteTheSamePixels) {
    const CloneSegmentRows geometry(QPoint(20, 10), QPoint(180, 300), 60, false, 60.0);
    std::int64_t pixels = 0;
    const std::vector<SegmentRowRuns> rows = segment_row_runs(geometry, QRect(0, 0, 400, 400), pixels);
    // Below 8192 pixels neither walk would split, and the comparison would prove nothing.
    ASSERT_GE(pixels, 8192);
    const auto written_map = [&rows, pixels] {
        StrokePixelMap<float> map;
        RunExtents extents;
        // The third and fourth values are the vector from a to b, 180 - 20 = 160 and 300 - 10 =
        // 290, matching the segment the rows were built from.
        const SegmentTip tip{20, 10, 160, 290, 60, 40, 70, 30.0};
        const auto visit = [&tip](int x, int y, auto& slot) {
            const float c = segment_pixel_coverage(tip, x, y);
            // Written as a negation so that a NaN coverage is refused as well. Such a pixel is
            // left unwritten.
            if (!(c > 0.0f)) {
                return false;
            }
            slot(x, y) = c;
            return true;
        };
        const QRect rect = walk_segment_rows(rows, pixels, map, visit, [] {}, true, &extents);
        std::vector<float> values;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const float* v = map.touched_value(x, y);
                // The visitor stores only values above zero, so -1 cannot be mistaken for a
                // coverage and marks pixels that were not touched.
                values.push_back(v != nullptr ? *v : -1.0f);
            }
        }
        // The extents are compared too, copied into plain pairs so that the whole result can be
        // compared as one tuple.
        std::vector<std::pair<int, int>> spans;
        for (const auto& row : extents) {
            spans.emplace_back(row[0].min_x, row[0].max_x);
        }
        return std::make_tuple(rect, values, spans);
    };
    // Has to run before the variable below is set, which then holds until the end of the test and
    // keeps the second walk on one thread.
    const auto threaded = written_map();
    const test::ScopedEnv single("VELMOR_RENDER_SINGLE_THREADED", "1");
    EXPECT_EQ(written_map(), threaded);
}

TEST(SegmentRowWalker, AThreadThatCannotStartEndsTheWalkWithTheSystemError) {
    if (hardware_worker_threads() < 2) {
        GTEST_SKIP() << "one hardware thread";
    }
    // 256 rows of 64 make 16384 pixels in four tile bands, enough for the walk to be split.
    const std::vector<SegmentRowRuns> rows = block_rows(0, 255, 64);
    WalkRecord record;
    fail_band_thread_starts(1, 1);
    try {
        (void)record_walk(rows, 256 * 64, record);
        // Records the failure without leaving the test, so the reset of the forced failure below
        // still runs.
        ADD_FAILURE() << "the walk went on";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("thread constructor failed"), std::string::npos);
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // Ends the forced failure, which would otherwise carry over into later walks in this process.
    fail_band_thread_starts(0);
    // The task that started ran to its end before the error left.
    EXPECT_FALSE(record.row_thread.empty());
}

// The line takes one pixel per step along its longer axis, from a to b with both ends included.
// From (0, 0) to (5, 2) that is six pixels, with y the rounded 2x / 5: 0.4 gives 0, 0.8 gives 1,
// 1.6 gives 2. Equal ends give one pixel.
TEST(SegmentRowWalker, PixelLinesVisitEachPixelOnce) {
    const struct {
        QPoint a;
        QPoint b;
        std::vector<QPoint> pixels;
    } cases[] = {
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{3, 3}, {3, 3}, {{3, 3}}},
        {{2, 0}, {0, 4}, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
        {{0, 0}, {-3, 0}, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<QPoint> seen;
        visit_pixel_line(c.a, c.b, [&seen](QPoint p) { seen.push_back(p); });
        EXPECT_EQ(seen, c.pixels) << c.a.x() << "," << c.a.y() << " to " << c.b.x() << "," << c.b.y();
    }
}

TEST(SegmentRowWalker, TipCoverageFollowsRoundnessAndAngle) {
    const struct {
        const char* name;
        // In order the tip holds a, the vector to b, the radius, a value not varied here, the
        // roundness in percent and the angle in degrees. Radius 10 at roundness 50 has a short
        // half-axis of 5; turned by 90 degrees that axis lies level, so 9 pixels down is covered
        // and 6 pixels across is not.
        SegmentTip tip;
        QPoint pixel;
        float coverage;
    } cases[] = {
        {"degenerate segment: the tip around a", {10, 10, 0, 0, 5, 0, 100, 0}, {15, 10}, 1.0f},
        {"outside the radius", {10, 10, 0, 0, 5, 0, 100, 0}, {16, 10}, 0.0f},
        {"along a segment", {0, 0, 20, 0, 3, 0, 100, 0}, {12, 3}, 1.0f},
        {"ellipse at 90 degrees is long vertically", {10, 10, 0, 0, 10, 0, 50, 90}, {10, 19}, 1.0f},
        {"ellipse at 90 degrees is narrow horizontally", {10, 10, 0, 0, 10, 0, 50, 90}, {16, 10}, 0.0f},
        {"roundness 99 is a circle whatever the angle", {10, 10, 0, 0, 10, 0, 99, 90}, {19, 10}, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(segment_pixel_coverage(c.tip, c.pixel.x(), c.pixel.y()), c.coverage) << c.name;
    }
}

// Runs are half-open and reach a pixel past the radius: in row 0 a disc of radius 4 gives {-5, 6},
// columns -5 to 5. A continuing capsule leaves out what lies behind a, and with a core of 4 also
// columns 1 to 3, since those are less than 4 from a.
TEST(SegmentRowWalker, ContinuingCapsulesLeaveOutWhatThePreviousEndCovered) {
    using Runs = std::vector<std::pair<int, int>>;
    const auto runs_of = [](const CloneSegmentRows& rows, int y) {
        std::array<std::pair<std::int32_t, std::int32_t>, 3> out{};
        const std::size_t n = rows.runs(y, -100, 100, out);
        // Only the first n entries were filled in; the rest of the array is padding and must stay
        // out of the comparison.
        return Runs(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const struct {
        const char* name;
        CloneSegmentRows rows;
        int y;
        Runs runs;
    } cases[] = {
        {"a plain disc row", CloneSegmentRows({0, 0}, {0, 0}, 4, false, 4.0), 0, {{-5, 6}}},
        {"beyond the disc", CloneSegmentRows({0, 0}, {0, 0}, 4, false, 4.0), 6, {}},
        {"a capsule row", CloneSegmentRows({0, 0}, {10, 0}, 4, false, 4.0), 2, {{-5, 16}}},
        {"continuing: behind a is cut", CloneSegmentRows({0, 0}, {10, 0}, 4, true, 0.0), 2, {{1, 16}}},
        {"continuing: the core around a is cut too", CloneSegmentRows({0, 0}, {10, 0}, 4, true, 4.0), 0, {{4, 16}}},
        {"continuing straight down: rows above a are empty", CloneSegmentRows({0, 0}, {0, 10}, 4, true, 0.0), -2, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runs_of(c.rows, c.y), c.runs) << c.name;
    }
    std::int64_t pixels = 0;
    const std::vector<SegmentRowRuns> clipped =
        segment_row_runs(CloneSegmentRows({0, 0}, {10, 0}, 4, false, 4.0), QRect(0, -1, 5, 3), pixels);
    // The clip holds rows -1 to 1 and columns 0 to 4. The capsule covers all of it, so three rows
    // of five give the 15 pixels.
    ASSERT_EQ(clipped.size(), 3u);
    EXPECT_EQ(clipped[0].runs[0], (std::pair<std::int32_t, std::int32_t>{0, 5}));
    EXPECT_EQ(pixels, 15);
}

}  // namespace
}  // namespace velmor::ui
