#pragma once

// The Gaussian renderers that other renderers of the filter kernels call on
// FilterRenderResult values whose pixels are RGBA 8-bit of exactly their
// bounds' size (std::invalid_argument "Smart Filter pixels do not match their
// bounds" otherwise). Neither checks its radius beyond what the line plans
// refuse ("Invalid Gaussian Smart Filter radius"); both refuse more than 2^30
// pixels with std::overflow_error "Smart Filter working buffer overflow".

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor::kernel_detail {

// Blurs premultiplied colour and alpha; a new buffer with the source's bounds.
[[nodiscard]] FilterRenderResult render_gaussian(const FilterRenderResult& source, double radius,
                                                 const FilterProgress* progress);

// Blurs red, green and blue as stored and keeps every alpha byte, with the
// Unsharp Mask plan choice when `unsharp_mask_plan` is true and the High Pass
// choice otherwise. `progress` must not be null (it may hold no callback).
[[nodiscard]] FilterRenderResult render_straight_gaussian(const FilterRenderResult& source, double radius,
                                                          const FilterProgress* progress, bool unsharp_mask_plan);

// The pixels of `source` checked as the renderers need them.
void require_rgba8_of_bounds(const FilterRenderResult& source);

}  // namespace velmor::kernel_detail
