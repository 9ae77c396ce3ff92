/*
 * Turns polylines into fixed-point edges that together cover a stroke. For a dashed stroke
 * apply_dashes first cuts the polyline into runs, and each run goes to append_run_outline, which
 * emits segment bodies, then joins, then caps. All these pieces end in append_outline_loop, which
 * drops those outside the keep box, gives the rest one winding direction and rounds them to the
 * 1/256 pixel grid. No state lives between calls; edges are only appended to the caller's list.
 */
#include "core/vector/stroke_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor::raster_detail {
namespace {

DPoint operator+(DPoint a, DPoint b) noexcept { return {a.x + b.x, a.y + b.y}; }
DPoint operator-(DPoint a, DPoint b) noexcept { return {a.x - b.x, a.y - b.y}; }
DPoint operator*(DPoint a, double s) noexcept { return {a.x * s, a.y * s}; }
DPoint operator/(DPoint a, double s) noexcept { return {a.x / s, a.y / s}; }
DPoint operator-(DPoint a) noexcept { return {-a.x, -a.y}; }
double length(DPoint a) noexcept { return std::hypot(a.x, a.y); }

// Subtracts in 64 bits and then clamps, so a far coordinate stops at the 32-bit limit instead of
// wrapping.
std::int32_t fixed_with_origin(double v, int origin) noexcept {
    const std::int64_t value = std::int64_t{to_fixed(v)} - 256 * std::int64_t{origin};
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Negative entries are clamped on reading and not removed, because an entry's place in the list
// decides whether it is a dash or a gap.
double dash_entry(std::span<const double> pattern, std::size_t index) noexcept {
    return std::max(pattern[index], 0.0);
}

void bevel(DPoint p, DPoint ni, DPoint no, double w, int ox, int oy, std::vector<Edge>& edges,
           const OutlineKeep* keep) {
    const std::array<DPoint, 3> loop{p, p + ni * w, p + no * w};
    append_outline_loop(loop, ox, oy, edges, keep);
}

}  // namespace

std::vector<StrokeRun> apply_dashes(std::span<const DPoint> points, bool closed, std::span<const double> pattern,
                                    double offset) {
    std::vector<StrokeRun> runs;
    if (points.size() < 2) {
        return runs;
    }
    auto undashed = [&] {
        runs.clear();
        runs.push_back({std::vector<DPoint>(points.begin(), points.end()), closed, {}});
        return runs;
    };
    if (pattern.empty()) {
        return undashed();
    }
    std::vector<double> entries(pattern.begin(), pattern.end());
    constexpr double smallest = 1.0 / 256.0;
    for (double& e : entries) {
        if (!std::isfinite(e)) {
            return undashed();
        }
        // Zero is left alone, since a zero dash is a dot. Raising tiny positive lengths limits how
        // many toggles a long segment can cause.
        if (e > 0.0 && e < smallest) {
            e = smallest;
        }
    }
    if (!std::isfinite(offset)) {
        offset = 0.0;
    }
    double period = 0.0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        period += dash_entry(entries, i);
    }
    // Finite entries can still add up to infinity, and a list of zeros would never move the pen
    // forward in the loop below.
    if (!(period > 0.0) || !std::isfinite(period)) {
        return undashed();
    }

    std::vector<DPoint> work(points.begin(), points.end());
    if (closed) {
        work.push_back(work.front());
    }

    const std::size_t count = entries.size();
    // The remainder with the sign of the offset, exact also for offsets far beyond the period.
    double phase = std::fmod(offset, period);
    // fmod keeps the sign of the offset. With the pattern 4, 2 an offset of -1 becomes 5, which
    // the walk below turns into entry 1 and phase 1: the path starts in the gap with 1 pixel of it
    // left.
    if (phase < 0.0) {
        phase += period;
    }
    std::size_t index = 0;
    // One pass over the pattern suffices in exact arithmetic; the bound only
    // guards against rounding that would keep the phase from shrinking.
    for (std::size_t steps = 0; phase > 0.0 && steps <= 2 * count; ++steps) {
        const double e = dash_entry(entries, index);
        if (phase < e) {
            break;
        }
        phase -= e;
        index = (index + 1) % count;
    }
    double remaining = dash_entry(entries, index) - phase;
    bool pen_down = index % 2 == 0;

    std::vector<DPoint> dash;
    if (pen_down) {
        dash.push_back(work.front());
    }
    // True once the dash limit is reached.
    auto flush = [&](DPoint direction) {
        if (dash.size() >= 2) {
            runs.push_back({dash, false, direction});
        }
        dash.clear();
        return runs.size() >= max_dash_count;
    };

    for (std::size_t i = 0; i + 1 < work.size(); ++i) {
        DPoint a = work[i];
        const DPoint b = work[i + 1];
        double len = length(b - a);
        // The strict comparison leaves a boundary exactly on a vertex to the next segment and
        // keeps zero-length segments away from the division by len. A line of 10 with the pattern
        // 4, 2 gives runs 0 to 4 and 6 to 10, the second ended by the final flush.
        while (len > remaining) {
            const DPoint q = a + (b - a) * (remaining / len);
            if (pen_down) {
                dash.push_back(q);
                // A dot consists of the same point twice and cannot tell which way its caps face,
                // so the segment's direction travels with the run.
                if (flush((b - a) / len)) {
                    return runs;
                }
            } else {
                dash.clear();
                dash.push_back(q);
            }
            a = q;
            len -= remaining;
            index = (index + 1) % count;
            pen_down = !pen_down;
            remaining = dash_entry(entries, index);
        }
        if (pen_down) {
            dash.push_back(b);
        }
        remaining -= len;
    }
    flush({});
    return runs;
}

void append_outline_loop(std::span<const DPoint> loop, int origin_x, int origin_y, std::vector<Edge>& edges,
                         const OutlineKeep* keep) {
    const std::size_t n = loop.size();
    if (n < 3) {
        return;
    }
    if (keep != nullptr) {
        double min_x = loop[0].x, max_x = loop[0].x, min_y = loop[0].y, max_y = loop[0].y;
        for (const DPoint& p : loop) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
        if (keep->min_x > max_x || min_x > keep->max_x || keep->min_y > max_y || min_y > keep->max_y) {
            return;
        }
    }
    double shoelace = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const DPoint& p = loop[k];
        const DPoint& q = loop[(k + 1) % n];
        shoelace += p.x * q.y - q.x * p.y;
    }
    // A positive sum means the points run the unwanted way, so at() reads them from the back. The
    // square (0,0), (1,0), (1,1), (0,1) sums to 2 and is reversed. Mixed directions would let
    // overlapping pieces cancel under the non-zero rule.
    const bool backwards = shoelace > 0.0;
    auto at = [&](std::size_t k) -> FixedPoint {
        const DPoint& p = loop[backwards ? n - 1 - k : k];
        return {fixed_with_origin(p.x, origin_x), fixed_with_origin(p.y, origin_y)};
    };
    const FixedPoint start = at(0);
    FixedPoint previous = start;
    for (std::size_t k = 1; k < n; ++k) {
        const FixedPoint next = at(k);
        // Points that round to the same grid position are merged, so a loop that collapses to one
        // position adds no edges.
        if (!(next == previous)) {
            edges.push_back({previous.x, previous.y, next.x, next.y});
            previous = next;
        }
    }
    if (!(previous == start)) {
        edges.push_back({previous.x, previous.y, start.x, start.y});
    }
}

void append_arc_fan(DPoint center, DPoint from, DPoint to, double radius, int origin_x, int origin_y,
                    std::vector<Edge>& edges, int depth, const OutlineKeep* keep) {
    if (depth == 0 && keep != nullptr &&
        (center.x + radius < keep->min_x || center.x - radius > keep->max_x || center.y + radius < keep->min_y ||
         center.y - radius > keep->max_y)) {
        return;
    }
    // Halves the angle until the chord is at most a quarter pixel or depth 6 is reached. A quarter
    // circle of radius 0.5 has chords of 0.71, 0.38 and then 0.20 pixels, so it ends at depth 2
    // with 4 triangles.
    if (depth > 5 || length(to - from) * radius <= 0.25) {
        const std::array<DPoint, 3> loop{center, center + from * radius, center + to * radius};
        append_outline_loop(loop, origin_x, origin_y, edges, keep);
        return;
    }
    DPoint mid = from + to;
    const double len = length(mid);
    // Opposite vectors sum to zero and have no bisector, so a quarter turn from the first one is
    // taken instead.
    mid = len <= 1e-12 ? DPoint{-from.y, from.x} : mid / len;
    append_arc_fan(center, from, mid, radius, origin_x, origin_y, edges, depth + 1, keep);
    append_arc_fan(center, mid, to, radius, origin_x, origin_y, edges, depth + 1, keep);
}

void append_run_outline(const StrokeRun& run, double half_width, double cap_radius, VectorStrokeCap cap,
                        VectorStrokeJoin join, double miter_limit, int origin_x, int origin_y,
                        std::vector<Edge>& edges, const OutlineKeep* keep) {
    const std::vector<DPoint>& pts = run.points;
    const std::size_t n = pts.size();
    if (!(half_width > 0.0) || n < 2) {
        return;
    }
    const double w = half_width;
    const std::size_t segment_count = run.closed ? n : n - 1;
    std::vector<DPoint> directions(segment_count);
    for (std::size_t k = 0; k < segment_count; ++k) {
        const DPoint d = pts[(k + 1) % n] - pts[k];
        const double len = length(d);
        directions[k] = len > 1e-12 ? d / len : DPoint{};
    }
    auto degenerate = [](DPoint d) { return d.x == 0.0 && d.y == 0.0; };

    for (std::size_t k = 0; k < segment_count; ++k) {
        const DPoint u = directions[k];
        if (degenerate(u)) {
            continue;
        }
        const DPoint a = pts[k];
        const DPoint b = pts[(k + 1) % n];
        const DPoint v = DPoint{-u.y, u.x} * w;
        const std::array<DPoint, 4> body{a + v, b + v, b - v, a - v};
        append_outline_loop(body, origin_x, origin_y, edges, keep);
    }

    const std::size_t first_join = run.closed ? 0 : 1;
    const std::size_t end_join = run.closed ? n : n - 1;
    const double limit = std::max(1.0, miter_limit);
    // Segment k - 1 arrives at point k and segment k leaves it; the modulo pairs the closing
    // segment with the first at point 0 of a closed run.
    for (std::size_t k = first_join; k < end_join; ++k) {
        const DPoint in = directions[(k + segment_count - 1) % segment_count];
        const DPoint out = directions[k % segment_count];
        if (degenerate(in) || degenerate(out)) {
            continue;
        }
        const double cross = in.x * out.y - in.y * out.x;
        if (std::fabs(cross) <= 1e-12) {
            continue;
        }
        // Picks the normals on the outer side of the turn. Going right and then down, in is (1,0),
        // out is (0,1) and cross is 1, so s is -1, ni is (0,-1) and no is (1,0), towards the upper
        // right corner.
        const double s = cross > 0.0 ? -1.0 : 1.0;
        const DPoint ni = DPoint{-in.y, in.x} * s;
        const DPoint no = DPoint{-out.y, out.x} * s;
        const DPoint p = pts[k];
        switch (join) {
        case VectorStrokeJoin::round:
            append_arc_fan(p, ni, no, w, origin_x, origin_y, edges, 0, keep);
            break;
        case VectorStrokeJoin::bevel:
            bevel(p, ni, no, w, origin_x, origin_y, edges, keep);
            break;
        case VectorStrokeJoin::miter:
        default: {
            DPoint m = ni + no;
            const double len = length(m);
            if (len <= 1e-12) {
                bevel(p, ni, no, w, origin_x, origin_y, edges, keep);
                break;
            }
            m = m / len;
            // h is the cosine of half the turning angle, and 1 / h is the distance of the tip from
            // the point in half widths. A right angle gives 1.414, so a limit of 4 keeps the tip
            // and a limit of 1 bevels it.
            const double h = ni.x * m.x + ni.y * m.y;
            const double ratio = h > 1e-9 ? 1.0 / h : 1e9;
            if (ratio > limit) {
                bevel(p, ni, no, w, origin_x, origin_y, edges, keep);
                break;
            }
            const std::array<DPoint, 4> miter{p, p + ni * w, p + m * (ratio * w), p + no * w};
            append_outline_loop(miter, origin_x, origin_y, edges, keep);
            break;
        }
        }
    }

    if (run.closed || cap == VectorStrokeCap::butt) {
        return;
    }
    // Zero-length segments at the ends are skipped to find each cap's direction. If all are,
    // run.direction decides, and if that is zero too no cap is drawn.
    DPoint start_dir = run.direction;
    for (std::size_t k = 0; k < segment_count; ++k) {
        if (!degenerate(directions[k])) {
            start_dir = directions[k];
            break;
        }
    }
    DPoint end_dir = run.direction;
    for (std::size_t k = segment_count; k-- > 0;) {
        if (!degenerate(directions[k])) {
            end_dir = directions[k];
            break;
        }
    }
    const double r = cap_radius;
    // c is the centre, t points out of the path and side lies across it. A round cap is made of
    // two quarter fans because a single half turn has no unique bisector.
    auto cap_piece = [&](DPoint c, DPoint t, DPoint side) {
        if (cap == VectorStrokeCap::square) {
            const std::array<DPoint, 4> loop{c + side * r, c + side * r + t * r, c - side * r + t * r, c - side * r};
            append_outline_loop(loop, origin_x, origin_y, edges, keep);
        } else {
            append_arc_fan(c, side, t, r, origin_x, origin_y, edges, 0, keep);
            append_arc_fan(c, t, -side, r, origin_x, origin_y, edges, 0, keep);
        }
    };
    // With half width 10 and cap radius 5, two caps centred 5 to each side span the end from -10
    // to 10, so each half of the body has a complete cap of its own.
    auto cap_end = [&](DPoint p, DPoint t, DPoint side) {
        const double inset = w - r;
        if (inset > 0.0) {
            cap_piece(p + side * inset, t, side);
            cap_piece(p - side * inset, t, side);
        } else {
            cap_piece(p, t, side);
        }
    };
    if (!degenerate(start_dir)) {
        cap_end(pts.front(), -start_dir, DPoint{start_dir.y, -start_dir.x});
    }
    if (!degenerate(end_dir)) {
        cap_end(pts.back(), end_dir, DPoint{-end_dir.y, end_dir.x});
    }
}

}  // namespace velmor::raster_detail
