#pragma once

// Smart filters whose settings follow a parameter schema of the document
// model: Solarize, Find Edges, Trace Contour and Diffuse on 8-bit RGBA
// pixels. Solarize, Find Edges and Trace Contour keep the input rectangle;
// Diffuse renders on the canvas and returns its visible box. The input is
// never changed; a refused report throws FilterCancelled.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <array>
#include <cstdint>

namespace velmor {

// Renders `result` (RGBA 8-bit pixels of exactly its bounds' size, in canvas
// coordinates) within `canvas`. A kind without a schema, settings the schema
// refuses, mismatched pixels or a kind not rendered here throw
// std::invalid_argument "Unsupported Smart Filter entry".
[[nodiscard]] FilterRenderResult render_schema_smart_filter(const FilterRenderResult& result, Rect canvas,
                                                            SmartFilterKind kind, const SchemaSmartFilter& settings,
                                                            const FilterProgress* progress);

// Entry i is round(16384 · √(1 + (i / 256)²)), exact in integers; built once.
[[nodiscard]] const std::array<std::int64_t, 257>& find_edges_hypot_table();

}  // namespace velmor
