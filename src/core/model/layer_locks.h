#pragma once

// Lock bits of layers, the locks in force through enclosing groups, the
// background layer of a stack, and the small boolean flags kept as text in
// layer metadata. Stateless free functions. Lock setters write through
// Layer::set_lock_flags and flag setters through the mutable Layer::metadata,
// so every setter moves the layer's render and content revisions.
//
// Lock bits: 1 transparent pixels, 2 image pixels, 4 position, 8 no automatic
// nesting into artboards. "Locked" means 1, 2 and 4 all set; bit 8 takes no
// part in it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/layer.h"

namespace velmor {

[[nodiscard]] unsigned layer_lock_flags(const Layer& layer) noexcept;
// The layer keeps the low four bits.
void set_layer_lock_flags(Layer& layer, unsigned flags);
// ORs `bits` in when `on`, clears them otherwise.
void set_layer_lock_flag(Layer& layer, unsigned bits, bool on);

[[nodiscard]] bool layer_locks_transparent_pixels(const Layer& layer) noexcept;
void set_layer_locks_transparent_pixels(Layer& layer, bool on);
[[nodiscard]] bool layer_locks_image_pixels(const Layer& layer) noexcept;
void set_layer_locks_image_pixels(Layer& layer, bool on);
[[nodiscard]] bool layer_locks_position(const Layer& layer) noexcept;
void set_layer_locks_position(Layer& layer, bool on);
[[nodiscard]] bool layer_prevents_auto_nesting(const Layer& layer) noexcept;
void set_layer_prevents_auto_nesting(Layer& layer, bool on);

// Bits 1, 2 and 4 all set.
[[nodiscard]] bool layer_locks_all(const Layer& layer) noexcept;
[[nodiscard]] bool layer_is_locked(const Layer& layer) noexcept;
// Flags 7 when on, 0 otherwise; bit 8 carried over.
void set_layer_locks_all(Layer& layer, bool on);
void set_layer_locked(Layer& layer, bool on);

// All zero when the id is not found.
struct EffectiveLock {
    bool found = false;
    std::uint32_t flags = 0;           // own bits OR those of every enclosing group
    std::uint32_t ancestor_flags = 0;  // enclosing groups only
};

// Depth first, siblings from index 0, descending into groups only; the first
// layer with the id wins. `inherited` is ORed into every layer's bits.
[[nodiscard]] EffectiveLock find_effective_lock(const std::vector<Layer>& layers, std::uint64_t id,
                                                std::uint32_t inherited = 0);

// The queries below answer 0 or false for an id that is not in the tree.
[[nodiscard]] unsigned layer_effective_lock_flags(const std::vector<Layer>& layers, std::uint64_t id);  // & 7
[[nodiscard]] unsigned layer_ancestor_lock_flags(const std::vector<Layer>& layers, std::uint64_t id);   // & 7
[[nodiscard]] bool layer_effectively_locks_transparent_pixels(const std::vector<Layer>& layers, std::uint64_t id);
[[nodiscard]] bool layer_effectively_locks_image_pixels(const std::vector<Layer>& layers, std::uint64_t id);
[[nodiscard]] bool layer_effectively_locks_position(const std::vector<Layer>& layers, std::uint64_t id);
[[nodiscard]] bool layer_is_effectively_locked(const std::vector<Layer>& layers, std::uint64_t id);
[[nodiscard]] bool layer_has_locked_ancestor(const std::vector<Layer>& layers, std::uint64_t id);

// The bottom layer of the stack when it is a background: a plain pixel layer
// (no text, smart object or vector shape) without alpha (3 channels), with
// its position locked and bounds exactly {0, 0, width, height}; else null.
[[nodiscard]] const Layer* background_layer(const std::vector<Layer>& layers, int canvas_width,
                                            int canvas_height);
// Clears bits 1, 4 and 8; the image-pixel lock stays.
void clear_background_locks(Layer& layer);
// Clears the background locks and renames the layer when `name` is not empty.
void release_background(Layer& layer, std::string_view name);
// For a fresh duplicate: clears its background locks when `source_id` is the
// stack's background layer.
void clear_background_locks_if_copy_of_background(Layer& copy, std::uint64_t source_id,
                                                  const std::vector<Layer>& layers, int canvas_width,
                                                  int canvas_height);
// False when `before` has a background layer that is not the first layer of
// `after` (by id); whether it still qualifies is not tested.
[[nodiscard]] bool layer_stack_keeps_background(const std::vector<Layer>& before, const std::vector<Layer>& after,
                                                int canvas_width, int canvas_height);

// "velmor.mask_linked": linked unless exactly "false"; linking erases the key.
[[nodiscard]] bool layer_mask_linked(const Layer& layer);
void set_layer_mask_linked(Layer& layer, bool linked);
// "velmor.document_alpha": on only for exactly "true"; off erases the key.
[[nodiscard]] bool layer_mask_is_document_alpha(const Layer& layer);
void set_layer_mask_is_document_alpha(Layer& layer, bool on);
// "velmor.layer_group_expanded": expanded unless exactly "false"; always written.
[[nodiscard]] bool layer_group_expanded(const Layer& layer);
void set_layer_group_expanded(Layer& layer, bool expanded);
// "velmor.layer_fx_expanded": none when absent, else true for exactly "true".
[[nodiscard]] std::optional<bool> layer_fx_expanded(const Layer& layer);
// "velmor.text" present.
[[nodiscard]] bool layer_is_text(const Layer& layer);
// A group carrying "velmor.ocr.group".
[[nodiscard]] bool layer_is_recognized_text_group(const Layer& layer);

}  // namespace velmor
