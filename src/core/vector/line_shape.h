#pragma once

// Live lines: a band of the line's weight between two end points with
// optional dart-shaped arrowheads whose backs may be notched (positive
// concavity) or pointed (negative). Heads wider than the band merge with it
// into one outline; narrower heads are separate subpaths of the same group.
// Every subpath made here is closed, unites, carries the record's group and
// has only sharp anchors. Pure functions; safe on any thread.

#include <vector>

#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

namespace velmor {

// Moves the line's end (`end_point`) or start to (x, y). False, with the
// record unchanged, when the two ends would lie less than 1 pixel apart or
// the moved line outlines nothing. Works on a record of any kind.
bool set_live_line_point(LiveShapeParams& params, bool end_point, double x, double y);

namespace live_shape_detail {

// The outline of the record as a line; empty when its two ends coincide.
[[nodiscard]] std::vector<PathSubpath> line_subpaths(const LiveShapeParams& params);

}  // namespace live_shape_detail
}  // namespace velmor
