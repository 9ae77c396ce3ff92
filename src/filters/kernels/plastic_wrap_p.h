#pragma once

// Plastic Wrap without its range checks, for the renderer of smart-filter stacks.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor::kernel_detail {

[[nodiscard]] FilterRenderResult render_plastic_wrap_effect(const FilterRenderResult& input, int highlight_strength,
                                                            int detail, int smoothness, const FilterProgress* progress);

}  // namespace velmor::kernel_detail
