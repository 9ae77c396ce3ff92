#pragma once

// The warp meshes of named warp styles: the fifteen style meshes of warped
// text (also used by placed smart objects and the warp tool's presets), their
// vertical variant, the horizontal and vertical distortion applied after the
// style, and the warp tool's cylinder wrap. Pure functions; bad values give
// no mesh instead of throwing.

#include <optional>
#include <string_view>

#include "core/vector/text_warp.h"
#include "core/vector/warp_mesh.h"

namespace velmor {

// One of the fifteen style names, compared exactly.
[[nodiscard]] bool can_generate_style_warp_mesh(std::string_view style) noexcept;

// The style's mesh in the box (0, 0)–(width, height), bend clamped to ±100
// percent; the vertical variant is the style built across the box's
// diagonal ("warpTwist" has none). None for another name, an empty box or a
// bend that is not a number.
[[nodiscard]] std::optional<WarpMeshGrid> generate_style_warp_mesh(std::string_view style, double bend, bool vertical,
                                                                   double width, double height);

// Scales rows (vertical, first) and columns (horizontal) about their middles
// as a perspective would: positive vertical distortion narrows the top and
// widens the bottom, positive horizontal shrinks the left and enlarges the
// right. Values are clamped to ±100; values that are not numbers do nothing.
void apply_warp_distortion(WarpMeshGrid& mesh, double horizontal_distortion, double vertical_distortion);

// The layer's warp as a mesh in its own coordinates: style, distortion, then
// the box's offset. None for an identity warp or a style without a mesh.
[[nodiscard]] std::optional<WarpMeshGrid> generate_text_warp_mesh(const TextWarp& warp);

// Rows bent by `amount` percent (clamped to ±100) with their inner control
// points on the box's sides, as on a cylinder seen from the front.
[[nodiscard]] std::optional<WarpMeshGrid> generate_cylinder_wrap_warp_mesh(double amount, double width, double height);

}  // namespace velmor
