/*
 * Folds a new plane out of an edge of an existing one and projects it back into the image. The
 * parent's four image corners are first lifted into camera space, where the shared edge, a
 * direction at the fold angle and a reference length form a hinge frame. One function walks along
 * that direction by a given depth to get the far corners; another solves the reverse problem, from
 * an image point to a depth. The update pass runs the first of them over a list of planes in order
 * of id, so corners derived for a parent feed its children.
 */
#include "core/perspective/connected_planes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "core/perspective/plane_geometry_p.h"

namespace velmor {

namespace {

// A point in camera space with the camera at the origin and z along the viewing axis. The overall
// scale is arbitrary, so only ratios of lengths mean anything.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

[[nodiscard]] Vec3 operator+(Vec3 a, Vec3 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
[[nodiscard]] Vec3 operator-(Vec3 a, Vec3 b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[nodiscard]] Vec3 operator*(double k, Vec3 a) noexcept { return {k * a.x, k * a.y, k * a.z}; }
[[nodiscard]] double dot(Vec3 a, Vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
[[nodiscard]] Vec3 cross(Vec3 a, Vec3 b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The hinge edge in camera space, with the unit direction in which the joined plane leaves it.
// `length` is twice the distance from the hinge to the parent's centre, so a depth of 1 makes the
// new plane reach as far as a rectangular parent does.
struct HingeFrame {
    Vec3 start;
    Vec3 end;
    Vec3 direction;
    double length = 0.0;
};

// Corners in the same order as a plane's own, so edge n runs from corner n to corner n + 1, and
// edge 3 returns to corner 0.
constexpr std::array<PlanePoint, 4> kUnit{{{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}};

[[nodiscard]] std::optional<HingeFrame> hinge_frame(const PlaneQuad& parent, int edge, double angle,
                                                    const PerspectiveCamera& camera) noexcept {
    // The unsigned cast rejects negative edges along with those above 3, and the negated
    // comparison also rejects a focal length that is not a number.
    if (static_cast<unsigned>(edge) > 3U || check_plane_quad(parent) != kPlaneUsable || !(camera.focal > 0.0)) {
        return std::nullopt;
    }
    const std::optional<detail::UnitSquareCoefficients> c =
        detail::unit_square_coefficients(parent, {camera.cx, camera.cy});
    if (!c) {
        return std::nullopt;
    }
    const double x0 = parent[0].x - camera.cx;
    const double y0 = parent[0].y - camera.cy;
    const double f = camera.focal;
    // The lifted plane is fixed only up to its sign; this choice keeps the parent's centre from
    // getting a negative z.
    const double sign = (c->g + c->h) / 2.0 + 1.0 <= 0.0 ? -1.0 : 1.0;
    // Maps a point of the unit square to camera space. Dividing x and y by the focal length is
    // undone in project, so the four corners land on the parent's image corners again.
    const auto at = [&](PlanePoint p) {
        return sign * Vec3{(c->a * p.x + c->b * p.y + x0) / f, (c->d * p.x + c->e * p.y + y0) / f,
                           c->g * p.x + c->h * p.y + 1.0};
    };
    HingeFrame frame;
    frame.start = at(kUnit[static_cast<std::size_t>(edge)]);
    frame.end = at(kUnit[static_cast<std::size_t>((edge + 1) % 4)]);
    const Vec3 along = frame.end - frame.start;
    const double along2 = dot(along, along);
    if (!(along2 > 0.0)) {
        return std::nullopt;
    }
    const Vec3 e_hat = (1.0 / std::sqrt(along2)) * along;
    const Vec3 centre = at({0.5, 0.5});
    const Vec3 to_centre = centre - frame.start;
    // Removing the part along the hinge leaves the perpendicular from the hinge to the centre,
    // even when the parent's sides do not meet the hinge at right angles.
    const Vec3 across = to_centre - dot(to_centre, e_hat) * e_hat;
    const double across2 = dot(across, across);
    if (!(across2 > 0.0)) {
        return std::nullopt;
    }
    const double across_length = std::sqrt(across2);
    const Vec3 away = (-1.0 / across_length) * across;
    Vec3 normal = cross(e_hat, away);
    const double normal2 = dot(normal, normal);
    if (!(normal2 > 0.0)) {
        return std::nullopt;
    }
    normal = (1.0 / std::sqrt(normal2)) * normal;
    // The camera sits at the origin, so a positive product means that the normal points away from
    // it. Turning it round gives the angle the same sense for all four edges.
    if (dot(centre, normal) > 0.0) {
        normal = -1.0 * normal;
    }
    // An angle of 180 gives a turn of 0 and continues the parent flat, 90 points the plane along
    // the normal towards the camera, and 270 points it the opposite way.
    const auto [sn, cs] = perspective_sin_cos_degrees(180.0 - angle);
    frame.direction = cs * away + sn * normal;
    frame.length = 2.0 * across_length;
    return frame;
}

// Divides by z, so callers must have made sure that it is positive.
[[nodiscard]] PlanePoint project(Vec3 p, const PerspectiveCamera& camera) noexcept {
    return {camera.cx + camera.focal * p.x / p.z, camera.cy + camera.focal * p.y / p.z};
}

}  // namespace

std::optional<PlaneQuad> connected_plane_quad(const PlaneQuad& parent, int edge, double angle, double depth,
                                              const PerspectiveCamera& camera) noexcept {
    if (!(depth > 0.0)) {
        return std::nullopt;
    }
    const std::optional<HingeFrame> frame = hinge_frame(parent, edge, angle, camera);
    if (!frame) {
        return std::nullopt;
    }
    const double t = depth * frame->length;
    // The limit scales with the nearer hinge end because the scale of the space is arbitrary. A
    // hinge end behind the camera makes the limit negative and still fails the test below.
    const double epsilon = 0.001 * std::min(frame->start.z, frame->end.z);
    const std::array<Vec3, 4> space{frame->start, frame->end, frame->end + t * frame->direction,
                                    frame->start + t * frame->direction};
    PlaneQuad quad{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(space[i].z > epsilon)) {
            return std::nullopt;
        }
        quad[i] = project(space[i], camera);
    }
    if (check_plane_quad(quad) != kPlaneUsable) {
        return std::nullopt;
    }
    return quad;
}

// Works along the line from the middle of the hinge to the middle of the far edge, so sideways
// movement of `point` off that line's image has no effect.
std::optional<double> connected_plane_depth_at(const PlaneQuad& parent, int edge, double angle,
                                               const PerspectiveCamera& camera, PlanePoint point) noexcept {
    const std::optional<HingeFrame> frame = hinge_frame(parent, edge, angle, camera);
    if (!frame) {
        return std::nullopt;
    }
    const Vec3 mid = 0.5 * (frame->start + frame->end);
    const double epsilon = 0.001 * mid.z;
    if (!(mid.z > epsilon)) {
        return std::nullopt;
    }
    const Vec3 far_point = mid + frame->length * frame->direction;
    if (!(far_point.z > epsilon)) {
        return std::nullopt;
    }
    const PlanePoint m = project(mid, camera);
    const PlanePoint far_image = project(far_point, camera);
    const double dx = far_image.x - m.x;
    const double dy = far_image.y - m.y;
    const double dir2 = dx * dx + dy * dy;
    if (!(dir2 > 0.0)) {
        return std::nullopt;
    }
    const double k = ((point.x - m.x) * dx + (point.y - m.y) * dy) / dir2;
    const PlanePoint q{m.x + dx * k, m.y + dy * k};
    // The longer image axis is used, which keeps the division away from a component that hardly
    // changes along the line.
    const bool use_y = std::fabs(dx) < std::fabs(dy);
    const double w = use_y ? q.y - camera.cy : q.x - camera.cx;
    const double mk = use_y ? mid.y : mid.x;
    const double dk = use_y ? frame->direction.y : frame->direction.x;
    const double divisor = w * frame->direction.z - camera.focal * dk;
    if (divisor == 0.0) {
        return std::nullopt;
    }
    // Solves w = focal * (mk + s * dk) / (mid.z + s * direction.z) for s. With focal 1, mk 0, dk
    // 1, mid.z 2, direction.z 0 and w 0.5, the divisor is -1 and s is 1; a length of 2 then gives
    // depth 0.5.
    const double s = (camera.focal * mk - w * mid.z) / divisor;
    double depth = s / frame->length;
    // A line seen past its vanishing point solves to a spot behind the camera and is refused. A
    // point on the parent's side of the hinge gives a negative depth, which the lower limit raises
    // to 0.02.
    if (!std::isfinite(depth) || !(mid.z + s * frame->direction.z > epsilon)) {
        return std::nullopt;
    }
    depth = std::min(depth, 20.0);
    depth = std::max(depth, 0.02);
    return depth;
}

void update_connected_planes(std::vector<PerspectivePlane>& planes, const PerspectiveCamera& camera) {
    // Indices are sorted instead of the planes, so the caller's order stays. With plane 2 joined
    // to 1 and 3 joined to 2, one pass in order of id updates the whole chain.
    std::vector<std::size_t> order(planes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return planes[a].id < planes[b].id; });
    for (const std::size_t index : order) {
        PerspectivePlane& plane = planes[index];
        if (!plane.connected) {
            continue;
        }
        const auto parent = std::find_if(planes.begin(), planes.end(),
                                         [&](const PerspectivePlane& p) { return p.id == plane.parent; });
        if (parent == planes.end() || parent->id == plane.id) {
            plane.connected = false;
            continue;
        }
        // When no usable shape comes out, the plane keeps its last corners and stays joined, so a
        // later change of the parent can bring it back.
        if (const std::optional<PlaneQuad> quad =
                connected_plane_quad(parent->corners, plane.edge, plane.angle, plane.depth, camera)) {
            plane.corners = *quad;
        }
    }
}

}  // namespace velmor
