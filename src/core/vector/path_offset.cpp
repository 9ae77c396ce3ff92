/*
 * Shifts an open polyline sideways by a signed distance and drops segments that the shift would
 * turn back on themselves. The points are thinned first, then each remaining segment is moved
 * along its normal and joined to the one before. The joints sit on a stack: when a new joint would
 * run backwards along the segment it follows, that segment is removed and an earlier one is tried.
 * The stack, followed by the shifted end, is the result.
 */
#include "core/vector/path_offset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor::raster_detail {
namespace {

DPoint add(DPoint a, DPoint b) noexcept { return {a.x + b.x, a.y + b.y}; }
DPoint sub(DPoint a, DPoint b) noexcept { return {a.x - b.x, a.y - b.y}; }
DPoint scale(DPoint a, double s) noexcept { return {a.x * s, a.y * s}; }
double dot(DPoint a, DPoint b) noexcept { return a.x * b.x + a.y * b.y; }
double distance(DPoint a, DPoint b) noexcept { return std::hypot(a.x - b.x, a.y - b.y); }

double distance_to_segment(DPoint p, DPoint a, DPoint b) noexcept {
    const DPoint d = sub(b, a);
    const double len2 = dot(d, d);
    if (len2 == 0.0) {
        return distance(p, a);
    }
    const double t = std::clamp(dot(sub(p, a), d) / len2, 0.0, 1.0);
    return distance(p, add(a, scale(d, t)));
}

// Points closer together than the tolerance are dropped, keeping those that
// bend the line by more than 1/32 pixel.
std::vector<DPoint> simplify(std::span<const DPoint> p, double tolerance) {
    std::vector<DPoint> q;
    const std::size_t n = p.size();
    if (n == 0) {
        return q;
    }
    q.push_back(p[0]);
    // k is the first unsettled point: those from k to i - 1 were skipped and must still be checked
    // against the chord to p[i].
    std::size_t k = 1;
    for (std::size_t i = 1; i < n; ++i) {
        const bool last = i == n - 1;
        if (!last && distance(p[i], q.back()) < tolerance) {
            continue;
        }
        bool pending_again = false;
        while (k < i) {
            std::size_t best = i;
            double best_distance = 0.03125;
            for (std::size_t j = k; j < i; ++j) {
                const double dj = distance_to_segment(p[j], q.back(), p[i]);
                if (dj > best_distance) {
                    best_distance = dj;
                    best = j;
                }
            }
            if (best == i) {
                break;
            }
            // The bend takes the place of the last kept point, except at the start of the line,
            // which must stay, so there it is added.
            if (q.size() >= 2) {
                q.back() = p[best];
            } else {
                q.push_back(p[best]);
            }
            k = best + 1;
            // The moved last point may now be too near p[i], which then joins the skipped ones and
            // is checked again later.
            if (!last && distance(p[i], q.back()) < tolerance) {
                pending_again = true;
                break;
            }
        }
        if (pending_again) {
            continue;
        }
        if (last && q.size() >= 2 && distance(p[i], q.back()) < tolerance) {
            q.back() = p[i];
        } else {
            q.push_back(p[i]);
        }
        k = i + 1;
    }
    // Equal neighbours would give a zero-length segment and a division by zero in the normals.
    q.erase(std::unique(q.begin(), q.end()), q.end());
    return q;
}

// A joint of the shifted line: one point where two segments meet, or two where a step links them.
// The segment is the one leaving from the last point.
struct Piece {
    std::int64_t segment = 0;
    std::array<DPoint, 2> points{};
    std::int32_t count = 1;

    [[nodiscard]] DPoint last() const noexcept { return points[static_cast<std::size_t>(count - 1)]; }
};

}  // namespace

std::vector<DPoint> offset_open_polyline(std::span<const DPoint> points, double d, DPoint direction) {
    const double tolerance = std::max(0.125, std::sqrt(std::fabs(d)) * 0.25);
    const std::vector<DPoint> q = simplify(points, tolerance);
    // No segment is left to take a normal from, so direction supplies it, and its length scales
    // the shift.
    if (q.size() <= 1) {
        const DPoint shift{d * -direction.y, d * direction.x};
        std::vector<DPoint> moved;
        moved.reserve(points.size());
        for (const DPoint& p : points) {
            moved.push_back(add(p, shift));
        }
        return moved;
    }
    const std::size_t m = q.size();
    std::vector<DPoint> normals(m - 1);
    for (std::size_t k = 0; k + 1 < m; ++k) {
        const DPoint s = sub(q[k + 1], q[k]);
        const double len = std::hypot(s.x, s.y);
        normals[k] = {-s.y / len, s.x / len};
    }
    auto seg = [](std::int64_t s) { return static_cast<std::size_t>(s); };
    auto end_of = [&](std::int64_t s) { return add(q[seg(s) + 1], scale(normals[seg(s)], d)); };
    auto start_of = [&](std::size_t i) { return add(q[i], scale(normals[i], d)); };
    auto dir_of = [&](std::int64_t s) { return DPoint{normals[seg(s)].y, -normals[seg(s)].x}; };

    std::vector<Piece> stack;
    stack.push_back({0, {start_of(0), DPoint{}}, 1});
    for (std::size_t i = 1; i + 1 < m; ++i) {
        const DPoint ni = normals[i];
        const DPoint si = start_of(i);
        while (true) {
            const Piece& top = stack.back();
            const std::int64_t s = top.segment;
            const DPoint ns = normals[seg(s)];
            const DPoint es = end_of(s);
            const DPoint sigma = add(ns, ni);
            const double sigma2 = dot(sigma, sigma);
            const Piece step{static_cast<std::int64_t>(i), {es, si}, 2};
            Piece next = step;
            // Near a reversal the mitre would reach beyond 4 times |d|, so a step links the two
            // shifted ends instead.
            if (sigma2 < 0.25) {
                next = step;
            } else if (seg(s) + 1 == i) {
                // The mitre lies on both shifted lines. For (0,0), (10,0), (10,10) and d = 1,
                // sigma is (-1,1), sigma2 is 2 and the joint is (9,1).
                next = {static_cast<std::int64_t>(i), {add(q[i], scale(sigma, 2.0 * d / sigma2)), DPoint{}}, 1};
            } else {
                const double kappa = ns.x * ni.y - ns.y * ni.x;
                // Segments in between were removed, so the two shifted lines are intersected.
                // kappa is the sine of their angle; nearly parallel lines or a distant crossing
                // keep the step.
                if (std::fabs(kappa) >= 0.05) {
                    const double u = -dot(ni, sub(si, es)) / kappa;
                    const DPoint x = add(es, scale(dir_of(s), u));
                    const double reach = 4.0 * std::fabs(d) + distance(si, es);
                    if (distance(es, x) <= reach && distance(si, x) <= reach) {
                        next = {static_cast<std::int64_t>(i), {x, DPoint{}}, 1};
                    }
                }
            }
            // The first piece is never popped, so the stack cannot run empty and the loop ends.
            if (stack.size() == 1 || dot(sub(next.points[0], top.last()), dir_of(s)) > 0.0) {
                stack.push_back(next);
                break;
            }
            stack.pop_back();
        }
    }
    const DPoint final_point = add(q[m - 1], scale(normals[m - 2], d));
    // The end point gets the same test, removing pieces whose segment it would run back along.
    while (stack.size() >= 2 && dot(sub(final_point, stack.back().last()), dir_of(stack.back().segment)) <= 0.0) {
        stack.pop_back();
    }
    std::vector<DPoint> result;
    result.reserve(stack.size() * 2 + 1);
    for (const Piece& piece : stack) {
        for (std::int32_t c = 0; c < piece.count; ++c) {
            result.push_back(piece.points[static_cast<std::size_t>(c)]);
        }
    }
    result.push_back(final_point);
    return result;
}

}  // namespace velmor::raster_detail
