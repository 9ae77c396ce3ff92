#pragma once

// How much a layer's masking lets through at a document pixel: the raster
// layer mask with its density, colour outside its pixels and feather, the
// vector mask with its density and cached coverage raster, and both
// together. Values are fractions from 0 (hidden) to 1 (shown).
//
// The samplers only read the layer and may run on any number of threads at
// once. A feathered plane is computed once per mask state and shared through
// one process-wide cache of at most 32 planes (guarded by a mutex); each
// thread remembers its last hit, so the per-pixel calls of a thread after
// the first compare a key and take no lock. Planes are immutable and outlive
// the cache through their shared pointers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// Which masks take part in a query.
struct LayerMaskParts {
    bool raster = true;  // the layer mask
    bool vector = true;  // the vector mask
};

// The feathered plane of one mask state. Its top-left pixel lies at the top-
// left of the mask's bounds plus the offset; its size replaces the bounds'
// size. 8-bit gray for 8-bit masks, 16-bit gray otherwise.
struct FeatheredLayerMask {
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    PixelBuffer pixels;
};

// The vector mask alone: 1 without one or when it is disabled. Inside the
// cached coverage raster its value, elsewhere 1 for an empty, not inverted
// path and 0 otherwise; then raised by the density.
[[nodiscard]] float vector_mask_alpha_at(const Layer& layer, int x, int y) noexcept;

// Both masks multiplied, the raster mask at its own bounds.
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y);
// Only the masks selected; 1 when none applies.
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, LayerMaskParts parts);
// The raster mask's pixels placed at `mask_rect` instead of its bounds (a
// moved or scaled rectangle); the feathered plane keeps its offsets to it.
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect, LayerMaskParts parts);
[[nodiscard]] float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect);

// Three box radii whose combined variance matches a Gaussian of standard
// deviation `sigma`: 0 → (0, 0, 0), 1 → (0, 0, 1), 2 → (1, 1, 2). NaN gives
// (0, 0, 0); box widths are capped at 2^29 + 1 (infinities reach the cap) so
// the radii and their sum stay within int.
[[nodiscard]] std::array<int, 3> mask_feather_box_radii(double sigma) noexcept;

// For each radius r > 0 in order, a horizontal then a vertical box pass of
// width 2r + 1 over a row-major plane, in place: each value becomes
// (window sum + r) / (2r + 1), positions past a line's ends clamped to its
// first or last value. Time does not depend on the radii; one scratch plane
// is allocated per call; large planes are worked in bands of rows (and of
// columns) on several threads, with the same result. Nothing is done for a
// width or height ≤ 0; otherwise a plane that does not hold width × height
// values throws std::invalid_argument "Feather plane does not match its size".
void mask_feather_blur(std::vector<std::uint16_t>& values, int width, int height, const std::array<int, 3>& radii);

// Null unless the layer has a mask with non-empty one-channel pixels whose
// feather exceeds 0.05 and whose radii add up to at least one pixel, and
// unless the feathered rectangle (the bounds grown by that sum, clipped to
// a non-empty feather canvas) has pixels. Density is not applied in it. The
// same mask state (content revision, feather, bounds, feather canvas) gives
// the same shared plane while the cache holds it.
[[nodiscard]] std::shared_ptr<const FeatheredLayerMask> feathered_layer_mask(const Layer& layer);

// The layer has a vector mask that is not disabled.
[[nodiscard]] bool layer_has_enabled_vector_mask(const Layer& layer) noexcept;
// The style's vector_mask_hides_effects is set and the layer has an enabled vector mask.
[[nodiscard]] bool layer_vector_mask_hides_effects(const Layer& layer) noexcept;
// The masks that shape the layer before its effects are computed: those the
// style does not make hide the effects.
[[nodiscard]] LayerMaskParts layer_effect_source_masks(const Layer& layer) noexcept;
// The masks applied to the layer together with its effects.
[[nodiscard]] LayerMaskParts layer_effect_output_masks(const Layer& layer) noexcept;

// The effect source alpha of `region` (region coordinates; document =
// region + (origin_x, origin_y)): region.width × region.height floats, row-
// major from its top-left, each the pixel's alpha times the effect source
// masks. `pixels` lie with their top-left at (layer_origin.x − origin_x,
// layer_origin.y − origin_y); cells outside them are 0, as is every cell for
// an empty buffer. Buffers of three or fewer channels count as opaque.
// `mask_rect`, when given, places the raster mask. An empty region gives an
// empty vector.
[[nodiscard]] std::vector<float> layer_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect layer_origin,
                                                  Rect region, int origin_x, int origin_y,
                                                  std::optional<Rect> mask_rect = std::nullopt);
// The same over the layer's own pixels.
[[nodiscard]] std::vector<float> layer_alpha_mask(const Layer& layer, Rect layer_origin, Rect region, int origin_x,
                                                  int origin_y, std::optional<Rect> mask_rect = std::nullopt);

// The RGBA image of a document of one pixel layer whose mask holds the
// document's transparency (marked so, enabled, 8-bit gray, density 255, not
// feathered, no enabled vector mask, 8-bit RGB or RGBA pixels of the
// canvas size): the layer's colours with the mask as alpha, default_color
// where the mask has no pixel. Empty whenever one of these does not hold.
[[nodiscard]] std::optional<PixelBuffer> document_alpha_rgba8(const Document& document);

}  // namespace velmor
