#pragma once

// A text layer drawn again from its text through its stored transform, so a
// transformed text layer stays sharp text instead of resampled pixels.

namespace velmor {
class Layer;
}

namespace velmor::ui {

// True when the layer's pixels and bounds now come from its text; false
// (the layer untouched) for a layer that is not text, lacks a readable
// transform, keeps its stored pixels for a missing font, or renders nothing.
bool rerender_transformed_text_layer(Layer& layer);

}  // namespace velmor::ui
