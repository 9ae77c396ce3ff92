/*
 * Keeps live shape records and path geometry in step. The common method is to generate the
 * subpaths of a record and compare them anchor by anchor with the path, so order, start anchor and
 * handles count as well as position. Recognition builds a candidate record from bare anchors and
 * accepts it only if its generated outline matches; resolving accepts a record whose whole outline
 * was shifted by one displacement. Rotation changes only the record, and replace_live_shape_group
 * writes a record's outline back into the path.
 */
#include "core/vector/live_shape_editing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "core/vector/polygon_corners_p.h"

namespace velmor {
namespace {

// Pixels per axis by which an anchor or handle may stray from the common displacement in
// resolve_live_shape_group.
constexpr double kMoveTolerance = 0.01;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

Point point_of(const PathAnchor& a) noexcept { return {a.x, a.y}; }
Point in_of(const PathAnchor& a) noexcept { return {a.in_x, a.in_y}; }
Point out_of(const PathAnchor& a) noexcept { return {a.out_x, a.out_y}; }

// Compares each axis on its own, so the allowed area is a square; a NaN coordinate does not match.
bool within(Point a, Point b, double tolerance) noexcept {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// The shape tolerance for a record whose box has this larger side.
double shape_tolerance(double extent) noexcept { return extent * 1e-5 + 0.02; }

// A box 1000 wide and 400 high allows 1000 · 1e-5 + 0.02 = 0.03 pixels.
double box_tolerance(const LiveShapeParams& p) noexcept {
    return shape_tolerance(std::max(p.right - p.left, p.bottom - p.top));
}

PathAnchor sharp_anchor(Point p) noexcept { return {p.x, p.y, p.x, p.y, p.x, p.y, false}; }

// The pointers keep the path's order and point into path.subpaths, so they are valid only until
// that list changes.
std::vector<const PathSubpath*> group_subpaths(const VectorPath& path, std::int32_t group) {
    std::vector<const PathSubpath*> out;
    for (const PathSubpath& s : path.subpaths) {
        if (s.shape_group == group) {
            out.push_back(&s);
        }
    }
    return out;
}

// The quarter-turn index 0..3 of a turn within 1e-9 of a multiple of 90°.
std::optional<int> quarter_turns(double degrees) noexcept {
    const double q = degrees / 90.0;
    const double k = std::round(q);
    // The tolerance applies to the number of quarter turns, which makes it 9e-8 in degrees. NaN
    // fails the negated test.
    if (!(std::abs(q - k) <= 1e-9)) {
        return std::nullopt;
    }
    // fmod comes before the cast so that a huge angle still fits an int. It keeps the sign, hence
    // the + 4: -90 degrees gives -1 and then 3, and 450 gives 5 and then 1.
    const int r = static_cast<int>(std::fmod(k, 4.0));
    return (r + 4) % 4;
}

// Fits an ellipse through the vertices, taking vertex k at the first angle plus k steps, and then
// checks the fit by generating it. For a star only the even anchors, the outer vertices, take part
// in the sums. The caller must pass at least `sides` anchors, or twice as many for a star.
std::optional<LiveShapeParams> fit_regular_polygon(const PathSubpath& subpath, Point centre, std::int32_t sides,
                                                   bool star) {
    const std::vector<PathAnchor>& a = subpath.anchors;
    const double step = 2.0 * std::numbers::pi / sides;
    double cx = 0.0;
    double sx = 0.0;
    double cy = 0.0;
    double sy = 0.0;
    for (std::int32_t k = 0; k < sides; ++k) {
        const PathAnchor& v = a[static_cast<std::size_t>(star ? 2 * k : k)];
        const double dx = v.x - centre.x;
        const double dy = v.y - centre.y;
        const double c = std::cos(k * step);
        const double s = std::sin(k * step);
        cx += c * dx;
        sx += s * dx;
        cy += c * dy;
        sy += s * dy;
    }
    // For evenly stepped vertices the sums come to sides/2 times the radius times the cosine or
    // minus sine of the first angle, so hypot removes the angle. The diamond (10, 0), (0, 10),
    // (-10, 0), (0, -10) gives cx = 20 and sx = 0, hence rx = 2/4 · 20 = 10.
    const double rx = 2.0 / sides * std::hypot(cx, sx);
    const double ry = 2.0 / sides * std::hypot(cy, sy);
    if (!(rx >= 0.25) || !(ry >= 0.25)) {
        return std::nullopt;
    }
    LiveShapeParams candidate;
    candidate.kind = LiveShapeKind::polygon;
    candidate.left = centre.x - rx;
    candidate.top = centre.y - ry;
    candidate.right = centre.x + rx;
    candidate.bottom = centre.y + ry;
    candidate.polygon_sides = sides;
    // sx carries the sine of the first angle negated, so the sign is turned back here.
    candidate.polygon_angle = std::atan2(-sx, cx);
    candidate.group = subpath.shape_group;
    if (star) {
        const PathAnchor& p1 = a[1];
        // Dividing by the radii first makes the distance valid on a stretched star too. An inner
        // vertex halfway out gives w = 0.5 and an inset of 50.
        const double w = std::hypot((p1.x - centre.x) / rx, (p1.y - centre.y) / ry);
        const double inset = std::round((1.0 - w) * 100.0);
        if (!(inset >= 1.0 && inset <= 99.0)) {
            return std::nullopt;
        }
        candidate.star_inset = static_cast<std::int32_t>(inset);
    }
    populate_live_shape_box_corners(candidate);
    const std::vector<PathSubpath> generated = generate_live_shape_subpaths(candidate);
    if (generated.size() != 1 || generated[0].anchors.size() != a.size()) {
        return std::nullopt;
    }
    // Based on the larger half side, so it is a little tighter than box_tolerance. This check also
    // catches an inset that was not close to a whole percent and vertices that run in another
    // order.
    const double tolerance = shape_tolerance(std::max(rx, ry));
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!within(point_of(generated[0].anchors[i]), point_of(a[i]), tolerance)) {
            return std::nullopt;
        }
    }
    return candidate;
}

std::optional<LiveShapeParams> recognize_sharp_polygon(const PathSubpath& subpath) {
    const std::vector<PathAnchor>& a = subpath.anchors;
    const std::size_t n = a.size();
    // 200 anchors are a star with 100 points, the most polygon_sides can describe.
    if (!subpath.closed || n < 3 || n > 200 || !polygon_detail::all_sharp(a)) {
        return std::nullopt;
    }
    // The mean of all anchors is the centre for a regular polygon and for a star alike, as both
    // rings of a star share it.
    Point centre;
    for (const PathAnchor& v : a) {
        centre.x += v.x;
        centre.y += v.y;
    }
    centre.x /= static_cast<double>(n);
    centre.y /= static_cast<double>(n);
    const auto count = static_cast<std::int32_t>(n);
    if (n <= 100) {
        if (n == 4) {
            bool axis_parallel = true;
            for (std::size_t i = 0; i < 4; ++i) {
                const PathAnchor& p = a[i];
                const PathAnchor& q = a[(i + 1) % 4];
                axis_parallel = axis_parallel && (std::abs(q.x - p.x) <= 0.001 || std::abs(q.y - p.y) <= 0.001);
            }
            // An axis-parallel rectangle would also fit as a stretched four-sided polygon starting
            // at 45 degrees, so it is refused here; recognize_live_box_shape handles rectangles.
            if (axis_parallel) {
                return std::nullopt;
            }
        }
        if (std::optional<LiveShapeParams> polygon = fit_regular_polygon(subpath, centre, count, false)) {
            return polygon;
        }
    }
    // Reached only when no plain polygon fitted: ten anchors are tried as a decagon first and then
    // as a five-pointed star.
    if (n >= 6 && n % 2 == 0) {
        return fit_regular_polygon(subpath, centre, count / 2, true);
    }
    return std::nullopt;
}

// Undoes the rounding to find the sharp polygon, recognizes that, and then derives the radius from
// the first corner. Each corner must consist of the two ends of its arc; a star adds its sharp
// inner vertex as a third anchor.
std::optional<LiveShapeParams> recognize_rounded_polygon(const PathSubpath& subpath, bool star) {
    if (!subpath.closed) {
        return std::nullopt;
    }
    const std::vector<PathAnchor>& a = subpath.anchors;
    const std::size_t group_size = star ? 3 : 2;
    const std::size_t n = a.size();
    if (n % group_size != 0 || n / group_size < 3 || n / group_size > 100) {
        return std::nullopt;
    }
    PathSubpath rebuilt;
    rebuilt.closed = true;
    rebuilt.operation = subpath.operation;
    rebuilt.shape_group = subpath.shape_group;
    for (std::size_t first = 0; first < n; first += group_size) {
        const PathAnchor& p = a[first];
        const PathAnchor& q = a[first + 1];
        const double d1x = p.out_x - p.x;
        const double d1y = p.out_y - p.y;
        const double d2x = q.in_x - q.x;
        const double d2y = q.in_y - q.y;
        // Zero when the two tangents are parallel or a handle has no length, in which case there
        // is no corner to recover.
        const double cross = d1x * d2y - d1y * d2x;
        if (!(std::abs(cross) >= 1e-12)) {
            return std::nullopt;
        }
        // Intersects the tangent lines at both ends of the arc. From p = (10, 0) with its handle
        // offset by (-5, 0) and q = (0, 10) with (0, -5), cross is 25 and t = 50 / 25 = 2, which
        // puts the corner at (0, 0).
        const double t = ((q.x - p.x) * d2y - (q.y - p.y) * d2x) / cross;
        rebuilt.anchors.push_back(sharp_anchor({p.x + t * d1x, p.y + t * d1y}));
        if (star) {
            rebuilt.anchors.push_back(sharp_anchor(point_of(a[first + 2])));
        }
    }
    std::optional<LiveShapeParams> candidate = recognize_sharp_polygon(rebuilt);
    // Corners taken in pairs may still rebuild to a star, so the kind found must agree with the
    // grouping that was assumed.
    if (!candidate || (candidate->star_inset >= 1) != star) {
        return std::nullopt;
    }
    const std::vector<PathSubpath> sharp = generate_live_shape_subpaths(*candidate);
    if (sharp.size() != 1 || sharp[0].anchors.size() != rebuilt.anchors.size()) {
        return std::nullopt;
    }
    const std::vector<polygon_detail::PolygonCorner> corners = polygon_detail::polygon_corners(sharp[0].anchors);
    if (corners.empty() || !corners[0].valid) {
        return std::nullopt;
    }
    // The arc starts at radius times tangent factor from the corner, so the distance is divided by
    // the factor: 10 pixels with a factor of 0.5 mean a radius of 20.
    const double radius = std::hypot(a[0].x - sharp[0].anchors[0].x, a[0].y - sharp[0].anchors[0].y) /
                          corners[0].tangent_factor;
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        return std::nullopt;
    }
    candidate->corner_radius = radius;
    // The radius was measured at one corner only. Generating the rounded shape and comparing
    // points and handles proves it for the rest, and for the handles of a star's inner vertices.
    const std::vector<PathSubpath> rounded = generate_live_shape_subpaths(*candidate);
    if (rounded.size() != 1 || rounded[0].anchors.size() != n) {
        return std::nullopt;
    }
    const double tolerance = box_tolerance(*candidate);
    for (std::size_t i = 0; i < n; ++i) {
        const PathAnchor& g = rounded[0].anchors[i];
        if (!within(point_of(g), point_of(a[i]), tolerance) || !within(in_of(g), in_of(a[i]), tolerance) ||
            !within(out_of(g), out_of(a[i]), tolerance)) {
            return std::nullopt;
        }
    }
    return candidate;
}

}  // namespace

// Turns the record about (x, y) and returns the turned copy, or none where the record's fields
// cannot express the result. A box has no angle of its own, so box shapes take quarter turns only,
// while a line can take any angle through its end points.
std::optional<LiveShapeParams> rotate_live_shape_params(const LiveShapeParams& params, double x, double y,
                                                        double degrees) {
    if (!params.origin_descriptor.empty() || !std::isfinite(degrees)) {
        return std::nullopt;
    }
    const auto [c, s] = rotation_cos_sin(degrees);
    const std::optional<int> quarter = quarter_turns(degrees);
    // 0 also stands for a turn that is no quarter turn; past the checks below only a regular
    // polygon or a line gets on with it, and its box sides are then not exchanged.
    const int q = quarter.value_or(0);
    const auto turn = [&, c = c, s = s](double px, double py) {
        const double dx = px - x;
        const double dy = py - y;
        // With y downwards a positive angle turns from +x towards +y: at 90 degrees a point 1 to
        // the right of the centre ends up 1 below it.
        return Point{x + c * dx - s * dy, y + s * dx + c * dy};
    };
    LiveShapeParams result = params;
    const Point moved = turn(params.transform[4], params.transform[5]);
    result.transform[4] = moved.x;
    result.transform[5] = moved.y;

    // Turns the box's centre and keeps its size, with width and height exchanged on an odd quarter
    // turn: a 40 by 20 box becomes 20 by 40. The box corners are derived from the sides, so they
    // are filled in last.
    const auto rebuild_box = [&](bool exchange) {
        const Point centre = turn((params.left + params.right) / 2.0, (params.top + params.bottom) / 2.0);
        double hw = (params.right - params.left) / 2.0;
        double hh = (params.bottom - params.top) / 2.0;
        if (exchange) {
            std::swap(hw, hh);
        }
        result.left = centre.x - hw;
        result.top = centre.y - hh;
        result.right = centre.x + hw;
        result.bottom = centre.y + hh;
        populate_live_shape_box_corners(result);
    };

    switch (params.kind) {
    case LiveShapeKind::rectangle:
    case LiveShapeKind::rounded_rectangle:
    case LiveShapeKind::ellipse:
        if (!quarter) {
            return std::nullopt;
        }
        rebuild_box(q % 2 == 1);
        for (int j = 0; j < 4; ++j) {
            // Radii move along with their corners: at one quarter turn the top-left radius, index
            // 0, becomes the top-right one, index 1. Reading from params avoids using values
            // already overwritten.
            result.corner_radii[static_cast<std::size_t>((j + q) % 4)] = params.corner_radii[static_cast<std::size_t>(j)];
        }
        return result;
    case LiveShapeKind::polygon:
        // A stretched polygon keeps its shape in the record only when its box can be turned with
        // it, which needs a quarter turn.
        if (!quarter && !live_polygon_is_regular(params)) {
            return std::nullopt;
        }
        rebuild_box(q % 2 == 1);
        // The angle is added without being brought back into one full turn, so repeated rotations
        // accumulate.
        result.polygon_angle = params.polygon_angle + degrees * std::numbers::pi / 180.0;
        return result;
    case LiveShapeKind::line: {
        const Point start = turn(params.line_start[0], params.line_start[1]);
        const Point end = turn(params.line_end[0], params.line_end[1]);
        result.line_start = {start.x, start.y};
        result.line_end = {end.x, end.y};
        VectorPath outline;
        // The box of a line encloses its whole outline, weight and arrowheads included, so it is
        // measured from the generated geometry rather than turned.
        outline.subpaths = generate_live_shape_subpaths(result);
        const std::optional<VectorPathBounds> bounds = outline.bounds();
        if (!bounds) {
            return std::nullopt;
        }
        result.left = bounds->min_x;
        result.top = bounds->min_y;
        result.right = bounds->max_x;
        result.bottom = bounds->max_y;
        populate_live_shape_box_corners(result);
        return result;
    }
    default:
        return std::nullopt;
    }
}

// Tells whether the group's subpaths are still the record's outline, possibly moved as a whole,
// and returns the record at its present place. Any other change, such as one dragged anchor or a
// scaling, gives none.
std::optional<LiveShapeParams> resolve_live_shape_group(const VectorPath& path,
                                                        std::span<const LiveShapeParams> records,
                                                        std::int32_t group) {
    const auto candidate = std::find_if(records.begin(), records.end(), [&](const LiveShapeParams& r) {
        return r.group == group && r.origin_descriptor.empty();
    });
    if (candidate == records.end()) {
        return std::nullopt;
    }
    const std::vector<PathSubpath> generated = generate_live_shape_subpaths(*candidate);
    const std::vector<const PathSubpath*> members = group_subpaths(path, group);
    // The order of the tests matters: members being non-empty and equal in number to the generated
    // subpaths is what makes generated[0] exist.
    if (members.empty() || members.size() != generated.size() || generated[0].anchors.empty() ||
        members[0]->anchors.size() != generated[0].anchors.size()) {
        return std::nullopt;
    }
    // The first anchor sets the displacement for the whole group. If it moved from 100 to 112.5,
    // an anchor that moved by 12.52 fails the 0.01 tolerance.
    const double dx = members[0]->anchors[0].x - generated[0].anchors[0].x;
    const double dy = members[0]->anchors[0].y - generated[0].anchors[0].y;
    const auto moved_by_d = [&](Point m, Point g) {
        return std::abs(m.x - g.x - dx) <= kMoveTolerance && std::abs(m.y - g.y - dy) <= kMoveTolerance;
    };
    for (std::size_t i = 0; i < generated.size(); ++i) {
        const PathSubpath& m = *members[i];
        const PathSubpath& g = generated[i];
        if (m.anchors.size() != g.anchors.size() || m.closed != g.closed) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < g.anchors.size(); ++k) {
            const PathAnchor& ma = m.anchors[k];
            const PathAnchor& ga = g.anchors[k];
            if (!moved_by_d(point_of(ma), point_of(ga)) || !moved_by_d(in_of(ma), in_of(ga)) ||
                !moved_by_d(out_of(ma), out_of(ga))) {
                return std::nullopt;
            }
        }
    }
    LiveShapeParams result = *candidate;
    translate_live_shape_params(result, dx, dy);
    return result;
}

// Run after the path has changed. Records whose outline survived follow it to its new place, and
// the edited groups that no record accounts for any longer are passed on to be dropped.
void keep_or_drop_live_shapes_after_path_edit(VectorShapeContent& content, std::span<const std::int32_t> edited) {
    std::vector<std::int32_t> drop(edited.begin(), edited.end());
    for (LiveShapeParams& record : content.live_shapes) {
        // Such a record cannot vouch for its group, so an edited group stays on the drop list
        // unless another record resolves it.
        if (record.kind == LiveShapeKind::none || !record.origin_descriptor.empty()) {
            continue;
        }
        // Each record is tested alone; given the full list, the search would stop at the first
        // record of the group and a second one would not be examined.
        const std::optional<LiveShapeParams> resolved =
            resolve_live_shape_group(content.path, std::span<const LiveShapeParams>(&record, 1), record.group);
        if (!resolved) {
            // The record itself is left as it is here; only groups listed in `edited` can end up
            // in the drop list.
            continue;
        }
        std::erase(drop, record.group);
        // Rounding noise must not rewrite a record that did not move. The line start is compared
        // along with the box because a translation shifts both.
        const auto differs = [](double a, double b) { return std::abs(a - b) > 1e-9; };
        if (differs(resolved->left, record.left) || differs(resolved->top, record.top) ||
            differs(resolved->line_start[0], record.line_start[0]) ||
            differs(resolved->line_start[1], record.line_start[1])) {
            record = *resolved;
        }
    }
    drop_live_shape_origination(content, drop);
}

// Swaps all subpaths of the group for newly generated ones, placed together where the first old
// one stood. The path is untouched when it returns false.
bool replace_live_shape_group(VectorPath& path, const LiveShapeParams& params) {
    std::vector<PathSubpath> generated = generate_live_shape_subpaths(params);
    const auto first = std::find_if(path.subpaths.begin(), path.subpaths.end(),
                                    [&](const PathSubpath& s) { return s.shape_group == params.group; });
    if (generated.empty() || first == path.subpaths.end()) {
        return false;
    }
    // Position and operation are saved before the erase invalidates the iterator. The index stays
    // right because no subpath ahead of the first match is removed.
    const auto index = static_cast<std::size_t>(first - path.subpaths.begin());
    const PathCombineOp operation = first->operation;
    std::erase_if(path.subpaths, [&](const PathSubpath& s) { return s.shape_group == params.group; });
    for (PathSubpath& s : generated) {
        // Every new subpath takes over the first old one's operation, so the way the group
        // combines with the path does not fall back to the generator's choice.
        s.operation = operation;
        s.shape_group = params.group;
    }
    path.subpaths.insert(path.subpaths.begin() + static_cast<std::ptrdiff_t>(index),
                         std::make_move_iterator(generated.begin()), std::make_move_iterator(generated.end()));
    return true;
}

// Compares in place, without the common displacement that resolve_live_shape_group allows, but
// with a tolerance that grows with the box.
bool live_polygon_matches_group(const VectorPath& path, const LiveShapeParams& params) {
    if (params.kind != LiveShapeKind::polygon) {
        return false;
    }
    const std::vector<PathSubpath> generated = generate_live_shape_subpaths(params);
    const std::vector<const PathSubpath*> members = group_subpaths(path, params.group);
    if (generated.size() != 1 || members.size() != 1 || !members[0]->closed ||
        generated[0].anchors.size() != members[0]->anchors.size()) {
        return false;
    }
    const double tolerance = box_tolerance(params);
    for (std::size_t i = 0; i < generated[0].anchors.size(); ++i) {
        const PathAnchor& g = generated[0].anchors[i];
        const PathAnchor& m = members[0]->anchors[i];
        if (!within(point_of(g), point_of(m), tolerance) || !within(in_of(g), in_of(m), tolerance) ||
            !within(out_of(g), out_of(m), tolerance)) {
            return false;
        }
    }
    return true;
}

// Anchors without curves go straight to the sharp test. Otherwise two anchors per corner are tried
// before three, since a count such as 12 suits both six rounded corners and a four-pointed star.
std::optional<LiveShapeParams> recognize_live_polygon(const VectorPath& path) {
    if (path.subpaths.size() != 1) {
        return std::nullopt;
    }
    const PathSubpath& subpath = path.subpaths[0];
    if (polygon_detail::all_sharp(subpath.anchors)) {
        return recognize_sharp_polygon(subpath);
    }
    if (std::optional<LiveShapeParams> rounded = recognize_rounded_polygon(subpath, false)) {
        return rounded;
    }
    return recognize_rounded_polygon(subpath, true);
}

// Recognizes a rectangle or an ellipse from four anchors. Without any_start the anchors must begin
// and run exactly as generated; with it, the four starting anchors are tried in both directions.
std::optional<LiveShapeParams> recognize_live_box_shape(const VectorPath& path, bool any_start) {
    if (path.subpaths.size() != 1 || !path.subpaths[0].closed || path.subpaths[0].anchors.size() != 4) {
        return std::nullopt;
    }
    const std::vector<PathAnchor>& a = path.subpaths[0].anchors;
    LiveShapeParams candidate;
    // The extremes of the anchors alone give the box, handles left aside: an ellipse has its four
    // anchors on the middles of the box sides.
    candidate.left = candidate.right = a[0].x;
    candidate.top = candidate.bottom = a[0].y;
    for (const PathAnchor& v : a) {
        candidate.left = std::min(candidate.left, v.x);
        candidate.right = std::max(candidate.right, v.x);
        candidate.top = std::min(candidate.top, v.y);
        candidate.bottom = std::max(candidate.bottom, v.y);
    }
    // Refuses shapes thinner than half a pixel on either axis, and NaN sizes through the negation.
    if (!(candidate.right - candidate.left >= 0.5) || !(candidate.bottom - candidate.top >= 0.5)) {
        return std::nullopt;
    }
    populate_live_shape_box_corners(candidate);
    candidate.group = path.subpaths[0].shape_group;
    const double tolerance = box_tolerance(candidate);
    // Both kinds share the same box, so only the kind changes between the two attempts and the
    // returned record carries the one that matched.
    for (const LiveShapeKind kind : {LiveShapeKind::rectangle, LiveShapeKind::ellipse}) {
        candidate.kind = kind;
        const std::vector<PathSubpath> generated = generate_live_shape_subpaths(candidate);
        if (generated.size() != 1 || generated[0].anchors.size() != 4) {
            continue;
        }
        const std::vector<PathAnchor>& g = generated[0].anchors;
        const int starts = any_start ? 4 : 1;
        for (int s = 0; s < starts; ++s) {
            for (const bool backward : {false, true}) {
                if (backward && !any_start) {
                    break;
                }
                bool match = true;
                for (int j = 0; j < 4 && match; ++j) {
                    const PathAnchor& input = a[static_cast<std::size_t>(j)];
                    // The + 4 keeps the index from going negative: backward from s = 1 the anchors
                    // are 1, 0, 3, 2.
                    const PathAnchor& made = g[static_cast<std::size_t>(backward ? (s - j + 4) % 4 : (s + j) % 4)];
                    // Walking the outline backward swaps the roles of the handles, so the incoming
                    // handle is compared with the generated outgoing one.
                    match = within(point_of(input), point_of(made), tolerance) &&
                            within(in_of(input), backward ? out_of(made) : in_of(made), tolerance) &&
                            within(out_of(input), backward ? in_of(made) : out_of(made), tolerance);
                }
                if (match) {
                    return candidate;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace velmor
