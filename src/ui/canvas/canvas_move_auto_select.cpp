// The Move tool's auto-select: which layer or group a press or hover picks.
// A clipped layer whose base is selected picks the base; group mode picks
// the outermost group that is not an artboard, unless an inner one is
// already selected. GUI thread only.

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

const Layer* CanvasWidget::auto_select_target_layer(const Layer* layer, bool prefer_selected) const {
    if (layer == nullptr || document_ == nullptr) {
        return layer;
    }
    const std::vector<Layer>& tree = document_->layers();
    // Without selected ids the active layer counts as selected.
    const auto selected = [this](std::uint64_t id) {
        if (selected_layer_ids_.empty()) {
            return document_->active_layer_id() == id;
        }
        return std::find(selected_layer_ids_.begin(), selected_layer_ids_.end(), id) != selected_layer_ids_.end();
    };
    const Layer* candidate = layer;
    if (prefer_selected && layer->clipped() && layer->kind() != LayerKind::group && !selected(layer->id())) {
        if (const std::optional<ConstLayerLocation> at = find_layer_location(tree, layer->id())) {
            const Layer* base = effective_clip_base(*at->siblings, at->index);
            std::vector<std::uint64_t> leaves;
            if (base != nullptr && selected(base->id())) {
                collect_movable_leaf_ids(*base, 0, leaves);
            }
            if (!leaves.empty()) {
                candidate = base;
            }
        }
    }
    if (auto_select_target_ != MoveAutoSelectTarget::Group) {
        return candidate;
    }
    std::vector<std::uint64_t> ancestors;
    if (!collect_layer_ancestor_groups(tree, candidate->id(), ancestors) || ancestors.empty()) {
        return candidate;
    }
    const Layer* group_target = nullptr;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const Layer* ancestor = document_->find_layer(*it);
        if (ancestor == nullptr) {
            return candidate;
        }
        if (ancestor->artboard()) {
            continue;
        }
        if (group_target == nullptr) {
            group_target = ancestor;
        }
        if (prefer_selected && selected(ancestor->id())) {
            return ancestor;
        }
    }
    if (group_target == nullptr || !prefer_selected) {
        return group_target != nullptr ? group_target : candidate;
    }
    return selected(candidate->id()) ? candidate : group_target;
}

}  // namespace velmor::ui
