#pragma once

// Changes of a layer tree's structure: taking a layer out, locating its
// slot, moving dragged layers to a drop target, bringing layers to the front
// or sending them to the back, reversing them, moving them out of their
// group and dissolving a group. Each works on a top-level list (index 0 the
// bottom of the stack, children held by value in the same order), moves
// whole layers with their subtrees and reports whether anything changed; a
// refusal changes nothing. Callers push the undo state and refresh; these
// functions only rearrange.
//
// Revisions: a list is reached through the mutable children accessor only
// when it changes, so the layers whose children change (and their
// ancestors) move their render and content revisions and every other layer
// keeps its own. Stateless free functions; one thread per tree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/model/layer.h"

namespace velmor {

// Where dropped layers go relative to the target row; any other stored value
// acts as `above`.
enum class LayerDropPosition : std::int32_t {
    into = 0,   // into the target group
    above = 1,  // just above the target
    below = 2,  // just below the target
};

// What the layers panel hands over after a drag.
struct LayerDropRequest {
    std::vector<std::uint64_t> layer_ids;         // dragged layers, top of the stack first
    std::optional<std::uint64_t> target_layer_id;  // empty: dropped on the empty area
    LayerDropPosition position = LayerDropPosition::above;
    bool copy = false;  // Alt was held at the drop: the layers are copied, not moved
};

// The list that holds a layer and the layer's index in it.
struct LayerLocation {
    std::vector<Layer>* siblings = nullptr;
    std::size_t index = 0;
};
struct ConstLayerLocation {
    const std::vector<Layer>* siblings = nullptr;
    std::size_t index = 0;
};

// (layer id, id of the enclosing layer) for every layer in tree order.
using LayerTreeSignature = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The layers that move as units: the given ids in their order, 0 and repeats
// dropped, without those that a listed layer encloses. Empty when any
// listed id is absent from the tree.
[[nodiscard]] std::vector<std::uint64_t> root_drop_layer_ids(const std::vector<Layer>& tree,
                                                             const std::vector<std::uint64_t>& ids);

// Moves the layer with the id (and its subtree) out of the list, or out of
// the group below it that holds it; the list itself is searched first, then
// each layer's children in index order. Empty when absent.
[[nodiscard]] std::optional<Layer> take_layer_from_tree(std::vector<Layer>& tree, std::uint64_t id) noexcept;

// The first slot in tree order holding the id. The read-only form moves no
// revision; the mutable form reaches the holding list through its
// ancestors' mutable accessors (their revisions move: the caller is about to
// change that list).
[[nodiscard]] std::optional<ConstLayerLocation> find_layer_location(const std::vector<Layer>& tree,
                                                                    std::uint64_t id) noexcept;
[[nodiscard]] std::optional<LayerLocation> find_layer_location(std::vector<Layer>& tree, std::uint64_t id);

// The layer that a clipped layer at `index` clips to: below it, clipped
// layers other than groups are skipped; the first other one is the base when
// it is a pixel layer or a group, else there is none. Null for index 0 or
// past the end.
[[nodiscard]] const Layer* effective_clip_base(const std::vector<Layer>& siblings, std::size_t index) noexcept;

// Top-level layers carry `parent_id` as their parent. Equal signatures mean
// the same tree shape.
[[nodiscard]] LayerTreeSignature layer_tree_signature(const std::vector<Layer>& tree, std::uint64_t parent_id);

// Moves the dragged layers (their roots, first listed highest) to the drop
// target: without a target to the bottom of the top level; `into` a group on
// top of its children; otherwise above or below the target (`into` a layer
// that is not a group acts as `above`). Refused, with the tree untouched:
// no dragged layer found, the target among the dragged layers or inside one,
// a target that is absent, and for a drop that carries an artboard a target
// that is not at the top level or an `into` onto a group.
bool move_layers_for_drop(std::vector<Layer>& tree, const LayerDropRequest& request);

// In every list, the listed layers move to its top (`to_front`) or bottom,
// as whole subtrees, keeping their relative order; the children of unlisted
// layers are arranged the same way. At the top level a bottom layer with the
// id `keeps_bottom` that is not listed keeps index 0. True when some order
// changed.
bool arrange_layers_to_end(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids, bool to_front,
                           std::optional<std::uint64_t> keeps_bottom);

// In every list, the listed layers (without `left_out`) exchange places
// pairwise from the outside in, the others staying where they are; the
// children of layers not taking part are processed the same way. True when
// some list had two or more.
bool reverse_layers(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids,
                    std::optional<std::uint64_t> left_out);

// Each listed layer that is a direct child of a group leaves it for the
// group's own list, directly above the group (`place_above`) or below it,
// listed siblings keeping their order; one level per call, emptied groups
// stay. Listed layers are not entered. True when a layer moved.
bool move_layers_out_of_folder(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids, bool place_above);

// Replaces the group by its children, in their order, at its place; the
// group's own settings are dropped. The former children's ids from the top
// down (empty for an empty group); none, with nothing changed, when the id
// is absent or not a group.
std::optional<std::vector<std::uint64_t>> ungroup_layer(std::vector<Layer>& tree, std::uint64_t id);

}  // namespace velmor
