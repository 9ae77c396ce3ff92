#pragma once

// Where a layer draws: its pixel rectangle, the rectangle of its visible
// pixels, and how far its layer effects reach beyond them. The effect
// padding is a conservative whole-pixel margin per layer style, grown
// through groups.
//
// Everything here is a pure function of its arguments except the cached
// layer form of visible_alpha_local_bounds: its results are kept process-
// wide by pixel revision (at most 4096, least recently used dropped first,
// guarded by a mutex), and a thread asking for a revision that another
// thread is scanning waits for that scan instead of repeating it. All may
// be called from any number of threads at once.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// What a layer inherits from the group styles above it.
struct AncestorGroupStyleInfo {
    // The effect paddings of all enclosing groups whose style renders, added up.
    std::int32_t ancestor_padding = 0;
    // Set for every entry: a layer has one only under such a group.
    bool ancestor_style_renders = false;
};

// (x − n, y − n, width + 2n, height + 2n): a negative n shrinks, nothing is
// clamped (edges beyond the int range saturate).
[[nodiscard]] Rect outset_rect(Rect r, int n) noexcept;
// The clip intersected with `rect` grown by the padding; a negative padding counts as 0.
[[nodiscard]] Rect clipped_mask_bounds(Rect clip, Rect rect, int padding) noexcept;
// The layer's bounds when not empty, else (0, 0, pixel width, pixel height).
[[nodiscard]] Rect layer_pixel_bounds(const Layer& layer) noexcept;

// The bounding box of the pixels whose alpha is above 0, in buffer
// coordinates: the whole buffer for three or fewer channels, none for an
// empty buffer or when no pixel is visible.
[[nodiscard]] std::optional<Rect> visible_alpha_local_bounds(const PixelBuffer& pixels);
// The same for the layer's pixels, through the process-wide cache. An
// exception of the scan reaches the caller and leaves nothing cached.
[[nodiscard]] std::optional<Rect> visible_alpha_local_bounds(const Layer& layer);
// The local result moved by the placement's x and y (its size is not used).
[[nodiscard]] std::optional<Rect> layer_visible_alpha_bounds(const PixelBuffer& pixels, Rect placement);
[[nodiscard]] std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, Rect placement);
// The cached layer form when `pixels` is the layer's own buffer object; the
// placement itself, without a scan, when it is the fill raster of the
// layer's vector shape; otherwise the buffer form. Take the buffer from a
// const Layer: the mutable pixels() accessor moves the pixel revision.
[[nodiscard]] std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, const PixelBuffer& pixels,
                                                             Rect placement);

// Effect paddings: non-negative whole pixels.
// 0 when effects are hidden or no record is enabled; otherwise the largest
// reach of the enabled drop shadows, outer glows, satins, strokes and outer
// bevels or embosses.
[[nodiscard]] int layer_style_effect_padding(const LayerStyle& style) noexcept;
// A group: the largest of its own style's padding and its children's.
[[nodiscard]] int layer_effect_padding(const Layer& layer) noexcept;
// The largest padding of the top-level layers; 0 for none.
[[nodiscard]] int document_effect_padding(const Document& document) noexcept;
// `rect` grown by layer_effect_padding; unchanged when empty or the padding is 0.
[[nodiscard]] Rect layer_bounds_with_effects(const Layer& layer, Rect rect) noexcept;
// The area a layer and its effects may cover: an artboard group its board,
// another group the union of its children's, each grown by the group's own
// style padding; any other layer its bounds grown by its effect padding.
[[nodiscard]] Rect layer_render_bounds(const Layer& layer) noexcept;
// A group whose style shows its effects and has one enabled.
[[nodiscard]] bool group_style_renders(const Layer& layer) noexcept;

// Layer id → what it inherits, for every non-group layer under at least one
// group whose style renders (the first entry of an id wins).
[[nodiscard]] std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> collect_ancestor_group_style_info(
    const std::vector<Layer>& layers);

namespace detail {
// Scans made by the cached form of visible_alpha_local_bounds since the
// process started, for tests of the cache.
[[nodiscard]] std::uint64_t visible_alpha_bounds_scan_count() noexcept;
}  // namespace detail

}  // namespace velmor
