#include "core/process/memory_pages.h"

#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmor {

void take_pages_now(void* data, std::size_t size) noexcept {
#if defined(__linux__)
    // Smaller allocations mostly come from memory the process already holds.
    constexpr std::size_t kSmallest = std::size_t{4} << 20;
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
    if (const auto [first, last] = inner(std::uintptr_t{2} << 20); last > first) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    if (const auto [first, last] = inner(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE))); last > first) {
        (void)madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
    }
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace velmor
