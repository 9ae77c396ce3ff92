#pragma once

// Helpers that every renderer of FilterRenderResult values shares: placing
// pixels on a filter canvas, trimming a result to its visible pixels,
// cutting a rectangle out of a buffer, and progress, directly or as one
// phase of a longer run. None keeps state; all may run on any thread.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// The RGBA 8-bit `source`, lying at `source_bounds` (its exact size), placed
// on `canvas`: shared unchanged when the bounds equal the canvas, otherwise
// a new canvas-sized buffer, transparent black outside the source. Throws
// std::invalid_argument "Smart Filter canvas bounds are empty" for an empty
// canvas and "Smart Filter pixels do not match their bounds" for a source of
// another format or size.
[[nodiscard]] FilterRenderResult embed_in_filter_canvas(const PixelBuffer& source, Rect source_bounds, Rect canvas);

// The RGBA 8-bit result cut to the box of its pixels whose alpha is not 0.
// A result with nothing visible, one whose visible pixels reach all four
// edges, and one in another format come back unchanged (sharing storage).
[[nodiscard]] FilterRenderResult trim_transparent_result(FilterRenderResult result);

// A new buffer, in the source's format, holding the part `crop` of the
// source, which lies at `source_bounds` (only its x and y are read). Throws
// std::invalid_argument "Crop rectangle lies outside the buffer" unless crop
// has no negative side and lies inside the source.
[[nodiscard]] PixelBuffer crop_buffer(const PixelBuffer& source, Rect source_bounds, Rect crop);

// The reporting contract of filter_progress.h.
inline void report_progress(const FilterProgress* progress, int done, int total, FilterProgressStage stage) {
    report_filter_progress(progress, done, total, stage);
}

// A sink mapping phase `phase` of `phase_count` onto `progress`: each phase
// owns 1,000,000 units (⌊2147483647 / count⌋ from 2148 phases on), a count
// below 1 counts as 1, the phase is clamped into the phases and done never
// passes the whole. The returned callback refers to `progress`, which must
// outlive it, and passes its answer back unchanged. A null `progress` or one
// without a callback gives an empty sink.
[[nodiscard]] FilterProgress phase_progress(const FilterProgress* progress, int phase, int phase_count);

}  // namespace velmor
