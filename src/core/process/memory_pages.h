#pragma once

#include <cstddef>

namespace velmor {

// Asks the kernel for every page of the `size` bytes at `data` now, in
// 2 MiB pages where the range covers whole ones and the kernel gives them
// without stopping to compact memory (its transparent huge page defrag
// choice is "defer" or "never"; otherwise in 4 KiB pages), so that the first writes
// into a large fresh allocation take no fault per 4 KiB page. Only pages
// entirely inside the range are touched. Ranges of 16 MiB or more are taken
// 2 MiB at a time by threads of the worker pool (the calling thread taking
// part) within the calling thread's fan-out budget: one thread faulting in
// fresh memory is the slowest part of filling a large buffer.
// Does nothing below 4 MiB, and on systems or kernels without the requests.
// Never throws.
void take_pages_now(void* data, std::size_t size) noexcept;

}  // namespace velmor
