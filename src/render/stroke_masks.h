#pragma once

// The stroke effect's band from the layer's alpha: exact Euclidean distance
// fields outside and inside the shape, anti-aliased band edges that follow
// partly covered edge pixels, the optional position across the band (on a
// 3x supersampled shape for smooth shape-burst gradients) and the split of
// partly covered edge pixels into outside and inside shares. Planes as in
// mask_morphology.h. A window of zero area gives empty planes; callers check
// for negative areas first.

#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::render_detail {

// Distances to the nearest seed: pixels with mask > 0 when `seed_inside`,
// else pixels with mask ≤ 0; about 1e10 where there is no seed.
[[nodiscard]] std::vector<float> stroke_distance_field(const std::vector<float>& mask, int width, int height,
                                                       bool seed_inside);
// As above but partly covered pixels also seed the inside field (seeds are
// mask < 1 when not `seed_inside`); `edge` takes the mask at the nearest seed
// (0, or 1 for the inside field, where there is none).
void stroke_distance_field_with_edge_alpha(const std::vector<float>& mask, int width, int height, bool seed_inside,
                                           std::vector<float>& distance, std::vector<float>& edge);
[[nodiscard]] float stroke_band_coverage(float distance, float width) noexcept;
// Fields of the shape binarised at 0.5, on 3x sub-pixels up to 1,048,576
// window pixels and at full resolution beyond.
void stroke_subpixel_distance_fields(const std::vector<float>& mask, int width, int height, bool want_outside,
                                     bool want_inside, std::vector<float>& outside, std::vector<float>& inside);

// The split planes of partly covered edge pixels; the caller owns them.
struct StrokeMaskPlanes {
    std::vector<float>* outer_split = nullptr;
    std::vector<float>* inner_split = nullptr;
    std::vector<float>* inner_band = nullptr;
    bool omit_inner_band = false;  // in
    bool has_split_pixels = false;  // out
};

// The band's alpha over `window` for a stroke of `size` at `position`; the
// pixels lie with their top-left at the placement's origin. With
// `apply_masks` the layer's effect source masks shape the alpha (the raster
// mask at `mask_rect` when given). `band_position`, when given, receives the
// position 0..1 across the band; `planes`, when given with all three planes,
// receives the split of partly covered pixels (emptied when none is split).
[[nodiscard]] std::vector<float> stroke_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect placement,
                                                   Rect window, float size, LayerStrokePosition position,
                                                   std::optional<Rect> mask_rect, bool apply_masks,
                                                   std::vector<float>* band_position, StrokeMaskPlanes* planes);

}  // namespace velmor::render_detail
