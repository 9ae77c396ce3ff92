#pragma once

// The cached raster of a layer's vector mask: the coverage of its path,
// inverted when the mask is inverted and feathered by its feather; density,
// disabled and unlinked are not applied (the compositor reads them from the
// mask). The functions read and write only the layer they are given and
// keep no state; the layer changes only in their last step, so an
// allocation failure leaves it with its old mask.

#include <span>

#include "core/model/rect.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_content.h"

namespace velmor {

class Layer;

// The coverage of the mask's path within `rect`; inverted masks get
// 255 - coverage over all of `rect`. Reads only `path` and `inverted`.
[[nodiscard]] CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect);

// Renders the mask anew over the canvas rectangle `rect`, feathering when
// `feather` > 0.05 and cropping back to `rect`, and stores it as a copy of
// the mask with the new `raster` and `raster_bounds` (both empty when
// nothing is covered). A layer without a vector mask is left alone.
void update_vector_mask_raster(Layer& layer, Rect rect);

// Re-renders only the parts of `regions` within `rect`, growing the cached
// raster to cover them; falls back to the full update when the mask is
// feathered, its path is empty or its cached raster is missing, not 8-bit
// gray or not of its rectangle's size. Does nothing without a vector mask
// or when no region meets `rect`.
void update_vector_mask_raster_region(Layer& layer, Rect rect, std::span<const Rect> regions);

}  // namespace velmor
