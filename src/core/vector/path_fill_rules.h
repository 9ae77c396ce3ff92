#pragma once

// How the readers of vector files (SVG, PDF) turn a filled path into the
// shape-group model: every shape group is filled even-odd and the groups are
// combined in list order, so a path meant for the even-odd rule becomes one
// group and a path meant for the non-zero rule is regrouped so that holes
// wound against their outline are cut out and islands inside holes come back.
//
// Pure functions of their arguments; nothing throws except on exhausted memory.

#include "core/vector/vector_path.h"

#include <utility>
#include <vector>

namespace velmor::formats {

using Polyline = std::vector<std::pair<double, double>>;

// The anchors in order, with every curved segment (one whose controls stand
// off their anchors) as three chords through t = 1/3 and 2/3; the polygon
// closes implicitly. Empty for a subpath without anchors.
[[nodiscard]] Polyline subpath_polyline(const PathSubpath& subpath);

// Half the shoelace sum, positive for a clockwise outline on a y-down canvas;
// 0 for fewer than three points.
[[nodiscard]] double polyline_signed_area(const Polyline& polyline) noexcept;

// The even-odd crossing test; false for an empty polyline.
[[nodiscard]] bool polyline_contains(const Polyline& polyline, double x, double y) noexcept;

// Every subpath in group 0 with operation unite: one group, filled even-odd.
void apply_even_odd(VectorPath& path) noexcept;

// Reorders the subpaths so that each follows the smallest larger subpath
// enclosing its first point (its parent), gives each its own shape group,
// and subtracts those whose winding number is 0 inside a parent whose winding
// is not. A single subpath becomes group 0, unite; no subpath, nothing.
void decompose_nonzero(VectorPath& path);

}  // namespace velmor::formats
