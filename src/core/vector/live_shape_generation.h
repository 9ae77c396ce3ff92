#pragma once

// The path geometry of live shapes generated from their parameters, and the
// small geometric operations the shape tools, the Properties panel and
// scripts apply to a record: box corners, scaling and moving every stored
// coordinate, exact rotation matrices, the polygon's centre and first-vertex
// handle, angle snapping and the test for active star shaping.
//
// Every generated subpath is closed, unites and carries the record's group.
// Coordinates are document pixels, y downwards; stored angles are radians
// from +x towards +y, and the rotation functions take degrees in the same
// (clockwise on screen) sense. Pure functions; safe on any thread.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/vector/line_shape.h"
#include "core/vector/live_shape.h"
#include "core/vector/polygon_corners.h"
#include "core/vector/vector_path.h"

namespace velmor {

// The handle length of a quarter circle of radius 1: 4(√2 − 1)/3.
inline constexpr double kCircleHandle = 0.5522847498307936;

// The record's subpaths: a rectangle of 4 sharp anchors, a rounded rectangle
// (radii scaled down together where two meet on a side), an ellipse of 4
// smooth anchors, a line with its arrowheads, or a polygon or star inscribed
// in the ellipse of the box. Empty for `none`, `custom` and unknown kinds,
// for a polygon whose half sizes are below 0.25, for a line whose ends
// coincide, and whenever a coordinate of the result would not be finite or
// would lie beyond the range the rasteriser draws (a refusal, not a crop).
[[nodiscard]] std::vector<PathSubpath> generate_live_shape_subpaths(const LiveShapeParams& params);

// A regular polygon of `sides` (within 3..100) around the centre, its first
// vertex at `angle`; a star of twice as many vertices when `star_inset` > 0,
// the inner ones at (100 − inset) percent of the radius; corners rounded by
// `corner_radius`. No anchors when the radius is below 0.5. Shape group 0.
[[nodiscard]] PathSubpath generate_polygon_subpath(double cx, double cy, double radius, double angle,
                                                   std::int32_t sides, std::int32_t star_inset,
                                                   double corner_radius);

// `box_corners` from the box: top-left, top-right, bottom-right, bottom-left.
void populate_live_shape_box_corners(LiveShapeParams& params) noexcept;

// Every stored point p becomes (p.x·sx + ox, p.y·sy + oy) (box, box corners,
// line ends, transform translation); every length is multiplied by
// (sx + sy)/2. The box is not reordered: callers pass positive factors.
void scale_live_shape_params(LiveShapeParams& params, double sx, double sy, double ox, double oy) noexcept;
// Moves the box, box corners, line ends and transform translation.
void translate_live_shape_params(LiveShapeParams& params, double dx, double dy) noexcept;

// cos and sin of the angle; exact (1, 0), (0, 1), (−1, 0), (0, −1) within
// 1e-9 of a quarter turn.
[[nodiscard]] std::pair<double, double> rotation_cos_sin(double degrees) noexcept;
// The affine (m0..m5, as transform_vector_path takes it) that turns points
// about (x, y) by the angle.
[[nodiscard]] std::array<double, 6> rotation_matrix_about(double x, double y, double degrees) noexcept;

// A polygon whose box is at least 1 × 1 and square within 0.01.
[[nodiscard]] bool live_polygon_is_regular(const LiveShapeParams& params) noexcept;
[[nodiscard]] std::pair<double, double> live_polygon_center(const LiveShapeParams& params) noexcept;
[[nodiscard]] std::pair<double, double> live_polygon_first_vertex(const LiveShapeParams& params) noexcept;
// Makes the box the square about the centre through (x, y) and the angle
// point there; false, with nothing changed, within 1 pixel of the centre.
bool set_live_polygon_first_vertex(LiveShapeParams& params, double x, double y) noexcept;

// The nearest multiple of 15°, in radians.
[[nodiscard]] double snap_polygon_angle(double radians) noexcept;
// The nearer of the angles at which the polygon stands on a horizontal side
// and the 15° snap (a tie gives the 15° snap).
[[nodiscard]] double snap_polygon_drag_angle(double radians, std::int32_t sides) noexcept;

// A polygon with a star inset of 1 or more and an inner radius above 0 or a
// curve other than 0: generation then shapes the star's sides and corners.
[[nodiscard]] bool live_polygon_star_shaping_active(const LiveShapeParams& params) noexcept;

}  // namespace velmor
