// The scaler's row kernels built for AVX2 (without fused multiply-adds),
// used when the processor has it.

#include "core/edit/resample_rows_p.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
// Lambdas over vector lanes get thunks outside the target options that are
// never called; GCC warns about their calling convention.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define VELMOR_RESAMPLE_ROWS avx2
#define VELMOR_RESAMPLE_ROWS_AVX2 1
#include "core/edit/resample_rows_impl_p.h"
#undef VELMOR_RESAMPLE_ROWS_AVX2
#undef VELMOR_RESAMPLE_ROWS

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace velmor::resample_detail {

const RowKernels* avx2_row_kernels() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2::kernels() : nullptr;
}

}  // namespace velmor::resample_detail

#else

namespace velmor::resample_detail {

const RowKernels* avx2_row_kernels() noexcept { return nullptr; }

}  // namespace velmor::resample_detail

#endif
