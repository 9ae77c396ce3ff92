// The portable line kernels and the choice of the fastest the processor runs.

#include "filters/kernels/gaussian_line_plan_p.h"

// Lanes of four doubles pass in two registers here; GCC notes the ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define VELMOR_LINE_KERNELS portable
#define VELMOR_LINE_KERNELS_AVX2 0
#define VELMOR_LINE_LANES 4
#include "filters/kernels/gaussian_line_kernels_impl_p.h"
#undef VELMOR_LINE_LANES
#undef VELMOR_LINE_KERNELS_AVX2
#undef VELMOR_LINE_KERNELS

namespace velmor::kernel_detail {

const LineKernels& portable_line_kernels() noexcept { return portable::kernels(); }

const LineKernels& line_kernels() noexcept {
    static const LineKernels& chosen = [] () -> const LineKernels& {
        if (const LineKernels* avx512 = avx512_line_kernels()) {
            return *avx512;
        }
        const LineKernels* avx2 = avx2_line_kernels();
        return avx2 != nullptr ? *avx2 : portable_line_kernels();
    }();
    return chosen;
}

}  // namespace velmor::kernel_detail

