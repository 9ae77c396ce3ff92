#pragma once

// Geometry rules that the shape appearance table, the shape appearance
// editor and the shape commands share: line arrowhead sizes tied to the line
// weight, fitting a path into a box, and recognising an outline that is
// still a library shape fitted to its own bounds. Pure functions of their
// arguments; nothing here fails.

#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

namespace velmor::ui {

// A rectangle in document coordinates, in the order of VectorPath::bounds.
struct ShapePathBox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;

    friend bool operator==(const ShapePathBox&, const ShapePathBox&) = default;
};

inline constexpr double kDefaultArrowWidthPercent = 400.0;
inline constexpr double kDefaultArrowLengthPercent = 500.0;
inline constexpr double kLargestArrowSize = 30000.0;

// min(30000, weight × percent / 100); a negative weight counts as 0 and the
// percent is clamped to 10..100000.
[[nodiscard]] double line_arrow_size_from_percent(double weight, double percent) noexcept;

// With either arrow on, an unset (≤ 0) width becomes 400 % and an unset
// length 500 % of the weight; with both off nothing changes.
void give_line_arrowheads_default_size(LiveShapeParams& params) noexcept;

// Called after the weight was set: with both weights positive every set
// arrow size follows the weight's ratio (at most 30000); then the defaults
// above fill unset sizes.
void tie_line_arrowheads_to_weight(LiveShapeParams& params, double old_weight) noexcept;

// Arrow width or length in percent of the weight; 400 or 500 when either is
// not positive.
[[nodiscard]] double line_arrow_width_percent(const LiveShapeParams& params) noexcept;
[[nodiscard]] double line_arrow_length_percent(const LiveShapeParams& params) noexcept;

// Scales and moves the path so its bounds become `box`; an axis whose extent
// is at most 1e-9 is only moved. A path without bounds stays as it is.
void fit_vector_path_to_box(VectorPath& path, const ShapePathBox& box) noexcept;

// Whether `path` is `shape` fitted into `path`'s own bounds, every
// coordinate within max(width, height) × 0.0001 + 0.01 (closed flags and
// anchor counts equal). False for a path without bounds.
[[nodiscard]] bool vector_path_is_fitted_shape(const VectorPath& path, const VectorPath& shape);

}  // namespace velmor::ui
