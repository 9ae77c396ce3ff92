// The window median kernels built for AVX2 (lanes of 32 bytes), used when the processor has it.

#include "filters/kernels/median_p.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("avx2")
// Byte vectors wider than the baseline pass in memory; GCC notes the ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define VELMOR_MEDIAN_KERNELS avx2
#define VELMOR_MEDIAN_LANES 32
#include "filters/kernels/median_window_kernels_impl_p.h"
#undef VELMOR_MEDIAN_LANES
#undef VELMOR_MEDIAN_KERNELS

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace velmor::kernel_detail {

const MedianWindowKernels* avx2_median_window_kernels() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2::window_kernels() : nullptr;
}

}  // namespace velmor::kernel_detail

#else

namespace velmor::kernel_detail {

const MedianWindowKernels* avx2_median_window_kernels() noexcept { return nullptr; }

}  // namespace velmor::kernel_detail

#endif
