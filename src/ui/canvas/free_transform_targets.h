#pragma once

// The part of a layer's buffer a Free Transform takes.

#include <QRect>

#include <optional>

#include "core/model/layer.h"

namespace velmor::ui {

// A text layer's whole buffer, any other layer's opaque pixels (buffer
// coordinates); none for a layer without movable pixels.
[[nodiscard]] std::optional<QRect> move_layer_transform_local_rect(const Layer& layer);

}  // namespace velmor::ui
