#pragma once

// Smooth Bezier subpaths with few anchors from sampled outlines: a closed
// loop of points (a traced outline, a merged shape) becomes one closed
// subpath, an open polyline one open subpath. The fitter keeps the samples
// that matter (a Douglas-Peucker pass against the tolerance), finds corners
// among them by their turning angle, fits each run between corners with
// least-squares cubics (fixed end tangents, Newton reparameterisation,
// splitting at the worst sample) and joins the runs into anchors whose
// handles are smooth inside a run and free at corners.
//
// Results unite and carry shape group 0; callers set what they need. Pure
// functions over their arguments; safe on any thread.

#include <cstdint>
#include <span>

#include "core/vector/vector_path.h"

namespace velmor {

struct FitPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PathFitOptions {
    // Allowed deviation in path units; below 0.1 (or not a number) counts as 0.1.
    double tolerance = 1.0;
    // Degrees the outline must turn at a kept sample to make it a corner;
    // within 1..179 (below 1, or not a number, counts as 1).
    double corner_angle = 60.0;
    // End tangents of a run towards the neighbouring kept samples rather
    // than the neighbouring samples.
    bool key_point_tangents = false;
    // Segments whose handles lie within the tolerance of their chord become
    // straight.
    bool straighten_flat_segments = false;
    // Reparameterisation passes per run before it is split; below 1 counts as 1.
    std::int32_t max_iterations = 4;
};

// Half the sum of x_i·y_(i+1) − x_(i+1)·y_i around the loop: positive for a
// loop running clockwise on screen (y downwards). 0 for fewer than 2 points.
[[nodiscard]] double loop_signed_area(std::span<const FitPoint> points) noexcept;

// A closed subpath; no anchors for fewer than 3 points. Its first anchor
// stands at the corner of lowest sample index, or at sample 0 for a loop
// without corners (whose anchors are then all smooth).
[[nodiscard]] PathSubpath fit_closed_loop(std::span<const FitPoint> points, const PathFitOptions& options);
// The same with corner angle 60, sample tangents, no straightening and 4
// reparameterisation passes.
[[nodiscard]] PathSubpath fit_closed_loop(std::span<const FitPoint> points, double tolerance);

// An open subpath from the first to the last point; no anchors for fewer
// than 2 points.
[[nodiscard]] PathSubpath fit_open_polyline(std::span<const FitPoint> points, const PathFitOptions& options);

}  // namespace velmor
