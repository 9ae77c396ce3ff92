#pragma once

// Stand-ins, private to the PSD writers, for services that the vector block
// codec will provide: the raster plane of a vector mask with density or
// feather. Each does what the finished service does where the rule is simple
// and leaves things as they are where it needs machinery that does not exist
// yet.

#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "formats/psd/image_resources.h"

#include <optional>
#include <vector>

namespace velmor::psd::detail {

// A vector mask as a raster user mask: 8-bit gray pixels of `rect`'s size,
// coverage with the feather applied and the density raising the hidden
// parts. `rect` is empty when there is nothing to write.
struct VectorMaskPlane {
    Rect rect{};
    PixelBuffer pixels;
};

// From the mask's cached raster when it has one that fits its rectangle;
// otherwise rendered over the path's box grown by the feather, cut to the
// canvas grown by one pixel and the feather when `canvas` is not empty,
// except for an inverted mask, whose plane needs the canvas (empty
// rectangle).
[[nodiscard]] VectorMaskPlane vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas);

}  // namespace velmor::psd::detail
