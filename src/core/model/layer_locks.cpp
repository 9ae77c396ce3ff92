/*
 * Answers lock questions about layers, finds and releases the background layer, and keeps small
 * flags as metadata text. The single-bit setters funnel into set_layer_lock_flag, and the tree
 * queries into find_effective_lock, which gathers the bits of enclosing groups on its way down.
 * Whether a layer is the background is not stored: background_layer works it out anew from kind,
 * channels, locks and bounds, so changing one of these can end that status. Metadata flags treat a
 * missing key as their default, so for some of them resetting means erasing.
 */
#include "core/model/layer_locks.h"

#include <string>

#include "core/vector/vector_content.h"

namespace velmor {

namespace {

// Equals 7, the bits that together count as locked.
constexpr unsigned kAllLocks = kLayerLockTransparentPixels | kLayerLockImagePixels | kLayerLockPosition;
// Equals 13: the image-pixel bit is left out, so releasing a background does not lift that lock.
constexpr unsigned kBackgroundLocks = kLayerLockTransparentPixels | kLayerLockPosition | kLayerLockNoAutoNesting;

constexpr const char* kMaskLinkedKey = "velmor.mask_linked";
constexpr const char* kDocumentAlphaKey = "velmor.document_alpha";
constexpr const char* kGroupExpandedKey = "velmor.layer_group_expanded";
constexpr const char* kFxExpandedKey = "velmor.layer_fx_expanded";
constexpr const char* kTextKey = "velmor.text";
constexpr const char* kOcrGroupKey = "velmor.ocr.group";
constexpr const char* kSmartObjectKey = "velmor.smart_object";

// The result points into the layer's own metadata, so use it before that entry is changed or
// erased. Null means absent, which callers tell apart from an empty value.
const std::string* metadata_value(const Layer& layer, const char* key) {
    const auto& metadata = layer.metadata();
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

bool has_metadata_key(const Layer& layer, const char* key) { return metadata_value(layer, key) != nullptr; }

// A flag that defaults to on is off only for exactly "false"; one that
// defaults to off is on only for exactly "true".
bool read_flag(const Layer& layer, const char* key, bool default_on) {
    const std::string* value = metadata_value(layer, key);
    if (value == nullptr) {
        return default_on;
    }
    return default_on ? *value != "false" : *value == "true";
}

void write_flag(Layer& layer, const char* key, std::string value) {
    layer.metadata().insert_or_assign(key, std::move(value));
}

void erase_flag(Layer& layer, const char* key) { layer.metadata().erase(key); }

}  // namespace

unsigned layer_lock_flags(const Layer& layer) noexcept { return layer.lock_flags(); }

void set_layer_lock_flags(Layer& layer, unsigned flags) { layer.set_lock_flags(flags); }

void set_layer_lock_flag(Layer& layer, unsigned bits, bool on) {
    const unsigned flags = layer.lock_flags();
    // Bits outside the mask are kept: flags 5 with bit 2 switched on give 7, and flags 5 with bit
    // 4 switched off give 1.
    layer.set_lock_flags(on ? flags | bits : flags & ~bits);
}

bool layer_locks_transparent_pixels(const Layer& layer) noexcept {
    return (layer.lock_flags() & kLayerLockTransparentPixels) != 0;
}
void set_layer_locks_transparent_pixels(Layer& layer, bool on) {
    set_layer_lock_flag(layer, kLayerLockTransparentPixels, on);
}
bool layer_locks_image_pixels(const Layer& layer) noexcept { return (layer.lock_flags() & kLayerLockImagePixels) != 0; }
void set_layer_locks_image_pixels(Layer& layer, bool on) { set_layer_lock_flag(layer, kLayerLockImagePixels, on); }
bool layer_locks_position(const Layer& layer) noexcept { return (layer.lock_flags() & kLayerLockPosition) != 0; }
void set_layer_locks_position(Layer& layer, bool on) { set_layer_lock_flag(layer, kLayerLockPosition, on); }
bool layer_prevents_auto_nesting(const Layer& layer) noexcept {
    return (layer.lock_flags() & kLayerLockNoAutoNesting) != 0;
}
void set_layer_prevents_auto_nesting(Layer& layer, bool on) {
    set_layer_lock_flag(layer, kLayerLockNoAutoNesting, on);
}

bool layer_locks_all(const Layer& layer) noexcept { return (layer.lock_flags() & kAllLocks) == kAllLocks; }
bool layer_is_locked(const Layer& layer) noexcept { return layer_locks_all(layer); }

void set_layer_locks_all(Layer& layer, bool on) {
    // The nesting bit is saved first because the flags are then rebuilt from scratch: 9 becomes 15
    // when locking, and 15 becomes 8 when unlocking.
    const unsigned nesting = layer.lock_flags() & kLayerLockNoAutoNesting;
    layer.set_lock_flags((on ? kAllLocks : 0u) | nesting);
}
void set_layer_locked(Layer& layer, bool on) { set_layer_locks_all(layer, on); }

EffectiveLock find_effective_lock(const std::vector<Layer>& layers, std::uint64_t id, std::uint32_t inherited) {
    for (const Layer& layer : layers) {
        // Groups hand their accumulated bits down as `inherited`. A layer with bit 1 inside a
        // group with bit 4 yields flags 5 and ancestor flags 4.
        const std::uint32_t own = layer.lock_flags() | inherited;
        if (layer.id() == id) {
            return {true, own, inherited};
        }
        if (layer.kind() == LayerKind::group) {
            const EffectiveLock inner = find_effective_lock(layer.children(), id, own);
            // A miss inside this group does not end the search; the next sibling is tried.
            if (inner.found) {
                return inner;
            }
        }
    }
    return {};
}

unsigned layer_effective_lock_flags(const std::vector<Layer>& layers, std::uint64_t id) {
    // The mask drops the nesting bit, which find_effective_lock carries along with the others.
    return find_effective_lock(layers, id).flags & kAllLocks;
}

unsigned layer_ancestor_lock_flags(const std::vector<Layer>& layers, std::uint64_t id) {
    return find_effective_lock(layers, id).ancestor_flags & kAllLocks;
}

bool layer_effectively_locks_transparent_pixels(const std::vector<Layer>& layers, std::uint64_t id) {
    return (find_effective_lock(layers, id).flags & kLayerLockTransparentPixels) != 0;
}

bool layer_effectively_locks_image_pixels(const std::vector<Layer>& layers, std::uint64_t id) {
    return (find_effective_lock(layers, id).flags & kLayerLockImagePixels) != 0;
}

bool layer_effectively_locks_position(const std::vector<Layer>& layers, std::uint64_t id) {
    return (find_effective_lock(layers, id).flags & kLayerLockPosition) != 0;
}

bool layer_is_effectively_locked(const std::vector<Layer>& layers, std::uint64_t id) {
    // The three bits may come from different levels: a group with 3 around a layer with 4 makes
    // the layer locked.
    return (find_effective_lock(layers, id).flags & kAllLocks) == kAllLocks;
}

bool layer_has_locked_ancestor(const std::vector<Layer>& layers, std::uint64_t id) {
    // One lock bit on an enclosing group is enough here, whereas layer_is_effectively_locked wants
    // all three. The layer's own bits do not count.
    return (find_effective_lock(layers, id).ancestor_flags & kAllLocks) != 0;
}

const Layer* background_layer(const std::vector<Layer>& layers, int canvas_width, int canvas_height) {
    if (layers.empty()) {
        return nullptr;
    }
    // Index 0 is the bottom of the stack, and just this layer is examined; a matching layer higher
    // up is no background.
    const Layer& bottom = layers.front();
    // A channel count of 3 is what rules out alpha, and bounds must match the canvas exactly, so a
    // background moved by one pixel or left behind by a canvas resize no longer qualifies. The
    // returned pointer refers into `layers` and lasts only as long as that vector is left
    // unchanged.
    if (bottom.kind() != LayerKind::pixel || has_metadata_key(bottom, kTextKey) ||
        has_metadata_key(bottom, kSmartObjectKey) || layer_is_vector_shape(bottom) ||
        bottom.pixels().format().channel_count != 3 || !layer_locks_position(bottom) ||
        bottom.bounds() != Rect{0, 0, canvas_width, canvas_height}) {
        return nullptr;
    }
    return &bottom;
}

// From flags 15 this leaves 2. With the position bit gone, background_layer no longer accepts the
// layer.
void clear_background_locks(Layer& layer) { layer.set_lock_flags(layer.lock_flags() & ~kBackgroundLocks); }

void release_background(Layer& layer, std::string_view name) {
    clear_background_locks(layer);
    if (!name.empty()) {
        layer.set_name(std::string(name));
    }
}

void clear_background_locks_if_copy_of_background(Layer& copy, std::uint64_t source_id,
                                                  const std::vector<Layer>& layers, int canvas_width,
                                                  int canvas_height) {
    // The test runs on the stack as passed in, so the source must still be the qualifying bottom
    // layer at the time of the call; once it has been released or moved up, the copy keeps its
    // locks.
    const Layer* background = background_layer(layers, canvas_width, canvas_height);
    if (background != nullptr && background->id() == source_id) {
        clear_background_locks(copy);
    }
}

bool layer_stack_keeps_background(const std::vector<Layer>& before, const std::vector<Layer>& after,
                                  int canvas_width, int canvas_height) {
    const Layer* background = background_layer(before, canvas_width, canvas_height);
    // Without a background beforehand there is nothing to lose, so an `after` of any content
    // passes, even an empty one.
    if (background == nullptr) {
        return true;
    }
    return !after.empty() && after.front().id() == background->id();
}

bool layer_mask_linked(const Layer& layer) { return read_flag(layer, kMaskLinkedKey, true); }

void set_layer_mask_linked(Layer& layer, bool linked) {
    if (linked) {
        // Absence already reads as linked, so the default leaves no entry behind.
        erase_flag(layer, kMaskLinkedKey);
    } else {
        write_flag(layer, kMaskLinkedKey, "false");
    }
}

bool layer_mask_is_document_alpha(const Layer& layer) { return read_flag(layer, kDocumentAlphaKey, false); }

void set_layer_mask_is_document_alpha(Layer& layer, bool on) {
    if (on) {
        write_flag(layer, kDocumentAlphaKey, "true");
    } else {
        erase_flag(layer, kDocumentAlphaKey);
    }
}

bool layer_group_expanded(const Layer& layer) { return read_flag(layer, kGroupExpandedKey, true); }

void set_layer_group_expanded(Layer& layer, bool expanded) {
    // Both states are written out, unlike the mask flags above, so a stored choice can be told
    // from a missing one.
    write_flag(layer, kGroupExpandedKey, expanded ? "true" : "false");
}

std::optional<bool> layer_fx_expanded(const Layer& layer) {
    const std::string* value = metadata_value(layer, kFxExpandedKey);
    // Three outcomes: no stored choice, expanded, or collapsed. A value other than "true" counts
    // as collapsed.
    if (value == nullptr) {
        return std::nullopt;
    }
    return *value == "true";
}

// Presence of the key decides; its value is not looked at, so an empty one still counts.
bool layer_is_text(const Layer& layer) { return has_metadata_key(layer, kTextKey); }

bool layer_is_recognized_text_group(const Layer& layer) {
    return layer.kind() == LayerKind::group && has_metadata_key(layer, kOcrGroupKey);
}

}  // namespace velmor
