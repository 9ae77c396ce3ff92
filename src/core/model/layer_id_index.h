#pragma once

// Every layer of a tree by id, found as find_layer_in_tree finds it (the
// first in tree order), for passes that look up every layer: one by one each
// look-up walks the tree. The index holds pointers into the tree: any change
// of the tree's structure (adding, removing or moving layers) leaves it stale;
// changes of a layer's contents do not.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/model/layer.h"

namespace velmor {

class LayerIdIndex {
public:
    explicit LayerIdIndex(const std::vector<Layer>& tree);

    [[nodiscard]] const Layer* find(std::uint64_t id) const noexcept;
    // For an index of a tree the caller may change: the const walk found the
    // layer, and walking the mutable tree would move every passed revision.
    [[nodiscard]] Layer* find_mutable(std::uint64_t id) const noexcept { return const_cast<Layer*>(find(id)); }

private:
    void add(const std::vector<Layer>& layers);
    std::unordered_map<std::uint64_t, const Layer*> layers_;
};

}  // namespace velmor
