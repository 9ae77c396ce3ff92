#pragma once

// Smart filters whose settings follow a field table of the document model:
// Offset, Maximum, Minimum, Custom and Fragment on 8-bit RGBA pixels. The
// output keeps the input rectangle; the input is never changed. Rows run on
// the block runner and the bytes do not depend on the thread count; a
// refused report throws FilterCancelled.

#include "core/model/pixel_buffer.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// Renders `entry` (its kind and its TableSmartFilter settings) on `result`,
// whose RGBA 8-bit pixels must have exactly its bounds' size. A kind without
// a table, settings of another alternative or that the table refuses,
// mismatched pixels or a kind not rendered here throw std::invalid_argument
// "Unsupported Smart Filter entry". An empty buffer comes back unchanged.
[[nodiscard]] FilterRenderResult render_table_smart_filter(const FilterRenderResult& result,
                                                           const SmartFilterEntry& entry,
                                                           const FilterProgress* progress);

// Every pixel of alpha 0 takes the colour of the visible pixel nearest to it
// in Manhattan distance (ties: the nearer column, then the lower row, then
// the right-hand column); alpha stays. A buffer without both visible and
// transparent pixels comes back unchanged.
[[nodiscard]] PixelBuffer extend_transparent_manhattan(const PixelBuffer& buffer, const FilterProgress* progress);

}  // namespace velmor
