/*
 * Works out how much radius the corners of a live polygon or star can take. A sharp form of the
 * record is generated with its radii cleared, so the limits do not depend on the radius stored at
 * the moment, and the polygon_detail helpers or polygon_max_corner_radius measure that form. The
 * used radii cap the stored value by the maximum, while the setter caps a request on a star by the
 * edit limit.
 */
#include "core/vector/live_polygon_limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/vector/live_shape_generation.h"
#include "core/vector/polygon_corners.h"
#include "core/vector/polygon_corners_p.h"

namespace velmor {

namespace {

using polygon_detail::StarFrame;

bool is_polygon(const LiveShapeParams& p) noexcept { return p.kind == LiveShapeKind::polygon; }

// The sharp star in the record's box.
std::optional<PathSubpath> live_star_skeleton(const LiveShapeParams& params) {
    if (!is_polygon(params) || params.star_inset <= 0) {
        return std::nullopt;
    }
    LiveShapeParams sharp = params;
    sharp.corner_radius = 0.0;
    sharp.inner_radius = 0.0;
    sharp.left_curve = 0;
    sharp.right_curve = 0;
    std::vector<PathSubpath> generated = generate_live_shape_subpaths(sharp);
    if (generated.size() != 1) {
        return std::nullopt;
    }
    return std::move(generated.front());
}

std::optional<StarFrame> live_star_frame(const LiveShapeParams& params) {
    const std::optional<PathSubpath> skeleton = live_star_skeleton(params);
    if (!skeleton) {
        return std::nullopt;
    }
    // The curves come from the record itself, since the skeleton was built with them set to 0.
    return polygon_detail::star_frame(skeleton->anchors, params.left_curve, params.right_curve);
}

// The share of a side that its bulge takes from the room near a corner.
double bulge_share(double r) noexcept {
    const double a = std::abs(r);
    if (a == 0.0) {
        return 0.0;
    }
    // Both branches give 0.25 at |r| = 1, so the share has no jump there; 0.5 gives about 0.224
    // and 2 gives 0.3125. The sign of r has no effect.
    if (a <= 1.0) {
        return 0.25 * std::sqrt(2.0 * a / (1.0 + r * r));
    }
    return 0.25 * (1.0 + r * r) / (2.0 * a);
}

}  // namespace

double live_polygon_max_corner_radius(const LiveShapeParams& params) {
    if (!is_polygon(params)) {
        return 0.0;
    }
    if (params.star_inset > 0 && (params.left_curve != 0 || params.right_curve != 0)) {
        const std::optional<PathSubpath> skeleton = live_star_skeleton(params);
        if (!skeleton) {
            return 0.0;
        }
        const std::optional<StarFrame> frame =
            polygon_detail::star_frame(skeleton->anchors, params.left_curve, params.right_curve);
        // Without a frame for the curved sides, the limit of the straight-sided skeleton is used
        // instead.
        return frame ? polygon_detail::star_corner_limit(*frame, false) : polygon_max_corner_radius(*skeleton, true);
    }
    LiveShapeParams sharp = params;
    sharp.corner_radius = 0.0;
    sharp.inner_radius = 0.0;
    const std::vector<PathSubpath> generated = generate_live_shape_subpaths(sharp);
    return generated.size() == 1 ? polygon_max_corner_radius(generated.front(), params.star_inset > 0) : 0.0;
}

double live_polygon_edit_corner_radius_limit(const LiveShapeParams& params) {
    // With a maximum of 40 the edit limit is 30, yet a stored radius of 35 is still used in full,
    // because the used radius is capped by the maximum.
    return 0.75 * live_polygon_max_corner_radius(params);
}

double live_polygon_used_corner_radius(const LiveShapeParams& params) {
    if (!is_polygon(params) || !(params.corner_radius >= 0.0)) {
        return 0.0;
    }
    return std::min(live_polygon_max_corner_radius(params), params.corner_radius);
}

double live_polygon_max_inner_radius(const LiveShapeParams& params) {
    const std::optional<StarFrame> frame = live_star_frame(params);
    if (!frame || frame->corners.size() < 2) {
        return 0.0;
    }
    return polygon_detail::star_corner_limit(*frame, true);
}

double live_polygon_edit_inner_radius_limit(const LiveShapeParams& params) {
    const std::optional<StarFrame> frame = live_star_frame(params);
    if (!frame || frame->corners.size() < 2) {
        return 0.0;
    }
    const std::size_t n = frame->corners.size();
    double best = std::numeric_limits<double>::infinity();
    // Inner corners have the odd indices; side i - 1 arrives at corner i and side i leaves it.
    // Each neighbouring distance loses its side's bulge share, and the shorter one divided by the
    // tangent factor is the radius that fits: 20 with bulge ratio 1 leaves 15, and a factor of 0.5
    // then allows 30. The tightest corner decides for all.
    for (std::size_t i = 1; i < n; i += 2) {
        const polygon_detail::StarCorner& corner = frame->corners[i];
        if (!corner.valid) {
            continue;
        }
        const double before = corner.previous_distance * (1.0 - bulge_share(frame->sides[i - 1].bulge_ratio));
        const double after = corner.next_distance * (1.0 - bulge_share(frame->sides[i].bulge_ratio));
        best = std::min(best, std::min(before, after) / corner.tangent_factor);
    }
    // Still infinite when no inner corner was valid, which counts as no room.
    return std::isfinite(best) ? best : 0.0;
}

double live_polygon_used_inner_radius(const LiveShapeParams& params) {
    if (!is_polygon(params)) {
        return 0.0;
    }
    if (!(params.inner_radius >= 0.0)) {
        return 0.0;
    }
    if (params.star_inset < 1) {
        return params.inner_radius;  // stored, though a plain polygon draws none
    }
    return std::min(live_polygon_max_inner_radius(params), params.inner_radius);
}

void set_live_polygon_inner_radius(LiveShapeParams& params, double radius) {
    if (!std::isfinite(radius) || !is_polygon(params)) {
        return;
    }
    if (params.star_inset <= 0) {
        params.inner_radius = std::clamp(radius, 0.0, 30000.0);
        return;
    }
    // The limit ignores the inner radius being replaced, so setting the same value twice stores
    // the same result.
    const double limit = live_polygon_edit_inner_radius_limit(params);
    params.inner_radius = radius < 0.0 ? 0.0 : std::min(radius, limit);
}

}  // namespace velmor
