/*
 * Works out which layers a merge would combine, without changing the document, and returns a tree
 * of nodes with counts or a list of blockers. plan_layer_merge() chooses between a planner for one
 * vector layer, a plan that flattens a whole copy, and a general planner. The general one walks
 * the layers from bottom to top and hands each node to push_node(), which joins it to an earlier
 * sibling or appends it. The single vector planner first collects candidates and issues, and
 * builds nodes only when there are no issues. Both planners keep pointers into the document and
 * give their plan away in run(), so each object serves one call.
 */
#include "ui/layers/layer_merge_plan.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "core/color/blend_if.h"
#include "core/color/blend_mode.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

namespace {

// Used where vectors are kept, for groups and for the single vector merge. Layers that become
// pixels are checked against smaller sets in visit(), which leave out the position lock.
constexpr std::uint32_t kThreeLocks = kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition;

}  // namespace

// Covers masks, clipping, styles, filters, blending ranges and channel limits, but neither blend
// mode nor opacity. Callers add those themselves, because a group needs pass through and a leaf
// needs normal.
bool layer_has_ordinary_appearance(const Layer& layer) {
    return !layer.clipped() && !layer.mask().has_value() && layer.vector_mask() == nullptr &&
           layer.layer_style().empty() && layer.smart_filter_stack() == nullptr &&
           !blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges()) &&
           layer.channel_restriction_supported() && layer.restricted_channels() == 0;
}

namespace {

// Such a group adds nothing to how its children are painted, so the children can move out of it
// without a visible change.
bool plain_group(const Layer& layer) {
    return layer_has_ordinary_appearance(layer) && layer.blend_mode() == BlendMode::pass_through && layer.opacity() == 1.0f &&
           layer.fill_opacity() == 1.0f &&
           !blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_group_boundary_blending_ranges());
}

// True for a clipped layer and for the base below it. In the list A, B clipped, C clipped, D it
// holds for A, B and C: A because its next sibling is clipped, the others by their own flag.
bool clip_involved(const std::vector<Layer>& siblings, std::size_t index) {
    return siblings[index].clipped() || (index + 1 < siblings.size() && siblings[index + 1].clipped());
}

// Excludes layers whose pixels are derived from other data, as merging them would lose that data.
bool plain_pixel_layer(const Layer& layer) {
    return layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) &&
           !layer_has_vector_shape_marker(layer) && layer.vector_shape() == nullptr;
}

// Wider than a test for an editable shape: it also accepts layers with only the marker or a lock
// reason. It serves for counting and detection, not for deciding whether a layer may merge.
bool vector_like(const Layer& layer) {
    return layer_has_vector_shape_marker(layer) || layer.vector_shape() != nullptr ||
           !vector_lock_reason(layer).empty();
}

// Tests the descendants at any depth but not the layer itself, whose own locks visit() checks
// separately.
bool contains_locked_descendant(const Layer& layer) {
    return std::any_of(layer.children().begin(), layer.children().end(), [](const Layer& child) {
        return (child.lock_flags() & kThreeLocks) != 0 || contains_locked_descendant(child);
    });
}

// The paint kinds a vector layer shows, one bit per VectorFillKind.
unsigned paint_kind_bits(const VectorFill& fill, const VectorStroke& stroke) {
    unsigned bits = 0;
    // The flag that turns the fill on is stored in the stroke. A disabled paint or one of kind
    // `none` sets no bit, so a shape without visible paint gives 0.
    if (stroke.fill_enabled && fill.kind != VectorFillKind::none) {
        bits |= 1U << static_cast<unsigned>(fill.kind);
    }
    if (stroke.enabled && stroke.paint.kind != VectorFillKind::none) {
        bits |= 1U << static_cast<unsigned>(stroke.paint.kind);
    }
    return bits;
}

// Gives the set of paint kinds as a comparable number. A layer with solid and gradient paint has
// two bits and equals only a layer with the same two; 0 stands for no shape or no visible paint.
unsigned vector_type(const Layer& layer) {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return 0;
    }
    // Once there are parts, their paints count and the fill and stroke of the content itself are
    // ignored.
    if (content->parts.empty()) {
        return paint_kind_bits(content->fill, content->stroke);
    }
    unsigned bits = 0;
    for (const VectorShapePart& part : content->parts) {
        bits |= paint_kind_bits(part.fill, part.stroke);
    }
    return bits;
}

// Returns a generous box around everything the shape may paint, or nothing when no such box can be
// given. push_node() relies on the box never being too small, because it reorders layers whose
// boxes do not meet.
std::optional<VectorPathBounds> plain_geometry_bounds(const VectorShapeContent& content) {
    // With the path disabled or inverted, the path's box does not tell where the paint ends. A
    // path that begins with an intersect is treated as unbounded in the same way.
    if (content.path_disabled || content.path_inverted) {
        return std::nullopt;
    }
    if (!content.path.empty() && !content.path.subpaths.empty() &&
        content.path.subpaths.front().operation == PathCombineOp::intersect) {
        return std::nullopt;
    }
    std::optional<VectorPathBounds> box = content.path.bounds();
    if (!box) {
        return std::nullopt;
    }
    // Without a stroke, 2 units are added on each side. A miter join with limit 4 and width 10
    // gives 4 * 10 + 2 = 42, since its corners can reach far out; other joins give 2 * 10 + 2 =
    // 22. A miter limit below 2 counts as 2.
    double margin = 2.0;
    if (content.stroke.enabled) {
        const double factor = content.stroke.join == VectorStrokeJoin::miter
                                  ? std::max(std::abs(content.stroke.miter_limit), 2.0)
                                  : 2.0;
        margin = factor * std::abs(content.stroke.width) + 2.0;
    }
    box->min_x -= margin;
    box->min_y -= margin;
    box->max_x += margin;
    box->max_y += margin;
    // Infinite or NaN edges cannot be compared in a useful way, so such a box counts as unknown.
    if (!std::isfinite(box->min_x) || !std::isfinite(box->min_y) || !std::isfinite(box->max_x) ||
        !std::isfinite(box->max_y)) {
        return std::nullopt;
    }
    return box;
}

// Joins the boxes of all parts. One part without a box makes the whole result unknown, as the
// shape could then paint anywhere.
std::optional<VectorPathBounds> geometry_bounds(const VectorShapeContent& content) {
    if (content.parts.empty()) {
        return plain_geometry_bounds(content);
    }
    std::optional<VectorPathBounds> all;
    for (const VectorShapePart& part : content.parts) {
        const std::optional<VectorPathBounds> box = plain_geometry_bounds(vector_shape_part_content(content, part));
        if (!box) {
            return std::nullopt;
        }
        if (!all) {
            all = box;
        } else {
            all->min_x = std::min(all->min_x, box->min_x);
            all->min_y = std::min(all->min_y, box->min_y);
            all->max_x = std::max(all->max_x, box->max_x);
            all->max_y = std::max(all->max_y, box->max_y);
        }
    }
    return all;
}

// The comparison is strict, so boxes that share an edge count as touching: one ending at x = 10
// and one starting at x = 10 are not disjoint.
bool disjoint(const VectorPathBounds& a, const VectorPathBounds& b) {
    return a.min_x > b.max_x || b.min_x > a.max_x || a.min_y > b.max_y || b.min_y > a.max_y;
}

// Plans merges that may leave several results. The constructor indexes the document, visit()
// creates nodes and updates the counters in `plan_`, and summarize() counts what remains.
class Planner {
public:
    Planner(const Document& document, const std::vector<std::uint64_t>& selected, LayerMergeOptions options,
            bool copy_mode)
        : document_(document),
          selected_(selected.begin(), selected.end()),
          options_(std::move(options)),
          copy_mode_(copy_mode) {
        // In copy mode the set stays empty, so a hidden group holds its children without
        // exception.
        if (!copy_mode_) {
            shared_groups_ = layer_shared_ancestor_groups(document.layers(), selected);
        }
        // Has to be done before visit(), because push_node() looks up bounds and paint kinds by
        // layer id.
        index(document.layers());
    }

    // Moves `plan_` out, so the planner cannot be used a second time.
    LayerMergePlan run() {
        plan_.nodes = visit(document_.layers(), false, false);
        summarize(plan_.nodes);
        return std::move(plan_);
    }

private:
    void index(const std::vector<Layer>& list) {
        for (const Layer& layer : list) {
            layers_[layer.id()] = &layer;
            if (layer.vector_shape() != nullptr) {
                // Stores an empty box when the bounds are unknown. Layers without a shape get no
                // entry; all_disjoint() treats both cases alike.
                bounds_[layer.id()] = geometry_bounds(*layer.vector_shape());
            }
            index(layer.children());
        }
    }

    // Plans one sibling list and returns its nodes in list order. Selection and holding are
    // inherited: children of a selected group are selected, and children of a held group cannot
    // merge.
    std::vector<LayerMergeNode> visit(const std::vector<Layer>& list, bool inherited_selected, bool inherited_held) {
        std::vector<LayerMergeNode> out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Layer& layer = list[i];
            const bool is_group = layer.kind() == LayerKind::group;
            const bool selected = inherited_selected || selected_.count(layer.id()) != 0;
            const bool clipping = clip_involved(list, i);
            // Real pixel layers ignore the transparency lock when they have fewer than four
            // channels, as there is no alpha for it to protect. An RGB layer with only that lock
            // can merge, an RGBA layer cannot.
            std::uint32_t mask = kLayerLockTransparentPixels | kLayerLockImagePixels;
            if (layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) && !layer.pixels().empty()) {
                mask = kLayerLockImagePixels |
                       (layer.pixels().format().channel_count >= 4 ? kLayerLockTransparentPixels : 0U);
            }
            // Replaces the smaller mask: with vectors kept, and for groups in every mode, any of
            // the three locks holds the layer.
            if (options_.keep_vectors || is_group) {
                mask = kThreeLocks;
            }
            // When whole groups are flattened, a locked layer deep inside holds its group. The
            // group is then not treated as a leaf, and its contents are planned one by one.
            const bool held = inherited_held || (layer.lock_flags() & mask) != 0 ||
                              (!options_.keep_vectors && !options_.within_groups && contains_locked_descendant(layer));
            LayerMergeNode node;
            node.layer_ids.push_back(layer.id());
            node.selected = selected;
            const bool unheld = selected && !held && layer.visible() && !clipping;
            // A group counts as a leaf when it will be flattened as a whole, which needs both
            // options off and nothing that holds it. Its children are then not visited.
            const bool leaf =
                !is_group || (unheld && !options_.keep_vectors && !options_.within_groups);
            if (leaf) {
                plan_leaf(out, std::move(node), layer, unheld);
                continue;
            }
            // push_node() and plan_leaf() raise this counter for merges at any depth, so a
            // difference after the visit shows that something inside the group was merged.
            const std::uint64_t removed_before = plan_.removed_count;
            // A clipping relation holds the contents as well as the group. A hidden group does so
            // too, unless it is one of the shared ancestors of the selection.
            const bool child_held =
                held || clipping || (!layer.visible() && shared_groups_.count(layer.id()) == 0);
            std::vector<LayerMergeNode> children = visit(layer.children(), selected, child_held);
            node.is_group = true;
            node.changed = plan_.removed_count != removed_before ||
                           std::any_of(children.begin(), children.end(),
                                       [](const LayerMergeNode& child) { return child.changed; });
            // Dissolves a plain group by pushing its children into the outer list, where they may
            // join earlier siblings. For plain pixel layers A and G with B and C inside, C joins
            // B, the pair joins A and G disappears, so `removed_count` is 3 and one layer is left.
            // An empty group is kept.
            if (unheld && !options_.within_groups && !children.empty() && plain_group(layer)) {
                for (LayerMergeNode& child : children) {
                    push_node(out, std::move(child));
                }
                ++plan_.removed_count;
                plan_.has_merges = true;
                continue;
            }
            node.children = std::move(children);
            push_node(out, std::move(node));
        }
        return out;
    }

    // Decides whether one node may merge and whether it becomes pixels by itself. With vectors
    // kept, only unheld layers of ordinary appearance and normal blending can merge; with vectors
    // off, being unheld is enough.
    void plan_leaf(std::vector<LayerMergeNode>& out, LayerMergeNode node, const Layer& layer, bool unheld) {
        node.vector = options_.keep_vectors && layer_is_vector_shape(layer);
        const bool plain = unheld && layer_has_ordinary_appearance(layer) && layer.blend_mode() == BlendMode::normal;
        if (plain && (node.vector || options_.keep_vectors)) {
            const bool protected_vector = !vector_lock_reason(layer).empty();
            // A simple vector may have reduced opacity and still merge, but a compound one needs
            // full opacity and fill opacity. vector_reason() applies the same rule as
            // `compound_opacity`.
            if (node.vector) {
                node.mergeable = !protected_vector && (!layer_is_compound_vector(layer) ||
                                                       (layer.opacity() == 1.0f && layer.fill_opacity() == 1.0f));
            } else {
                node.mergeable = !protected_vector && plain_pixel_layer(layer);
            }
            push_node(out, std::move(node));
            return;
        }
        if (!plain && (node.vector || options_.keep_vectors || !unheld)) {
            push_node(out, std::move(node));
            return;
        }
        // A pixel merge: keep_vectors is off and the layer is selected and
        // not held; `unheld` already says visible and not clip-involved.
        node.mergeable = unheld;
        if (node.mergeable) {
            // A flattened group turns into one bitmap in its own place, so only its descendants
            // count as removed: a group with three of them adds 3.
            if (layer.kind() == LayerKind::group) {
                node.rasterize = true;
                node.changed = true;
                // Later nodes can still join this one, and push_node() then counts that removal
                // separately.
                plan_.removed_count += layer_descendant_count(layer);
            } else if (copy_mode_ && layer_has_ordinary_appearance(layer) && layer.blend_mode() == BlendMode::normal) {
                node.rasterize = true;
                node.changed = true;
            }
        }
        // Covers nodes that rasterize alone; joins set the flag in push_node().
        plan_.has_merges = plan_.has_merges || node.rasterize;
        push_node(out, std::move(node));
    }

    // Compares every pair of layers from the two nodes. A missing or unknown box gives false, so
    // doubt stops the reordering.
    [[nodiscard]] bool all_disjoint(const LayerMergeNode& below, const LayerMergeNode& above) const {
        for (const std::uint64_t a : below.layer_ids) {
            for (const std::uint64_t b : above.layer_ids) {
                const auto first = bounds_.find(a);
                const auto second = bounds_.find(b);
                if (first == bounds_.end() || second == bounds_.end() || !first->second || !second->second ||
                    !disjoint(*first->second, *second->second)) {
                    return false;
                }
            }
        }
        return true;
    }

    [[nodiscard]] unsigned type_of(std::uint64_t id) const {
        const auto found = layers_.find(id);
        return found != layers_.end() ? vector_type(*found->second) : 0;
    }

    // Comparing with the target's first layer is enough, because each layer that joined it earlier
    // had passed the same test.
    [[nodiscard]] bool same_types(const LayerMergeNode& target, const LayerMergeNode& node) const {
        const unsigned wanted = type_of(target.layer_ids.front());
        return std::all_of(node.layer_ids.begin(), node.layer_ids.end(),
                           [&](std::uint64_t id) { return type_of(id) == wanted; });
    }

    // Searches from the nearest sibling below downwards for a node to join, and appends if there
    // is none. Given solid A, gradient B and a new solid C with types kept apart, C cannot join B;
    // if their boxes do not meet, the search goes on and C joins A. If they overlap, C has to stay
    // above B and becomes a new node.
    void push_node(std::vector<LayerMergeNode>& out, LayerMergeNode node) {
        for (std::size_t k = out.size(); k-- > 0;) {
            LayerMergeNode& target = out[k];
            // Vectors join only vectors and pixels only pixels. The paint kinds matter only for
            // vectors, and only with `separate_vector_types` on.
            if (target.mergeable && node.mergeable && target.vector == node.vector &&
                (!node.vector || !options_.separate_vector_types || same_types(target, node))) {
                // New ids go to the end, which keeps them in bottom to top order with the lowest
                // layer first.
                target.layer_ids.insert(target.layer_ids.end(), node.layer_ids.begin(), node.layer_ids.end());
                target.rasterize = !target.vector;
                target.changed = true;
                // One node disappears per join, however many ids it holds, because earlier joins
                // inside it were already counted.
                ++plan_.removed_count;
                plan_.has_merges = true;
                return;
            }
            // The search may pass a node only if it is a selected, mergeable vector that the new
            // vector does not touch, as swapping their order is then invisible. Pixel nodes are
            // never passed, so pixels join only the sibling directly below.
            if (!(target.selected && target.mergeable && target.vector && node.vector && all_disjoint(target, node))) {
                break;
            }
        }
        out.push_back(std::move(node));
    }

    // Counts the selected leaves and lists their first ids. A group node adds only what its
    // children give.
    void summarize(const std::vector<LayerMergeNode>& nodes) {
        for (const LayerMergeNode& node : nodes) {
            if (node.is_group) {
                summarize(node.children);
                continue;
            }
            if (!node.selected) {
                continue;
            }
            plan_.result_layer_ids.push_back(node.layer_ids.front());
            const Layer* first = layers_.at(node.layer_ids.front());
            // Tested first, because a rasterized vector layer ends up as a bitmap whatever its
            // first layer is.
            if (node.rasterize) {
                ++plan_.bitmap_results;
            } else if (vector_like(*first)) {
                ++plan_.vector_results;
            } else if (first->kind() == LayerKind::pixel && !layer_pixels_are_procedural(*first)) {
                // Layers with procedural pixels fall through to the other results, since they stay
                // what they are.
                ++plan_.bitmap_results;
            } else {
                ++plan_.other_results;
            }
        }
    }

    const Document& document_;
    std::set<std::uint64_t> selected_;
    LayerMergeOptions options_;
    bool copy_mode_ = false;
    std::set<std::uint64_t> shared_groups_;
    std::unordered_map<std::uint64_t, const Layer*> layers_;
    // No entry means no vector shape, and an entry without a value means that the extent is
    // unknown.
    std::unordered_map<std::uint64_t, std::optional<VectorPathBounds>> bounds_;
    LayerMergePlan plan_;
};

// Puts the complete document into one bitmap node, whatever is selected. There must be at least
// one top-level layer, as front() is taken; plan_layer_merge() checks this.
LayerMergePlan whole_copy_plan(const Document& document) {
    LayerMergePlan plan;
    LayerMergeNode node;
    for (const Layer& layer : document.layers()) {
        node.layer_ids.push_back(layer.id());
    }
    node.selected = true;
    node.rasterize = true;
    node.changed = true;
    plan.result_layer_ids.push_back(node.layer_ids.front());
    plan.nodes.push_back(std::move(node));
    // Counts layers at all depths: a tree of 5 layers becomes 1, so 4 are removed.
    plan.removed_count = layer_tree_count(document.layers()) - 1;
    plan.bitmap_results = 1;
    plan.has_merges = true;
    return plan;
}

// Plans a merge of all selected layers into one vector layer, or refuses with the list of reasons.
// `options_` is a reference, so the options have to outlive the object.
class SingleVectorPlanner {
public:
    SingleVectorPlanner(const Document& document, const std::vector<std::uint64_t>& selected,
                        const LayerMergeOptions& options)
        : document_(document),
          selected_(selected.begin(), selected.end()),
          options_(options),
          shared_groups_(layer_shared_ancestor_groups(document.layers(), selected)) {}

    LayerMergePlan run() {
        std::vector<std::uint64_t> path;
        // Fills `candidates_`, `layers_` and `clip_involved_`, which the checks below and build()
        // depend on.
        collect(document_.layers(), false, false, false, path);
        if (candidates_.size() < 2) {
            // Id 0 means that the issue belongs to no single layer, and its message is then shown
            // without a name.
            record(0, LayerMergeBlocker::too_few_vectors);
        }
        if (options_.effects_from &&
            std::none_of(candidates_.begin(), candidates_.end(),
                         [&](const Candidate& candidate) { return candidate.layer_id == *options_.effects_from; })) {
            record(*options_.effects_from, LayerMergeBlocker::effects_source);
        }
        check_group_boundaries();
        // Returns only the issues, so a refused plan carries no nodes or counts that could be
        // applied by mistake.
        if (!plan_.issues.empty()) {
            LayerMergePlan refused;
            refused.issues = std::move(plan_.issues);
            return refused;
        }
        for (const Candidate& candidate : candidates_) {
            // Has to be complete before build(), which puts the whole list into the merged node.
            candidate_ids_.push_back(candidate.layer_id);
        }
        // Set before build() runs, because build() adds one for each group it dissolves.
        plan_.removed_count = candidates_.size() - 1;
        // The numbers count leaves, selected or not. Candidates 3, 4 and 5 give 5 - 3 + 1 = 3,
        // equal to their count, so nothing lies between them; 3 and 5 alone give 3 against 2, so
        // another layer does.
        const bool consecutive = candidates_.back().order - candidates_.front().order + 1 == candidates_.size();
        const bool one_path = std::all_of(candidates_.begin(), candidates_.end(), [&](const Candidate& candidate) {
            return candidate.group_path == candidates_.front().group_path;
        });
        // Candidates in different groups count as restacked too, even if no other leaf lies
        // between them.
        plan_.restacks = !(consecutive && one_path);
        plan_.nodes = build(document_.layers(), false);
        plan_.result_layer_ids = {candidate_ids_.front()};
        plan_.vector_results = 1;
        plan_.has_merges = true;
        return std::move(plan_);
    }

private:
    // `group_path` lists the enclosing groups from the outermost inwards; `order` is the position
    // among all leaves.
    struct Candidate {
        std::uint64_t layer_id = 0;
        std::vector<std::uint64_t> group_path;
        std::size_t order = 0;
    };

    // Skips repeated issues. This matters for groups, which check_group_boundaries() meets once
    // for each candidate inside them.
    void record(std::uint64_t id, LayerMergeBlocker blocker) {
        const LayerMergeIssue issue{id, blocker};
        if (std::find(plan_.issues.begin(), plan_.issues.end(), issue) == plan_.issues.end()) {
            plan_.issues.push_back(issue);
        }
    }

    // Returns the first property that a single shared layer could not keep. Layer styles are not
    // blockers here, since the merge drops or replaces them. The layer must have a vector shape,
    // because it is dereferenced without a test.
    static std::optional<LayerMergeBlocker> vector_reason(const Layer& layer) {
        if (layer.mask().has_value() || layer.vector_mask() != nullptr) {
            return LayerMergeBlocker::separate_mask;
        }
        if (layer.smart_filter_stack() != nullptr) {
            return LayerMergeBlocker::smart_filters;
        }
        if (layer.blend_mode() != BlendMode::normal ||
            blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges()) ||
            !layer.channel_restriction_supported() || layer.restricted_channels() != 0) {
            return LayerMergeBlocker::blending;
        }
        if (layer_is_compound_vector(layer) && (layer.opacity() != 1.0f || layer.fill_opacity() != 1.0f)) {
            return LayerMergeBlocker::compound_opacity;
        }
        const VectorShapeContent& content = *layer.vector_shape();
        if (content.feather != 0.0 || content.density != 255) {
            return LayerMergeBlocker::feather_density;
        }
        return std::nullopt;
    }

    // Walks the tree once, recording issues and gathering candidates. `path` is shared by the
    // recursion, so each push for a group needs its matching pop.
    void collect(const std::vector<Layer>& list, bool inherited_selected, bool inherited_locked,
                 bool inherited_hidden, std::vector<std::uint64_t>& path) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Layer& layer = list[i];
            layers_[layer.id()] = &layer;
            const bool selected = inherited_selected || selected_.count(layer.id()) != 0;
            const bool locked = inherited_locked || (layer.lock_flags() & kThreeLocks) != 0;
            const bool hidden = inherited_hidden || !layer.visible();
            const bool clipping = clip_involved(list, i);
            // Noted for groups and unselected layers too, because the group checks and build()
            // look up group ids here.
            if (clipping) {
                clip_involved_.insert(layer.id());
            }
            if (layer.kind() == LayerKind::group) {
                path.push_back(layer.id());
                // Passes on `inherited_hidden` and not `hidden`, so that a hidden shared ancestor
                // does not block the layers inside it.
                collect(layer.children(), selected, locked,
                        inherited_hidden || (!layer.visible() && shared_groups_.count(layer.id()) == 0), path);
                path.pop_back();
                if (locked && selected) {
                    record(layer.id(), LayerMergeBlocker::locked);
                }
                continue;
            }
            // Numbered before the selection test, so that an unselected leaf leaves the gap that
            // run() looks for.
            const std::size_t order = next_order_++;
            if (!selected) {
                continue;
            }
            const bool vector = layer_is_vector_shape(layer);
            std::optional<LayerMergeBlocker> reason;
            // One reason is given per layer, and the order decides which. Locks and visibility
            // come first, and preserved vector data comes before the general answer that the layer
            // is no vector.
            if (locked) {
                reason = LayerMergeBlocker::locked;
            } else if (hidden) {
                reason = LayerMergeBlocker::hidden;
            } else if (!vector_lock_reason(layer).empty()) {
                reason = LayerMergeBlocker::preserved_vector;
            } else if (vector && !clipping) {
                reason = vector_reason(layer);
            } else if (vector) {
                reason = LayerMergeBlocker::clipping;
            } else {
                reason = LayerMergeBlocker::not_vector;
            }
            if (reason) {
                record(layer.id(), *reason);
            }
            // A blocked vector is still a candidate. Otherwise one locked layer out of two would
            // also be reported as too few vectors.
            if (vector) {
                candidates_.push_back(Candidate{layer.id(), path, order});
            }
        }
    }

    // Finds the groups that shapes would have to leave and requires them to be plain. For the
    // paths 1, 2 and 1, 3 the common part has length 1, so groups 2 and 3 are checked, while group
    // 1 is not crossed and may have any appearance.
    void check_group_boundaries() {
        if (candidates_.empty()) {
            return;
        }
        std::size_t shared = candidates_.front().group_path.size();
        for (const Candidate& candidate : candidates_) {
            std::size_t common = 0;
            while (common < shared && common < candidate.group_path.size() &&
                   candidate.group_path[common] == candidates_.front().group_path[common]) {
                ++common;
            }
            shared = common;
        }
        for (const Candidate& candidate : candidates_) {
            for (std::size_t k = shared; k < candidate.group_path.size(); ++k) {
                const std::uint64_t group_id = candidate.group_path[k];
                // A plain group that is the base of a clipped layer is refused as well, because
                // plain_group() sees only the group's own clipped flag.
                if (!plain_group(*layers_.at(group_id)) || clip_involved_.count(group_id) != 0) {
                    record(group_id, LayerMergeBlocker::group_boundary);
                }
            }
        }
    }

    // Rebuilds the node tree with the merged layer in the place of the lowest candidate. Layers
    // that are not involved get a node of their own.
    std::vector<LayerMergeNode> build(const std::vector<Layer>& list, bool inherited_selected) {
        std::vector<LayerMergeNode> out;
        for (const Layer& layer : list) {
            const bool selected = inherited_selected || selected_.count(layer.id()) != 0;
            const auto candidate = std::find(candidate_ids_.begin(), candidate_ids_.end(), layer.id());
            if (candidate != candidate_ids_.end()) {
                // The other candidates vanish from their lists, as the first node already holds
                // their ids.
                if (candidate != candidate_ids_.begin()) {
                    continue;
                }
                LayerMergeNode node;
                node.layer_ids = candidate_ids_;
                node.selected = true;
                node.vector = true;
                node.changed = true;
                node.apply_effects = true;
                node.effects_from = options_.effects_from;
                out.push_back(std::move(node));
                continue;
            }
            LayerMergeNode node;
            node.layer_ids.push_back(layer.id());
            if (layer.kind() != LayerKind::group) {
                out.push_back(std::move(node));
                continue;
            }
            std::vector<LayerMergeNode> children = build(layer.children(), selected);
            // A selected plain group is dissolved and its remaining nodes take its place. For a
            // selected group with shapes A and B, one shape and the group go, so `removed_count`
            // ends at 2. Groups that are not selected stay.
            if (selected && !layer.children().empty() && plain_group(layer) &&
                clip_involved_.count(layer.id()) == 0) {
                out.insert(out.end(), std::make_move_iterator(children.begin()),
                           std::make_move_iterator(children.end()));
                ++plan_.removed_count;
                continue;
            }
            node.is_group = true;
            // A shorter list shows that a candidate was taken out; the flag of a child shows a
            // change further down.
            node.changed = children.size() != layer.children().size() ||
                           std::any_of(children.begin(), children.end(),
                                       [](const LayerMergeNode& child) { return child.changed; });
            node.children = std::move(children);
            out.push_back(std::move(node));
        }
        return out;
    }

    const Document& document_;
    std::set<std::uint64_t> selected_;
    const LayerMergeOptions& options_;
    std::set<std::uint64_t> shared_groups_;
    std::unordered_map<std::uint64_t, const Layer*> layers_;
    std::set<std::uint64_t> clip_involved_;
    std::vector<Candidate> candidates_;
    std::vector<std::uint64_t> candidate_ids_;
    std::size_t next_order_ = 0;
    LayerMergePlan plan_;
};

// Searches at any depth and also finds vectors that cannot be edited.
bool holds_vector(const Layer& layer) {
    return vector_like(layer) || std::any_of(layer.children().begin(), layer.children().end(), holds_vector);
}

const char* blocker_text(LayerMergeBlocker blocker) {
    // The macro only marks the strings for translation; layer_merge_blocker_messages() translates
    // them with the same context. There is no default case, and a value outside the enum gives
    // null, which the caller turns into an empty text.
    switch (blocker) {
    case LayerMergeBlocker::too_few_vectors: return QT_TRANSLATE_NOOP("LayerMerge", "Select at least two editable vector layers.");
    case LayerMergeBlocker::not_vector: return QT_TRANSLATE_NOOP("LayerMerge", "This layer is not an editable vector layer.");
    case LayerMergeBlocker::locked: return QT_TRANSLATE_NOOP("LayerMerge", "Unlock this layer and its parent groups first.");
    case LayerMergeBlocker::hidden: return QT_TRANSLATE_NOOP("LayerMerge", "Show this layer and its parent groups first.");
    case LayerMergeBlocker::clipping:
        return QT_TRANSLATE_NOOP("LayerMerge", "A clipping relationship requires this layer to stay separate.");
    case LayerMergeBlocker::separate_mask: return QT_TRANSLATE_NOOP("LayerMerge", "A separate mask prevents this vector merge.");
    case LayerMergeBlocker::smart_filters:
        return QT_TRANSLATE_NOOP("LayerMerge", "Smart Filters require this layer to stay separate.");
    case LayerMergeBlocker::blending:
        return QT_TRANSLATE_NOOP("LayerMerge",
                                 "The blend mode, Blend If, or channel settings require a separate layer.");
    case LayerMergeBlocker::preserved_vector: return QT_TRANSLATE_NOOP("LayerMerge", "Preserved vector data cannot be edited.");
    case LayerMergeBlocker::compound_opacity:
        return QT_TRANSLATE_NOOP("LayerMerge", "This compound vector's opacity requires it to stay separate.");
    case LayerMergeBlocker::group_boundary:
        return QT_TRANSLATE_NOOP("LayerMerge", "This group's appearance prevents moving shapes across its boundary.");
    case LayerMergeBlocker::effects_source:
        return QT_TRANSLATE_NOOP("LayerMerge", "Choose effects from a vector layer included in the merge.");
    case LayerMergeBlocker::feather_density:
        return QT_TRANSLATE_NOOP("LayerMerge", "Vector feather or density requires this shape to stay separate.");
    }
    return nullptr;
}

}  // namespace

// A single vector merge is planned the same way with or without `copy_mode`. The whole copy is
// used only with both other options off, and an empty document goes to Planner, which returns no
// nodes.
LayerMergePlan plan_layer_merge(const Document& document, const std::vector<std::uint64_t>& selected,
                                LayerMergeOptions options, bool copy_mode) {
    if (options.single_vector) {
        return SingleVectorPlanner(document, selected, options).run();
    }
    if (copy_mode && !options.keep_vectors && !options.within_groups && !document.layers().empty()) {
        return whole_copy_plan(document);
    }
    return Planner(document, selected, std::move(options), copy_mode).run();
}

QStringList layer_merge_blocker_messages(const Document& document, const LayerMergePlan& plan) {
    QStringList lines;
    for (const LayerMergeIssue& issue : plan.issues) {
        const char* text = blocker_text(issue.blocker);
        const QString message = text != nullptr ? QCoreApplication::translate("LayerMerge", text) : QString();
        const Layer* layer = issue.layer_id != 0 ? document.find_layer(issue.layer_id) : nullptr;
        // Both strings go into one arg() call, so a layer name that contains "%2" is not replaced
        // itself.
        lines.push_back(layer != nullptr ? QCoreApplication::translate("LayerMerge", "%1: %2")
                                               .arg(QString::fromStdString(layer->name()), message)
                                         : message);
    }
    return lines;
}

// Ids that are not in the document are skipped, and an empty list gives false.
bool merge_selection_contains_vectors(const Document& document, const std::vector<std::uint64_t>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
        const Layer* layer = document.find_layer(id);
        return layer != nullptr && holds_vector(*layer);
    });
}

}  // namespace velmor::ui
