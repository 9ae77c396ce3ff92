#pragma once

// The pieces of the destructive adjustments that tests check on their own.

#include <functional>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui::adjustment_pixels_detail {

// Adjusts columns [x0, x1) of row y in place.
using RowFunction = std::function<void(int y, int x0, int x1)>;

// The row spans a whole buffer of this size is split into without a progress
// receiver: 1 (serial) below a million pixels, with a single worker thread or
// with "VELMOR_RENDER_SINGLE_THREADED" set; otherwise one span per 128 rows,
// at most the worker threads and 16.
[[nodiscard]] int whole_buffer_span_count(int width, int height);

// Every row of the buffer through `row` over its full width, in `spans`
// spans of ⌈height / spans⌉ rows, each on a thread of its own; the buffer's
// storage is made private first so that no span copies it.
void apply_row_spans_in_parallel(PixelBuffer& buffer, const RowFunction& row, int spans);

// The three tables of a Levels adjustment: each channel's record, then the
// composite one, clamped; entries rounded half away from zero.
[[nodiscard]] AdjustmentLut build_levels_luts(const LevelsAdjustment& levels);

}  // namespace velmor::ui::adjustment_pixels_detail
