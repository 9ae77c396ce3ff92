#pragma once

// The corner and side measures of polygons and stars that the corner
// rounding and the live polygon radius limits share.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vector/vector_geometry_p.h"
#include "core/vector/vector_path.h"

namespace velmor::polygon_detail {

using geometry_detail::Vec2;

// cot(θ/2) of the angle θ between the two unit vectors, valid when both
// sides are longer than 1e-9 and do not fold back onto each other.
struct PolygonCorner {
    Vec2 to_previous;
    Vec2 to_next;
    double tangent_factor = 0.0;
    bool valid = false;
};

struct StarSide {
    Vec2 point;                // the midpoint moved across the side by the bulge
    double bulge_ratio = 0.0;  // signed bulge / half the side
    bool curved = false;       // the curve percentage of the side is not 0
};

// Measured towards the control points of the two sides of a vertex.
struct StarCorner {
    Vec2 to_previous;
    Vec2 to_next;
    double previous_distance = 0.0;
    double next_distance = 0.0;
    double min_distance = 0.0;
    double tangent_factor = 0.0;
    bool valid = false;  // tangent_factor > 1e-9
};

struct StarFrame {
    std::vector<StarSide> sides;
    std::vector<StarCorner> corners;
};

// Each control point within 1e-6 of the anchor's point.
[[nodiscard]] bool anchor_is_sharp(const PathAnchor& anchor) noexcept;
[[nodiscard]] bool all_sharp(std::span<const PathAnchor> anchors) noexcept;

[[nodiscard]] std::vector<PolygonCorner> polygon_corners(std::span<const PathAnchor> anchors);
[[nodiscard]] double max_corner_radius(std::span<const PathAnchor> anchors, std::span<const PolygonCorner> corners,
                                       bool star);
// None for an odd count or fewer than 6 vertices, or a degenerate corner or side.
[[nodiscard]] std::optional<StarFrame> star_frame(std::span<const PathAnchor> anchors, std::int32_t left_curve,
                                                  std::int32_t right_curve);

// The smallest min_distance / tangent_factor over the valid corners of even
// (outer) or odd (inner) index; 0 when none qualifies or it is not finite.
[[nodiscard]] double star_corner_limit(const StarFrame& frame, bool odd);

}  // namespace velmor::polygon_detail
