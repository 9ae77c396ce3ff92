/*
 * Fits cubic Bezier segments to sampled points and turns them into path anchors. Both public
 * fitters mark key samples, cut the outline into runs at corners, fit each run recursively and
 * then stitch the segments together, so that a handle pair comes from the two segments meeting at
 * an anchor. Throughout, a run's first tangent points forward into the run and its second points
 * backward into it from the far end. Distances are compared squared inside the recursive fit and
 * unsquared in the key sample and straightening passes.
 */
#include "core/vector/curve_fitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/vector/vector_geometry_p.h"

namespace velmor {

namespace {

using namespace geometry_detail;
using Vec = Vec2;

double squared(Vec v) noexcept { return v.x * v.x + v.y * v.y; }
// An exact comparison, meant for results of normalised: it detects a lost direction only if
// coinciding points yield exactly zero there.
bool is_zero(Vec v) noexcept { return v.x == 0.0 && v.y == 0.0; }

Vec vec_of(const FitPoint& p) noexcept { return {p.x, p.y}; }

// Control points are absolute positions, not offsets from the end points.
struct CubicSegment {
    Vec p0;
    Vec c1;
    Vec c2;
    Vec p3;
};

// Weights the four points by the Bernstein polynomials; at u = 0.5 the weights are 1/8, 3/8, 3/8
// and 1/8.
Vec bezier(const CubicSegment& s, double u) noexcept {
    const double v = 1.0 - u;
    return (v * v * v) * s.p0 + (3.0 * u * v * v) * s.c1 + (3.0 * u * u * v) * s.c2 + (u * u * u) * s.p3;
}

// The derivative is a quadratic Bezier over three times the differences of neighbouring control
// points.
Vec bezier_first(const CubicSegment& s, double u) noexcept {
    const double v = 1.0 - u;
    const Vec d0 = 3.0 * (s.c1 - s.p0);
    const Vec d1 = 3.0 * (s.c2 - s.c1);
    const Vec d2 = 3.0 * (s.p3 - s.c2);
    return (v * v) * d0 + (2.0 * u * v) * d1 + (u * u) * d2;
}

// Differentiating once more leaves a straight blend between two vectors, from u = 0 to u = 1.
Vec bezier_second(const CubicSegment& s, double u) noexcept {
    const Vec d0 = 3.0 * (s.c1 - s.p0);
    const Vec d1 = 3.0 * (s.c2 - s.c1);
    const Vec d2 = 3.0 * (s.p3 - s.c2);
    return (1.0 - u) * (2.0 * (d1 - d0)) + u * (2.0 * (d2 - d1));
}

// Least squares with the handles on the rays along the end tangents.
CubicSegment generate_bezier(std::span<const Vec> points, std::span<const double> parameters, Vec t1, Vec t2) {
    // The end points are fixed, so the two handle lengths are the sole unknowns. The loop sums up
    // the 2 × 2 normal equations for them, and Cramer's rule solves these below. Needs at least
    // one point and a parameter for each point.
    const Vec p0 = points.front();
    const Vec p3 = points.back();
    double c00 = 0.0;
    double c01 = 0.0;
    double c11 = 0.0;
    double x0 = 0.0;
    double x1 = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double u = parameters[i];
        const double v = 1.0 - u;
        const double b0 = v * v * v;
        const double b1 = 3.0 * u * v * v;
        const double b2 = 3.0 * u * u * v;
        const double b3 = u * u * u;
        const Vec a1 = b1 * t1;
        const Vec a2 = b2 * t2;
        c00 += dot(a1, a1);
        c01 += dot(a1, a2);
        c11 += dot(a2, a2);
        // What remains of the sample once both handles have length zero, which puts c1 on p0 and
        // c2 on p3; the handles have to account for this remainder.
        const Vec r = points[i] - ((b0 + b1) * p0 + (b2 + b3) * p3);
        x0 += dot(a1, r);
        x1 += dot(a2, r);
    }
    const double det = c00 * c11 - c01 * c01;
    double alpha_l = 0.0;
    double alpha_r = 0.0;
    // A nearly singular system leaves both lengths at 0, which the rejection test below turns into
    // the fallback.
    if (std::abs(det) > 1e-12) {
        alpha_l = (x0 * c11 - x1 * c01) / det;
        alpha_r = (c00 * x1 - c01 * x0) / det;
    }
    const Vec chord = p3 - p0;
    const double chord_length = length(chord);
    double polyline = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        polyline += length(points[i] - points[i - 1]);
    }
    // For a run that ends where it began the chord is 0, so the polyline length has to supply the
    // limit on the handles.
    const double reach = std::max(chord_length, polyline);
    // The negated comparisons also catch NaN. The last term rejects handles that together reach
    // past the chord; t2 points backward, hence the minus. With a chord of 10 and both handles 6
    // long along it, 60 + 60 exceeds 100.
    const bool rejected = !(alpha_l > 1e-6) || !(alpha_r > 1e-6) || !std::isfinite(alpha_l) ||
                          !std::isfinite(alpha_r) || alpha_l > reach || alpha_r > reach ||
                          dot(chord, alpha_l * t1) - dot(chord, alpha_r * t2) > chord_length * chord_length;
    if (rejected) {
        // Handles of a third of the chord keep the end tangents, so the joins with neighbouring
        // segments stay smooth even when the solution is unusable.
        return {p0, p0 + (chord_length / 3.0) * t1, p3 + (chord_length / 3.0) * t2, p3};
    }
    return {p0, p0 + alpha_l * t1, p3 + alpha_r * t2, p3};
}

// The largest squared distance at the samples and between them, and where
// to split.
double max_fit_error(std::span<const Vec> points, std::span<const double> parameters, const CubicSegment& segment,
                     std::size_t& split) {
    const std::size_t n = points.size();
    // The middle is the split when no sample shows an error above 0.
    split = n / 2;
    if (n < 3) {
        return 0.0;
    }
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double e = squared(bezier(segment, parameters[i]) - points[i]);
        if (e > worst) {
            worst = e;
            split = i;
        }
    }
    // Comparing halfway between samples catches a curve that passes through the samples but bulges
    // between them.
    for (std::size_t i = 1; i < n; ++i) {
        const Vec mid = 0.5 * (points[i - 1] + points[i]);
        const double e = squared(bezier(segment, 0.5 * (parameters[i - 1] + parameters[i])) - mid);
        if (e > worst) {
            worst = e;
            // The split must be an inner sample. With 5 points and the worst gap between samples 3
            // and 4, i is 4 and the split becomes 3.
            split = std::min(i, n - 2);
        }
    }
    return worst;
}

// At this recursion depth a segment is accepted even if it misses the tolerance, which bounds the
// stack use.
constexpr int kMaxFitDepth = 33;

// Appends segments covering the run to `out` in order, at least one per call. Needs two points or
// more; `error` is the squared tolerance.
void fit_cubic_run(std::span<const Vec> points, Vec t1, Vec t2, double error, std::vector<CubicSegment>& out,
                   int depth, int max_iterations) {
    const std::size_t n = points.size();
    if (n == 2) {
        const Vec p0 = points[0];
        const Vec p1 = points[1];
        const double d = length(p1 - p0);
        const Vec dir = normalised(p1 - p0);
        // Both tangents lie within about 2.6 degrees of the chord, so the segment becomes a
        // straight line with its handles on the end points.
        if (dot(t1, dir) > 0.999 && dot(t2, -dir) > 0.999) {
            out.push_back({p0, p0, p1, p1});
        } else {
            out.push_back({p0, p0 + (d / 3.0) * t1, p1 + (d / 3.0) * t2, p1});
        }
        return;
    }
    // The first parameters follow the distance travelled along the samples: steps of length 3 and
    // 1 give 0, 0.75 and 1.
    std::vector<double> u(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        u[i] = u[i - 1] + length(points[i] - points[i - 1]);
    }
    // If the points all coincide there is no length to divide by, and the parameters stay as they
    // are.
    if (u.back() > 1e-12) {
        const double total = u.back();
        for (double& value : u) {
            value /= total;
        }
    }
    CubicSegment segment = generate_bezier(points, u, t1, t2);
    std::size_t split = 0;
    double e = max_fit_error(points, u, segment, split);
    if (e <= error) {
        out.push_back(segment);
        return;
    }
    // Reparameterising pays off for a near miss; a worse fit goes straight to the split. Tolerance
    // 1 allows a squared error up to 4, tolerance 3 (error 9) up to 81.
    if (e <= std::max(4.0 * error, error * error) && max_iterations > 0) {
        for (int iteration = 0; iteration < max_iterations; ++iteration) {
            for (std::size_t i = 0; i < n; ++i) {
                const Vec q = bezier(segment, u[i]) - points[i];
                const Vec first = bezier_first(segment, u[i]);
                // One Newton step towards the parameter where the offset from the sample is
                // perpendicular to the curve. The denominator is the derivative of that dot
                // product; when it is close to 0 the parameter is left alone rather than thrown
                // far off.
                const double denominator = dot(first, first) + dot(q, bezier_second(segment, u[i]));
                if (std::abs(denominator) > 1e-12) {
                    u[i] = std::clamp(u[i] - dot(q, first) / denominator, 0.0, 1.0);
                }
            }
            segment = generate_bezier(points, u, t1, t2);
            e = max_fit_error(points, u, segment, split);
            if (e <= error) {
                out.push_back(segment);
                return;
            }
        }
    }
    if (depth >= kMaxFitDepth) {
        out.push_back(segment);
        return;
    }
    // Keeps s within 1 .. n − 2, so both neighbours exist and each half has at least two points
    // but fewer than n.
    const std::size_t s = split == 0 ? 1 : std::min(split, n - 2);
    // Points backward along the run, as the left half's end tangent must; the right half starts
    // with its negation, which makes the join smooth. If the two neighbours coincide, as at the
    // tip of a spike, one side gives the direction.
    Vec centre = normalised(points[s - 1] - points[s + 1]);
    if (is_zero(centre)) {
        centre = normalised(points[s - 1] - points[s]);
    }
    if (is_zero(centre)) {
        centre = {1.0, 0.0};
    }
    // Sample s belongs to both halves, so the segments meet exactly. The left half goes first
    // because `out` must stay in path order.
    fit_cubic_run(points.first(s + 1), t1, centre, error, out, depth + 1, max_iterations);
    fit_cubic_run(points.subspan(s), -centre, t2, error, out, depth + 1, max_iterations);
}

// The comparison is false for NaN, which therefore takes the minimum as well.
double effective_tolerance(double tolerance) noexcept { return tolerance >= 0.1 ? tolerance : 0.1; }

// Returns a cosine, so a corner is a dot product of unit directions below it. For 60 degrees the
// threshold is 0.5, and a right-angle turn with dot product 0 counts as a corner.
double corner_threshold(double degrees) noexcept {
    const double clamped = degrees >= 1.0 ? std::min(degrees, 179.0) : 1.0;
    return std::cos(clamped * std::numbers::pi / 180.0);
}

// Marks the samples of the cyclic arc from a to b that stand further than
// `tolerance` from their chord.
void douglas_peucker_arc(std::span<const Vec> points, std::size_t a, std::size_t b, double tolerance,
                         std::vector<bool>& kept) {
    // Works from an explicit stack instead of recursion. Marks are added to `kept` and not
    // cleared, and the ends a and b are left for the caller to mark.
    const std::size_t n = points.size();
    std::vector<std::pair<std::size_t, std::size_t>> stack{{a, b}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        // Adding n first keeps the unsigned difference from wrapping: with n = 10, going from 8 to
        // 2 spans 4 steps. Equal ends span 0, so nothing is marked.
        const std::size_t span = (last + n - first) % n;
        if (span < 2) {
            continue;
        }
        const Vec pa = points[first];
        const Vec chord = points[last] - pa;
        const double chord_length = length(chord);
        double farthest = -1.0;
        std::size_t index = first;
        for (std::size_t j = 1; j < span; ++j) {
            const std::size_t m = (first + j) % n;
            const Vec d = points[m] - pa;
            // Without a usable chord, the distance to the first point stands in for the distance
            // to the line.
            const double distance = chord_length > 1e-12 ? std::abs(cross(d, chord)) / chord_length : length(d);
            if (distance > farthest) {
                farthest = distance;
                index = m;
            }
        }
        if (farthest > tolerance) {
            kept[index] = true;
            stack.emplace_back(index, last);
            stack.emplace_back(first, index);
        }
    }
}

// Retracts the handles of the segment from anchor i to anchor j when both
// lie within the tolerance of its chord.
void straighten(PathAnchor& from, PathAnchor& to, double tolerance) {
    // Distance is measured to the infinite line through both anchors. The handles changed belong
    // to this segment alone, so straightening one segment does not affect the test of another.
    const Vec pi{from.x, from.y};
    const Vec pj{to.x, to.y};
    const Vec d = pj - pi;
    const double l = length(d);
    const auto distance = [&](Vec handle) {
        return l > 1e-12 ? std::abs(cross(handle - pi, d)) / l : length(handle - pi);
    };
    if (distance({from.out_x, from.out_y}) <= tolerance && distance({to.in_x, to.in_y}) <= tolerance) {
        from.out_x = from.x;
        from.out_y = from.y;
        to.in_x = to.x;
        to.in_y = to.y;
        from.smooth = false;
        to.smooth = false;
    }
}

std::vector<Vec> to_vecs(std::span<const FitPoint> points) {
    std::vector<Vec> v;
    v.reserve(points.size());
    for (const FitPoint& p : points) {
        v.push_back(vec_of(p));
    }
    return v;
}

// One run between split points; a zero end tangent points along the axis.
void fit_run(std::span<const Vec> run, Vec t1, Vec t2, double tolerance, int iterations,
             std::vector<CubicSegment>& out) {
    // The tolerance is squared because the recursive fit compares squared distances.
    fit_cubic_run(run, is_zero(t1) ? Vec{1.0, 0.0} : t1, is_zero(t2) ? Vec{-1.0, 0.0} : t2, tolerance * tolerance,
                  out, 0, iterations);
}

// The indices come out ascending, which the callers need to read neighbouring entries as
// neighbours along the outline.
std::vector<std::size_t> kept_indices(const std::vector<bool>& kept) {
    std::vector<std::size_t> key;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            key.push_back(i);
        }
    }
    return key;
}

PathSubpath empty_subpath(bool closed) {
    PathSubpath subpath;
    subpath.closed = closed;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = 0;
    return subpath;
}

}  // namespace

// The last point is joined to the first, so the loop need not repeat it. The square (0,0), (2,0),
// (2,2), (0,2) sums to 8 and gives 4.
double loop_signed_area(std::span<const FitPoint> points) noexcept {
    const std::size_t n = points.size();
    if (n < 2) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const FitPoint& a = points[i];
        const FitPoint& b = points[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

PathSubpath fit_closed_loop(std::span<const FitPoint> samples, double tolerance) {
    PathFitOptions options;
    options.tolerance = tolerance;
    options.corner_angle = 60.0;
    options.key_point_tangents = false;
    options.straighten_flat_segments = false;
    options.max_iterations = 4;
    return fit_closed_loop(samples, options);
}

PathSubpath fit_closed_loop(std::span<const FitPoint> samples, const PathFitOptions& options) {
    PathSubpath result = empty_subpath(true);
    const std::size_t n = samples.size();
    if (n < 3) {
        return result;
    }
    const std::vector<Vec> points = to_vecs(samples);
    const double tol = effective_tolerance(options.tolerance);
    const int iterations = std::max(options.max_iterations, 1);

    // The simplification needs two fixed ends, and a loop has none, so sample 0 and the sample
    // farthest from it serve. If all samples coincide, both are sample 0 and one key remains.
    std::vector<bool> kept(n, false);
    kept[0] = true;
    std::size_t far = 0;
    double far_distance = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = length(points[i] - points[0]);
        if (d > far_distance) {
            far_distance = d;
            far = i;
        }
    }
    kept[far] = true;
    douglas_peucker_arc(points, 0, far, tol, kept);
    // This arc runs through the end of the array back to sample 0.
    douglas_peucker_arc(points, far, 0, tol, kept);

    const std::vector<std::size_t> key = kept_indices(kept);
    const double threshold = corner_threshold(options.corner_angle);
    const std::size_t k = key.size();
    // Both tables are indexed by sample, not by key position, and hold meaningful values at key
    // samples only.
    std::vector<std::size_t> previous_key(n, 0);
    std::vector<std::size_t> next_key(n, 0);
    std::vector<std::size_t> splits;
    for (std::size_t j = 0; j < k; ++j) {
        const std::size_t i = key[j];
        const std::size_t prev = key[(j + k - 1) % k];
        const std::size_t next = key[(j + 1) % k];
        previous_key[i] = prev;
        next_key[i] = next;
        const Vec u1 = normalised(points[i] - points[prev]);
        const Vec u2 = normalised(points[next] - points[i]);
        if (dot(u1, u2) < threshold) {
            splits.push_back(i);
        }
    }
    const bool smooth = splits.empty();
    if (smooth) {
        // A loop without corners still has to be cut into runs, here at two keys half the key list
        // apart.
        splits.push_back(key[0]);
        if (k >= 2) {
            splits.push_back(key[k / 2]);
        }
    }

    std::vector<std::vector<CubicSegment>> runs(splits.size());
    std::vector<Vec> run;
    for (std::size_t r = 0; r < splits.size(); ++r) {
        const std::size_t a = splits[r];
        const std::size_t b = splits[(r + 1) % splits.size()];
        // A single split point means one run around the whole loop, with its first sample repeated
        // at the end. Otherwise, with n = 10, a = 7 and b = 2, there are 5 steps over samples 7,
        // 8, 9, 0, 1 and 2.
        const std::size_t steps = a == b ? n : (b + n - a) % n;
        run.clear();
        for (std::size_t s = 0; s <= steps; ++s) {
            run.push_back(points[(a + s) % n]);
        }
        Vec t1;
        Vec t2;
        if (smooth) {
            // Directions taken across the cut are exact opposites for the two runs that meet
            // there, so the artificial cut does not show as a corner.
            t1 = normalised(points[(a + 1) % n] - points[(a + n - 1) % n]);
            t2 = normalised(points[(b + n - 1) % n] - points[(b + 1) % n]);
        } else if (options.key_point_tangents) {
            t1 = normalised(points[next_key[a]] - points[a]);
            t2 = normalised(points[previous_key[b]] - points[b]);
        } else {
            t1 = normalised(run[1] - run[0]);
            t2 = normalised(run[run.size() - 2] - run.back());
        }
        fit_run(run, t1, t2, tol, iterations, runs[r]);
    }

    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<CubicSegment>& segments = runs[r];
        const std::vector<CubicSegment>& before = runs[(r + runs.size() - 1) % runs.size()];
        // A run's first anchor takes its incoming handle from the last segment of the run before.
        // The run's end point is not added here, since it is the next run's first anchor.
        result.anchors.push_back(make_anchor(segments.front().p0, before.back().c2, segments.front().c1, smooth));
        for (std::size_t s = 1; s < segments.size(); ++s) {
            result.anchors.push_back(make_anchor(segments[s - 1].p3, segments[s - 1].c2, segments[s].c1, true));
        }
    }
    if (options.straighten_flat_segments) {
        const std::size_t count = result.anchors.size();
        for (std::size_t i = 0; i < count; ++i) {
            straighten(result.anchors[i], result.anchors[(i + 1) % count], tol);
        }
    }
    return result;
}

PathSubpath fit_open_polyline(std::span<const FitPoint> samples, const PathFitOptions& options) {
    PathSubpath result = empty_subpath(false);
    const std::size_t n = samples.size();
    if (n < 2) {
        return result;
    }
    const std::vector<Vec> points = to_vecs(samples);
    const double tol = effective_tolerance(options.tolerance);
    const int iterations = std::max(options.max_iterations, 1);

    std::vector<bool> kept(n, false);
    kept[0] = true;
    kept[n - 1] = true;
    douglas_peucker_arc(points, 0, n - 1, tol, kept);
    const std::vector<std::size_t> key = kept_indices(kept);
    const std::size_t k = key.size();
    std::vector<std::size_t> previous_key(n, 0);
    std::vector<std::size_t> next_key(n, 0);
    // Both ends are kept and n is at least 2, so key has two entries or more. The first sample's
    // previous key and the last sample's next key stay unset and are not read.
    next_key[key.front()] = key[1];
    previous_key[key.back()] = key[k - 2];
    const double threshold = corner_threshold(options.corner_angle);
    std::vector<std::size_t> splits{key.front()};
    for (std::size_t j = 1; j + 1 < k; ++j) {
        const std::size_t i = key[j];
        previous_key[i] = key[j - 1];
        next_key[i] = key[j + 1];
        const Vec u1 = normalised(points[i] - points[key[j - 1]]);
        const Vec u2 = normalised(points[key[j + 1]] - points[i]);
        if (dot(u1, u2) < threshold) {
            splits.push_back(i);
        }
    }
    splits.push_back(key.back());

    std::vector<std::vector<CubicSegment>> runs(splits.size() - 1);
    for (std::size_t r = 0; r + 1 < splits.size(); ++r) {
        const std::size_t a = splits[r];
        const std::size_t b = splits[r + 1];
        // A view into `points` rather than a copy; an open run does not wrap, so b is greater than
        // a.
        const std::span<const Vec> run(points.begin() + static_cast<std::ptrdiff_t>(a), b - a + 1);
        Vec t1;
        Vec t2;
        if (options.key_point_tangents) {
            t1 = normalised(points[next_key[a]] - points[a]);
            t2 = normalised(points[previous_key[b]] - points[b]);
        } else {
            t1 = normalised(run[1] - run[0]);
            t2 = normalised(run[run.size() - 2] - run.back());
        }
        fit_run(run, t1, t2, tol, iterations, runs[r]);
    }

    const CubicSegment& first = runs.front().front();
    // The path's start has no incoming segment, so that handle sits on the anchor itself, as the
    // outgoing one does at the last anchor.
    result.anchors.push_back(make_anchor(first.p0, first.p0, first.c1, false));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<CubicSegment>& segments = runs[r];
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const CubicSegment& segment = segments[s];
            // Every segment adds the anchor at its end: smooth inside a run, free where the next
            // run begins, and without an outgoing handle at the path's end.
            if (s + 1 < segments.size()) {
                result.anchors.push_back(make_anchor(segment.p3, segment.c2, segments[s + 1].c1, true));
            } else if (r + 1 < runs.size()) {
                result.anchors.push_back(make_anchor(segment.p3, segment.c2, runs[r + 1].front().c1, false));
            } else {
                result.anchors.push_back(make_anchor(segment.p3, segment.c2, segment.p3, false));
            }
        }
    }
    if (options.straighten_flat_segments) {
        // Unlike in a closed loop, the last anchor is not paired with the first.
        for (std::size_t i = 0; i + 1 < result.anchors.size(); ++i) {
            straighten(result.anchors[i], result.anchors[i + 1], tol);
        }
    }
    return result;
}

}  // namespace velmor
