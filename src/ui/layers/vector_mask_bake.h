#pragma once

// Turning a layer's vector mask into its layer mask, for the script member
// and the window's Rasterize Vector Mask command alike.

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Replaces the layer's vector mask by an enabled 8-bit layer mask over the
// canvas (origin 0,0, width × height, outside value 255, density 255, no
// feather): the cached mask raster raised by the mask's density, multiplied
// by the old layer mask (its feathered form and density; a disabled one is
// dropped). A disabled vector mask, or none, is only removed and leaves the
// layer mask as it was. The kept "vmsk" and "vsms" PSD blocks go with the
// vector mask. Throws only what the pixel buffer and layer operations throw.
void bake_vector_mask(Layer& layer, int width, int height);

// Drops the layer's kept vector mask PSD blocks ("vmsk", "vsms"), keeping
// the others in order, and marks its vector blocks for rebuilding.
void erase_vector_mask_blocks(Layer& layer);

}  // namespace velmor::ui
