#pragma once

// The metadata readers of area text: the closed contour an area text layer
// flows in ("velmor.text.area", in the text's own coordinates) and the
// affine transform that places the text's own coordinates in the document.

#include "core/model/layer_metadata_transforms.h"
#include "core/vector/vector_path.h"

#include <optional>

namespace velmor {

class Layer;

// True for one closed subpath of 2 to 100000 anchors whose six coordinates
// are finite and within +-1000000: the only contour area text flows in.
[[nodiscard]] bool valid_text_area(const VectorPath& path) noexcept;

// The stored contour when valid_text_area holds for it, with its fill rules,
// combine operation and shape group reset to 0; nothing otherwise.
[[nodiscard]] std::optional<VectorPath> text_area_for_layer(const Layer& layer);

// "velmor.text.transform" when readable, else "velmor.psd.text.transform"
// when readable, else the translation to the layer bounds' top-left corner;
// in the element order transform_vector_path takes.
[[nodiscard]] LayerAffineTransform text_area_transform(const Layer& layer);

}  // namespace velmor
