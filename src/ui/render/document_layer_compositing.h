#pragma once

// The layer pass of the interface's 8-bit document renderer: how each
// top-level layer of a document reaches a QImageCompositeTarget. Plain
// pass-through groups flatten into their parent; other groups, pixel and
// adjustment layers go through the layer compositor; text, vector and
// smart-object layers are not drawn here. While a profile record is given,
// every layer visited is counted and timed into it.
//
// Nothing here keeps state or reports errors; exceptions of the compositor
// pass through. The functions only read the layers, overrides and patterns,
// so any number of threads may run them at once over different targets; a
// profile record belongs to one thread.

#include <string_view>
#include <vector>

#include "core/model/document_neighbours.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "render/render_bounds.h"
#include "ui/render/qimage_composite_target.h"
#include "ui/render/render_profile.h"

namespace velmor::render_detail {
class StyleMaskProvider;
}

namespace velmor::ui {

// Composites one layer (for groups, its subtree) into the target within
// clip. `path_prefix` is the profile path of the enclosing flattened groups.
void composite_document_layer(QImageCompositeTarget& target, const Layer& layer, Rect clip,
                              const render_detail::LayerBoundsOverrides* overrides,
                              render_detail::StyleMaskProvider* provider, RenderProfile* profile,
                              std::string_view path_prefix, const PatternStore* patterns);

// The sibling pass over a document's top-level layers: clipping runs,
// knockout backdrops (prepared by the pass itself) and, for every other
// layer, composite_document_layer with an empty path prefix.
void composite_document_layers(QImageCompositeTarget& target, const std::vector<Layer>& layers, Rect area,
                               const render_detail::LayerBoundsOverrides* overrides,
                               render_detail::StyleMaskProvider* provider, RenderProfile* profile,
                               const PatternStore* patterns);

// The layer, when visible (override first) and not at zero opacity, or one
// of its descendants carries a shallow or deep knockout.
[[nodiscard]] bool layer_has_visible_knockout(const Layer& layer,
                                              const render_detail::LayerBoundsOverrides* overrides) noexcept;

// Some visible styled layer of the tree meets clip with effect bounds that
// reach outside window (layers' own visible flags; overrides not read).
[[nodiscard]] bool clip_reads_windowed_effect_masks(const std::vector<Layer>& layers, Rect clip,
                                                    Rect window) noexcept;

// The profile path of a layer under `prefix`: tabs and line breaks become
// spaces, the name is cut to 140 bytes and an empty name reads "<unnamed>".
[[nodiscard]] std::string render_profile_layer_path(std::string_view prefix, const Layer& layer);

}  // namespace velmor::ui
