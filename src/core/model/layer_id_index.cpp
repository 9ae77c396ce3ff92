#include "core/model/layer_id_index.h"

namespace velmor {

LayerIdIndex::LayerIdIndex(const std::vector<Layer>& tree) { add(tree); }

const Layer* LayerIdIndex::find(std::uint64_t id) const noexcept {
    const auto it = layers_.find(id);
    return it != layers_.end() ? it->second : nullptr;
}

void LayerIdIndex::add(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        // The first of equal ids stays, as the tree walk finds it first.
        layers_.emplace(layer.id(), &layer);
        add(layer.children());
    }
}

}  // namespace velmor
