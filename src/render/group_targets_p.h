#pragma once

// Mask lookups shared by the group targets and the group compositing.

#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/rect.h"
#include "render/mask_coverage.h"

namespace velmor::render_detail {

// A mask's coverage over one rectangle, row-major; empty without a mask.
struct MaskPlane {
    Rect rect{};
    std::vector<float> values;
};

// The layer's masks at a document pixel, the raster mask placed at
// `mask_bounds` when that is given.
[[nodiscard]] inline float mask_alpha_at(const Layer& layer, int x, int y, const std::optional<Rect>& mask_bounds) {
    return mask_bounds ? layer_mask_alpha_at(layer, x, y, *mask_bounds) : layer_mask_alpha_at(layer, x, y);
}

// The coverage plane of the layer's masks over `window`; an empty plane (and
// rectangle) when the layer has no mask that counts, so lookups fall back to
// mask_alpha_at, which answers 1.
[[nodiscard]] inline MaskPlane mask_plane_for_window(const Layer& layer, Rect window,
                                                     const std::optional<Rect>& mask_bounds) {
    if (window.empty() || !layer_has_enabled_masks(layer)) {
        return {};
    }
    return {window, build_mask_coverage_plane(layer, window, mask_bounds)};
}

}  // namespace velmor::render_detail
