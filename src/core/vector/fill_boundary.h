#pragma once

// The outline of the region a path fills, as closed polygons: every shape
// group filled even-odd and the groups combined by their operations, exactly
// as the fill rasteriser combines them. The stroke rasteriser strokes this
// outline for paths made of several closed shape groups; merging path
// components traces it too. Computed in doubles on polylines of the
// 1/256-pixel grid; the output lies on the same grid. Pure functions; nothing
// throws apart from allocation failure.

#include <span>
#include <utility>
#include <vector>

#include "core/vector/stroke_outline.h"
#include "core/vector/vector_path.h"

namespace velmor {

// One polygon per closed boundary contour, each with the filled region on the
// right-hand side of its direction of travel (x right, y down): outer
// contours run clockwise on screen, holes counter-clockwise. An empty path
// gives an empty list.
[[nodiscard]] std::vector<std::vector<std::pair<double, double>>> vector_path_fill_contours(const VectorPath& path);

namespace raster_detail {

// The boundary of the combined fill, from one run per subpath (run i belongs
// to subpath i and its shape group; every run is treated as a closed ring).
// The path supplies the groups and their operations. `exhaustive` tests all
// pairs and uses one band per group instead of the sweep and band index; the
// output is the same. Every contour is closed, has at least three points and
// direction (0, 0).
[[nodiscard]] std::vector<StrokeRun> fill_boundary_contours(const VectorPath& path, std::span<const StrokeRun> runs,
                                                            bool exhaustive);

}  // namespace raster_detail
}  // namespace velmor
