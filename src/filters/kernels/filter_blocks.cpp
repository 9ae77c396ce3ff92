/*
 * Divides a range of rows into blocks that the calling thread and its helpers claim from one
 * shared atomic counter until none is left. The layout function first decides whether the work
 * justifies extra threads and how large a block is. Two more atomics count finished rows for
 * progress and tell all threads to stop after a failure. Helpers refer to the runner's locals, so
 * every path out of it waits for them first.
 */
#include "filters/kernels/filter_blocks.h"

#include "core/process/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <vector>

namespace velmor {

FilterBlockLayout filter_block_layout(int rows, std::uint64_t work_per_row, int available_threads) noexcept {
    if (rows <= 0) {
        return {};
    }
    const std::uint64_t per_row = std::max<std::uint64_t>(work_per_row, 1);
    // rows × per_row ≤ 4194303, without overflowing.
    if (per_row <= 0x3FFFFFu / static_cast<std::uint64_t>(rows)) {
        return {};
    }
    int threads = std::min(available_threads, rows);
    threads = std::min(std::max(threads, 1), 16);
    threads = max_blocking_fanout_workers(threads);
    if (threads < 2) {
        return {};
    }
    // About eight blocks per thread let fast threads take over work from slow ones. For 1000 rows
    // on 8 threads a block has 15 rows.
    return {threads, std::max(rows / (threads * 8), 1)};
}

void run_filter_blocks(int rows, std::uint64_t work_per_row, const FilterProgress* progress,
                       FilterProgressStage stage, FilterRowKernel kernel) {
    const bool listening = progress != nullptr && progress->callback;
    if (rows <= 0) {
        if (listening) {
            report_filter_progress(progress, 1, 1, stage);
        }
        return;
    }
    int available = hardware_worker_threads();
    if (const int budget = current_blocking_fanout_budget(); budget >= 0) {
        available = std::min(available, std::max(budget, 1));
    }
    const FilterBlockLayout layout = filter_block_layout(rows, work_per_row, available);
    const bool fanned_out = layout.threads >= 2;
    const std::int64_t block_rows = layout.block_rows;

    std::atomic<std::int64_t> next_row{0};
    std::atomic<int> rows_done{0};
    std::atomic<bool> stop{false};

    const auto block_step = [&]() -> bool {
        // The atomic addition gives each claim its own range. With 100 rows in blocks of 15, the
        // seventh claim gets 90 to 100 and the next starts at 105 and ends the loop. The counter
        // is 64-bit because claims push it past rows.
        const std::int64_t first = next_row.fetch_add(block_rows);
        if (first >= rows) {
            return false;
        }
        const std::int64_t end = std::min<std::int64_t>(first + block_rows, rows);
        if (fanned_out) {
            // Kernels that run blocks themselves stay on this thread.
            const ThreadFanoutBudgetScope no_nested_fanout(0);
            kernel(static_cast<int>(first), static_cast<int>(end));
        } else {
            kernel(static_cast<int>(first), static_cast<int>(end));
        }
        rows_done.fetch_add(static_cast<int>(end - first));
        return true;
    };
    const auto report = [&](int done) {
        if (listening) {
            report_filter_progress(progress, std::clamp(done, 0, rows), rows, stage);
        }
    };

    std::vector<std::future<void>> futures;
    try {
        // Space is reserved first so that storing a future cannot fail on allocation once its
        // thread is running.
        futures.reserve(static_cast<std::size_t>(layout.threads - 1));
        for (int i = 1; i < layout.threads; ++i) {
            try {
                futures.push_back(std::async(std::launch::async, [&] {
                    try {
                        while (!stop.load() && block_step()) {
                        }
                    } catch (...) {
                        // The flag stops further claims at once, while the exception waits in the
                        // future until the calling thread collects it.
                        stop.exchange(true);
                        throw;
                    }
                }));
            } catch (const std::system_error&) {
                break;  // the blocks are shared: the threads there are claim them all
            }
        }
        report(0);
        while (!stop.load() && block_step()) {
            report(rows_done.load());
        }
        for (std::future<void>& future : futures) {
            if (listening) {
                while (future.wait_for(std::chrono::nanoseconds(20000000)) != std::future_status::ready) {
                    report(rows_done.load());
                }
            } else {
                future.wait();
            }
        }
        // Results are collected only after all helpers have ended; a stored exception is rethrown
        // here, before the final report.
        for (std::future<void>& future : futures) {
            future.get();
        }
        report(rows);
    } catch (...) {
        stop.exchange(true);
        for (std::future<void>& future : futures) {
            // A future already collected by get is no longer valid and must not be waited on.
            if (future.valid()) {
                future.wait();
            }
        }
        throw;
    }
}

}  // namespace velmor
