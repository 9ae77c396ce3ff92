// The line kernels built for AVX2 (without fused multiply-adds), used when
// the processor has it.

#include "filters/kernels/gaussian_line_plan_p.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
// Lambdas over vector lanes get thunks outside the target options that are
// never called; GCC warns about their calling convention.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define VELMOR_LINE_KERNELS avx2
#define VELMOR_LINE_KERNELS_AVX2 1
#define VELMOR_LINE_LANES 4
#include "filters/kernels/gaussian_line_kernels_impl_p.h"
#undef VELMOR_LINE_LANES
#undef VELMOR_LINE_KERNELS_AVX2
#undef VELMOR_LINE_KERNELS

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace velmor::kernel_detail {

const LineKernels* avx2_line_kernels() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2::kernels() : nullptr;
}

}  // namespace velmor::kernel_detail

#else

namespace velmor::kernel_detail {

const LineKernels* avx2_line_kernels() noexcept { return nullptr; }

}  // namespace velmor::kernel_detail

#endif
