#pragma once

// The perspective crop: a convex quadrilateral drawn on the document becomes
// an upright rectangle of a chosen size. Every layer, mask and channel is
// resampled through the homography; when the map is truly projective, text
// layers become plain pixels and vector content, vector masks and document
// paths lose their live-shape records; smart-object placements are mapped.
// One thread edits a document at a time.

#include <array>
#include <utility>

#include "core/edit/edit_target.h"
#include "core/model/document.h"

namespace velmor {

// x0, y0, x1, y1, x2, y2, x3, y3: the corners that become the output's
// top-left, top-right, bottom-right and bottom-left.
using PerspectiveQuad = std::array<double, 8>;

// Finite corners turning the same way at every corner (either winding), no
// corner straight, folded or collapsed.
[[nodiscard]] bool perspective_crop_quad_is_convex(const PerspectiveQuad& quad) noexcept;
// The rounded means of the top and bottom edges and of the left and right
// edges, each within 1..300000.
[[nodiscard]] std::pair<int, int> perspective_crop_auto_size(const PerspectiveQuad& quad) noexcept;
// False, changing nothing, for a document with artboards, a size that is
// not positive, a quad that is not convex or a mapping that cannot be
// inverted.
bool perspective_crop_document(Document& document, const PerspectiveQuad& quad, int width, int height,
                               EditColor fill);

}  // namespace velmor
