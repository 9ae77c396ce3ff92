/*
 * Checks whether selected shape layers can be merged and performs the merge on the document.
 * combine_shape_candidates turns a selection into ids sorted bottom first, or a refusal code, and
 * combine_shape_layers relies on that order because the first id names the layer that survives.
 * The merge copies the bottom content, lets append_shape_groups add every other path under fresh
 * group numbers, and only then writes to the document, renders, and removes the merged layers. Two
 * small lookups supply the wording for refusals and undo steps.
 */
#include "core/vector/shape_combine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/vector/shape_layer_raster.h"

namespace velmor {

namespace {

ShapeCombineCandidates refused(std::uint8_t code) { return ShapeCombineCandidates{{}, code}; }

}  // namespace

std::string_view shape_combine_refusal_message(std::uint8_t refusal) noexcept {
    switch (refusal) {
    case kShapeCombineTooFew:
        return "Select two or more shape layers to combine";
    case kShapeCombineNotShape:
        return "Only editable shape layers can be combined";
    case kShapeCombineLocked:
        return "Shape layers are locked";
    case kShapeCombineNoPath:
        return "Fill layers without a path cannot be combined";
    case kShapeCombineOtherFolder:
        return "Shape layers must be in the same folder to combine";
    default:
        return {};
    }
}

std::string_view shape_combine_undo_label(PathCombineOp operation) noexcept {
    switch (operation) {
    case PathCombineOp::exclude:
        return "Exclude overlapping shapes";
    case PathCombineOp::unite:
        return "Unite shapes";
    case PathCombineOp::subtract:
        return "Subtract front shape";
    case PathCombineOp::intersect:
        return "Intersect shapes";
    }
    return {};
}

ShapeCombineCandidates combine_shape_candidates(const std::vector<Layer>& layers,
                                                const std::vector<std::uint64_t>& ids) {
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(layers, ids);
    if (roots.size() < 2) {
        return refused(kShapeCombineTooFew);
    }
    // The first accepted layer sets the folder. Later ones are compared by the address of their
    // sibling list, which is enough because the layer tree does not change during the check.
    const std::vector<Layer>* folder = nullptr;
    std::vector<std::pair<std::size_t, std::uint64_t>> slots;
    for (const std::uint64_t id : roots) {
        const std::optional<ConstLayerLocation> slot = find_layer_location(layers, id);
        if (!slot) {
            return refused(kShapeCombineNotShape);
        }
        const Layer& layer = (*slot->siblings)[slot->index];
        if (!layer_is_vector_shape(layer)) {
            return refused(kShapeCombineNotShape);
        }
        if (!vector_lock_reason(layer).empty() || layer_effectively_locks_image_pixels(layers, id) ||
            layer_is_effectively_locked(layers, id)) {
            return refused(kShapeCombineLocked);
        }
        if (layer.vector_shape()->path.empty()) {
            return refused(kShapeCombineNoPath);
        }
        if (folder == nullptr) {
            folder = slot->siblings;
        } else if (slot->siblings != folder) {
            return refused(kShapeCombineOtherFolder);
        }
        slots.emplace_back(slot->index, id);
    }
    // Pairs sort by sibling index first, which puts the bottom layer in front whatever the
    // selection order was. Id 9 at index 4 and id 7 at index 1 come out as 7, 9.
    std::sort(slots.begin(), slots.end());
    ShapeCombineCandidates result;
    for (const auto& [index, id] : slots) {
        result.layer_ids.push_back(id);
    }
    return result;
}

void append_shape_groups(VectorShapeContent& content, const VectorPath& path, PathCombineOp operation) {
    // One more than the largest group, counted wide: the path's own answer
    // saturates at the largest group and would merge a new group into it.
    std::int64_t next = 0;
    for (const PathSubpath& subpath : content.path.subpaths) {
        next = std::max(next, static_cast<std::int64_t>(subpath.shape_group) + 1);
    }
    // Maps each old group number to its new one in order of first appearance. With content groups
    // 0 and 2, next starts at 3, and incoming subpaths of groups 5, 5, 1 become 3, 3, 4.
    std::vector<std::pair<std::int32_t, std::int32_t>> renumbered;
    std::vector<PathSubpath> added;
    added.reserve(path.subpaths.size());
    for (const PathSubpath& subpath : path.subpaths) {
        auto found = std::find_if(renumbered.begin(), renumbered.end(),
                                  [&](const auto& entry) { return entry.first == subpath.shape_group; });
        if (found == renumbered.end()) {
            // Tested before the narrowing cast below, while next can still hold a value one past
            // the 32-bit maximum.
            if (next > std::numeric_limits<std::int32_t>::max()) {
                throw std::runtime_error("Too many vector shape groups");
            }
            renumbered.emplace_back(subpath.shape_group, static_cast<std::int32_t>(next++));
            found = renumbered.end() - 1;
        }
        PathSubpath copy = subpath;
        copy.shape_group = found->second;
        copy.operation = operation;
        added.push_back(std::move(copy));
    }
    // The content is first touched here, after the loop that can throw has built every new subpath
    // in `added`.
    content.parts.clear();
    content.path.subpaths.insert(content.path.subpaths.end(), std::make_move_iterator(added.begin()),
                                 std::make_move_iterator(added.end()));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> combine_shape_layers(
    Document& document, const std::vector<std::uint64_t>& requested, PathCombineOp operation) {
    // A repeated id would append its layer twice and could remove the
    // layer that holds the result.
    std::vector<std::uint64_t> unique;
    for (const std::uint64_t id : requested) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) {
            unique.push_back(id);
        }
    }
    const std::vector<std::uint64_t>& ids = unique;
    if (ids.size() < 2) {
        return std::nullopt;
    }
    // Lookups go through a const view and the merging works on a copy, so each early return below
    // leaves the document as it was.
    const Document& view = document;
    const Layer* bottom = view.find_layer(ids.front());
    if (bottom == nullptr || bottom->vector_shape() == nullptr) {
        return std::nullopt;
    }
    VectorShapeContent combined = *bottom->vector_shape();
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const Layer* layer = view.find_layer(ids[i]);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return std::nullopt;
        }
        append_shape_groups(combined, layer->vector_shape()->path, operation);
    }
    // The lookup cannot fail, since the const view has already found this id and nothing has been
    // removed since.
    Layer& target = *document.find_layer(ids.front());
    target.set_vector_shape(std::move(combined));
    target.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    mark_layer_vector_block_dirty(target);
    // The merged content has to be set on the layer before this call, because the render reads it
    // back from there.
    update_vector_shape_raster(target, Rect::from_size(document.width(), document.height()),
                               &document.metadata().pattern_store);
    std::uint64_t removed = 0;
    // Removal comes last because the other layers' paths had to be read first. `target` is not
    // used from here on, as removing siblings may move the layer it refers to.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        removed += document.remove_layer(ids[i]) ? 1 : 0;
    }
    return std::make_pair(ids.front(), removed);
}

}  // namespace velmor
