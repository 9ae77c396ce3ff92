#pragma once

// Moves an open polyline sideways, so that a centred stroke of the moved line
// lies wholly on one side of the original: how inside and outside strokes of
// open paths are drawn. Pure; nothing throws apart from allocation failure.

#include <span>
#include <vector>

#include "core/vector/fill_rasterizer.h"

namespace velmor::raster_detail {

// The polyline moved by `distance` pixels along its segment normals (a
// positive distance moves it to the right of the direction of travel as seen
// on screen, y growing downwards), after thinning out points closer than
// max(0.125, sqrt(|distance|) / 4). Consecutive offset segments meet at their
// miter points; parts that fold back at concave corners are dropped, and
// turns back by more than about 151 degrees are bridged by a straight step.
// A polyline that thins out to one point is moved as a whole along the
// normal of `direction` ((0, 0) leaves it in place).
[[nodiscard]] std::vector<DPoint> offset_open_polyline(std::span<const DPoint> points, double distance,
                                                       DPoint direction);

}  // namespace velmor::raster_detail
