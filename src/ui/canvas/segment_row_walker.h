#pragma once

// A stroke segment painted as one capsule: first turned into per-row pixel
// runs, then walked pixel by pixel with a visitor that computes the coverage
// and writes the pixel. Large walks run on worker threads in chunks that end
// at 64-row tile bands of the stroke pixel map, so that no two threads share
// a map tile or a pixel row; the bytes equal those of a walk on the calling
// thread.

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <utility>
#include <vector>

#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/stroke_pixel_map.h"

namespace velmor::ui {

struct SegmentRowRuns {
    std::int32_t row = 0;
    std::size_t run_count = 0;  // 1 to 3
    std::array<std::pair<std::int32_t, std::int32_t>, 3> runs{};  // [begin, end), disjoint, ascending
};

// First and last column a visitor wrote in one run; min_x > max_x: nothing.
struct RunDirty {
    std::int32_t min_x = INT32_MAX;
    std::int32_t max_x = INT32_MIN;
};
using RunExtents = std::vector<std::array<RunDirty, 3>>;

// Walks of fewer pixels stay on the calling thread.
inline constexpr std::int64_t kLeastThreadedSegmentPixels = 8192;
inline constexpr int kMostSegmentTasks = 16;

// The tip a segment sweeps: a circle, or an ellipse below roundness 99.
struct SegmentTip {
    double ax = 0.0;  // segment start
    double ay = 0.0;
    double dx = 0.0;  // b − a
    double dy = 0.0;
    std::int32_t radius = 0;
    std::int32_t softness = 0;   // 0..100
    std::int32_t roundness = 100;  // 1..100
    double angle_degrees = 0.0;
};

// The tip of radius r swept from a to b.
[[nodiscard]] inline SegmentTip segment_tip(QPoint a, QPoint b, std::int32_t radius, std::int32_t softness,
                                            std::int32_t roundness, double angle_degrees) noexcept {
    return SegmentTip{static_cast<double>(a.x()),
                      static_cast<double>(a.y()),
                      static_cast<double>(b.x() - a.x()),
                      static_cast<double>(b.y() - a.y()),
                      radius,
                      softness,
                      roundness,
                      angle_degrees};
}

// The fully covered core of a brush of radius r and softness 0..100.
[[nodiscard]] inline double segment_hard_core_radius(int radius, int softness) noexcept {
    return softness < 1 ? radius : std::max(radius - std::max(std::min(softness, 100) * radius / 100.0, 1.0), 0.0);
}

// Coverage 0..1 of pixel (x, y) by the tip swept from a to a + d.
[[nodiscard]] float segment_pixel_coverage(const SegmentTip& tip, int x, int y) noexcept;

// The capsule a circular brush of radius R sweeps from A to B, row by row.
// A segment that continues the previous one leaves out what the previous
// end dab already covered: the half plane behind A and the hard core
// around A (`hard_core_radius` − 1).
class CloneSegmentRows {
public:
    CloneSegmentRows(QPoint a, QPoint b, int radius, bool continues, double hard_core_radius);
    // The runs of row y within columns [x_low, x_high]; returns their count
    // (0 to 3).
    [[nodiscard]] std::size_t runs(int y, int x_low, int x_high,
                                   std::array<std::pair<std::int32_t, std::int32_t>, 3>& out) const;

private:
    QPoint start_;
    std::int64_t delta_x_ = 0;
    std::int64_t delta_y_ = 0;
    double radius_ = 0.0;
    bool continues_ = false;
    double core_limit_ = 0.0;
    bool has_direction_ = false;
    std::array<std::pair<double, double>, 4> body_{};
    QPoint end_;
};

// The row list of a geometry within the inclusive clip rectangle; adds the
// pixel count of the runs to `pixel_count`.
[[nodiscard]] std::vector<SegmentRowRuns> segment_row_runs(const CloneSegmentRows& geometry, const QRect& clip,
                                                           std::int64_t& pixel_count);

// Calls visit(point) for each pixel of the digital line from a to b, both
// ends included, each once.
template <typename Visit>
void visit_pixel_line(QPoint a, QPoint b, Visit&& visit) {
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    const int dx = std::abs(b.x() - a.x());
    const int dy = std::abs(b.y() - a.y());
    int err = dx - dy;
    int x = a.x();
    int y = a.y();
    for (;;) {
        visit(QPoint(x, y));
        if (x == b.x() && y == b.y()) {
            return;
        }
        const int e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

namespace detail {

// The span a chunk of rows wrote, as a rectangle.
struct WrittenBounds {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    void add_row(int y, int x0, int x1) noexcept {
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void add(const WrittenBounds& other) noexcept {
        if (other.left > other.right) {
            return;
        }
        add_row(other.top, other.left, other.right);
        bottom = std::max(bottom, other.bottom);
    }
    [[nodiscard]] QRect rect() const { return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)); }
};

// Rows [first, last) of the list: visit(x, y, slot) for every pixel, where
// slot(x, y) answers the map value of a pixel (touching it).
template <typename Visit, typename Slot>
WrittenBounds walk_rows(const std::vector<SegmentRowRuns>& rows, std::size_t first, std::size_t last,
                        const Visit& visit, Slot& slot, RunExtents* extents, const auto& after_row) {
    WrittenBounds bounds;
    for (std::size_t i = first; i < last; ++i) {
        const SegmentRowRuns& row = rows[i];
        int row_min = INT_MAX;
        int row_max = INT_MIN;
        for (std::size_t r = 0; r < row.run_count; ++r) {
            int run_min = INT_MAX;
            int run_max = INT_MIN;
            for (int x = row.runs[r].first; x < row.runs[r].second; ++x) {
                if (visit(x, row.row, slot)) {
                    run_min = std::min(run_min, x);
                    run_max = std::max(run_max, x);
                }
            }
            if (extents != nullptr && run_min <= run_max) {
                (*extents)[i][r] = RunDirty{run_min, run_max};
            }
            row_min = std::min(row_min, run_min);
            row_max = std::max(row_max, run_max);
        }
        if (row_min <= row_max) {
            bounds.add_row(row.row, row_min, row_max);
        }
        after_row();
    }
    return bounds;
}

}  // namespace detail

// Visits every pixel of every run: visit(x, y, slot) answers whether it wrote
// the pixel; slot(x, y) gives the pixel's value in `map` (touched, 0 when
// new). `row_done` runs after each row of a walk on the calling thread and
// once at the end of a threaded one. `extents`, when given, is sized to the
// rows and receives each run's written columns. Returns the bounding
// rectangle of the written pixels (null when none). A thread that cannot
// start throws std::system_error "thread constructor failed" after the
// started tasks have ended.
template <typename Visit, typename RowDone>
QRect walk_segment_rows(const std::vector<SegmentRowRuns>& rows, std::int64_t pixel_count, StrokePixelMap<float>& map,
                        const Visit& visit, const RowDone& row_done, bool threads_allowed,
                        RunExtents* extents = nullptr) {
    if (extents != nullptr) {
        extents->assign(rows.size(), std::array<RunDirty, 3>{});
    }
    if (rows.empty()) {
        return QRect();
    }
    int workers = 1;
    const int first_band = rows.front().row >> 6;
    const int last_band = rows.back().row >> 6;
    if (pixel_count >= kLeastThreadedSegmentPixels && threads_allowed && last_band > first_band) {
        const int spread = last_band - first_band;
        const int hw = hardware_worker_threads();
        int wanted = hw > spread ? spread + 1 : std::max(hw, 1);
        wanted = std::min(wanted, kMostSegmentTasks);
        workers = band_thread_workers(wanted);
        if (environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
            workers = 1;
        }
    }
    if (workers <= 1) {
        auto slot = [&map](int x, int y) -> float& { return map.touch(x, y); };
        return detail::walk_rows(rows, 0, rows.size(), visit, slot, extents, row_done).rect();
    }

    // Chunks end at tile-band boundaries; their tiles exist before any task starts.
    const std::int64_t target = (pixel_count + workers - 1) / workers;
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    std::size_t chunk_start = 0;
    std::int64_t sum = 0;
    int range_min = INT_MAX;
    int range_max = INT_MIN;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SegmentRowRuns& row = rows[i];
        for (std::size_t r = 0; r < row.run_count; ++r) {
            sum += row.runs[r].second - row.runs[r].first;
        }
        range_min = std::min(range_min, row.runs[0].first);
        range_max = std::max(range_max, row.runs[row.run_count - 1].second);
        const bool last = i + 1 == rows.size();
        if (last || (rows[i + 1].row >> 6) != (row.row >> 6)) {
            const int band_top = (row.row >> 6) * 64;
            map.reserve_tiles(range_min, band_top, range_max, band_top + 64);
            range_min = INT_MAX;
            range_max = INT_MIN;
            if (last || sum >= target) {
                chunks.emplace_back(chunk_start, i + 1);
                chunk_start = i + 1;
                sum = 0;
            }
        }
    }

    const auto no_row_callback = [] {};
    std::vector<std::future<detail::WrittenBounds>> futures;
    futures.reserve(chunks.size());
    std::exception_ptr failure;
    for (const auto& chunk : chunks) {
        try {
            futures.push_back(start_band_thread([&, begin = chunk.first, end = chunk.second] {
                StrokePixelMap<float>::Cursor cursor(map);
                auto slot = [&cursor](int x, int y) -> float& { return *cursor(x, y); };
                return detail::walk_rows(rows, begin, end, visit, slot, extents, no_row_callback);
            }));
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    detail::WrittenBounds bounds;
    collect_band_threads(futures, failure, [&bounds](const detail::WrittenBounds& part) { bounds.add(part); });
    row_done();
    return bounds.rect();
}

}  // namespace velmor::ui
