#pragma once

// The process-wide cache of layer-effect masks and group silhouettes that
// the document renderers put in front of the compositor. Masks stay valid
// while a layer's style-mask revision is unchanged and are kept relative to
// the rectangle they were anchored to, so a layer drawn elsewhere through
// overrides reuses them. The cache is bounded by the style-mask budget and
// drops the least recently used masks first. All functions may be called
// from any thread; one mutex guards the cache.

#include <cstdint>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// The revision masks of the layer are keyed by: its content revision, for a
// group folded with the render revision of every descendant (depth first,
// each child before its own children).
[[nodiscard]] std::uint64_t style_mask_cache_revision(const Layer& layer);

// Moves the masks cached under `old_revision` to the layer's present
// revision, where no mask is cached or being computed for that key yet.
void rekey_style_masks(std::uint64_t old_revision, const Layer& layer);

// After an effect was shown or hidden: copies the masks cached under
// `old_revision` to the present revision (bevel masks only when no bevel of
// the layer is a stroke emboss); the old entries stay.
void carry_style_masks_across_effect_visibility_edit(std::uint64_t old_revision, const Layer& layer);

// Masks missed for the first time since the process started.
[[nodiscard]] std::uint64_t style_mask_cache_misses();
// Group silhouettes handed out as bases for patching.
[[nodiscard]] std::uint64_t group_silhouette_patches();

}  // namespace velmor::ui
