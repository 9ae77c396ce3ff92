#include "core/process/memory_pages.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include "core/process/parallel_rows.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmor {

namespace {

#if defined(__linux__)
// Whether a first touch of memory marked for huge pages waits while the
// kernel compacts memory to make one (its defrag choice "always", "madvise"
// or "defer+madvise"): on a busy machine such a wait costs far more than huge
// pages save, so the memory is then taken in small pages.
bool huge_page_faults_wait() noexcept {
    static const bool wait = [] {
        try {
            std::ifstream file("/sys/kernel/mm/transparent_hugepage/defrag");
            std::string text;
            std::getline(file, text);
            const std::size_t open = text.find('[');
            const std::size_t close = text.find(']', open);
            if (open == std::string::npos || close == std::string::npos) {
                return false;
            }
            const std::string chosen = text.substr(open + 1, close - open - 1);
            return chosen == "always" || chosen == "madvise" || chosen == "defer+madvise";
        } catch (...) {
            return false;
        }
    }();
    return wait;
}
#endif

}  // namespace

void take_pages_now(void* data, std::size_t size) noexcept {
#if defined(__linux__)
    // Smaller allocations mostly come from memory the process already holds.
    constexpr std::size_t kSmallest = std::size_t{4} << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    // Below this, waking workers costs about what they save.
    constexpr std::size_t kBanded = std::size_t{16} << 20;
#if defined(MADV_POPULATE_WRITE)
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it
#endif
    if (data == nullptr || size < kSmallest) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const auto inner = [&](std::uintptr_t unit) {
        return std::pair{(begin + unit - 1) / unit * unit, (begin + size) / unit * unit};
    };
    if (const auto [first, last] = inner(kHugePage); last > first && !huge_page_faults_wait()) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    // Plain names, not structured bindings: the band lambda below captures them.
    const auto small_pages = inner(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
    const std::uintptr_t first = small_pages.first;
    const std::uintptr_t last = small_pages.second;
    if (last <= first) {
        return;
    }
    const auto populate = [](std::uintptr_t from, std::uintptr_t to) {
        if (to > from) {
            (void)madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
        }
    };
    if (size < kBanded) {
        populate(first, last);
        return;
    }
    // Block k is the huge page k counted from the one holding `first`, its
    // ends cut to the range.
    const std::uintptr_t base = first / kHugePage * kHugePage;
    const int pages = static_cast<int>((last - base + kHugePage - 1) / kHugePage);
    try {
        parallel_for_row_blocks(pages, 1, row_band_count(pages, 64, 2), [&](int from, int to) {
            populate(std::max(first, base + static_cast<std::uintptr_t>(from) * kHugePage),
                     std::min(last, base + static_cast<std::uintptr_t>(to) * kHugePage));
        });
    } catch (...) {
        // Taking a page twice is harmless; the bands that ran are kept.
        populate(first, last);
    }
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace velmor
