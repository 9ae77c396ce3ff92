/*
 * Answers which layers are linked and rewrites link groups across a layer tree. Queries count the
 * members of each group first, because a group with a single member counts as no link. The editing
 * functions decide the new group of a layer in a callback and hand it to regroup, which writes
 * just the differences, so untouched branches keep their revisions. The copy helpers at the end
 * give duplicated layers new ids and new group numbers.
 */
#include "core/model/layer_links.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "core/model/layer_tree.h"

namespace velmor {

namespace {

void count_groups(const std::vector<Layer>& layers, std::map<std::uint32_t, int>& counts) {
    for (const Layer& layer : layers) {
        if (layer.link_group() != 0) {
            ++counts[layer.link_group()];
        }
        count_groups(layer.children(), counts);
    }
}

using GroupFor = std::function<std::uint32_t(const Layer&)>;

// A read-only rehearsal of regroup: it stops at the first layer whose wanted group differs. The
// callback therefore runs several times for one layer and must give the same answer each time.
[[nodiscard]] bool regroup_needed(const std::vector<Layer>& layers, const GroupFor& group_for) {
    for (const Layer& layer : layers) {
        if (group_for(layer) != layer.link_group() || regroup_needed(layer.children(), group_for)) {
            return true;
        }
    }
    return false;
}

// Layers whose group changes (and their ancestors) are reached through the
// mutable accessors; the others keep their revisions.
bool regroup(std::vector<Layer>& layers, const GroupFor& group_for) {
    bool changed = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Mutable access alone would move revisions, so the comparison goes through a const view.
        const Layer& layer = std::as_const(layers)[i];
        const std::uint32_t wanted = group_for(layer);
        const bool inside = regroup_needed(layer.children(), group_for);
        if (wanted != layer.link_group()) {
            layers[i].set_link_group(wanted);
            changed = true;
        }
        if (inside) {
            // The recursive call stands before the ||, since a true `changed` on the left would
            // skip the children.
            changed = regroup(layers[i].children(), group_for) || changed;
        }
    }
    return changed;
}

}  // namespace

std::uint32_t effective_link_group(const std::vector<Layer>& tree, std::uint64_t id) {
    const Layer* layer = find_layer_in_tree(tree, id);
    if (layer == nullptr || layer->link_group() == 0) {
        return 0;
    }
    std::map<std::uint32_t, int> counts;
    count_groups(tree, counts);
    // The layer itself is among those counted, so a real link needs a count of 2 or more.
    return counts[layer->link_group()] > 1 ? layer->link_group() : 0;
}

std::vector<std::uint64_t> with_linked_layer_ids(const std::vector<Layer>& tree, std::vector<std::uint64_t> ids) {
    std::set<std::uint32_t> groups;
    for (const std::uint64_t id : ids) {
        if (const std::uint32_t group = effective_link_group(tree, id); group != 0) {
            groups.insert(group);
        }
    }
    if (groups.empty()) {
        return ids;
    }
    std::set<std::uint64_t> listed(ids.begin(), ids.end());
    const std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            // Group 0 never enters `groups`, so unlinked layers do not match. The insert fails for
            // ids already listed, which keeps them from being appended again: with ids {1} and
            // layers 1 and 3 in group 5, the result is {1, 3}.
            if (groups.contains(it->link_group()) && listed.insert(it->id()).second) {
                ids.push_back(it->id());
            }
            walk(it->children());
        }
    };
    walk(tree);
    return ids;
}

std::vector<std::uint64_t> linked_layer_ids(const std::vector<Layer>& tree, std::uint64_t id) {
    if (effective_link_group(tree, id) == 0) {
        return {};
    }
    return with_linked_layer_ids(tree, {id});
}

bool link_layers(std::vector<Layer>& tree, const std::vector<std::uint64_t>& ids) {
    std::set<std::uint64_t> listed;
    std::set<std::uint32_t> groups;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = find_layer_in_tree(tree, id)) {
            listed.insert(id);
            if (layer->link_group() != 0) {
                groups.insert(layer->link_group());
            }
        }
    }
    // Counts distinct ids that exist in the tree; a repeated or unknown id does not help to reach
    // two.
    if (listed.size() < 2) {
        return false;
    }
    std::uint32_t target = 0;
    if (!groups.empty()) {
        // The set is ordered, so its first element is the lowest: listed layers in groups 4 and 2
        // merge into 2, and unlisted members of 4 follow.
        target = *groups.begin();
    } else {
        std::map<std::uint32_t, int> used;
        count_groups(tree, used);
        target = 1;
        // With groups 1, 2 and 4 in use this stops at 3.
        while (used.contains(target)) {
            ++target;
        }
    }
    return regroup(tree, [&](const Layer& layer) {
        return listed.contains(layer.id()) || groups.contains(layer.link_group()) ? target : layer.link_group();
    });
}

bool unlink_layers(std::vector<Layer>& tree, const std::vector<std::uint64_t>& ids) {
    const std::set<std::uint64_t> listed(ids.begin(), ids.end());
    const bool changed =
        regroup(tree, [&](const Layer& layer) { return listed.contains(layer.id()) ? 0u : layer.link_group(); });
    // The clean-up is the left operand so that it runs even when the first step changed something.
    // Unlinking one layer of a pair leaves its partner alone, and the partner then drops to 0
    // here.
    return clear_single_member_link_groups(tree) || changed;
}

bool clear_single_member_link_groups(std::vector<Layer>& tree) {
    std::map<std::uint32_t, int> counts;
    count_groups(tree, counts);
    // The counts are a snapshot taken before any write, so groups cleared during the walk do not
    // affect later decisions.
    return regroup(tree, [&](const Layer& layer) {
        return layer.link_group() != 0 && counts[layer.link_group()] < 2 ? 0u : layer.link_group();
    });
}

std::uint32_t largest_link_group(const std::vector<Layer>& tree) {
    std::uint32_t largest = 0;
    for (const Layer& layer : tree) {
        largest = std::max({largest, layer.link_group(), largest_link_group(layer.children())});
    }
    return largest;
}

void separate_copied_link_groups(Layer& copy, std::map<std::uint32_t, std::uint32_t>& numbers, std::uint32_t& next) {
    if (copy.link_group() != 0) {
        // Sharing `numbers` and `next` between calls keeps links between separately copied layers.
        // With `next` at 9, groups 5, 0, 5, 2 become 9, 0, 9, 10.
        auto [it, added] = numbers.try_emplace(copy.link_group(), next);
        if (added) {
            ++next;
        }
        copy.set_link_group(it->second);
    }
    if (!std::as_const(copy).children().empty()) {
        for (Layer& child : copy.children()) {
            separate_copied_link_groups(child, numbers, next);
        }
    }
}

Layer clone_layer_with_fresh_ids(Document& document, const Layer& layer) {
    Layer copy = layer.clone_with_id(document.allocate_layer_id());
    if (!std::as_const(copy).children().empty()) {
        for (Layer& child : copy.children()) {
            // The child is replaced in place by a clone of itself, so its position and the size of
            // the list stay as they are while the loop runs.
            child = clone_layer_with_fresh_ids(document, std::as_const(child));
        }
    }
    return copy;
}

}  // namespace velmor
