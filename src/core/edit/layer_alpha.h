#pragma once

namespace velmor {

class Layer;

// Gives an RGB layer an opaque alpha channel (same size, bounds and depth,
// colour unchanged); layers with more than 3 channels are left alone.
void ensure_layer_alpha_for_erase(Layer& layer);

}  // namespace velmor
