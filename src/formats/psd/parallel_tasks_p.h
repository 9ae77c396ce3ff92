#pragma once

// The one place where the PSD reader spreads work over threads: a list of
// independent tasks that up to the worker budget's threads take in order.

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>

namespace velmor::psd {

// The workers run_tasks uses for `tasks` tasks: at most the worker threads,
// narrowed by the calling thread's fan-out budget; 1 runs them inline.
[[nodiscard]] inline int task_workers(std::size_t tasks) noexcept {
    return row_band_count(static_cast<int>(std::min<std::size_t>(tasks, INT_MAX)), hardware_worker_threads(), 1);
}

// Runs task(index, worker) for every index in [0, tasks), each worker
// (0 .. workers − 1, never two at once with the same number) taking the next
// index when it finishes one, and returns when all have ended. An exception
// ends its worker and reaches the caller after every worker has ended.
template <typename Task>
void run_tasks(std::size_t tasks, int workers, Task&& task) {
    std::atomic<std::size_t> next{0};
    parallel_for_row_bands(workers, workers, 1, [&](int first_worker, int end_worker) {
        for (int worker = first_worker; worker < end_worker; ++worker) {
            for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) {
                task(i, worker);
            }
        }
    });
}

}  // namespace velmor::psd
