#pragma once

// The tail of quick selection shared by the segmentation and its tests.

#include <cstdint>

#include "core/selection/grid_maxflow.h"
#include "core/selection/quick_select.h"

namespace velmor {

// Turns the solved grid's labels over the working region into the pixels the
// stroke changes: composed with the selection and the stroke, edge-smoothed,
// kept where connected to a seed, holes filled, packed as runs.
[[nodiscard]] QuickSelectResult build_quick_select_result(int width, int height, const std::uint8_t* selection,
                                                          const std::uint8_t* stroke, Rect seed_box, Rect region,
                                                          int shift, int grid_width,
                                                          const detail::GridMaxflow& graph, bool subtract,
                                                          bool enhance_edge);

}  // namespace velmor
