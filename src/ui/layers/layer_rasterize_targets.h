#pragma once

// What the Rasterize commands act on: the layers a selection names, and
// whether a layer's look can be turned into its pixels. The Layer menu, the
// Layers panel and the commands ask the same questions. Read-only.

#include <cstdint>
#include <vector>

#include "ui/layers/layer_content.h"

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

// The ids in order, each group followed by every layer inside it, every id
// once (first seen wins, with its descendants); ids that name no layer stay.
[[nodiscard]] std::vector<std::uint64_t> rasterize_target_layer_ids(const Document& document,
                                                                    const std::vector<std::uint64_t>& ids);

}  // namespace velmor::ui
