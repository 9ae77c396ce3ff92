#pragma once

// How much of a layer its masks let through: per document pixel (the
// samplers) and over a whole window at once (the coverage plane). The raster
// mask brings its density, its colour outside its bounds and its feather; the
// vector mask its cached coverage raster, inversion and density.
//
// The samplers read only the layer and may run on any number of threads at
// once. Feathered planes are computed once per mask state and shared through
// a process-wide cache (guarded by a mutex; each thread remembers its last
// hit, so per-pixel calls after the first take no lock).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::render_detail {

// Which masks take part in a query.
struct LayerMaskParts {
    bool raster = true;
    bool vector = true;
};

// The feathered plane of one mask state, immutable once built. Its top-left
// pixel lies at the mask bounds' origin plus the offset; its size replaces
// the bounds' size. 8-bit gray for 8-bit masks, 16-bit gray otherwise.
struct FeatheredLayerMask {
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    PixelBuffer pixels;
};

// Three box radii whose combined variance matches a Gaussian of `sigma`.
[[nodiscard]] std::array<int, 3> mask_feather_box_radii(double sigma) noexcept;

// Three box-blur pass pairs (horizontal, then vertical) over a row-major
// plane, edges clamped, in place; a radius ≤ 0 skips its pair. Throws
// std::invalid_argument "Feather plane does not match its size" when the
// plane does not hold width × height values.
void mask_feather_blur(std::vector<std::uint16_t>& values, int width, int height, const std::array<int, 3>& radii);

// Null unless the layer has a mask whose feather exceeds 0.05 with
// non-empty one-channel pixels and the radii reach at least one pixel.
// Density is not applied in it.
[[nodiscard]] std::shared_ptr<const FeatheredLayerMask> feathered_layer_mask(const Layer& layer);

// The layer has a vector mask that is not disabled.
[[nodiscard]] bool layer_has_enabled_vector_mask(const Layer& layer) noexcept;
// The layer has a raster mask that is not disabled, or an enabled vector mask.
[[nodiscard]] bool layer_has_enabled_masks(const Layer& layer) noexcept;

// The vector mask alone at a document pixel; 1 without one or when disabled.
[[nodiscard]] float vector_mask_alpha_at(const Layer& layer, int x, int y) noexcept;
// The selected masks multiplied; the forms with `mask_rect` place the raster
// mask's pixels there instead of at its own bounds.
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y);
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, LayerMaskParts parts);
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect);
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect, LayerMaskParts parts);

// The vector mask times the raster mask for every pixel of `window`:
// width × height floats in 0..1, row-major from the window's top-left; 1.0
// where no mask applies, empty for a window without pixels. `mask_bounds`,
// when given, places the raster mask for this call. Rows are worked in at
// most three spans (left of the raster, the raster, right of it); only 16-
// and 32-bit raster masks are read pixel by pixel. A window whose
// width × height is negative throws std::length_error.
[[nodiscard]] std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect window,
                                                           std::optional<Rect> mask_bounds);

}  // namespace velmor::render_detail
