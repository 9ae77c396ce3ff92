#pragma once

// Where layers draw during one render, and the small questions the render
// tree asks about every layer: live-edit overrides, blend-if, knockout,
// clipping and group fill. The layer geometry they build on (pixel bounds,
// effect padding, render bounds, visible pixels) is the document model's,
// core/model/layer_bounds.h. Everything here is a pure function of its
// arguments (paint_bounds_for_render also reads the calling thread's raster
// view context and the shared visible-bounds cache) and may run on any
// number of threads at once; nothing fails, absent data gives the neutral
// answer.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

namespace render_detail {

// How a vector preview shows a layer at its own scale: where it paints, its
// visible pixels, and the visible pixels of its shape raster (may be empty).
struct RasterViewAppearance {
    Rect paint{};
    Rect tight{};
    Rect shape_raster{};
};

using RasterViewContext = std::unordered_map<std::uint64_t, RasterViewAppearance>;

// Installed by the vector preview renderer on its own thread for the time of
// one render; null otherwise. Strip threads start without one.
inline thread_local const RasterViewContext* raster_view_context = nullptr;

// A live edit shown without changing the document: the layer drawn at other
// bounds, with other pixels, a moved raster mask or another visibility.
struct LayerBoundsOverride {
    std::uint64_t layer_id = 0;
    Rect bounds{};
    const PixelBuffer* pixels = nullptr;  // null: the layer's own pixels
    std::optional<Rect> mask_bounds;
    std::optional<bool> visible;
};

using LayerBoundsOverrides = std::vector<LayerBoundsOverride>;

// The first override whose id is the layer's; null without one.
[[nodiscard]] const LayerBoundsOverride* layer_override_for_render(const Layer& layer,
                                                                  const LayerBoundsOverrides* overrides) noexcept;
// The override's bounds, else layer_pixel_bounds.
[[nodiscard]] Rect layer_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept;
// The override's mask bounds (which may be absent); none without an override.
[[nodiscard]] std::optional<Rect> layer_mask_bounds_for_render(const Layer& layer,
                                                               const LayerBoundsOverrides* overrides) noexcept;
// Render bounds that cover both the stored and the overridden place of a
// moved layer, so both get redrawn.
[[nodiscard]] Rect layer_render_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept;
// The union of the children's render bounds, limited to an artboard and
// grown to the whole board when it paints paper.
[[nodiscard]] Rect group_content_bounds_for_render(const Layer& group, const LayerBoundsOverrides* overrides) noexcept;
// The box an effect's gradient or pattern is laid out in: the layer's
// visible content when aligned with the layer, else `rect`.
[[nodiscard]] Rect paint_bounds_for_render(const Layer& layer, const PixelBuffer& pixels, Rect rect,
                                           bool align_with_layer, int margin);

// Some underlying-layer range differs from (0, 0, 255, 255).
[[nodiscard]] bool blend_if_has_underlying_ranges(const LayerBlendIf& blend_if) noexcept;
// The blending ranges decode, the layer renders them and they are not the identity.
[[nodiscard]] bool layer_has_rendered_blend_if(const Layer& layer) noexcept;
// As above, with some underlying range set.
[[nodiscard]] bool layer_has_rendered_underlying_blend_if(const Layer& layer) noexcept;
// Depth first over the list and all descendants; visibility and kind do not matter.
[[nodiscard]] bool layers_have_rendered_blend_if(const std::vector<Layer>& layers) noexcept;
[[nodiscard]] bool layers_have_rendered_underlying_blend_if(const std::vector<Layer>& layers) noexcept;

// 0 none, 1 shallow, 2 deep: the first byte of the first "knko" block of
// exactly four bytes; larger values count as none.
[[nodiscard]] int layer_knockout_mode(const Layer& layer) noexcept;
// The layer or a descendant knocks out.
[[nodiscard]] bool layer_tree_has_knockout(const Layer& layer) noexcept;
// Clipped and not a group: a clipped group draws as an ordinary member of its stack.
[[nodiscard]] bool layer_clipped_for_render(const Layer& layer) noexcept;
// A group's fill opacity clamped to 0..1; 1 for every other kind.
[[nodiscard]] float group_fill_factor_for_render(const Layer& layer) noexcept;

}  // namespace render_detail
}  // namespace velmor
