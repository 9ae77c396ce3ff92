#pragma once

// Boundary loops of an 8-bit mask, along pixel edges. Vertex (x, y) is the
// corner shared by pixels (x - 1, y - 1) .. (x, y); pixel (x, y) spans vertex
// (x, y) to vertex (x + 1, y + 1). Set pixels are 4-connected: pixels that
// touch only at a corner belong to different loops. Outer boundaries run
// clockwise on screen (y down) and holes anticlockwise, the set side always
// on the right. Pure functions over their arguments; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/rect.h"
#include "core/vector/curve_fitting.h"

namespace velmor {

struct MaskLoop {
    // Corner vertices in travel order, the first not repeated at the end;
    // rotated so that the topmost, then leftmost, vertex comes first.
    std::vector<FitPoint> points;
    // The vertex box, which equals the pixel rectangle the loop encloses.
    Rect bounds;
};

// `mask` addresses the top-left byte of a one-pixel border of zero bytes
// around width x height inner pixels; inner pixel (x, y) is the byte at
// (y + 1) * stride + x + 1 and is set when not 0; stride >= width + 2. The
// loops come in the order their first horizontal edge is met scanning rows
// top to bottom, left to right. No loops for a null mask or a non-positive
// size. The reference form tests every edge; the plain form skips runs of
// eight unchanged columns between rows. Both give the same loops.
[[nodiscard]] std::vector<MaskLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height,
                                                        std::size_t stride);
[[nodiscard]] std::vector<MaskLoop> trace_mask_outlines_reference(const std::uint8_t* mask, int width, int height,
                                                                  std::size_t stride);

}  // namespace velmor
