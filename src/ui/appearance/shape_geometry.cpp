/*
 * Converts line arrowhead sizes to and from percentages of the line weight, and fits paths to
 * boxes by scaling and shifting. The arrowhead functions treat a size that is not positive as
 * unset and fall back to the default percentages. The test for a fitted shape reuses the fitting
 * itself: it fits a copy of the shape to the path's bounds and compares the anchors.
 */
#include "ui/appearance/shape_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmor::ui {

namespace {

// An extent up to this counts as flat and is not divided by.
constexpr double kFitEpsilon = 1e-9;

void give_default(double& size, double weight, double percent) noexcept {
    // The negated test also catches NaN. A weight of 4 at 500 percent gives 20.
    if (!(size > 0.0)) {
        size = weight * percent / 100.0;
    }
}

// Within the tolerance; a NaN difference fails.
bool close(double a, double b, double tolerance) noexcept {
    return std::fabs(a - b) <= tolerance;
}

}  // namespace

double line_arrow_size_from_percent(double weight, double percent) noexcept {
    // A weight or percent that is not a number counts as its lower bound.
    const double w = weight > 0.0 ? weight : 0.0;
    // NaN is tested first because clamp's comparisons would let it through. A weight of 3 at 5
    // percent is raised to 10 percent and gives 0.3.
    const double p = std::isnan(percent) ? 10.0 : std::clamp(percent, 10.0, 100000.0);
    return std::min(kLargestArrowSize, w * p / 100.0);
}

void give_line_arrowheads_default_size(LiveShapeParams& params) noexcept {
    // Without an arrowhead, unset sizes stay unset.
    if (!params.arrow_start && !params.arrow_end) {
        return;
    }
    give_default(params.arrow_width, params.line_weight, kDefaultArrowWidthPercent);
    give_default(params.arrow_length, params.line_weight, kDefaultArrowLengthPercent);
}

// `params` must already hold the new weight. Going from 2 to 6 triples a width of 10 to 30,
// subject to the cap. If either weight is not positive there is no ratio, and set sizes stay as
// they are.
void tie_line_arrowheads_to_weight(LiveShapeParams& params, double old_weight) noexcept {
    const double new_weight = params.line_weight;
    if (old_weight > 0.0 && new_weight > 0.0) {
        const double ratio = new_weight / old_weight;
        for (double* size : {&params.arrow_width, &params.arrow_length}) {
            if (*size > 0.0) {
                *size = std::min(kLargestArrowSize, *size * ratio);
            }
        }
    }
    give_line_arrowheads_default_size(params);
}

double line_arrow_width_percent(const LiveShapeParams& params) noexcept {
    if (params.arrow_width > 0.0 && params.line_weight > 0.0) {
        return params.arrow_width / params.line_weight * 100.0;
    }
    // The same percentage that give_default applies to an unset width; this branch also avoids
    // dividing by a zero weight.
    return kDefaultArrowWidthPercent;
}

double line_arrow_length_percent(const LiveShapeParams& params) noexcept {
    if (params.arrow_length > 0.0 && params.line_weight > 0.0) {
        return params.arrow_length / params.line_weight * 100.0;
    }
    return kDefaultArrowLengthPercent;
}

void fit_vector_path_to_box(VectorPath& path, const ShapePathBox& box) noexcept {
    const auto bounds = path.bounds();
    // A path without bounds is left untouched.
    if (!bounds) {
        return;
    }
    const double width = bounds->max_x - bounds->min_x;
    const double height = bounds->max_y - bounds->min_y;
    // A flat axis keeps scale 1 and is only moved to the box's minimum.
    const double sx = width > kFitEpsilon ? (box.max_x - box.min_x) / width : 1.0;
    const double sy = height > kFitEpsilon ? (box.max_y - box.min_y) / height : 1.0;
    // The shift places the scaled minimum on the box's: fitting 10..30 into 100..140 gives scale 2
    // and shift 80, so 10 lands on 100 and 30 on 140.
    const double tx = box.min_x - bounds->min_x * sx;
    const double ty = box.min_y - bounds->min_y * sy;
    transform_vector_path(path, {sx, 0.0, 0.0, sy, tx, ty});
}

// Subpaths and anchors are compared by position, so the same outline with another starting anchor
// does not match.
bool vector_path_is_fitted_shape(const VectorPath& path, const VectorPath& shape) {
    const auto bounds = path.bounds();
    if (!bounds || path.subpaths.size() != shape.subpaths.size()) {
        return false;
    }
    VectorPath fitted = shape;
    fit_vector_path_to_box(fitted, {bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y});
    // Grows with the larger side: 200 allows a difference of 0.03 per coordinate.
    const double tolerance =
        std::max(bounds->max_x - bounds->min_x, bounds->max_y - bounds->min_y) * 0.0001 + 0.01;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        const PathSubpath& a = path.subpaths[s];
        const PathSubpath& b = fitted.subpaths[s];
        if (a.closed != b.closed || a.anchors.size() != b.anchors.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.anchors.size(); ++i) {
            const PathAnchor& p = a.anchors[i];
            const PathAnchor& q = b.anchors[i];
            // The in and out points count too, so equal anchors with different curves between them
            // fail.
            const std::array<std::array<double, 2>, 6> pairs{{{p.x, q.x},
                                                              {p.y, q.y},
                                                              {p.in_x, q.in_x},
                                                              {p.in_y, q.in_y},
                                                              {p.out_x, q.out_x},
                                                              {p.out_y, q.out_y}}};
            for (const auto& pair : pairs) {
                if (!close(pair[0], pair[1], tolerance)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace velmor::ui
