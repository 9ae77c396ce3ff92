#pragma once

// Perspective planes: a flat rectangular surface of the photographed scene
// marked as four image corners, checked, given a camera and turned into a
// metric plane coordinate system with the transforms between image pixels
// and plane units. Pure value arithmetic: no state, nothing thrown; a
// degenerate input gives an empty optional or a problem code.

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "core/vector/homography.h"

namespace velmor {

// Four corners in order around the surface; edge e runs from corner e to
// corner (e + 1) mod 4.
using PlaneQuad = std::array<PlanePoint, 4>;

struct PerspectiveCamera {
    double focal = 1000.0;  // image pixels; above 0 for any 3-D reasoning
    double cx = 0.0;
    double cy = 0.0;
};

struct PlaneGeometry {
    Homography plane_to_image;  // (0, 0) to corner 0, (width, 0) to corner 1, (width, height) to corner 2
    Homography image_to_plane;
    double width = 0.0;
    double height = 0.0;
    PlaneQuad corners{};  // clockwise on screen: corners 1 and 3 of the input may be exchanged

    [[nodiscard]] bool contains(PlanePoint p, double tolerance) const noexcept {
        return p.x >= -tolerance && p.x <= width + tolerance && p.y >= -tolerance && p.y <= height + tolerance;
    }
};

struct PerspectivePlane {
    int id = 0;  // unique in its list; lower ids are older
    PlaneQuad corners{};
    double grid = 0.0;  // cell size in plane units; 0 or less chooses one
    int parent = 0;     // the plane this one is joined to, when connected
    int edge = 0;       // the parent's edge it hangs from
    double angle = 0.0; // fold angle in degrees; 180 continues the parent flat
    double depth = 0.0; // extent away from the edge, in parent extents across it
    bool connected = false;

    friend bool operator==(const PerspectivePlane&, const PerspectivePlane&) = default;
};

// check_plane_quad's answers.
inline constexpr int kPlaneUsable = 0;
inline constexpr int kPlaneTooSmall = 1;
inline constexpr int kPlaneCrossing = 2;
inline constexpr int kPlaneConcave = 3;

[[nodiscard]] int check_plane_quad(const PlaneQuad& quad) noexcept;
// (sine, cosine), exact at multiples of 90 degrees; (0, 1) for a non-finite angle.
[[nodiscard]] std::pair<double, double> perspective_sin_cos_degrees(double degrees) noexcept;
// The image diagonal as focal length, the centre as principal point.
[[nodiscard]] PerspectiveCamera default_perspective_camera(int width, int height) noexcept;
// The default camera with the focal length of the oldest free plane that
// gives a plausible one.
[[nodiscard]] PerspectiveCamera perspective_camera_for(std::span<const PerspectivePlane> planes, int width,
                                                       int height) noexcept;
// The focal length at which the quad's two directions are perpendicular in space.
[[nodiscard]] std::optional<double> plane_focal_length(const PlaneQuad& quad, PlanePoint principal) noexcept;
[[nodiscard]] std::optional<PlaneGeometry> plane_geometry(const PlaneQuad& quad,
                                                          const PerspectiveCamera& camera) noexcept;
// The plane's own grid, else an eighth of its longer side (at least 1).
[[nodiscard]] double plane_grid_size(const PerspectivePlane& plane, const PlaneGeometry& geometry) noexcept;

}  // namespace velmor
