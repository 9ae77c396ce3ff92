#pragma once

// The classic 3 × 3 kernels for the renderer of smart-filter stacks.

#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor::kernel_detail {

// Throws std::invalid_argument "Unsupported Smart Filter entry" for kinds
// other than the five classic ones.
[[nodiscard]] FilterRenderResult render_classic_kernel(const FilterRenderResult& input, SmartFilterKind kind,
                                                       const FilterProgress* progress);

}  // namespace velmor::kernel_detail
