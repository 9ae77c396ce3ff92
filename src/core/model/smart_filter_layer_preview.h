#pragma once

// The rendered preview of a smart object layer that the smart object
// commands compute and a smart filter stack keeps for saving, so that a save
// can write it without rendering again: the filter result pixels as files
// store them, and the layer's own pixels they belong to. Held through a
// shared pointer to const and replaced whole, never edited in place.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct SmartFilterLayerPreview {
    PixelBuffer filter_result_pixels;
    Rect filter_result_bounds{};
    // Shares storage with the layer's pixels while the preview still
    // describes the layer.
    PixelBuffer layer_pixels;
    Rect layer_bounds{};
};

}  // namespace velmor
