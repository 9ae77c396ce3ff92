#pragma once

// The small 2-D vector arithmetic and anchor builders that the shape
// generators, the corner rounding and the curve fitter share.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor::geometry_detail {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) noexcept { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) noexcept { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) noexcept { return {-a.x, -a.y}; }
inline Vec2 operator*(double s, Vec2 v) noexcept { return {s * v.x, s * v.y}; }
inline double dot(Vec2 a, Vec2 b) noexcept { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) noexcept { return a.x * b.y - a.y * b.x; }
inline double length(Vec2 v) noexcept { return std::hypot(v.x, v.y); }

// v / |v|, or the zero vector for lengths up to 1e-12.
inline Vec2 normalised(Vec2 v) noexcept {
    const double l = length(v);
    return l > 1e-12 ? (1.0 / l) * v : Vec2{};
}

inline Vec2 point_of(const PathAnchor& anchor) noexcept { return {anchor.x, anchor.y}; }

inline PathAnchor make_anchor(Vec2 p, Vec2 in, Vec2 out, bool smooth) noexcept {
    return PathAnchor{p.x, p.y, in.x, in.y, out.x, out.y, smooth};
}

// Both control points on the point, not smooth.
inline PathAnchor sharp_anchor(double x, double y) noexcept { return PathAnchor{x, y, x, y, x, y, false}; }

// A closed subpath that unites, in the given shape group.
inline PathSubpath closed_unite_subpath(std::vector<PathAnchor> anchors, std::int32_t group) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = true;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = group;
    return subpath;
}

}  // namespace velmor::geometry_detail
