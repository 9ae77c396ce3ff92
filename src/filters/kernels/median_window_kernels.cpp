// The portable window median kernels and the choice of the fastest the
// processor runs.

#include "filters/kernels/median_p.h"

// Builds the shared kernel source with 16-byte lanes and hands out the widest build that the
// processor supports.
#define VELMOR_MEDIAN_KERNELS portable
#define VELMOR_MEDIAN_LANES 16
#include "filters/kernels/median_window_kernels_impl_p.h"
#undef VELMOR_MEDIAN_LANES
#undef VELMOR_MEDIAN_KERNELS

namespace velmor::kernel_detail {

const MedianWindowKernels& portable_median_window_kernels() noexcept { return portable::window_kernels(); }

const MedianWindowKernels& median_window_kernels() noexcept {
    static const MedianWindowKernels& chosen = []() -> const MedianWindowKernels& {
        // Widest first: the first non-null entry wins, so the order sets the preference. The
        // static above makes the search run once, even when threads call together.
        for (const MedianWindowKernels* built : {avx512_median_window_kernels(), avx2_median_window_kernels()}) {
            if (built != nullptr) {
                return *built;
            }
        }
        return portable_median_window_kernels();
    }();
    return chosen;
}

}  // namespace velmor::kernel_detail
