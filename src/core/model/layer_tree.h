#pragma once

// Queries of a layer tree (a top-level list whose index 0 is the bottom of
// the stack) and the disclosure state of groups and effect lists kept in
// layer metadata. Stateless free functions. Tree order is depth first,
// siblings from index 0 upwards, each layer before its children.
//
// Queries walk the tree through read-only access only, so they move no
// revision, also when handed a mutable tree. The disclosure writers first
// collect what must change and then write it, so a tree whose stored state
// already matches is left untouched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/model/layer.h"

namespace velmor {

// What a sampling tool reads.
enum class SampleLayers : std::uint32_t {
    current = 0,                          // "current"
    current_and_below = 1,                // "currentAndBelow"
    all = 2,                              // "all"
    all_no_adjustments = 3,               // "allNoAdjustments"
    current_and_below_no_adjustments = 4, // "currentAndBelowNoAdjustments"
};

// Layers below `layer` at any depth; the layer itself does not count.
[[nodiscard]] std::size_t layer_descendant_count(const Layer& layer) noexcept;
// Appends the descendants' ids in tree order, without the layer's own.
void collect_layer_descendant_ids(const Layer& layer, std::vector<std::uint64_t>& ids);
// Layers at all levels.
[[nodiscard]] std::size_t layer_tree_count(const std::vector<Layer>& tree) noexcept;

// The layer to select by default, searched from the top of the stack: a
// visible drawable layer (pixel or text) whose locks, with those of its
// groups, leave image pixels editable; else such an adjustment layer; else
// the topmost drawable layer; else the topmost adjustment layer.
[[nodiscard]] std::optional<std::uint64_t> default_non_group_layer_id(const std::vector<Layer>& tree);
// The id of the one top-level layer when it has no children.
[[nodiscard]] std::optional<std::uint64_t> only_layer_id(const std::vector<Layer>& tree) noexcept;

// Inserts the id of every group at any depth.
void collect_layer_group_ids(const std::vector<Layer>& tree, std::set<std::uint64_t>& ids);

// Inserts the id of every group whose stored state is closed.
void collect_initially_collapsed_layer_groups(const std::vector<Layer>& tree, std::set<std::uint64_t>& ids);
// Stores "velmor.layer_group_expanded" for every group whose stored state
// differs from the wanted one (closed exactly when its id is in `collapsed`).
// Written through the metadata access that moves only the render revision.
void apply_layer_group_disclosure(std::vector<Layer>& tree, const std::set<std::uint64_t>& collapsed);

// From the stored "velmor.layer_fx_expanded" values: open effect lists, and
// closed smart filter lists of layers with smart filters.
void collect_initial_layer_fx_disclosure(const std::vector<Layer>& tree, std::set<std::uint64_t>& open_effects,
                                         std::set<std::uint64_t>& closed_smart_filters);
// Stores the wanted state of every layer with effects or smart filters whose
// stored value is absent or differs; render revision only.
void apply_layer_fx_disclosure(std::vector<Layer>& tree, const std::set<std::uint64_t>& open_effects,
                               const std::set<std::uint64_t>& closed_smart_filters);

// The first layer in tree order with the id, or null. The mutable overload
// walks read-only too and moves no revision.
[[nodiscard]] const Layer* find_layer_in_tree(const std::vector<Layer>& tree, std::uint64_t id) noexcept;
[[nodiscard]] Layer* find_layer_in_tree(std::vector<Layer>& tree, std::uint64_t id) noexcept;
// A child has the id or contains it; the layer's own id does not count.
[[nodiscard]] bool layer_contains_descendant(const Layer& layer, std::uint64_t id) noexcept;
// Appends the enclosing groups of the layer, innermost first. False, with
// nothing appended, when the id is absent.
bool collect_layer_ancestor_groups(const std::vector<Layer>& tree, std::uint64_t id,
                                   std::vector<std::uint64_t>& ancestors);
// The groups enclosing every listed layer; empty for an empty list or when
// any id is absent.
[[nodiscard]] std::set<std::uint64_t> layer_shared_ancestor_groups(const std::vector<Layer>& tree,
                                                                   const std::vector<std::uint64_t>& ids);

// The stored token; a value above 4 gives "all".
[[nodiscard]] std::string_view sample_layers_token(SampleLayers mode) noexcept;
// A known token (exact) decides; otherwise the older sample-all-layers
// switch: false gives current, true or absent gives all.
[[nodiscard]] SampleLayers sample_layers_from_settings(std::optional<std::string_view> token,
                                                       std::optional<bool> sample_all_layers) noexcept;
// The layers a sampled composite leaves out; none when no composite is
// sampled and the current layer alone is read.
[[nodiscard]] std::optional<std::vector<std::uint64_t>> sample_layers_excluded_ids(
    const std::vector<Layer>& tree, std::optional<std::uint64_t> current_layer_id, SampleLayers mode);

}  // namespace velmor
