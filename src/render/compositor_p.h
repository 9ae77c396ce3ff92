#pragma once

// Strip layout and strip execution of the flatten entry points.

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/rect.h"
#include "core/process/worker_pool.h"

namespace velmor::render_detail {

// Strips run on the worker pool, which starts no thread per render, so a
// document of a million pixels already gains from them; below that the
// hand-over would cost about what it saves.
inline constexpr long long kStripMinimumPixels = 1000000;
inline constexpr int kStripMinimumRows = 64;
inline constexpr int kMaximumStrips = 16;

// The pieces a canvas is rendered in, top to bottom: one piece covering the
// whole canvas, or horizontal strips of ceil(height / J) rows (the last one
// shorter) where J = min(threads, height / minimum_rows, 16) after the
// fan-out limit. `fanout_budget` narrows J when it is not negative. A canvas
// of fewer than `minimum_pixels` pixels is one piece.
[[nodiscard]] std::vector<Rect> flatten_strip_layout(int width, int height, int threads, bool single_threaded,
                                                     int fanout_budget, long long minimum_pixels = kStripMinimumPixels,
                                                     int minimum_rows = kStripMinimumRows);

// The layout for this process: hardware_worker_threads(),
// "VELMOR_RENDER_SINGLE_THREADED" and the calling thread's fan-out budget.
[[nodiscard]] std::vector<Rect> flatten_strip_layout(int width, int height);

// Runs render(rect) for every strip on the process's worker pool, the
// calling thread taking part, and hands each result in strip order to
// join(rect, result) on the calling thread as soon as that strip is done.
// The first failure (of a render or a join) is rethrown once every strip has
// finished.
template <class Result, class Render, class Join>
void run_strip_jobs(const std::vector<Rect>& strips, const Render& render, Join&& join) {
    const int count = static_cast<int>(strips.size());
    std::vector<std::optional<Result>> results(strips.size());
    std::exception_ptr first_failure;
    {
        WorkerBatch batch(WorkerPool::process(), count, [&](int i) {
            const auto k = static_cast<std::size_t>(i);
            results[k].emplace(render(strips[k]));
        });
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            std::exception_ptr failure = batch.wait(i);
            if (!first_failure && failure) {
                first_failure = std::move(failure);
            }
            if (!first_failure) {
                try {
                    join(strips[k], std::move(*results[k]));
                } catch (...) {
                    first_failure = std::current_exception();
                }
            }
            results[k].reset();
        }
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}

}  // namespace velmor::render_detail
