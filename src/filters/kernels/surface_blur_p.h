#pragma once

// Surface Blur without its range checks, for the renderer of smart-filter
// stacks. A threshold below 1 throws std::runtime_error "Surface Blur
// produced an empty range kernel".

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor::kernel_detail {

[[nodiscard]] FilterRenderResult render_surface_blur(const FilterRenderResult& input, double radius, int threshold,
                                                     const FilterProgress* progress);

}  // namespace velmor::kernel_detail
