#pragma once

// The one routine through which the row-parallel filter kernels spread their
// rows over threads.
//
// A job of at most 4,194,303 units (rows × work per row) runs on the calling
// thread in blocks of one row. A larger one runs on up to 16 threads within
// hardware_worker_threads() and the calling thread's fan-out budget: the
// caller and threads started for this run alone claim blocks of about a
// eighth of a thread's share, in ascending order. Progress (rows done of
// rows) is reported only from the calling thread: (0, rows) first, after each
// block it runs, every 20 ms while it waits, and (rows, rows) at the end; a
// run of no rows reports (1, 1) once. A refused report throws FilterCancelled,
// a kernel exception passes through unchanged; in either case the other
// threads finish the block they are in and claim no more, and the runner
// returns or throws only after all of them have ended. A thread that cannot
// be started is not an error: the threads there are (at least the calling
// one) claim every block.

#include "filters/filter_progress.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmor {

// A borrowed callable taking (first_row, end_row); the callable must outlive
// the call it is passed to.
class FilterRowKernel {
public:
    template <typename Fn, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Fn>, FilterRowKernel>>>
    FilterRowKernel(Fn&& fn) noexcept  // NOLINT(google-explicit-constructor): a borrowed callable
        : object_(const_cast<void*>(static_cast<const void*>(&fn))),
          call_([](void* object, int first, int end) { (*static_cast<std::remove_reference_t<Fn>*>(object))(first, end); }) {}

    void operator()(int first_row, int end_row) const { call_(object_, first_row, end_row); }

private:
    void* object_;
    void (*call_)(void*, int, int);
};

// Runs kernel(first, end) over the half-open row ranges of [0, rows) as the
// contract above says. The kernel may run on several threads at once for
// different blocks; it must write only its own rows (or per-row storage).
void run_filter_blocks(int rows, std::uint64_t work_per_row, const FilterProgress* progress,
                       FilterProgressStage stage, FilterRowKernel kernel);

// How a run of `rows` rows of `work_per_row` units is split when
// `available_threads` threads may be used: the thread count (the caller
// included) and the rows of a block.
struct FilterBlockLayout {
    int threads = 1;
    int block_rows = 1;
};
[[nodiscard]] FilterBlockLayout filter_block_layout(int rows, std::uint64_t work_per_row, int available_threads) noexcept;

}  // namespace velmor
