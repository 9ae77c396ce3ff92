#pragma once

#include "core/process/environment.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"

#include <algorithm>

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

}  // namespace velmor
