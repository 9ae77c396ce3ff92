/*
 * Reduces the anchors of a path by turning each eligible subpath into a polyline and fitting new
 * curves to it. The work happens on a copy in the result, so a skipped subpath simply stays as it
 * was.
 */
#include "core/vector/path_simplify.h"

#include <algorithm>
#include <span>

#include "core/vector/curve_fitting.h"
#include "core/vector/fill_rasterizer.h"

namespace velmor {

std::uint64_t vector_path_anchor_count(const VectorPath& path) noexcept {
    std::uint64_t count = 0;
    for (const PathSubpath& subpath : path.subpaths) {
        count += subpath.anchors.size();
    }
    return count;
}

PathSimplifyResult simplify_vector_path(const VectorPath& path, const PathSimplifyOptions& options) {
    PathSimplifyResult result;
    result.path = path;
    result.anchors_before = vector_path_anchor_count(path);
    PathFitOptions fit;
    // The comparison is written so that NaN fails it and also ends up as 0.1.
    fit.tolerance = options.tolerance >= 0.1 ? options.tolerance : 0.1;
    fit.corner_angle = options.corner_angle;
    fit.key_point_tangents = false;
    fit.straighten_flat_segments = options.snap_curves_to_lines;
    fit.max_iterations = 4;
    std::vector<FitPoint> points;
    for (PathSubpath& subpath : result.path.subpaths) {
        const std::size_t fewest = subpath.closed ? 3 : 2;
        // The flattener limits coordinates beyond its range; a refit of the
        // limited polyline would lose the geometry.
        if (subpath.anchors.size() < fewest || !subpaths_within_raster_range(std::span(&subpath, 1))) {
            continue;
        }
        points.clear();
        for (const auto& [x, y] : flatten_subpath_polyline(subpath)) {
            points.push_back({x, y});
        }
        const PathSubpath fitted = subpath.closed ? fit_closed_loop(points, fit) : fit_open_polyline(points, fit);
        // An empty fit has to be ruled out separately, since it would otherwise pass as needing
        // fewer anchors and erase the subpath.
        if (fitted.anchors.empty() || fitted.anchors.size() >= subpath.anchors.size()) {
            continue;
        }
        // Only the anchors are taken over, because the fitted subpath knows nothing of the
        // original's shape group.
        subpath.anchors = fitted.anchors;
        if (std::find(result.changed_groups.begin(), result.changed_groups.end(), subpath.shape_group) ==
            result.changed_groups.end()) {
            result.changed_groups.push_back(subpath.shape_group);
        }
    }
    // Counted after the loop, so skipped subpaths contribute the same number to both totals.
    result.anchors_after = vector_path_anchor_count(result.path);
    return result;
}

}  // namespace velmor
