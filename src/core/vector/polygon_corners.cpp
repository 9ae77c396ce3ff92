/*
 * Replaces sharp polygon vertices by circular arcs and bends the sides of stars, working from the
 * angle at each vertex. A corner's tangent factor f = cot(θ/2) ties the radius to the side length
 * it uses: an arc of radius r touches the side r · f away from the vertex. Plain rounding measures
 * corners along the straight sides. Star shaping first fixes a control point for each side, then
 * measures the corners again towards those points, and falls back to plain rounding when no frame
 * can be made. New anchors are collected separately and replace the subpath's anchors last.
 */
#include "core/vector/polygon_corners.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/vector/polygon_corners_p.h"

namespace velmor {

namespace polygon_detail {

namespace {

using namespace geometry_detail;

// cot(θ/2) from cos θ; 0 when the two directions fold onto each other.
double half_angle_cotangent(double cos_theta) noexcept {
    // Rounding can push the cosine of two unit vectors slightly past ±1, which would make the root
    // below NaN.
    const double c = std::clamp(cos_theta, -1.0, 1.0);
    if (1.0 - c < 1e-12) {
        return 0.0;
    }
    // A right angle (c = 0) gives 1, a 60° corner (c = 0.5) gives about 1.732, and a straight line
    // (c = -1) gives 0.
    return std::sqrt((1.0 + c) / (1.0 - c));
}

// The handle length of a circular arc of radius r in a corner of tangent factor f.
double arc_handle(double r, double f) noexcept { return 4.0 / 3.0 * r * f / (std::sqrt(f * f + 1.0) + 1.0); }

Vec2 toward(Vec2 from, Vec2 to, double t) noexcept { return from + t * (to - from); }


}  // namespace

bool anchor_is_sharp(const PathAnchor& a) noexcept {
    // Tested per axis; a NaN coordinate fails the comparison and so counts as not sharp.
    return std::abs(a.in_x - a.x) <= 1e-6 && std::abs(a.in_y - a.y) <= 1e-6 && std::abs(a.out_x - a.x) <= 1e-6 &&
           std::abs(a.out_y - a.y) <= 1e-6;
}

bool all_sharp(std::span<const PathAnchor> anchors) noexcept {
    // True for an empty span, so callers must check the anchor count themselves.
    return std::all_of(anchors.begin(), anchors.end(), anchor_is_sharp);
}

std::vector<PolygonCorner> polygon_corners(std::span<const PathAnchor> anchors) {
    const std::size_t n = anchors.size();
    std::vector<PolygonCorner> corners(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 v = point_of(anchors[i]);
        const Vec2 to_prev = point_of(anchors[(i + n - 1) % n]) - v;
        const Vec2 to_next = point_of(anchors[(i + 1) % n]) - v;
        const double lp = length(to_prev);
        const double ln = length(to_next);
        PolygonCorner& corner = corners[i];
        // Written as a negation so that a NaN length is skipped too. The corner then keeps its
        // defaults: not valid, factor 0.
        if (!(lp > 1e-9) || !(ln > 1e-9)) {
            continue;
        }
        corner.to_previous = (1.0 / lp) * to_prev;
        corner.to_next = (1.0 / ln) * to_next;
        const double c = std::clamp(dot(corner.to_previous, corner.to_next), -1.0, 1.0);
        // Both sides leave in the same direction, where the cotangent has no finite value. A
        // straight vertex (c = -1) passes and is valid with factor 0.
        if (1.0 - c < 1e-12) {
            continue;
        }
        corner.tangent_factor = half_angle_cotangent(c);
        corner.valid = true;
    }
    return corners;
}

double max_corner_radius(std::span<const PathAnchor> anchors, std::span<const PolygonCorner> corners, bool star) {
    const std::size_t n = anchors.size();
    if (n == 0 || corners.size() != n) {
        return 0.0;
    }
    double best = std::numeric_limits<double>::infinity();
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        // One degenerate vertex makes the limit 0 for the whole polygon, which turns rounding off.
        if (!corners[i].valid || !corners[j].valid) {
            return 0.0;
        }
        const double side = length(point_of(anchors[j]) - point_of(anchors[i]));
        double s = 0.0;
        // With an even count each side has exactly one outer end, so just one of these two terms
        // can be non-zero.
        if (star) {
            s += i % 2 == 0 ? corners[i].tangent_factor : 0.0;
            s += j % 2 == 0 ? corners[j].tangent_factor : 0.0;
        } else {
            s = corners[i].tangent_factor + corners[j].tangent_factor;
        }
        if (s > 0.0) {
            // The arcs at both ends use r · s of the side. A square of side 10 has s = 1 + 1, so r
            // is at most 5; a star side of 10 with f = 1.732 gives 0.5 · 10 / 1.732, about 2.89.
            best = std::min(best, (star ? 0.5 : 1.0) * side / s);
            any = true;
        }
    }
    // When all the factors are 0, as on a straight line, no side sets a bound and the result is 0
    // rather than infinity.
    return any && std::isfinite(best) ? best : 0.0;
}

std::optional<StarFrame> star_frame(std::span<const PathAnchor> anchors, std::int32_t left_curve,
                                    std::int32_t right_curve) {
    const std::size_t n = anchors.size();
    if (n % 2 != 0 || n < 6) {
        return std::nullopt;
    }
    const std::vector<PolygonCorner> corners = polygon_corners(anchors);
    if (!std::all_of(corners.begin(), corners.end(), [](const PolygonCorner& c) { return c.valid; })) {
        return std::nullopt;
    }
    Vec2 centroid;
    for (const PathAnchor& a : anchors) {
        centroid = centroid + point_of(a);
    }
    centroid = (1.0 / static_cast<double>(n)) * centroid;

    StarFrame frame;
    frame.sides.resize(n);
    frame.corners.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec2 v = point_of(anchors[i]);
        const Vec2 w = point_of(anchors[j]);
        const double len = length(w - v);
        if (!(len > 1e-9)) {
            return std::nullopt;
        }
        const Vec2 u = (1.0 / len) * (w - v);
        const Vec2 m{u.y, -u.x};  // outwards for vertices running clockwise on screen
        const bool even = i % 2 == 0;
        // Side i runs from vertex i to i + 1, so even sides leave an outer vertex and odd ones
        // arrive at one.
        const std::int32_t pct = std::clamp(even ? right_curve : left_curve, -200, 200);
        const double half = len / 2.0;
        // Positive bends outwards: 50 percent on a side of 10 is a bulge of 2.5.
        double bulge = static_cast<double>(pct) / 100.0 * half;

        // The arc at the side's limiting vertex keeps room.
        const std::size_t limiting = even ? (bulge > 0.0 ? j : i) : (bulge > 0.0 ? i : j);
        const double f = corners[limiting].tangent_factor;
        if (f > 1e-12) {
            // At a bulge of half / f the direction to the control point would reach the corner's
            // bisector and the angle would close. With half = 5 and f = 1 the bulge stops at 4.5.
            const double limit = 0.9 * half / f;
            bulge = std::clamp(bulge, -limit, limit);
        }

        const Vec2 mid = 0.5 * (v + w);
        if (bulge != 0.0) {
            const double h = bulge > 0.0 ? 1.0 : -1.0;
            const Vec2 normal = h * m;
            const Vec2 g = mid - centroid;
            double nearest = std::numeric_limits<double>::infinity();
            // Finds where the control point, moving from the midpoint along the normal, would
            // cross the ray from the centroid through either end. A parallel ray is skipped, and
            // the two tests at the end drop crossings behind the midpoint or on the far side of
            // the centroid.
            for (const Vec2 end : {v, w}) {
                const Vec2 p = end - centroid;
                const double den = normal.x * p.y - normal.y * p.x;
                if (std::abs(den) < 1e-12) {
                    continue;
                }
                const double s = -(g.x * p.y - p.x * g.y) / den;
                if (s > 0.0 && dot(g + s * normal, p) > 0.0) {
                    nearest = std::min(nearest, s);
                }
            }
            // With no crossing, nearest is infinite and the bulge stays. The factor just below 1
            // leaves a bulge alone that exceeds the limit by rounding only.
            const double t = 0.9 * nearest;
            if (std::abs(bulge) * 0.999999999 > t) {
                bulge = h * t;
            }
        }
        frame.sides[i] = StarSide{mid + bulge * m, bulge / half, pct != 0};
    }

    // Needs a second pass, because vertex 0 reads the last side. For an unbent side the point is
    // the midpoint, so the distance is half the side.
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 v = point_of(anchors[i]);
        const Vec2 to_prev = frame.sides[(i + n - 1) % n].point - v;
        const Vec2 to_next = frame.sides[i].point - v;
        StarCorner& corner = frame.corners[i];
        corner.previous_distance = length(to_prev);
        corner.next_distance = length(to_next);
        if (!(corner.previous_distance > 1e-9) || !(corner.next_distance > 1e-9)) {
            return std::nullopt;
        }
        corner.min_distance = std::min(corner.previous_distance, corner.next_distance);
        corner.to_previous = (1.0 / corner.previous_distance) * to_prev;
        corner.to_next = (1.0 / corner.next_distance) * to_next;
        corner.tangent_factor = half_angle_cotangent(dot(corner.to_previous, corner.to_next));
        // A corner that became straight or folded is merely left unrounded; it does not reject the
        // frame.
        corner.valid = corner.tangent_factor > 1e-9;
    }
    return frame;
}

double star_corner_limit(const StarFrame& frame, bool odd) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = odd ? 1 : 0; i < frame.corners.size(); i += 2) {
        const StarCorner& corner = frame.corners[i];
        if (corner.valid) {
            // The tangent point at r · f must not pass the nearer control point: a distance of 5
            // with f = 1.732 allows r up to about 2.89.
            best = std::min(best, corner.min_distance / corner.tangent_factor);
        }
    }
    return std::isfinite(best) ? best : 0.0;
}

}  // namespace polygon_detail

using namespace polygon_detail;

double polygon_max_corner_radius(const PathSubpath& subpath, bool star) {
    const std::span<const PathAnchor> anchors = subpath.anchors;
    if (anchors.size() < 3 || (star && anchors.size() % 2 != 0) || !all_sharp(anchors)) {
        return 0.0;
    }
    return max_corner_radius(anchors, polygon_corners(anchors), star);
}

double polygon_edit_corner_radius_limit(const PathSubpath& subpath, bool star) {
    return 0.75 * polygon_max_corner_radius(subpath, star);
}

void round_polygon_corners(PathSubpath& subpath, double radius, bool star) {
    const std::span<const PathAnchor> anchors = subpath.anchors;
    if (!(radius > 0.0) || anchors.size() < 3 || (star && anchors.size() % 2 != 0) || !all_sharp(anchors)) {
        return;
    }
    const std::vector<PolygonCorner> corners = polygon_corners(anchors);
    // A radius that is too large is reduced, not refused, and one value serves all rounded
    // corners.
    const double r = std::min(max_corner_radius(anchors, corners, star), radius);
    if (!(r > 1e-9)) {
        return;
    }
    std::vector<PathAnchor> rounded;
    rounded.reserve(anchors.size() * 2);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const Vec2 v = point_of(anchors[i]);
        if (star && i % 2 != 0) {
            // Inner vertices stay sharp, with both handles on the point.
            rounded.push_back(make_anchor(v, v, v, false));
            continue;
        }
        const PolygonCorner& corner = corners[i];
        const double f = corner.tangent_factor;
        // For a right angle and r = 2 the tangent points lie 2 from the vertex and h is about
        // 1.105, the usual 0.5523 · r for a quarter circle.
        const double h = arc_handle(r, f);
        const Vec2 t1 = v + r * f * corner.to_previous;
        const Vec2 t2 = v + r * f * corner.to_next;
        // The unit vectors point away from the vertex, so -h aims both arc handles back at it. The
        // outer handles stay on their points, which keeps the sides straight.
        rounded.push_back(make_anchor(t1, t1, t1 + -h * corner.to_previous, true));
        rounded.push_back(make_anchor(t2, t2 + -h * corner.to_next, t2, true));
    }
    // The span views the old anchors, so it must not be read after this.
    subpath.anchors = std::move(rounded);
}

void shape_star_outline(PathSubpath& subpath, double corner_radius, double inner_radius, std::int32_t left_curve,
                        std::int32_t right_curve) {
    const std::span<const PathAnchor> anchors = subpath.anchors;
    if (!all_sharp(anchors)) {
        return;
    }
    const std::optional<StarFrame> frame = star_frame(anchors, left_curve, right_curve);
    if (!frame) {
        // The inner radius and both curves have no effect on this path.
        round_polygon_corners(subpath, corner_radius, true);
        return;
    }
    // Outer and inner vertices are limited separately, so a tight inner corner does not shrink the
    // outer arcs.
    const double r_out = std::min(star_corner_limit(*frame, false), std::max(corner_radius, 0.0));
    const double r_in = std::min(star_corner_limit(*frame, true), std::max(inner_radius, 0.0));
    const std::size_t n = anchors.size();
    std::vector<PathAnchor> shaped;
    shaped.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 v = point_of(anchors[i]);
        const StarSide& previous = frame->sides[(i + n - 1) % n];
        const StarSide& next = frame->sides[i];
        const StarCorner& corner = frame->corners[i];
        const double r = i % 2 != 0 ? r_in : r_out;
        // A curved side is the cubic form of the quadratic through its control point.
        const auto side_handle = [](Vec2 from, const StarSide& side) {
            // Two thirds of the way to the control point turns a quadratic into the same cubic.
            // Both ends of a side must use the same point for this to hold.
            return side.curved ? toward(from, side.point, 2.0 / 3.0) : from;
        };
        if (corner.valid && r > 1e-9) {
            const double f = corner.tangent_factor;
            const double h = arc_handle(r, f);
            // The tangent points lie on the lines to the control points, not on the straight
            // sides, so arc and bent side meet without a kink.
            const Vec2 t1 = v + r * f * corner.to_previous;
            const Vec2 t2 = v + r * f * corner.to_next;
            shaped.push_back(make_anchor(t1, side_handle(t1, previous), t1 + -h * corner.to_previous, true));
            shaped.push_back(make_anchor(t2, t2 + -h * corner.to_next, side_handle(t2, next), true));
        } else {
            // An unrounded vertex stays a corner but still carries the handles of its bent sides.
            shaped.push_back(make_anchor(v, side_handle(v, previous), side_handle(v, next), false));
        }
    }
    subpath.anchors = std::move(shaped);
}

}  // namespace velmor
