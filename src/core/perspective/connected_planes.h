#pragma once

// Planes joined to an edge of another plane: their first edge is the
// parent's edge, their far corners follow from a fold angle and a depth
// through the parent reconstructed in camera space.

#include <optional>
#include <vector>

#include "core/perspective/plane_geometry.h"

namespace velmor {

// The joined plane's corners in image pixels; its edge 0→1 lies on the
// parent's edge. None for a depth of 0 or less, a corner behind the camera
// or a shape that is not a usable plane.
[[nodiscard]] std::optional<PlaneQuad> connected_plane_quad(const PlaneQuad& parent, int edge, double angle,
                                                            double depth, const PerspectiveCamera& camera) noexcept;
// The depth that puts the joined plane's far edge under `point`, in
// [0.02, 20].
[[nodiscard]] std::optional<double> connected_plane_depth_at(const PlaneQuad& parent, int edge, double angle,
                                                             const PerspectiveCamera& camera,
                                                             PlanePoint point) noexcept;
// Re-derives every joined plane's corners from its parent, oldest first; a
// plane whose parent is gone (or is itself) becomes free.
void update_connected_planes(std::vector<PerspectivePlane>& planes, const PerspectiveCamera& camera);

}  // namespace velmor
