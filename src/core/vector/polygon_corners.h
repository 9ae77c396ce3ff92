#pragma once

// Rounded corners of sharp closed polygons and the shaping of stars: circular
// arcs at the vertices, sides of a star bent outwards or inwards, and the
// largest radius before neighbouring arcs collide. A polygon is one closed
// subpath whose anchors are all sharp (each control point within 1e-6 of its
// anchor); a star alternates outer and inner vertices from an outer vertex
// at index 0, and in star mode only the outer (even) vertices are rounded.
// Pure functions; safe on any thread.

#include <cstdint>

#include "core/vector/vector_path.h"

namespace velmor {

// Replaces each rounded vertex by two smooth anchors at the arc's tangent
// points, the radius limited to polygon_max_corner_radius. Nothing happens
// for a radius that is not positive (NaN included), fewer than 3 anchors, an
// odd count in star mode, an anchor that is not sharp, or a limit of 1e-9 or
// less (a degenerate corner limits to 0). `closed`, `operation` and
// `shape_group` stay.
void round_polygon_corners(PathSubpath& subpath, double radius, bool star);

// The largest corner radius whose arcs do not overlap; in star mode an outer
// arc may use half of each side. 0 for fewer than 3 anchors, an odd count in
// star mode, an anchor that is not sharp, or a degenerate corner.
[[nodiscard]] double polygon_max_corner_radius(const PathSubpath& subpath, bool star);
// 0.75 × polygon_max_corner_radius.
[[nodiscard]] double polygon_edit_corner_radius_limit(const PathSubpath& subpath, bool star);

// Rounds the outer corners by `corner_radius` and the inner ones by
// `inner_radius`, and bends the sides leaving an outer vertex by
// `right_curve` and those arriving at one by `left_curve` (percent of half
// the side, −200..200, bulges kept clear of the neighbouring arcs and of the
// rays from the centroid through the side's ends). A star that cannot be
// framed (odd or fewer than 6 vertices, a degenerate corner or side) is only
// rounded in star mode. Nothing happens when an anchor is not sharp.
void shape_star_outline(PathSubpath& subpath, double corner_radius, double inner_radius, std::int32_t left_curve,
                        std::int32_t right_curve);

}  // namespace velmor
