#pragma once

// How much of a layer its masks let through over a whole window at once (the
// coverage plane), the row-span counterpart of the per-pixel samplers of
// core/model/layer_mask.h, which it agrees with. The raster mask brings its
// density, its colour outside its bounds and its feather; the vector mask
// its cached coverage raster, inversion and density. It reads only the
// layer (and the shared feathered-mask cache) and may run on any number of
// threads at once.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::render_detail {

// The layer has a raster mask that is not disabled, or an enabled vector mask.
[[nodiscard]] bool layer_has_enabled_masks(const Layer& layer) noexcept;

// The vector mask times the raster mask for every pixel of `window`:
// width × height floats in 0..1, row-major from the window's top-left; 1.0
// where no mask applies, empty for a window without pixels. `mask_bounds`,
// when given, places the raster mask for this call. Rows are worked in at
// most three spans (left of the raster, the raster, right of it); only 16-
// and 32-bit raster masks are read pixel by pixel. A window whose
// width × height is negative throws std::length_error.
[[nodiscard]] std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect window,
                                                           std::optional<Rect> mask_bounds);

}  // namespace velmor::render_detail
