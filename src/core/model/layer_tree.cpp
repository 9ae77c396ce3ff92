/*
 * Answers questions about a layer tree by recursive walks: counts, ids, ancestors, the layer to
 * select by default and the layers to leave out of sampling. Among siblings a higher index lies
 * higher in the stack, and the default choice and the sampling exclusions rest on that order.
 * Disclosure state makes a round trip: the collect functions read the stored flags into id sets,
 * and the apply functions compare such sets with the layers and write just the differences.
 * Reading goes through const access, so a pass that finds no difference leaves the layers
 * untouched.
 */
#include "core/model/layer_tree.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "core/model/layer_locks.h"

namespace velmor {

namespace {

constexpr const char* kGroupExpandedKey = "velmor.layer_group_expanded";
constexpr const char* kFxExpandedKey = "velmor.layer_fx_expanded";

// The position of a token is the numeric value of its SampleLayers mode, used in both directions
// below, so the order here must follow the enum.
constexpr std::array<std::string_view, 5> kSampleLayersTokens{
    "current", "currentAndBelow", "all", "allNoAdjustments", "currentAndBelowNoAdjustments",
};

// First to fourth choice of default_non_group_layer_id.
using DefaultSlots = std::array<std::optional<std::uint64_t>, 4>;

// Walks from the topmost sibling down, each layer before its children, and lets the first match
// keep a slot. Slot 0 takes an editable pixel or text layer, 1 an editable adjustment, 2 a pixel
// or text layer in whatever state, 3 likewise an adjustment. Visibility and locks are inherited: a
// layer inside a hidden or pixel-locked group is not editable even when its own flags are clear.
void fill_default_slots(const std::vector<Layer>& siblings, bool enclosing_visible, std::uint32_t enclosing_locks,
                        DefaultSlots& slots) {
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        const Layer& layer = *it;
        const bool visible = enclosing_visible && layer.visible();
        const std::uint32_t locks = enclosing_locks | layer.lock_flags();
        const bool editable = visible && (locks & kLayerLockImagePixels) == 0;
        const auto fill = [&](std::size_t slot) {
            if (!slots[slot]) {
                slots[slot] = layer.id();
            }
        };
        if (layer.kind() == LayerKind::pixel || layer.kind() == LayerKind::text || layer_is_text(layer)) {
            if (editable) {
                fill(0);
            }
            fill(2);
        } else if (layer.kind() == LayerKind::adjustment) {
            if (editable) {
                fill(1);
            }
            fill(3);
        }
        // Runs for layers of all kinds, groups included; a group fills no slot for being a group
        // but passes its state down.
        fill_default_slots(layer.children(), visible, locks, slots);
    }
}

void collect_collapsed_groups(const std::vector<Layer>& tree, std::set<std::uint64_t>& ids) {
    for (const Layer& layer : tree) {
        if (layer.kind() == LayerKind::group && !layer_group_expanded(layer)) {
            ids.insert(layer.id());
        }
        collect_collapsed_groups(layer.children(), ids);
    }
}

// Layers whose disclosure value must be written, with the value.
using DisclosureChanges = std::vector<std::pair<std::uint64_t, bool>>;

// Records only the groups whose state differs from the wanted one. A group whose id is not in the
// set is wanted open, so an empty set opens them all.
void list_group_disclosure_changes(const std::vector<Layer>& tree, const std::set<std::uint64_t>& collapsed,
                                   DisclosureChanges& changes) {
    for (const Layer& layer : tree) {
        if (layer.kind() == LayerKind::group) {
            const bool wanted = collapsed.count(layer.id()) == 0;
            if (wanted != layer_group_expanded(layer)) {
                changes.emplace_back(layer.id(), wanted);
            }
        }
        list_group_disclosure_changes(layer.children(), collapsed, changes);
    }
}

void list_fx_disclosure_changes(const std::vector<Layer>& tree, const std::set<std::uint64_t>& open_effects,
                                const std::set<std::uint64_t>& closed_smart_filters, DisclosureChanges& changes) {
    for (const Layer& layer : tree) {
        // Disabled effects count too, so a layer with nothing but switched-off effects still gets
        // a disclosure value.
        const bool has_effects = layer.layer_style().effect_count() > 0;
        const bool has_smart_filters = layer.smart_filter_stack() != nullptr;
        if (has_effects || has_smart_filters) {
            // The defaults differ: smart filters are open unless listed as closed, effects are
            // closed unless listed as open. A layer with both is open if either part asks for it,
            // so an id found in both sets gives true.
            const bool wanted = has_smart_filters
                                    ? (has_effects && open_effects.count(layer.id()) != 0) ||
                                          closed_smart_filters.count(layer.id()) == 0
                                    : open_effects.count(layer.id()) != 0;
            // Comparing optionals makes a layer without a stored value differ from true and from
            // false alike, so its value is written the first time.
            if (layer_fx_expanded(layer) != std::optional<bool>(wanted)) {
                changes.emplace_back(layer.id(), wanted);
            }
        }
        list_fx_disclosure_changes(layer.children(), open_effects, closed_smart_filters, changes);
    }
}

// Runs after the listing walk has ended, so mutable access reaches just the layers that change. An
// id that is not in the tree is skipped.
void write_disclosure(std::vector<Layer>& tree, const DisclosureChanges& changes, const char* key) {
    for (const auto& [id, open] : changes) {
        if (Layer* layer = find_layer_in_tree(tree, id)) {
            layer->metadata_without_content_bump().insert_or_assign(key, std::string(open ? "true" : "false"));
        }
    }
}

void collect_initial_fx(const std::vector<Layer>& tree, std::set<std::uint64_t>& open_effects,
                        std::set<std::uint64_t>& closed_smart_filters) {
    for (const Layer& layer : tree) {
        // A layer without a stored value enters neither set. A stored false matters only with
        // smart filters, because effects are closed by default.
        if (const std::optional<bool> expanded = layer_fx_expanded(layer)) {
            if (*expanded) {
                open_effects.insert(layer.id());
            } else if (layer.smart_filter_stack() != nullptr) {
                closed_smart_filters.insert(layer.id());
            }
        }
        collect_initial_fx(layer.children(), open_effects, closed_smart_filters);
    }
}

// Appends, at each level on the way out, the ids of the siblings above the
// one that is or holds the layer (not their descendants).
bool collect_layers_above(const std::vector<Layer>& tree, std::uint64_t id, std::vector<std::uint64_t>& ids) {
    // For the roots 1, group 2 holding 3, 4 and 5, and 6 on top, asking for 3 appends 4 and 5 at
    // the inner level and then 6 at the outer one. Group 2 itself is not listed, since it holds
    // the layer. When the id is not found, nothing is appended.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].id() == id || collect_layers_above(tree[i].children(), id, ids)) {
            for (std::size_t above = i + 1; above < tree.size(); ++above) {
                ids.push_back(tree[above].id());
            }
            return true;
        }
    }
    return false;
}

void collect_adjustment_layer_ids(const std::vector<Layer>& tree, std::vector<std::uint64_t>& ids) {
    for (const Layer& layer : tree) {
        if (layer.kind() == LayerKind::adjustment) {
            ids.push_back(layer.id());
        }
        collect_adjustment_layer_ids(layer.children(), ids);
    }
}

}  // namespace

// Does not count the layer itself: a group holding one pixel layer and one empty group gives 2.
std::size_t layer_descendant_count(const Layer& layer) noexcept {
    std::size_t count = layer.children().size();
    for (const Layer& child : layer.children()) {
        count += layer_descendant_count(child);
    }
    return count;
}

// Appends without clearing, each child ahead of its own descendants: children 3 and group 4
// holding 5 give 3, 4, 5.
void collect_layer_descendant_ids(const Layer& layer, std::vector<std::uint64_t>& ids) {
    for (const Layer& child : layer.children()) {
        ids.push_back(child.id());
        collect_layer_descendant_ids(child, ids);
    }
}

std::size_t layer_tree_count(const std::vector<Layer>& tree) noexcept {
    std::size_t count = tree.size();
    for (const Layer& layer : tree) {
        count += layer_tree_count(layer.children());
    }
    return count;
}

// Takes the first filled slot. With a hidden pixel layer 7 above a visible, unlocked adjustment 5,
// slot 1 holds 5 and slot 2 holds 7, so the editable adjustment wins. A tree of nothing but groups
// gives no id.
std::optional<std::uint64_t> default_non_group_layer_id(const std::vector<Layer>& tree) {
    DefaultSlots slots;
    fill_default_slots(tree, true, 0, slots);
    for (const std::optional<std::uint64_t>& slot : slots) {
        if (slot) {
            return slot;
        }
    }
    return std::nullopt;
}

// A lone group without children qualifies as well, as the kind is not tested.
std::optional<std::uint64_t> only_layer_id(const std::vector<Layer>& tree) noexcept {
    if (tree.size() == 1 && tree.front().children().empty()) {
        return tree.front().id();
    }
    return std::nullopt;
}

void collect_layer_group_ids(const std::vector<Layer>& tree, std::set<std::uint64_t>& ids) {
    for (const Layer& layer : tree) {
        if (layer.kind() == LayerKind::group) {
            ids.insert(layer.id());
        }
        collect_layer_group_ids(layer.children(), ids);
    }
}

void collect_initially_collapsed_layer_groups(const std::vector<Layer>& tree, std::set<std::uint64_t>& ids) {
    collect_collapsed_groups(tree, ids);
}

void apply_layer_group_disclosure(std::vector<Layer>& tree, const std::set<std::uint64_t>& collapsed) {
    DisclosureChanges changes;
    list_group_disclosure_changes(tree, collapsed, changes);
    write_disclosure(tree, changes, kGroupExpandedKey);
}

void collect_initial_layer_fx_disclosure(const std::vector<Layer>& tree, std::set<std::uint64_t>& open_effects,
                                         std::set<std::uint64_t>& closed_smart_filters) {
    collect_initial_fx(tree, open_effects, closed_smart_filters);
}

void apply_layer_fx_disclosure(std::vector<Layer>& tree, const std::set<std::uint64_t>& open_effects,
                               const std::set<std::uint64_t>& closed_smart_filters) {
    DisclosureChanges changes;
    list_fx_disclosure_changes(tree, open_effects, closed_smart_filters, changes);
    write_disclosure(tree, changes, kFxExpandedKey);
}

// Depth-first, returning the first match or null. The pointer leads into the tree's own vectors,
// so inserting or removing siblings can invalidate it.
const Layer* find_layer_in_tree(const std::vector<Layer>& tree, std::uint64_t id) noexcept {
    for (const Layer& layer : tree) {
        if (layer.id() == id) {
            return &layer;
        }
        if (const Layer* found = find_layer_in_tree(layer.children(), id)) {
            return found;
        }
    }
    return nullptr;
}

Layer* find_layer_in_tree(std::vector<Layer>& tree, std::uint64_t id) noexcept {
    // Walking through the mutable children accessor would move the revisions
    // of every layer passed; the const walk finds the same layer.
    return const_cast<Layer*>(find_layer_in_tree(std::as_const(tree), id));
}

// The layer itself is not tested, so its own id gives false unless a descendant carries it.
bool layer_contains_descendant(const Layer& layer, std::uint64_t id) noexcept {
    return std::any_of(layer.children().begin(), layer.children().end(), [id](const Layer& child) {
        return child.id() == id || layer_contains_descendant(child, id);
    });
}

bool collect_layer_ancestor_groups(const std::vector<Layer>& tree, std::uint64_t id,
                                   std::vector<std::uint64_t>& ancestors) {
    for (const Layer& layer : tree) {
        if (layer.id() == id) {
            return true;
        }
        if (collect_layer_ancestor_groups(layer.children(), id, ancestors)) {
            // Ids are appended while the recursion unwinds, so the innermost group comes first:
            // layer 7 in group 2 in group 1 gives 2, 1. The sought layer is not listed even if it
            // is a group, and a failed search appends nothing.
            if (layer.kind() == LayerKind::group) {
                ancestors.push_back(layer.id());
            }
            return true;
        }
    }
    return false;
}

// Intersects the ancestor sets one id at a time: ancestors {1, 2} for one layer and {1} for
// another leave {1}. An empty id list gives an empty set, and so does a single id that is not in
// the tree.
std::set<std::uint64_t> layer_shared_ancestor_groups(const std::vector<Layer>& tree,
                                                     const std::vector<std::uint64_t>& ids) {
    std::set<std::uint64_t> shared;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::vector<std::uint64_t> ancestors;
        if (!collect_layer_ancestor_groups(tree, ids[i], ancestors)) {
            return {};
        }
        std::set<std::uint64_t> these(ancestors.begin(), ancestors.end());
        // The first set has to seed the result, because intersecting with the empty start value
        // would stay empty.
        if (i == 0) {
            shared = std::move(these);
            continue;
        }
        std::set<std::uint64_t> both;
        std::set_intersection(shared.begin(), shared.end(), these.begin(), these.end(),
                              std::inserter(both, both.end()));
        shared = std::move(both);
    }
    return shared;
}

std::string_view sample_layers_token(SampleLayers mode) noexcept {
    // The unsigned cast turns a negative value into a large one, so a single comparison catches
    // both ends of the range and falls back to "all".
    const auto index = static_cast<std::uint32_t>(mode);
    return index < kSampleLayersTokens.size() ? kSampleLayersTokens[index]
                                              : kSampleLayersTokens[static_cast<std::size_t>(SampleLayers::all)];
}

// A recognised token wins over the boolean. An unknown or absent token leaves the choice to the
// boolean, where just an explicit false selects the current layer; true or absent gives all.
SampleLayers sample_layers_from_settings(std::optional<std::string_view> token,
                                         std::optional<bool> sample_all_layers) noexcept {
    if (token) {
        for (std::size_t i = 0; i < kSampleLayersTokens.size(); ++i) {
            if (kSampleLayersTokens[i] == *token) {
                return static_cast<SampleLayers>(i);
            }
        }
    }
    if (sample_all_layers && !*sample_all_layers) {
        return SampleLayers::current;
    }
    return SampleLayers::all;
}

// Callers must tell an empty list, which excludes nothing, from no value, which means that no
// exclusion list applies: the mode is current, or the current layer is unset or not in the tree.
std::optional<std::vector<std::uint64_t>> sample_layers_excluded_ids(const std::vector<Layer>& tree,
                                                                     std::optional<std::uint64_t> current_layer_id,
                                                                     SampleLayers mode) {
    switch (mode) {
    case SampleLayers::all:
        return std::vector<std::uint64_t>{};
    case SampleLayers::all_no_adjustments: {
        std::vector<std::uint64_t> ids;
        collect_adjustment_layer_ids(tree, ids);
        return ids;
    }
    case SampleLayers::current_and_below:
    case SampleLayers::current_and_below_no_adjustments: {
        if (!current_layer_id) {
            return std::nullopt;
        }
        std::vector<std::uint64_t> ids;
        if (!collect_layers_above(tree, *current_layer_id, ids)) {
            return std::nullopt;
        }
        if (mode == SampleLayers::current_and_below_no_adjustments) {
            // Adds the adjustments of the whole tree, so one that also lies above the current
            // layer can occur twice in the list.
            collect_adjustment_layer_ids(tree, ids);
        }
        return ids;
    }
    case SampleLayers::current:
        break;
    }
    return std::nullopt;
}

}  // namespace velmor
