/*
 * Expands a list of layer ids into the full list of layers to act on, walking the ids in order and
 * putting each group's descendants right behind it.
 */
#include "ui/layers/layer_rasterize_targets.h"

#include <algorithm>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

std::vector<std::uint64_t> rasterize_target_layer_ids(const Document& document,
                                                      const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint64_t> targets;
    const auto seen = [&targets](std::uint64_t id) {
        return std::find(targets.begin(), targets.end(), id) != targets.end();
    };
    for (const std::uint64_t id : ids) {
        if (seen(id)) {
            continue;
        }
        // The id goes in before the lookup, which is why unknown ids survive. With group 5 holding
        // 6 and 7, the input {6, 5} gives 6, 5, 7: the descendant 6 is skipped the second time.
        targets.push_back(id);
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer->kind() != LayerKind::group) {
            continue;
        }
        std::vector<std::uint64_t> descendants;
        collect_layer_descendant_ids(*layer, descendants);
        for (const std::uint64_t inside : descendants) {
            if (!seen(inside)) {
                targets.push_back(inside);
            }
        }
    }
    return targets;
}

}  // namespace velmor::ui
