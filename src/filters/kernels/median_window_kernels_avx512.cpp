// The window median kernels built for AVX-512 (lanes of 64 bytes), used when the processor has it.

#include "filters/kernels/median_p.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
// Byte vectors wider than the baseline pass in memory; GCC notes the ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define VELMOR_MEDIAN_KERNELS avx512
#define VELMOR_MEDIAN_LANES 64
#include "filters/kernels/median_window_kernels_impl_p.h"
#undef VELMOR_MEDIAN_LANES
#undef VELMOR_MEDIAN_KERNELS

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace velmor::kernel_detail {

const MedianWindowKernels* avx512_median_window_kernels() noexcept {
    __builtin_cpu_init();
    const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl");
    return supported ? &avx512::window_kernels() : nullptr;
}

}  // namespace velmor::kernel_detail

#else

namespace velmor::kernel_detail {

const MedianWindowKernels* avx512_median_window_kernels() noexcept { return nullptr; }

}  // namespace velmor::kernel_detail

#endif
