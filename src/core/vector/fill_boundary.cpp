/*
 * Traces the outline of the area a path fills, as closed contours. Edges are cut where they meet,
 * and each piece is kept if the fill differs between points just beside it on either side. Kept
 * pieces are turned so that the fill lies on a fixed side, snapped to a grid of 1/256 and chained
 * end to start into loops. The fill test combines groups of subpaths in path order, so runs must
 * match the path's subpaths index by index.
 */
#include "core/vector/fill_boundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <set>

namespace velmor {
namespace raster_detail {
namespace {

// The splits are parameters from a (0) to b (1). They are unsorted and may repeat until the pieces
// are formed.
struct Segment {
    DPoint a;
    DPoint b;
    std::vector<double> splits{0.0, 1.0};
};

struct RingEdge {
    DPoint a;
    DPoint b;
};

// The non-horizontal edges of one group, sorted into horizontal bands so that a point test reads a
// single band. While `any` is false there are no bands and the extents mean nothing.
struct GroupEdges {
    std::size_t first = 0;
    PathCombineOp operation = PathCombineOp::unite;
    bool any = false;
    double min_y = 0.0;
    double max_y = 0.0;
    double max_x = 0.0;
    double band_height = 1.0;
    std::vector<std::vector<RingEdge>> bands;
};

// A directed piece in units of 1/256, with the filled area on the side of (−dy, dx); `used` is set
// once a trace has taken it.
struct Boundary {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    bool used = false;
};

using GridPoint = std::pair<std::int64_t, std::int64_t>;

// Whole numbers let end points worked out on different edges compare equal: 1.5 becomes 384.
std::int64_t to_grid(double v) noexcept { return static_cast<std::int64_t>(std::round(clamp_raster_coordinate(v) * 256.0)); }

// ⌊v⌋ limited to 0 .. count − 1 (NaN as 0).
std::size_t band_index(double v, std::size_t count) noexcept {
    // The count must be at least 1, since count − 1 would wrap. The upper limit puts an edge
    // ending exactly at max_y into the last band.
    const double f = std::floor(v);
    if (!(f > 0.0)) {
        return 0;
    }
    if (f >= static_cast<double>(count - 1)) {
        return count - 1;
    }
    return static_cast<std::size_t>(f);
}

// Ranges that merely touch count as overlapping, so edges meeting at a point are not skipped.
bool ranges_overlap(double a0, double a1, double b0, double b1) noexcept {
    return std::min(a0, a1) <= std::max(b0, b1) && std::min(b0, b1) <= std::max(a0, a1);
}

void add_split(Segment& s, double t) {
    if (t >= 0.0 && t <= 1.0) {
        s.splits.push_back(t);
    }
}

// The parameter of p along s, measured on the axis along which s is longer.
double parameter_along(const Segment& s, DPoint p) noexcept {
    // Dividing by the longer extent avoids a zero divisor, provided the segment has length;
    // zero-length edges are left out when the segments are built.
    const double dx = s.b.x - s.a.x;
    const double dy = s.b.y - s.a.y;
    return std::fabs(dx) >= std::fabs(dy) ? (p.x - s.a.x) / dx : (p.y - s.a.y) / dy;
}

void intersect(Segment& s1, Segment& s2) {
    if (!ranges_overlap(s1.a.x, s1.b.x, s2.a.x, s2.b.x) || !ranges_overlap(s1.a.y, s1.b.y, s2.a.y, s2.b.y)) {
        return;
    }
    const DPoint r{s1.b.x - s1.a.x, s1.b.y - s1.a.y};
    const DPoint s{s2.b.x - s2.a.x, s2.b.y - s2.a.y};
    const DPoint q{s2.a.x - s1.a.x, s2.a.y - s1.a.y};
    // Solves a1 + t·r = a2 + u·s by cross products. For (0,0)–(4,0) against (1,−1)–(1,1), den is
    // 8, t is 0.25 and u is 0.5.
    const double den = r.x * s.y - r.y * s.x;
    if (den != 0.0) {
        const double t = (q.x * s.y - q.y * s.x) / den;
        const double u = (q.x * r.y - q.y * r.x) / den;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) {
            s1.splits.push_back(t);
            s2.splits.push_back(u);
        }
        return;
    }
    // Parallel edges on different lines do not meet. On the same line each is cut at the other's
    // ends, so a shared stretch yields matching pieces on both.
    if (q.x * r.y - q.y * r.x != 0.0) {
        return;
    }
    const DPoint a = s1.a, b = s1.b;
    add_split(s1, parameter_along(s1, s2.a));
    add_split(s1, parameter_along(s1, s2.b));
    add_split(s2, parameter_along(s2, a));
    add_split(s2, parameter_along(s2, b));
}

GroupEdges index_group(std::span<const StrokeRun> runs, std::size_t first, std::size_t end, bool exhaustive) {
    GroupEdges g;
    g.first = first;
    std::vector<RingEdge> edges;
    for (std::size_t r = first; r < end; ++r) {
        const std::vector<DPoint>& p = runs[r].points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const DPoint a = p[i];
            const DPoint b = p[(i + 1) % p.size()];
            // A horizontal edge cannot satisfy the half-open crossing test in inside_group, so
            // leaving it out changes no answer.
            if (a.y == b.y) {
                continue;
            }
            if (!g.any) {
                g.min_y = std::min(a.y, b.y);
                g.max_y = std::max(a.y, b.y);
                g.max_x = std::max(a.x, b.x);
                g.any = true;
            } else {
                g.min_y = std::min({g.min_y, a.y, b.y});
                g.max_y = std::max({g.max_y, a.y, b.y});
                g.max_x = std::max({g.max_x, a.x, b.x});
            }
            edges.push_back({a, b});
        }
    }
    if (!g.any) {
        return g;
    }
    const std::size_t count = edges.size();
    auto height_for = [&](std::size_t f) { return g.max_y <= g.min_y ? 1.0 : (g.max_y - g.min_y) / static_cast<double>(f); };
    std::size_t f = 1;
    if (!exhaustive && count >= 4) {
        f = count >= 16'384 ? 4096 : count / 4;
        if (count >= 8) {
            // Long edges are copied into many bands, so the band count is halved until the
            // estimated copies fit. 100 edges of full height start with 25 bands: 100 × 27 = 2700
            // exceeds 2624, while 12 bands cost 1400.
            const double budget = 16.0 * static_cast<double>(count) + 1024.0;
            while (true) {
                const double h = height_for(f);
                double cost = 0.0;
                for (const RingEdge& e : edges) {
                    cost += std::fabs(e.b.y - e.a.y) / h + 2.0;
                }
                if (cost <= budget) {
                    break;
                }
                const std::size_t before = f;
                f /= 2;
                if (before <= 3) {
                    break;
                }
            }
        }
        f = std::max<std::size_t>(f, 1);
    }
    g.band_height = height_for(f);
    g.bands.assign(f, {});
    for (const RingEdge& e : edges) {
        // An edge goes into the whole range of bands it touches. The point test must use the same
        // formula as here, or it could look in a band that lacks a crossing edge.
        const std::size_t lo = band_index((std::min(e.a.y, e.b.y) - g.min_y) / g.band_height, f);
        const std::size_t hi = band_index((std::max(e.a.y, e.b.y) - g.min_y) / g.band_height, f);
        for (std::size_t b = lo; b <= hi; ++b) {
            g.bands[b].push_back(e);
        }
    }
    return g;
}

// Even-odd test: counts the edges crossed by a ray from the point towards larger x.
bool inside_group(const GroupEdges& g, double x, double y) noexcept {
    if (!g.any || y < g.min_y || y >= g.max_y || x >= g.max_x + 1.0) {
        return false;
    }
    const std::vector<RingEdge>& band = g.bands[band_index((y - g.min_y) / g.band_height, g.bands.size())];
    bool inside = false;
    for (const RingEdge& e : band) {
        // The half-open comparison counts a vertex once where the ring passes through it, and it
        // also ensures that the divisor is not zero.
        if ((y < e.a.y) != (y < e.b.y) && x < e.a.x + (e.b.x - e.a.x) * (y - e.a.y) / (e.b.y - e.a.y)) {
            inside = !inside;
        }
    }
    return inside;
}

bool filled(const std::vector<GroupEdges>& groups, double x, double y) noexcept {
    bool state = false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const bool v = inside_group(groups[i], x, y);
        if (i == 0) {
            // Nothing precedes the first group, so a subtraction starts from a filled plane, and a
            // point outside that group counts as filled. The other operations start from the group
            // itself.
            state = groups[i].operation == PathCombineOp::subtract ? !v : v;
            continue;
        }
        switch (groups[i].operation) {
        case PathCombineOp::exclude: state = state != v; break;
        case PathCombineOp::unite: state = state || v; break;
        case PathCombineOp::subtract: state = state && !v; break;
        case PathCombineOp::intersect: state = state && v; break;
        }
    }
    return state;
}

}  // namespace

std::vector<StrokeRun> fill_boundary_contours(const VectorPath& path, std::span<const StrokeRun> runs,
                                              bool exhaustive) {
    std::vector<StrokeRun> contours;
    // Operation and shape group are read from the subpath at the run's index, so runs without a
    // subpath are dropped.
    const std::size_t run_count = std::min(runs.size(), path.subpaths.size());
    runs = runs.first(run_count);

    std::vector<Segment> segments;
    for (const StrokeRun& run : runs) {
        const std::vector<DPoint>& p = run.points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const DPoint a = p[i];
            // Wraps to the first point, so open runs are closed for filling too.
            const DPoint b = p[(i + 1) % p.size()];
            if (!(a == b)) {
                segments.push_back({a, b});
            }
        }
    }
    if (segments.empty()) {
        return contours;
    }

    if (exhaustive) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            for (std::size_t j = i + 1; j < segments.size(); ++j) {
                intersect(segments[i], segments[j]);
            }
        }
    } else {
        std::vector<std::size_t> order(segments.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::vector<double> lo(segments.size()), hi(segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            lo[i] = std::min(segments[i].a.x, segments[i].b.x);
            hi[i] = std::max(segments[i].a.x, segments[i].b.x);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lo[a] < lo[b]; });
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = order[k];
            // With the edges ordered by lowest x, the first one starting to the right of this edge
            // ends the search, since later ones start no further left.
            for (std::size_t m = k + 1; m < order.size() && lo[order[m]] <= hi[i]; ++m) {
                const std::size_t j = order[m];
                // Passing the lower index first matches the exhaustive loop, so a pair goes
                // through the same arithmetic in both modes.
                intersect(segments[std::min(i, j)], segments[std::max(i, j)]);
            }
        }
    }

    std::vector<GroupEdges> groups;
    for (std::size_t s = 0; s < run_count;) {
        // Only adjacent subpaths with equal shape groups are merged, and the first of them sets
        // the operation.
        std::size_t e = s + 1;
        while (e < run_count && path.subpaths[e].shape_group == path.subpaths[s].shape_group) {
            ++e;
        }
        GroupEdges g = index_group(runs, s, e, exhaustive);
        g.operation = path.subpaths[s].operation;
        groups.push_back(std::move(g));
        s = e;
    }

    std::vector<Boundary> boundaries;
    std::set<std::array<std::int64_t, 4>> seen;
    for (Segment& seg : segments) {
        std::sort(seg.splits.begin(), seg.splits.end());
        seg.splits.erase(std::unique(seg.splits.begin(), seg.splits.end()), seg.splits.end());
        const DPoint d{seg.b.x - seg.a.x, seg.b.y - seg.a.y};
        const double len = std::hypot(d.x, d.y);
        const DPoint normal{-d.y / len, d.x / len};
        for (std::size_t k = 0; k + 1 < seg.splits.size(); ++k) {
            const double t0 = seg.splits[k];
            const double t1 = seg.splits[k + 1];
            const double tm = (t0 + t1) / 2.0;
            const DPoint mid{seg.a.x + d.x * tm, seg.a.y + d.y * tm};
            // The probe distance is an eighth of the piece's length, at most 1/65536, so that for
            // short pieces it shrinks along with them.
            const double eps = std::min((t1 - t0) * len / 8.0, 1.0 / 65536.0);
            const bool plus = filled(groups, mid.x + eps * normal.x, mid.y + eps * normal.y);
            const bool minus = filled(groups, mid.x - eps * normal.x, mid.y - eps * normal.y);
            // The fill is the same on both sides, so the piece lies inside or outside the area and
            // is not part of its outline.
            if (plus == minus) {
                continue;
            }
            std::array<std::int64_t, 4> piece{to_grid(seg.a.x + d.x * t0), to_grid(seg.a.y + d.y * t0),
                                              to_grid(seg.a.x + d.x * t1), to_grid(seg.a.y + d.y * t1)};
            // A piece that shrinks to one grid point can go: the pieces on either side of it snap
            // to that same point and still connect.
            if (piece[0] == piece[2] && piece[1] == piece[3]) {
                continue;
            }
            // Reversed so that the fill lies on the +normal side. With y downwards, outer contours
            // then run clockwise and holes the other way.
            if (!plus) {
                piece = {piece[2], piece[3], piece[0], piece[1]};
            }
            // Coinciding edges produce the same directed piece, and one copy is enough for the
            // trace.
            if (seen.insert(piece).second) {
                boundaries.push_back({piece[0], piece[1], piece[2], piece[3], false});
            }
        }
    }

    // Several pieces can start at one point, where contours touch or cross.
    std::map<GridPoint, std::vector<std::size_t>> by_start;
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        by_start[{boundaries[i].x0, boundaries[i].y0}].push_back(i);
    }
    for (std::size_t first = 0; first < boundaries.size(); ++first) {
        if (boundaries[first].used) {
            continue;
        }
        StrokeRun contour;
        contour.closed = true;
        bool closed = false;
        std::size_t current = first;
        while (true) {
            Boundary& b = boundaries[current];
            b.used = true;
            // Only start points are added, so the finished contour does not repeat its first
            // point.
            contour.points.push_back({static_cast<double>(b.x0) / 256.0, static_cast<double>(b.y0) / 256.0});
            if (b.x1 == boundaries[first].x0 && b.y1 == boundaries[first].y0) {
                closed = true;
                break;
            }
            const auto it = by_start.find({b.x1, b.y1});
            if (it == by_start.end()) {
                break;
            }
            const double dx = static_cast<double>(b.x1 - b.x0);
            const double dy = static_cast<double>(b.y1 - b.y0);
            std::size_t best = boundaries.size();
            double best_angle = -std::numeric_limits<double>::infinity();
            for (const std::size_t c : it->second) {
                const Boundary& cand = boundaries[c];
                if (cand.used) {
                    continue;
                }
                const double cx = static_cast<double>(cand.x1 - cand.x0);
                const double cy = static_cast<double>(cand.y1 - cand.y0);
                // The signed turn from the current direction, where the largest wins and so hugs
                // the filled side. Heading (0,1) into the corner shared by two squares, (−1,0)
                // turns +90 degrees and (1,0) −90, so the trace stays on its own square.
                const double angle = std::atan2(dx * cy - dy * cx, dx * cx + dy * cy);
                if (best == boundaries.size() || angle > best_angle) {
                    best = c;
                    best_angle = angle;
                }
            }
            if (best == boundaries.size()) {
                break;
            }
            current = best;
        }
        // Chains that reach a dead end or have fewer than 3 points are dropped. Their pieces
        // remain marked as used, so later traces pass over them.
        if (closed && contour.points.size() >= 3) {
            contours.push_back(std::move(contour));
        }
    }
    return contours;
}

}  // namespace raster_detail

std::vector<std::vector<std::pair<double, double>>> vector_path_fill_contours(const VectorPath& path) {
    std::vector<std::vector<std::pair<double, double>>> out;
    if (path.subpaths.empty()) {
        return out;
    }
    std::vector<raster_detail::StrokeRun> runs;
    runs.reserve(path.subpaths.size());
    for (const PathSubpath& s : path.subpaths) {
        // One run is added per subpath, in path order, because the contour code pairs the two by
        // index.
        runs.push_back({raster_detail::subpath_polyline(s, nullptr), s.closed, {}});
    }
    for (const raster_detail::StrokeRun& c : raster_detail::fill_boundary_contours(path, runs, false)) {
        std::vector<std::pair<double, double>> polygon;
        polygon.reserve(c.points.size());
        for (const raster_detail::DPoint& p : c.points) {
            polygon.emplace_back(p.x, p.y);
        }
        out.push_back(std::move(polygon));
    }
    return out;
}

}  // namespace velmor
