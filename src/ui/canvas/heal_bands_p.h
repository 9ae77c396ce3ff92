#pragma once

// The row bands of the healing writes: large areas are split over threads
// of their own, each writing only its rows; otherwise one worker covers every
// row on the calling thread and may report progress between rows. GUI thread.

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <vector>

#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

namespace velmor::ui {

// The bounds of the pixels one band wrote, added in row order.
class WrittenPixels {
public:
    void add(int x, int y) noexcept {
        if (x1_ < x0_) {
            x0_ = x1_ = x;
            y0_ = y1_ = y;
        } else {
            x0_ = std::min(x0_, x);
            x1_ = std::max(x1_, x);
            y1_ = y;
        }
    }
    [[nodiscard]] QRect rect() const { return x1_ < x0_ ? QRect() : QRect(QPoint(x0_, y0_), QPoint(x1_, y1_)); }

private:
    int x0_ = 0;
    int y0_ = 0;
    int x1_ = -1;
    int y1_ = -1;
};

// `rows_fn` (first, end, report) writes rows [first, end) and returns the
// pixels written. A band thread that cannot start fails the call with
// "thread constructor failed" once the bands already started have ended.
template <typename RowsFn>
QRect run_heal_row_bands(int rows, std::int64_t area, RowsFn&& rows_fn) {
    constexpr std::int64_t kLeastBandedPixels = 262144;
    const int wanted = std::min(std::max(1, std::min(hardware_worker_threads(), rows / 64)), 16);
    const int workers = band_thread_workers(wanted);
    if (area < kLeastBandedPixels || workers < 2 || environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        return rows_fn(0, rows, true);
    }
    const int band = (rows + workers - 1) / workers;
    std::vector<std::future<QRect>> futures;
    std::exception_ptr pending;
    try {
        for (int first = 0; first < rows; first += band) {
            const int end = std::min(rows, first + band);
            futures.push_back(start_band_thread([&rows_fn, first, end] { return rows_fn(first, end, false); }));
        }
    } catch (...) {
        pending = std::current_exception();
    }
    QRect written;
    collect_band_threads(futures, pending, [&written](const QRect& part) { written |= part; });
    return written;
}

}  // namespace velmor::ui
