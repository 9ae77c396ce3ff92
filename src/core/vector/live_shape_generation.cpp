/*
 * Turns a live shape's parameters into closed path outlines, and moves, scales, turns and snaps
 * those parameters. A switch on the kind picks one builder per shape. The box builders place their
 * anchors directly, while polygons start as a unit figure that is stretched to the box and only
 * then has its corners shaped. The finished outline passes a range check that may discard all of
 * it. Edits that change the box must refresh the stored box corners too, as the scaling and
 * first-vertex functions do. Nothing is shared between calls.
 */
#include "core/vector/live_shape_generation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_geometry_p.h"

namespace velmor {

namespace {

constexpr double kPi = std::numbers::pi;

using geometry_detail::closed_unite_subpath;

PathAnchor sharp(double x, double y) noexcept { return geometry_detail::sharp_anchor(x, y); }

// Both handles are absolute positions, not offsets from the anchor. A handle equal to the anchor
// makes that side of it leave in a straight line.
PathAnchor smooth(double x, double y, double in_x, double in_y, double out_x, double out_y) noexcept {
    return PathAnchor{x, y, in_x, in_y, out_x, out_y, true};
}

std::vector<PathSubpath> rectangle_subpaths(const LiveShapeParams& p) {
    std::vector<PathSubpath> result;
    result.push_back(closed_unite_subpath(
        {sharp(p.left, p.top), sharp(p.right, p.top), sharp(p.right, p.bottom), sharp(p.left, p.bottom)}, p.group));
    return result;
}

std::vector<PathSubpath> rounded_rectangle_subpaths(const LiveShapeParams& p) {
    const double l = p.left;
    const double t = p.top;
    const double r = p.right;
    const double b = p.bottom;
    double tl = std::max(p.corner_radii[0], 0.0);
    double tr = std::max(p.corner_radii[1], 0.0);
    double br = std::max(p.corner_radii[2], 0.0);
    double bl = std::max(p.corner_radii[3], 0.0);
    // Radii that meet on a side shrink together.
    double s = 1.0;
    const std::array<std::pair<double, double>, 4> sides{
        {{r - l, tl + tr}, {r - l, bl + br}, {b - t, tl + bl}, {b - t, tr + br}}};
    for (const auto& [side, sum] : sides) {
        // The tightest side sets one factor for all four radii, so the corners keep their
        // proportions. With a width of 100, a top-left radius of 80 and a top-right of 40, s is
        // 100 / 120 = 0.833 and they become 66.7 and 33.3. A zero or reversed side gives a factor
        // of 0 or less.
        if (sum > 0.0 && side < sum) {
            s = std::min(s, side / sum);
        }
    }
    tl *= s;
    tr *= s;
    br *= s;
    bl *= s;
    // Written as "not above 0" so that a NaN radius, or one scaled by a zero or negative factor,
    // also counts as a sharp corner.
    if (!(tl > 0.0) && !(tr > 0.0) && !(br > 0.0) && !(bl > 0.0)) {
        return rectangle_subpaths(p);
    }
    const double k = kCircleHandle;
    std::vector<PathAnchor> anchors;
    // Anchors run clockwise from the top-left. This one ends the top-left arc; the anchor that
    // begins the arc is pushed last, so the closing segment of the subpath draws the curve.
    if (tl > 0.0) {
        anchors.push_back(smooth(l + tl, t, l + tl - k * tl, t, l + tl, t));
    } else {
        anchors.push_back(sharp(l, t));
    }
    if (tr > 0.0) {
        anchors.push_back(smooth(r - tr, t, r - tr, t, r - tr + k * tr, t));
        anchors.push_back(smooth(r, t + tr, r, t + tr - k * tr, r, t + tr));
    } else {
        anchors.push_back(sharp(r, t));
    }
    if (br > 0.0) {
        anchors.push_back(smooth(r, b - br, r, b - br, r, b - br + k * br));
        anchors.push_back(smooth(r - br, b, r - br + k * br, b, r - br, b));
    } else {
        anchors.push_back(sharp(r, b));
    }
    if (bl > 0.0) {
        anchors.push_back(smooth(l + bl, b, l + bl, b, l + bl - k * bl, b));
        anchors.push_back(smooth(l, b - bl, l, b - bl + k * bl, l, b - bl));
    } else {
        anchors.push_back(sharp(l, b));
    }
    if (tl > 0.0) {
        anchors.push_back(smooth(l, t + tl, l, t + tl, l, t + tl - k * tl));
    }
    std::vector<PathSubpath> result;
    result.push_back(closed_unite_subpath(std::move(anchors), p.group));
    return result;
}

std::vector<PathSubpath> ellipse_subpaths(const LiveShapeParams& p) {
    const double cx = (p.left + p.right) / 2.0;
    const double cy = (p.top + p.bottom) / 2.0;
    // Each handle is the unit circle's handle stretched by the half size of its axis: a width of
    // 200 gives hx = 55.23.
    const double hx = kCircleHandle * (p.right - p.left) / 2.0;
    const double hy = kCircleHandle * (p.bottom - p.top) / 2.0;
    std::vector<PathSubpath> result;
    result.push_back(closed_unite_subpath({smooth(cx, p.top, cx - hx, p.top, cx + hx, p.top),
                                     smooth(p.right, cy, p.right, cy - hy, p.right, cy + hy),
                                     smooth(cx, p.bottom, cx + hx, p.bottom, cx - hx, p.bottom),
                                     smooth(p.left, cy, p.left, cy + hy, p.left, cy - hy)},
                                    p.group));
    return result;
}

std::vector<PathSubpath> polygon_subpaths(const LiveShapeParams& p) {
    const double hw = (p.right - p.left) / 2.0;
    const double hh = (p.bottom - p.top) / 2.0;
    // A reversed box has negative half sizes and is refused here as well.
    if (hw < 0.25 || hh < 0.25) {
        return {};
    }
    // The unit radius passes the generator's 0.5 minimum whatever the box size. The corner radius
    // is 0 here because rounding before the stretch would distort the arcs of a box that is not
    // square. Capping the inset at 99 keeps the inner vertices at least 0.01 from the centre.
    PathSubpath subpath =
        generate_polygon_subpath(0.0, 0.0, 1.0, p.polygon_angle, p.polygon_sides, std::clamp(p.star_inset, 0, 99), 0.0);
    for (PathAnchor& a : subpath.anchors) {
        // Rebuilding the anchor as a sharp one also places its handles on the stretched position.
        a = sharp(p.left + hw + a.x * hw, p.top + hh + a.y * hh);
    }
    // This must stay the same test as live_polygon_star_shaping_active, which tells callers which
    // of the two branches generation takes.
    if (p.star_inset > 0 && (p.inner_radius > 0.0 || p.left_curve != 0 || p.right_curve != 0)) {
        shape_star_outline(subpath, p.corner_radius, p.inner_radius, p.left_curve, p.right_curve);
    } else {
        round_polygon_corners(subpath, p.corner_radius, p.star_inset > 0);
    }
    subpath.closed = true;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = p.group;
    std::vector<PathSubpath> result;
    result.push_back(std::move(subpath));
    return result;
}

// round(v) with halves away from zero, as an exact quarter-turn count.
bool near_quarter_turn(double degrees, double& turns) noexcept {
    const double q = degrees / 90.0;
    turns = std::round(q);
    return std::abs(q - turns) <= 1e-9;
}

}  // namespace

std::vector<PathSubpath> generate_live_shape_subpaths(const LiveShapeParams& params) {
    std::vector<PathSubpath> result;
    switch (params.kind) {
    case LiveShapeKind::rectangle:
        result = rectangle_subpaths(params);
        break;
    case LiveShapeKind::rounded_rectangle:
        result = rounded_rectangle_subpaths(params);
        break;
    case LiveShapeKind::ellipse:
        result = ellipse_subpaths(params);
        break;
    case LiveShapeKind::polygon:
        result = polygon_subpaths(params);
        break;
    case LiveShapeKind::line:
        result = live_shape_detail::line_subpaths(params);
        break;
    default:
        break;
    }
    if (!subpaths_within_raster_range(result)) {
        result.clear();
    }
    return result;
}

PathSubpath generate_polygon_subpath(double cx, double cy, double radius, double angle, std::int32_t sides,
                                     std::int32_t star_inset, double corner_radius) {
    PathSubpath subpath;
    subpath.closed = true;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = 0;
    if (radius < 0.5) {
        return subpath;
    }
    sides = std::clamp(sides, 3, 100);
    const bool star = star_inset > 0;
    const int n = star ? 2 * sides : sides;
    const double inner = (100.0 - static_cast<double>(star_inset)) * radius / 100.0;
    subpath.anchors.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Even indices are outer vertices and odd ones inner, so the first vertex is an outer one.
        // An inset of 40 with radius 50 puts the inner vertices at 30.
        const double r = star && i % 2 != 0 ? inner : radius;
        // Since y points down, growing angles run clockwise on screen. A five-pointed star has n =
        // 10, which puts its vertices 36° apart.
        const double a = static_cast<double>(2 * i) * kPi / static_cast<double>(n) + angle;
        subpath.anchors.push_back(sharp(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    round_polygon_corners(subpath, corner_radius, star);
    return subpath;
}

void populate_live_shape_box_corners(LiveShapeParams& p) noexcept {
    p.box_corners = {{{p.left, p.top}, {p.right, p.top}, {p.right, p.bottom}, {p.left, p.bottom}}};
}

void scale_live_shape_params(LiveShapeParams& p, double sx, double sy, double ox, double oy) noexcept {
    const auto map = [&](double& x, double& y) {
        x = x * sx + ox;
        y = y * sy + oy;
    };
    map(p.left, p.top);
    map(p.right, p.bottom);
    for (auto& corner : p.box_corners) {
        map(corner[0], corner[1]);
    }
    map(p.line_start[0], p.line_start[1]);
    map(p.line_end[0], p.line_end[1]);
    // Only the translation of the transform is mapped; its other four entries stay as they are.
    map(p.transform[4], p.transform[5]);
    // Lengths have no axis of their own, so they take the mean factor: sx = 2 with sy = 1
    // multiplies radii and weights by 1.5.
    const double m = (sx + sy) / 2.0;
    for (double& radius : p.corner_radii) {
        radius *= m;
    }
    p.corner_radius *= m;
    p.inner_radius *= m;
    p.line_weight *= m;
    p.arrow_width *= m;
    p.arrow_length *= m;
}

void translate_live_shape_params(LiveShapeParams& p, double dx, double dy) noexcept {
    // A scale by 1 moves the points and leaves every length as it is.
    scale_live_shape_params(p, 1.0, 1.0, dx, dy);
}

std::pair<double, double> rotation_cos_sin(double degrees) noexcept {
    double turns = 0.0;
    if (near_quarter_turn(degrees, turns)) {
        // Reducing to one full turn before the cast keeps huge angles within int. −90° gives turns
        // = −1, then j = 3 and the result (0, −1).
        double j = std::fmod(turns, 4.0);
        if (j < 0.0) {
            j += 4.0;
        }
        switch (static_cast<int>(j)) {
        case 1:
            return {0.0, 1.0};
        case 2:
            return {-1.0, 0.0};
        case 3:
            return {0.0, -1.0};
        default:
            return {1.0, 0.0};
        }
    }
    const double radians = degrees * kPi / 180.0;
    return {std::cos(radians), std::sin(radians)};
}

std::array<double, 6> rotation_matrix_about(double x, double y, double degrees) noexcept {
    const auto [c, s] = rotation_cos_sin(degrees);
    // The last two entries keep (x, y) fixed. A quarter turn about (10, 20) gives a translation of
    // (30, 10), which sends (20, 20) to (10, 30): from right of the centre to below it.
    return {c, s, -s, c, x - x * c + y * s, y - x * s - y * c};
}

bool live_polygon_is_regular(const LiveShapeParams& p) noexcept {
    const double width = p.right - p.left;
    const double height = p.bottom - p.top;
    return p.kind == LiveShapeKind::polygon && width >= 1.0 && height >= 1.0 && std::abs(width - height) <= 0.01;
}

std::pair<double, double> live_polygon_center(const LiveShapeParams& p) noexcept {
    return {(p.left + p.right) / 2.0, (p.top + p.bottom) / 2.0};
}

std::pair<double, double> live_polygon_first_vertex(const LiveShapeParams& p) noexcept {
    const auto [cx, cy] = live_polygon_center(p);
    return {cx + std::cos(p.polygon_angle) * (p.right - p.left) / 2.0,
            cy + std::sin(p.polygon_angle) * (p.bottom - p.top) / 2.0};
}

bool set_live_polygon_first_vertex(LiveShapeParams& p, double x, double y) noexcept {
    const auto [cx, cy] = live_polygon_center(p);
    const double dx = x - cx;
    const double dy = y - cy;
    const double rho = std::hypot(dx, dy);
    // The negated test also refuses a NaN distance.
    if (!(rho >= 1.0)) {
        return false;
    }
    // The distance becomes the half size on both axes, so a stretched polygon turns regular while
    // its centre stays.
    p.left = cx - rho;
    p.top = cy - rho;
    p.right = cx + rho;
    p.bottom = cy + rho;
    p.polygon_angle = std::atan2(dy, dx);
    populate_live_shape_box_corners(p);
    return true;
}

double snap_polygon_angle(double radians) noexcept {
    const double degrees = radians * 180.0 / kPi;
    return std::round(degrees / 15.0) * 15.0 * kPi / 180.0;
}

double snap_polygon_drag_angle(double radians, std::int32_t sides) noexcept {
    sides = std::clamp(sides, 3, 100);
    const double step = 2.0 * kPi / static_cast<double>(sides);
    // π/2 points straight down on screen. Starting half a step before it puts two neighbouring
    // vertices level at the bottom: 30° for a triangle, 45° for a square.
    const double base = kPi / 2.0 - step / 2.0;
    const double standing = base + step * std::round((radians - base) / step);
    const double snapped = snap_polygon_angle(radians);
    // For 7 sides the standing angles include 64.3°. A drag to 63° is 1.3° from that and 3° from
    // the 60° snap, so it stands on its side.
    return std::abs(standing - radians) < std::abs(snapped - radians) ? standing : snapped;
}

bool live_polygon_star_shaping_active(const LiveShapeParams& p) noexcept {
    return p.kind == LiveShapeKind::polygon && p.star_inset >= 1 &&
           (p.inner_radius > 0.0 || p.left_curve != 0 || p.right_curve != 0);
}

}  // namespace velmor
