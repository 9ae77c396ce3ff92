#pragma once

// A layer's metadata value by exact key, as a view into the layer's own
// storage (valid while the layer's metadata is not changed); nothing when
// the key is absent. An empty value is present.

#include "core/model/layer.h"

#include <optional>
#include <string_view>

namespace velmor::psd {

[[nodiscard]] std::optional<std::string_view> layer_metadata_value(const Layer& layer, const char* key);

}  // namespace velmor::psd
