/*
 * Restructures a layer tree by moving Layer values between sibling vectors. Arranging, reversing
 * and moving out of groups pair a const look-ahead, which tells whether a branch holds work, with
 * a mutating pass that enters only such branches. A drop runs in phases: the roots and every
 * refusal are settled on the intact tree, then the roots are taken out, and only then is the
 * target's slot looked up, because taking layers out shifts indices. Pointers and slots into a
 * list hold only until that list, or one above it, changes.
 */
#include "core/model/layer_tree_rearrange.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/model/layer_tree.h"

namespace velmor {

namespace {

bool listed(const std::set<std::uint64_t>& ids, const Layer& layer) { return ids.count(layer.id()) != 0; }

// The child of `tree` that is the layer or holds it, read-only.
std::optional<std::size_t> branch_holding(const std::vector<Layer>& tree, std::uint64_t id) noexcept {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // The layer itself is tested before its subtree and branches in index order, so with a
        // repeated id the descent in find_layer_location ends at the first match in tree order.
        if (tree[i].id() == id || layer_contains_descendant(tree[i], id)) {
            return i;
        }
    }
    return std::nullopt;
}

// `met` takes every wanted id found, nested ones too, so the caller can tell an absent id from an
// enclosed one. `enclosed` is passed by value and so affects only the subtree below. With layer 7
// inside group 5 and both wanted, `met` becomes {5, 7} and `roots` {5}.
void walk_roots(const std::vector<Layer>& tree, const std::set<std::uint64_t>& wanted, bool enclosed,
                std::set<std::uint64_t>& met, std::set<std::uint64_t>& roots) {
    for (const Layer& layer : tree) {
        const bool is_wanted = listed(wanted, layer);
        if (is_wanted) {
            met.insert(layer.id());
            if (!enclosed) {
                roots.insert(layer.id());
            }
        }
        walk_roots(layer.children(), wanted, enclosed || is_wanted, met, roots);
    }
}

void append_signature(const std::vector<Layer>& tree, std::uint64_t parent_id, LayerTreeSignature& signature) {
    for (const Layer& layer : tree) {
        // The parent is written before its children, so sibling order shows in the order of the
        // pairs and nesting in their second value. Moving layer 7 out of group 5 to the top level
        // turns (7, 5) into (7, parent_id).
        signature.emplace_back(layer.id(), parent_id);
        append_signature(layer.children(), layer.id(), signature);
    }
}

// Inserts the layers, listed top first, at the index (clamped) so that the
// first listed ends up highest.
void insert_layers_bottom_to_top(std::vector<Layer>& siblings, std::size_t index, std::vector<Layer> layers) {
    index = std::min(index, siblings.size());
    // Index 0 is the bottom, so a list given top first has to be turned round: [9, 4] inserted at
    // index 2 puts 4 at index 2 and 9 at index 3.
    std::reverse(layers.begin(), layers.end());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(layers.begin()),
                    std::make_move_iterator(layers.end()));
}

LayerDropPosition known_position(LayerDropPosition position) noexcept {
    // An enum with a fixed underlying type can hold any value of that type, so a stored number
    // outside the three cases passes through the switch to the last return.
    switch (position) {
        case LayerDropPosition::into:
        case LayerDropPosition::above:
        case LayerDropPosition::below:
            return position;
    }
    return LayerDropPosition::above;
}

std::vector<std::uint64_t> order_of(const std::vector<Layer>& siblings) {
    std::vector<std::uint64_t> ids;
    ids.reserve(siblings.size());
    for (const Layer& layer : siblings) {
        ids.push_back(layer.id());
    }
    return ids;
}

// ---- arrange to one end

struct ArrangeRequest {
    // Borrowed from the caller, so a request must not outlive the call that built it.
    const std::set<std::uint64_t>& ids;
    bool to_front;
    std::optional<std::uint64_t> keeps_bottom;
};

// The first index that arranging may touch. With keeps_bottom 1 and layer 3 sent to the back, [1,
// 2, 3] becomes [1, 3, 2]. If layer 1 is listed too, it gives up its fixed place and takes part.
std::size_t arrange_start(const std::vector<Layer>& siblings, const ArrangeRequest& request, bool top_level) {
    if (top_level && request.keeps_bottom && !siblings.empty() && siblings.front().id() == *request.keeps_bottom &&
        !listed(request.ids, siblings.front())) {
        return 1;
    }
    return 0;
}

// Whether the layers of the list already stand where arranging puts them.
bool list_arranged(const std::vector<Layer>& siblings, const ArrangeRequest& request, bool top_level) {
    const auto first = siblings.begin() + static_cast<std::ptrdiff_t>(arrange_start(siblings, request, top_level));
    // The predicate is true for layers that belong in the lower part: unlisted ones when bringing
    // to the front, listed ones when sending to the back. A list with no listed layer, or with
    // nothing else, counts as arranged. arrange_list must use the same predicate.
    return std::is_partitioned(first, siblings.end(), [&](const Layer& layer) {
        return listed(request.ids, layer) != request.to_front;
    });
}

bool tree_arranged(const std::vector<Layer>& siblings, const ArrangeRequest& request, bool top_level) {
    if (!list_arranged(siblings, request, top_level)) {
        return false;
    }
    return std::all_of(siblings.begin(), siblings.end(), [&](const Layer& layer) {
        // A listed layer travels as a whole, so its children are not examined. Passing false keeps
        // `keeps_bottom` from applying in nested lists.
        return listed(request.ids, layer) || tree_arranged(layer.children(), request, false);
    });
}

bool arrange_list(std::vector<Layer>& siblings, const ArrangeRequest& request, bool top_level) {
    bool changed = false;
    for (Layer& layer : siblings) {
        // The const view lets the test read the children without moving a revision; only a branch
        // with work to do is then opened through the mutable accessor.
        if (!listed(request.ids, layer) && !tree_arranged(std::as_const(layer).children(), request, false)) {
            // The recursive call stands first in the expression, since `||` would skip it once
            // `changed` is true and leave later branches unarranged.
            changed = arrange_list(layer.children(), request, false) || changed;
        }
    }
    if (!list_arranged(siblings, request, top_level)) {
        const std::vector<std::uint64_t> before = order_of(siblings);
        const auto first = siblings.begin() + static_cast<std::ptrdiff_t>(arrange_start(siblings, request, top_level));
        // The stable form keeps the relative order within both parts: bringing 1 and 3 of [1, 2,
        // 3, 4] to the front gives [2, 4, 1, 3].
        std::stable_partition(first, siblings.end(), [&](const Layer& layer) {
            return listed(request.ids, layer) != request.to_front;
        });
        changed = changed || order_of(siblings) != before;
    }
    return changed;
}

// ---- reverse

struct ReverseRequest {
    const std::set<std::uint64_t>& ids;
    std::optional<std::uint64_t> left_out;
};

bool takes_part(const ReverseRequest& request, const Layer& layer) {
    // A listed layer that is left out is treated like an unlisted one: it keeps its place, and its
    // children are still processed.
    return listed(request.ids, layer) && (!request.left_out || layer.id() != *request.left_out);
}

bool reverses_anything(const std::vector<Layer>& siblings, const ReverseRequest& request) {
    std::size_t taking_part = 0;
    for (const Layer& layer : siblings) {
        if (takes_part(request, layer)) {
            ++taking_part;
        } else if (reverses_anything(layer.children(), request)) {
            return true;
        }
    }
    // One layer has no partner to exchange with, so a list needs two. Children of layers taking
    // part are not looked at, just as reverse_list does not enter them.
    return taking_part >= 2;
}

bool reverse_list(std::vector<Layer>& siblings, const ReverseRequest& request) {
    bool changed = false;
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (takes_part(request, siblings[i])) {
            indices.push_back(i);
        } else if (reverses_anything(std::as_const(siblings[i]).children(), request)) {
            changed = reverse_list(siblings[i].children(), request) || changed;
        }
    }
    if (indices.size() >= 2) {
        // Walks inwards from both ends of the collected indices. Layers taking part at 0, 2 and 3
        // of [a, b, c, d] give [d, b, c, a]; with an odd number the middle one stays. The size
        // test above keeps `high` from wrapping below zero.
        for (std::size_t low = 0, high = indices.size() - 1; low < high; ++low, --high) {
            std::swap(siblings[indices[low]], siblings[indices[high]]);
        }
        changed = true;
    }
    return changed;
}

// ---- move out of the group

bool has_listed_child(const Layer& layer, const std::set<std::uint64_t>& ids) {
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [&](const Layer& child) { return listed(ids, child); });
}

bool moves_anything_out(const std::vector<Layer>& siblings, const std::set<std::uint64_t>& ids) {
    // Has to accept the same branches as move_out_of_groups_in: listed layers are not entered, and
    // children of layers that are not groups are not searched.
    return std::any_of(siblings.begin(), siblings.end(), [&](const Layer& layer) {
        return !listed(ids, layer) && layer.kind() == LayerKind::group &&
               (has_listed_child(layer, ids) || moves_anything_out(layer.children(), ids));
    });
}

bool move_out_of_groups_in(std::vector<Layer>& siblings, const std::set<std::uint64_t>& ids, bool place_above) {
    bool changed = false;
    std::size_t i = 0;
    // Uses an index rather than iterators because the insertion below can reallocate `siblings`.
    while (i < siblings.size()) {
        const Layer& current = siblings[i];
        if (listed(ids, current) || current.kind() != LayerKind::group) {
            ++i;
            continue;
        }
        if (!has_listed_child(current, ids)) {
            if (moves_anything_out(current.children(), ids)) {
                changed = move_out_of_groups_in(siblings[i].children(), ids, place_above) || changed;
            }
            ++i;
            continue;
        }
        std::vector<Layer>& children = siblings[i].children();
        std::vector<Layer> moved;
        std::vector<Layer> kept;
        // Splits the children in order, so both parts keep their sequence. The old list holds
        // moved-from layers until it is replaced by `kept`.
        for (Layer& child : children) {
            (listed(ids, child) ? moved : kept).push_back(std::move(child));
        }
        children = std::move(kept);
        // Runs after the split, so a layer released by a nested group lands in `children` and is
        // not carried out a second level. It must also precede the insertion below, which can
        // invalidate the `children` reference.
        if (moves_anything_out(std::as_const(children), ids)) {
            move_out_of_groups_in(children, ids, place_above);
        }
        const std::size_t count = moved.size();
        const std::size_t at = place_above ? i + 1 : i;
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(moved.begin()),
                        std::make_move_iterator(moved.end()));
        // Steps past the group and the released layers, so these are not visited again. With the
        // group at 2 and three layers moved, they fill 3 to 5 above it, or 2 to 4 with the group
        // now at 5; both cases go on at 6.
        i += count + 1;
        changed = true;
    }
    return changed;
}

}  // namespace

std::vector<std::uint64_t> root_drop_layer_ids(const std::vector<Layer>& tree, const std::vector<std::uint64_t>& ids) {
    std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    // Id 0 is ignored here; left in, it could count as an absent id and empty the whole result.
    wanted.erase(0);
    std::set<std::uint64_t> met;
    std::set<std::uint64_t> roots;
    walk_roots(tree, wanted, false, met, roots);
    if (met.size() != wanted.size()) {
        return {};
    }
    std::vector<std::uint64_t> result;
    std::set<std::uint64_t> taken;
    for (const std::uint64_t id : ids) {
        // Looping over `ids` keeps the caller's order, and the insert result drops repeats: [7, 0,
        // 7, 3] with 7 and 3 both roots gives [7, 3].
        if (roots.count(id) != 0 && taken.insert(id).second) {
            result.push_back(id);
        }
    }
    return result;
}

std::optional<Layer> take_layer_from_tree(std::vector<Layer>& tree, std::uint64_t id) noexcept {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].id() == id) {
            // The layer is moved out first, then its hollow element is erased, which shifts the
            // later siblings down by one.
            Layer taken = std::move(tree[i]);
            tree.erase(tree.begin() + static_cast<std::ptrdiff_t>(i));
            return taken;
        }
    }
    for (Layer& layer : tree) {
        // Only the branch that holds the layer is reached mutably.
        if (layer_contains_descendant(layer, id)) {
            return take_layer_from_tree(layer.children(), id);
        }
    }
    return std::nullopt;
}

std::optional<ConstLayerLocation> find_layer_location(const std::vector<Layer>& tree, std::uint64_t id) noexcept {
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].id() == id) {
            return ConstLayerLocation{&tree, i};
        }
        if (auto inner = find_layer_location(tree[i].children(), id)) {
            return inner;
        }
    }
    return std::nullopt;
}

std::optional<LayerLocation> find_layer_location(std::vector<Layer>& tree, std::uint64_t id) {
    std::vector<Layer>* siblings = &tree;
    while (true) {
        // Each level is searched through the const view, and only the list on the path to the
        // layer is opened mutably. The found layer's own children stay unopened.
        const std::optional<std::size_t> branch = branch_holding(std::as_const(*siblings), id);
        if (!branch) {
            return std::nullopt;
        }
        if ((*siblings)[*branch].id() == id) {
            return LayerLocation{siblings, *branch};
        }
        siblings = &(*siblings)[*branch].children();
    }
}

const Layer* effective_clip_base(const std::vector<Layer>& siblings, std::size_t index) noexcept {
    if (index == 0 || index >= siblings.size()) {
        return nullptr;
    }
    // The condition tests and then decrements, so the scan runs from index - 1 down to 0. For a
    // pixel layer with two clipped layers above it, index 2 skips index 1 and returns the layer at
    // 0.
    for (std::size_t i = index; i-- > 0;) {
        const Layer& below = siblings[i];
        if (below.clipped() && below.kind() != LayerKind::group) {
            continue;
        }
        return below.kind() == LayerKind::pixel || below.kind() == LayerKind::group ? &below : nullptr;
    }
    return nullptr;
}

LayerTreeSignature layer_tree_signature(const std::vector<Layer>& tree, std::uint64_t parent_id) {
    LayerTreeSignature signature;
    append_signature(tree, parent_id, signature);
    return signature;
}

bool move_layers_for_drop(std::vector<Layer>& tree, const LayerDropRequest& request) {
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(tree, request.layer_ids);
    if (roots.empty()) {
        return false;
    }
    const LayerDropPosition position = known_position(request.position);
    const Layer* target = nullptr;
    if (request.target_layer_id) {
        target = find_layer_in_tree(std::as_const(tree), *request.target_layer_id);
        if (target == nullptr) {
            return false;
        }
        for (const std::uint64_t id : roots) {
            const Layer* root = find_layer_in_tree(std::as_const(tree), id);
            // The root lookup cannot give null, since root_drop_layer_ids returns only ids it met
            // in this tree.
            if (id == target->id() || layer_contains_descendant(*root, target->id())) {
                return false;
            }
        }
        const bool carries_artboard = std::any_of(roots.begin(), roots.end(), [&](std::uint64_t id) {
            return layer_is_artboard(*find_layer_in_tree(std::as_const(tree), id));
        });
        if (carries_artboard) {
            const bool top_level = std::any_of(tree.begin(), tree.end(),
                                               [&](const Layer& layer) { return layer.id() == target->id(); });
            // An `into` on a layer that is not a group passes, because it ends up as a drop above
            // that layer at the top level.
            if (!top_level || (position == LayerDropPosition::into && target->kind() == LayerKind::group)) {
                return false;
            }
        }
    }
    const bool into_group = target != nullptr && position == LayerDropPosition::into &&
                            target->kind() == LayerKind::group;
    // The id is copied because taking layers out can shift the target, after which the `target`
    // pointer may no longer refer to it. `into_group` is settled beforehand for the same reason.
    const std::optional<std::uint64_t> target_id =
        target != nullptr ? std::optional<std::uint64_t>(target->id()) : std::nullopt;

    std::vector<Layer> moving;
    moving.reserve(roots.size());
    for (const std::uint64_t id : roots) {
        // No root encloses another, so taking one out does not carry off the next.
        if (std::optional<Layer> taken = take_layer_from_tree(tree, id)) {
            moving.push_back(std::move(*taken));
        }
    }
    if (!target_id) {
        insert_layers_bottom_to_top(tree, 0, std::move(moving));
    } else if (into_group) {
        std::vector<Layer>& children = find_layer_in_tree(tree, *target_id)->children();
        insert_layers_bottom_to_top(children, children.size(), std::move(moving));
    } else {
        // Looked up after the removal so that the index fits the shortened list. Dropping 1 above
        // 3 in [1, 2, 3, 4] leaves [2, 3, 4], finds 3 at index 1 and inserts at 2, giving [2, 3,
        // 1, 4].
        const std::optional<LayerLocation> slot = find_layer_location(tree, *target_id);
        const std::size_t index = position == LayerDropPosition::below ? slot->index : slot->index + 1;
        insert_layers_bottom_to_top(*slot->siblings, index, std::move(moving));
    }
    return true;
}

bool arrange_layers_to_end(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids, bool to_front,
                           std::optional<std::uint64_t> keeps_bottom) {
    const ArrangeRequest request{ids, to_front, keeps_bottom};
    return arrange_list(tree, request, true);
}

bool reverse_layers(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids,
                    std::optional<std::uint64_t> left_out) {
    return reverse_list(tree, ReverseRequest{ids, left_out});
}

bool move_layers_out_of_folder(std::vector<Layer>& tree, const std::set<std::uint64_t>& ids, bool place_above) {
    return move_out_of_groups_in(tree, ids, place_above);
}

std::optional<std::vector<std::uint64_t>> ungroup_layer(std::vector<Layer>& tree, std::uint64_t id) {
    // A const lookup comes first so that an absent id or a layer that is not a group moves no
    // revision.
    const std::optional<ConstLayerLocation> found = find_layer_location(std::as_const(tree), id);
    if (!found || (*found->siblings)[found->index].kind() != LayerKind::group) {
        return std::nullopt;
    }
    const std::optional<LayerLocation> slot = find_layer_location(tree, id);
    std::vector<Layer>& siblings = *slot->siblings;
    // The group owns its children, so they are moved out before it is erased. Ungrouping G with
    // children [2, 3] in [1, G, 4] gives [1, 2, 3, 4] and returns {3, 2}.
    std::vector<Layer> children = std::move(siblings[slot->index].children());
    std::vector<std::uint64_t> released;
    released.reserve(children.size());
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        released.push_back(child->id());
    }
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(slot->index));
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(slot->index),
                    std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
    return released;
}

}  // namespace velmor
