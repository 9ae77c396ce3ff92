#pragma once

// Planning a merge of layers without touching the document: which layers
// combine into which result, which result stays an editable vector layer
// and which becomes pixels, which groups survive, dissolve or merge whole,
// and which layers cannot take part and why. The plan is a plain value that
// the merge renderer, the Merge Layers dialog and the script merge share.
//
// Sibling lists are walked from index 0 upward (bottom of the stack first),
// so the ids inside a node are always listed bottom first. Pure functions of
// their arguments; any thread.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::ui {

struct LayerMergeOptions {
    // Vector layers merge only with vector layers (as vector content) and
    // plain pixel layers only with plain pixel layers; off composites the
    // selected visible layers into pixel layers.
    bool keep_vectors = true;
    // Merge only within each group; never merge or dissolve a group.
    bool within_groups = false;
    // Vector layers merge only with vector layers of the same paint kinds.
    bool separate_vector_types = true;
    // For merges into a copy: hide the sources afterwards (read by callers).
    bool hide_originals = true;
    // One editable vector layer from every selected vector layer.
    bool single_vector = false;
    // The layer whose style the single-vector result takes; none: no effects.
    std::optional<std::uint64_t> effects_from;
};

enum class LayerMergeBlocker : std::int32_t {
    too_few_vectors = 0,
    not_vector = 1,
    locked = 2,
    hidden = 3,
    clipping = 4,
    separate_mask = 5,
    smart_filters = 6,
    blending = 7,
    preserved_vector = 8,
    compound_opacity = 9,
    group_boundary = 10,
    effects_source = 11,
    feather_density = 12,
};

struct LayerMergeIssue {
    std::uint64_t layer_id = 0;  // 0 for too_few_vectors
    LayerMergeBlocker blocker = LayerMergeBlocker::too_few_vectors;

    friend bool operator==(const LayerMergeIssue&, const LayerMergeIssue&) = default;
};

struct LayerMergeNode {
    // Bottom first; the first id names the layer whose copy becomes the
    // result (its id, name and place survive).
    std::vector<std::uint64_t> layer_ids;
    std::vector<LayerMergeNode> children;  // of a surviving group
    bool is_group = false;
    bool selected = false;
    bool mergeable = false;
    bool vector = false;     // merges as vector content
    bool rasterize = false;  // its layers are composited into one pixel layer
    bool changed = false;
    bool apply_effects = false;  // single-vector result: replace the style
    std::optional<std::uint64_t> effects_from;
};

struct LayerMergePlan {
    std::vector<LayerMergeNode> nodes;  // the new top-level stack, bottom first
    // The first id of every selected non-group node in tree order; the
    // renderer makes the first the active layer.
    std::vector<std::uint64_t> result_layer_ids;
    std::uint64_t removed_count = 0;
    std::uint64_t vector_results = 0;
    std::uint64_t bitmap_results = 0;
    std::uint64_t other_results = 0;
    bool has_merges = false;
    bool restacks = false;  // single-vector plans only
    std::vector<LayerMergeIssue> issues;  // a plan with issues is never rendered
};

// `copy_mode` is true when the merge makes a new layer from a copy (Merge
// Visible to New Layer) and false when the selected layers are replaced.
// Ids that name no layer are ignored.
[[nodiscard]] LayerMergePlan plan_layer_merge(const Document& document, const std::vector<std::uint64_t>& selected,
                                              LayerMergeOptions options, bool copy_mode);

// One line per issue in plan order: "name: message" when the issue's layer
// exists, else the message alone (translation context "LayerMerge").
[[nodiscard]] QStringList layer_merge_blocker_messages(const Document& document, const LayerMergePlan& plan);

// Not clipped, no layer or vector mask, no enabled effect, no smart
// filters, identity Blend If, channel restriction storable and unused;
// blend mode and opacity are not looked at.
[[nodiscard]] bool layer_has_ordinary_appearance(const Layer& layer);

// Whether any listed layer is, or holds at any depth, a layer with the
// vector-shape marker, vector shape content or a vector lock reason.
[[nodiscard]] bool merge_selection_contains_vectors(const Document& document, const std::vector<std::uint64_t>& ids);

}  // namespace velmor::ui
