#pragma once

// How large the corner and inner radii of a live polygon or star may be
// before neighbouring arcs collide (the maximum), the bound offered for
// editing (the edit limit) and the radius actually drawn for a stored value
// (the used radius). Callers store a corner radius as the smaller of the
// request and the edit limit, and inner radii through
// set_live_polygon_inner_radius. Every answer is 0 for a record that is not
// a polygon, unless said otherwise. Pure functions; safe on any thread.

#include "core/vector/live_shape.h"

namespace velmor {

[[nodiscard]] double live_polygon_max_corner_radius(const LiveShapeParams& params);
// 0.75 × live_polygon_max_corner_radius.
[[nodiscard]] double live_polygon_edit_corner_radius_limit(const LiveShapeParams& params);
// min(maximum, corner_radius); 0 for a negative or NaN radius.
[[nodiscard]] double live_polygon_used_corner_radius(const LiveShapeParams& params);

// Stars only (0 for a plain polygon): the room of the inner corners.
[[nodiscard]] double live_polygon_max_inner_radius(const LiveShapeParams& params);
// The maximum shortened where bulging sides take room near the inner corners.
[[nodiscard]] double live_polygon_edit_inner_radius_limit(const LiveShapeParams& params);
// A plain polygon reports its stored inner radius (at least 0) though it
// draws none; a star min(maximum, inner_radius); 0 for a negative or NaN
// radius.
[[nodiscard]] double live_polygon_used_inner_radius(const LiveShapeParams& params);

// Stores the radius: unchanged for a non-finite value or a record that is
// not a polygon; within 0..30000 on a plain polygon; on a star 0 for a
// negative value and at most the edit limit.
void set_live_polygon_inner_radius(LiveShapeParams& params, double radius);

}  // namespace velmor
