/*
 * Turns four image corners into a plane with its own metric coordinates. A quad first has to pass
 * the shape check; its square-to-quad coefficients then give both a focal length and, with a
 * camera, the true ratio of the plane's sides. The usual path is to choose a camera from the list
 * of planes and then build each plane's geometry with it, since the ratio depends on the focal
 * length. The functions share no state, and failures come back as a code or an empty optional.
 */
#include "core/perspective/plane_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/perspective/plane_geometry_p.h"

namespace velmor {

namespace detail {

// Describes the map x = (a*u + b*v + x0) / (g*u + h*v + 1), and likewise y with d and e, taking
// (0,0), (1,0), (1,1), (0,1) to corners 0 to 3 relative to o. Check at (1,0): (a + x0) / (g + 1) =
// x1.
std::optional<UnitSquareCoefficients> unit_square_coefficients(const PlaneQuad& q, PlanePoint o) noexcept {
    const double x0 = q[0].x - o.x;
    const double y0 = q[0].y - o.y;
    const double x1 = q[1].x - o.x;
    const double y1 = q[1].y - o.y;
    const double x2 = q[2].x - o.x;
    const double y2 = q[2].y - o.y;
    const double x3 = q[3].x - o.x;
    const double y3 = q[3].y - o.y;
    const double dx1 = x1 - x2;
    const double dy1 = y1 - y2;
    const double dx2 = x3 - x2;
    const double dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    // den is the cross product of the two edges meeting at corner 2, so it vanishes when corners
    // 1, 2 and 3 lie on one line.
    if (!std::isfinite(den) || den == 0.0) {
        return std::nullopt;
    }
    // Both sums are zero for a parallelogram; g and h are then zero and the map is affine.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    UnitSquareCoefficients c;
    c.g = (sx * dy2 - sy * dx2) / den;
    c.h = (dx1 * sy - dy1 * sx) / den;
    c.a = x1 - x0 + c.g * x1;
    c.b = x3 - x0 + c.h * x3;
    c.d = y1 - y0 + c.g * y1;
    c.e = y3 - y0 + c.h * y3;
    return c;
}

}  // namespace detail

namespace {

[[nodiscard]] double cross(PlanePoint o, PlanePoint a, PlanePoint b) noexcept {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

[[nodiscard]] double length(PlanePoint a, PlanePoint b) noexcept { return std::hypot(b.x - a.x, b.y - a.y); }

// Each segment's end points lie strictly on opposite sides of the other's line.
[[nodiscard]] bool properly_cross(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) noexcept {
    // The strict signs mean that segments which merely touch, or lie on one line, do not count as
    // crossing.
    const double c1 = cross(a, b, c);
    const double c2 = cross(a, b, d);
    const double c3 = cross(c, d, a);
    const double c4 = cross(c, d, b);
    return ((c1 > 0.0 && c2 < 0.0) || (c1 < 0.0 && c2 > 0.0)) && ((c3 > 0.0 && c4 < 0.0) || (c3 < 0.0 && c4 > 0.0));
}

// Shoelace sum: positive for corners running clockwise on screen, because y grows downwards.
[[nodiscard]] double twice_signed_area(const PlaneQuad& q) noexcept {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const PlanePoint a = q[static_cast<std::size_t>(i)];
        const PlanePoint b = q[static_cast<std::size_t>((i + 1) % 4)];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

}  // namespace

// The first failing test decides the answer. Coordinates are checked for being finite first,
// because NaN would slip through the comparisons that follow.
int check_plane_quad(const PlaneQuad& q) noexcept {
    for (const PlanePoint& p : q) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return kPlaneTooSmall;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (length(q[static_cast<std::size_t>(i)], q[static_cast<std::size_t>((i + 1) % 4)]) < 4.0) {
            return kPlaneTooSmall;
        }
    }
    // Only opposite edges are tested, as neighbouring ones always share a corner.
    if (properly_cross(q[0], q[1], q[2], q[3]) || properly_cross(q[1], q[2], q[3], q[0])) {
        return kPlaneCrossing;
    }
    if (std::fabs(twice_signed_area(q) / 2.0) < 64.0) {
        return kPlaneTooSmall;
    }
    std::array<double, 4> turns{};
    for (int k = 0; k < 4; ++k) {
        // Corners 1, 2, 3 and 0 in that order.
        const int c = (k + 1) % 4;
        const PlanePoint prev = q[static_cast<std::size_t>((c + 3) % 4)];
        const PlanePoint at = q[static_cast<std::size_t>(c)];
        const PlanePoint next = q[static_cast<std::size_t>((c + 1) % 4)];
        const double ix = at.x - prev.x;
        const double iy = at.y - prev.y;
        const double ox = next.x - at.x;
        const double oy = next.y - at.y;
        const double z = ix * oy - iy * ox;
        // z over the two lengths is the sine of the turn, so a corner bending less than about 1.15
        // degrees is refused as nearly straight. This also removes a turn of exactly zero before
        // the signs are compared.
        if (std::fabs(z) < 0.02 * std::hypot(ix, iy) * std::hypot(ox, oy)) {
            return kPlaneConcave;
        }
        turns[static_cast<std::size_t>(k)] = z;
    }
    // Either winding is accepted as long as all four corners turn the same way.
    const bool all_positive = std::all_of(turns.begin(), turns.end(), [](double z) { return z > 0.0; });
    const bool all_non_positive = std::all_of(turns.begin(), turns.end(), [](double z) { return z <= 0.0; });
    if (!all_positive && !all_non_positive) {
        return kPlaneConcave;
    }
    return kPlaneUsable;
}

// Reduces the angle to a quarter turn q and a remainder within 45 degrees of it, where the short
// series is accurate. For 100 degrees q is 1 and the remainder 10, giving (cos 10, -sin 10).
std::pair<double, double> perspective_sin_cos_degrees(double degrees) noexcept {
    if (!std::isfinite(degrees)) {
        return {0.0, 1.0};
    }
    double a = degrees - 360.0 * std::floor(degrees / 360.0);
    const int q = static_cast<int>(std::fmod(std::floor((a + 45.0) / 90.0), 4.0));
    a -= 90.0 * q;
    // Angles from 315 up wrap to quarter 0 but still hold their full value: 350 has to become -10.
    if (q == 0 && a >= 315.0) {
        a -= 360.0;
    }
    const double r = a * 0.017453292519943295;
    const double r2 = r * r;
    const double sn =
        r * (1 - r2 / 6 * (1 - r2 / 20 * (1 - r2 / 42 * (1 - r2 / 72 * (1 - r2 / 110 * (1 - r2 / 156))))));
    const double cs =
        1 - r2 / 2 * (1 - r2 / 12 * (1 - r2 / 30 * (1 - r2 / 56 * (1 - r2 / 90 * (1 - r2 / 132 * (1 - r2 / 182))))));
    switch (q) {
        case 1:
            return {cs, -sn};
        case 2:
            return {-sn, -cs};
        case 3:
            return {-cs, sn};
        default:
            return {sn, cs};
    }
}

PerspectiveCamera default_perspective_camera(int width, int height) noexcept {
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    return {std::sqrt(w * w + h * h), w / 2.0, h / 2.0};
}

std::optional<double> plane_focal_length(const PlaneQuad& quad, PlanePoint principal) noexcept {
    if (check_plane_quad(quad) != kPlaneUsable) {
        return std::nullopt;
    }
    const std::optional<detail::UnitSquareCoefficients> c = detail::unit_square_coefficients(quad, principal);
    // With g or h zero, one pair of opposite sides stays parallel in the image, and the
    // perpendicular condition no longer determines a focal length.
    if (!c || c->g * c->h == 0.0) {
        return std::nullopt;
    }
    // In space the two sides run along (a/f, d/f, g) and (b/f, e/f, h); setting their dot product
    // to zero and solving for f squared gives this.
    const double f2 = -(c->a * c->b + c->d * c->e) / (c->g * c->h);
    if (!(f2 > 0.0) || !std::isfinite(f2)) {
        return std::nullopt;
    }
    return std::sqrt(f2);
}

PerspectiveCamera perspective_camera_for(std::span<const PerspectivePlane> planes, int width, int height) noexcept {
    PerspectiveCamera camera = default_perspective_camera(width < 2 ? 1 : width, height < 2 ? 1 : height);
    const double diagonal = camera.focal;
    std::optional<int> best_id;
    double best_focal = diagonal;
    for (const PerspectivePlane& plane : planes) {
        if (plane.connected || check_plane_quad(plane.corners) != kPlaneUsable) {
            continue;
        }
        const std::optional<double> focal = plane_focal_length(plane.corners, {camera.cx, camera.cy});
        // For a 3000 by 4000 image the diagonal is 5000, so focal lengths from 1250 to 30000 are
        // accepted.
        if (!focal || *focal < 0.25 * diagonal || *focal > 6.0 * diagonal) {
            continue;
        }
        // The lowest id wins whatever the list order, so reordering planes does not change the
        // camera.
        if (!best_id || plane.id < *best_id) {
            best_id = plane.id;
            best_focal = *focal;
        }
    }
    camera.focal = best_focal;
    return camera;
}

std::optional<PlaneGeometry> plane_geometry(const PlaneQuad& quad, const PerspectiveCamera& camera) noexcept {
    if (check_plane_quad(quad) != kPlaneUsable || !(camera.focal > 0.0)) {
        return std::nullopt;
    }
    PlaneQuad q = quad;
    if (twice_signed_area(q) / 2.0 < 0.0) {
        // Exchanging corners 1 and 3 reverses the winding while corner 0 stays the origin.
        std::swap(q[1], q[3]);
    }
    const std::optional<Homography> unit = homography_from_unit_square(q);
    const std::optional<detail::UnitSquareCoefficients> c =
        detail::unit_square_coefficients(q, {camera.cx, camera.cy});
    if (!unit || !c) {
        return std::nullopt;
    }
    const double f = camera.focal;
    // Squared lengths of the two side directions in space; the root of their quotient is the
    // plane's width over its height.
    const double lu2 = c->g * c->g + (c->a / f) * (c->a / f) + (c->d / f) * (c->d / f);
    const double lv2 = c->h * c->h + (c->b / f) * (c->b / f) + (c->e / f) * (c->e / f);
    if (!(lu2 > 0.0) || !(lv2 > 0.0)) {
        return std::nullopt;
    }
    const double ratio = std::clamp(std::sqrt(lu2) / std::sqrt(lv2), 0.001, 1000.0);
    if (!std::isfinite(ratio)) {
        return std::nullopt;
    }
    // The smallest height at which no side of the plane has fewer units than its image edges have
    // pixels. With ratio 2, top and bottom edges of 400 and sides of 150, it is max(150, 400 / 2)
    // = 200, making the width 400.
    const double u = std::max({length(q[1], q[2]), length(q[0], q[1]) / ratio, length(q[2], q[3]) / ratio,
                               length(q[3], q[0])});
    PlaneGeometry g;
    g.height = u;
    g.width = ratio * u;
    g.corners = q;
    // The right-hand factor acts first, shrinking plane units to the unit square that unit then
    // maps to the corners.
    g.plane_to_image = *unit * Homography{{1.0 / (ratio * u), 0.0, 0.0, 0.0, 1.0 / u, 0.0, 0.0, 0.0, 1.0}};
    const std::optional<Homography> back = g.plane_to_image.inverse();
    if (!back) {
        return std::nullopt;
    }
    g.image_to_plane = *back;
    return g;
}

double plane_grid_size(const PerspectivePlane& plane, const PlaneGeometry& geometry) noexcept {
    if (plane.grid > 0.0) {
        return plane.grid;
    }
    return std::max(std::max(geometry.width, geometry.height) * 0.125, 1.0);
}

}  // namespace velmor
