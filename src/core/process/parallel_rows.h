#pragma once

#include "core/process/environment.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace velmor {

// How many contiguous bands a blocking fan-out over `rows` rows uses: at most
// the worker count, at most `max_bands`, at least `min_rows_per_band` rows a
// band, narrowed by the calling thread's fan-out budget. 1 means "run inline".
[[nodiscard]] inline int row_band_count(int rows, int max_bands, int min_rows_per_band) noexcept {
    if (rows <= 0) {
        return 1;
    }
    int bands = std::min(hardware_worker_threads(), max_bands);
    if (min_rows_per_band > 0) {
        bands = std::min(bands, rows / min_rows_per_band);
    }
    bands = std::min(bands, rows);
    bands = max_blocking_fanout_workers(bands);
    const int budget = current_blocking_fanout_budget();
    if (budget >= 0) {
        bands = std::min(bands, budget);
    }
    if (bands < 2 || environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        return 1;
    }
    return bands;
}

// Runs fn(begin_row, end_row) over contiguous bands of [0, rows) on the
// process's worker pool, the calling thread taking part, and waits for all of
// them. The first exception thrown by a band is rethrown after every band has
// ended. Bands write only their own rows, into storage the caller made
// private before the fan-out: a copy-on-write buffer (PixelBuffer, QImage)
// asked for mutable rows from several bands would copy itself in each.
template <typename Fn>
void parallel_for_row_bands(int rows, int max_bands, int min_rows_per_band, Fn&& fn) {
    if (rows <= 0) {
        return;
    }
    const int bands = row_band_count(rows, max_bands, min_rows_per_band);
    if (bands <= 1) {
        fn(0, rows);
        return;
    }
    run_worker_tasks(bands, [&](int band) {
        const int begin = static_cast<int>(static_cast<long long>(rows) * band / bands);
        const int end = static_cast<int>(static_cast<long long>(rows) * (band + 1) / bands);
        // A band never fans out again.
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        fn(begin, end);
    });
}

// Runs fn(begin_row, end_row) over the blocks [k · block_rows, (k + 1) ·
// block_rows) of [0, rows), the last one shorter, on `workers` threads of
// the process's worker pool (the calling thread taking part) that take the
// blocks in ascending order from one shared counter, so a thread held up by
// the machine leaves its share to the others; blocks on those threads never
// fan out again. With fewer than two threads every block runs in order on
// the calling thread as it is. Once a block has thrown, no thread takes a
// further block; the exception of the lowest failed block is rethrown after
// every thread has ended. The same rule as for parallel_for_row_bands holds
// for the storage the blocks write.
template <typename Fn>
void parallel_for_row_blocks(int rows, int block_rows, int workers, Fn&& fn) {
    if (rows <= 0) {
        return;
    }
    const int step = std::max(block_rows, 1);
    const int blocks = static_cast<int>((static_cast<long long>(rows) + step - 1) / step);
    const auto block = [&](int k) {
        const int begin = static_cast<int>(static_cast<long long>(k) * step);
        fn(begin, static_cast<int>(std::min<long long>(static_cast<long long>(begin) + step, rows)));
    };
    const int threads = std::min(workers, blocks);
    if (threads < 2) {
        for (int k = 0; k < blocks; ++k) {
            block(k);
        }
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    int failed_block = blocks;
    std::exception_ptr failure;
    run_worker_tasks(threads, [&](int) {
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        while (!failed.load(std::memory_order_relaxed)) {
            // A block once taken always runs, so the lowest failure is the one of the lowest block.
            const int k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= blocks) {
                break;
            }
            try {
                block(k);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (k < failed_block) {
                    failed_block = k;
                    failure = std::current_exception();
                }
                failed.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace velmor
