// The portable row kernels of the scaler and the choice of the fastest the
// processor runs.

#include "core/edit/resample_rows_p.h"

// Lanes of four doubles pass in two registers here; GCC notes the ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define VELMOR_RESAMPLE_ROWS portable
#define VELMOR_RESAMPLE_ROWS_AVX2 0
#include "core/edit/resample_rows_impl_p.h"
#undef VELMOR_RESAMPLE_ROWS_AVX2
#undef VELMOR_RESAMPLE_ROWS

namespace velmor::resample_detail {

const RowKernels& portable_row_kernels() noexcept { return portable::kernels(); }

const RowKernels& row_kernels() noexcept {
    static const RowKernels& chosen = []() -> const RowKernels& {
        const RowKernels* avx2 = avx2_row_kernels();
        return avx2 != nullptr ? *avx2 : portable_row_kernels();
    }();
    return chosen;
}

}  // namespace velmor::resample_detail
