#pragma once

// Carrying out a merge plan: every merge node becomes its result layer,
// composited through the document renderer for pixel merges (at the
// document's own depth) and combined as vector content for vector merges.
// Also the document copies the merge-to-new-layer commands start from and
// the helpers of Merge Visible.
//
// Source documents are never modified; results are new Document values.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/layers/layer_merge_plan.h"

namespace velmor::ui {

class CanvasWidget;

// Turns a source layer into the form the compositor can draw (a text layer
// rendered from its metadata, say); empty when it has nothing to draw. An
// empty function uses source layers as they are.
using LayerMergePreparation = std::function<std::optional<Layer>(const Layer&)>;

// Pure; any thread. Throws std::runtime_error "Cannot merge protected vector
// layers" for a plan with issues, "Layer has no renderable pixels" when the
// preparation answers empty, "Could not render merged pixels" when the
// composite cannot be made, and whatever the core operations throw.
[[nodiscard]] Document render_layer_merge(const Document& source, const LayerMergePlan& plan,
                                          const LayerMergePreparation& prepare);

// The same work on a tracked worker while the canvas (may be null, may go
// away meanwhile) shows "Merging layers..."; the preparation runs here on the
// GUI thread before the worker starts, and the call returns only after the
// worker has finished. The worker's exception is rethrown here. GUI thread.
[[nodiscard]] Document render_layer_merge_with_processing(CanvasWidget* canvas, const Document& source,
                                                          const LayerMergePlan& plan,
                                                          const LayerMergePreparation& prepare);

// A copy holding only the layers that count as visible (locks cleared), no
// active layer.
[[nodiscard]] Document visible_document_for_merge_copy(const Document& document);
// A copy holding only the selected layers that count as visible, with the
// visible content of selected groups; no active layer.
[[nodiscard]] Document selected_document_for_merge_copy(const Document& document,
                                                        const std::vector<std::uint64_t>& ids);

// Merge Visible: the number of visible non-group layers; whether it has
// anything to do; the layer whose place the result takes (0 for none); and
// the top-level stack with the merged layer in that place.
[[nodiscard]] std::uint64_t merge_visible_layer_count(const Document& document);
[[nodiscard]] bool merge_visible_available(const Document& document);
[[nodiscard]] std::uint64_t merge_visible_target(const Document& document);
[[nodiscard]] std::vector<Layer> merge_visible_layer_stack(const Document& document, std::uint64_t target_id,
                                                           Layer merged);

}  // namespace velmor::ui
