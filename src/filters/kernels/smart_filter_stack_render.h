#pragma once

// Rendering of a smart object layer's smart-filter stack on its RGBA 8-bit
// preview: every entry, visible or not, is checked first; then the visible
// entries of non-zero opacity run from first to last on the filter canvas,
// each composited over its input by its blend mode and opacity, and the
// stack mask mixes the filtered pixels with the unfiltered ones.
//
// Reentrant: the stack and the source are only read, and results share
// pixel storage copy-on-write. The kernels may fan out to worker threads;
// progress comes from the calling thread in 2 × active entries + 1 phases.
//
// Throws std::invalid_argument "Smart Filters require a bounds-matched RGBA8
// preview", "Unsupported Smart Filter stack", "Unsupported Smart Filter
// mask", "Unsupported Smart Filter entry" or "Smart Filter canvas bounds are
// empty"; std::overflow_error "Too many Smart Filter entries", "Smart Filter
// working buffer overflow" (a canvas over 2^30 pixels, refused before any
// entry runs) or "Smart Filter result bounds overflow"; FilterCancelled.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// `unmasked_out`, when not null, is emptied and then receives the filtered
// result before the mask when an enabled mask can change it.
[[nodiscard]] FilterRenderResult render_smart_filter_stack(const PixelBuffer& source, Rect source_bounds, Rect canvas,
                                                           const SmartFilterStack& stack, const FilterProgress* progress,
                                                           FilterRenderResult* unmasked_out);

// The same with the source's own bounds as the canvas.
[[nodiscard]] FilterRenderResult render_smart_filter_stack(const PixelBuffer& source, Rect source_bounds,
                                                           const SmartFilterStack& stack, const FilterProgress* progress);

}  // namespace velmor
