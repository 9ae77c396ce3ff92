#pragma once

// The gray mask of a smart-filter stack: white shows the filtered pixels,
// black the unfiltered ones, gray mixes them by alpha-weighted averaging.
// Works on RGBA images at 8 or 16 bits with 8- or 16-bit masks.

#include "core/model/smart_filter_stack.h"
#include "filters/filter_types.h"

#include <cstdint>
#include <optional>

namespace velmor {

// True when the mask can change a result: it is enabled and either holds a
// value other than white or shows a non-white value outside its bounds.
[[nodiscard]] bool smart_filter_mask_modulates(const SmartFilterMask& mask);

// The filtered result masked over the unfiltered one, trimmed to its visible
// pixels, for images of the same RGBA format at 8 or 16 bits (a 16-bit mask
// needs a 16-bit image). No value for unsupported or mismatched inputs, a
// union of bounds that does not fit, or more than `max_pixels` pixels; never
// throws for those.
[[nodiscard]] std::optional<FilterRenderResult> apply_saved_smart_filter_mask(const FilterRenderResult& unfiltered,
                                                                              const FilterRenderResult& filtered,
                                                                              const SmartFilterMask& mask,
                                                                              std::uint64_t max_pixels);

}  // namespace velmor
