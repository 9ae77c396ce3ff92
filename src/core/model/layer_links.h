#pragma once

// Link groups of a layer tree: layers sharing a non-zero link group move and
// copy together. A group that only one layer carries links nothing. Also the
// ids and groups a copy of layers takes in its document. Stateless free
// functions; one thread per tree.

#include <cstdint>
#include <map>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

// The layer's group, or 0 when it is absent, unlinked or alone in its group.
[[nodiscard]] std::uint32_t effective_link_group(const std::vector<Layer>& tree, std::uint64_t id);
// The ids (in their order) followed by every other layer sharing their
// effective groups, top of each list first.
[[nodiscard]] std::vector<std::uint64_t> with_linked_layer_ids(const std::vector<Layer>& tree,
                                                               std::vector<std::uint64_t> ids);
// The layer itself followed by the other members of its effective group,
// top of each list first; empty when it is absent, unlinked or alone.
[[nodiscard]] std::vector<std::uint64_t> linked_layer_ids(const std::vector<Layer>& tree, std::uint64_t id);
// With at least two listed layers found, every listed layer and every other
// member of their groups gets one group: the lowest of those groups, else the
// lowest number from 1 that no layer uses. True when a layer's group changed.
bool link_layers(std::vector<Layer>& tree, const std::vector<std::uint64_t>& ids);
// The listed layers leave their groups; groups left with one member dissolve.
bool unlink_layers(std::vector<Layer>& tree, const std::vector<std::uint64_t>& ids);
bool clear_single_member_link_groups(std::vector<Layer>& tree);

// The highest group number in the tree, 0 without links.
[[nodiscard]] std::uint32_t largest_link_group(const std::vector<Layer>& tree);
// Copies keep their links among themselves under numbers of their own:
// each group met gets `next` (then the one after) the first time, through
// `numbers`, in the layer and its descendants.
void separate_copied_link_groups(Layer& copy, std::map<std::uint32_t, std::uint32_t>& numbers, std::uint32_t& next);
// A copy of the layer whose own id and every descendant's id are new ids of
// the document, the layer first, then its children depth first.
[[nodiscard]] Layer clone_layer_with_fresh_ids(Document& document, const Layer& layer);

}  // namespace velmor
