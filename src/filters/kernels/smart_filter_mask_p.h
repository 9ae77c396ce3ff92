#pragma once

// The 8-bit mask mix for the renderer of smart-filter stacks.

#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor::kernel_detail {

// Both results RGBA 8-bit of their bounds' size, the mask gray 8-bit (or
// empty). Throws std::overflow_error "Smart Filter result bounds overflow"
// when the union of the bounds does not fit.
[[nodiscard]] FilterRenderResult apply_stack_mask(const FilterRenderResult& unfiltered, const FilterRenderResult& filtered,
                                                  const SmartFilterMask& mask, const FilterProgress* progress);

}  // namespace velmor::kernel_detail
