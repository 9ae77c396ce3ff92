#pragma once

// Placed-layer blocks written back: a block read from a file has only what
// the editor manages brought up to date (identifiers, corners, size,
// resolution, type, warp and the smart filter stack), every other key kept
// with its kind, form and order; a smart object made in the editor gets a
// complete "SoLd" payload of its own. Pure functions of their arguments.

#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor {
class Layer;
struct UnknownPsdBlock;
}  // namespace velmor

namespace velmor::psd {

// How the stored "filterFX" is to change. `mode` 0 keeps it as stored, 2
// removes it, any other value makes it describe `stack` (null fails).
// `origins` is empty (stored items and entries correspond in order) or
// names, per entry, the stored "filterFXList" item it was edited from
// (none for a new entry).
struct SmartFilterDescriptorEdit {
    std::int32_t mode = 0;
    const SmartFilterStack* stack = nullptr;
    std::vector<std::optional<std::uint64_t>> origins;
};

// The stored payload of a "SoLd", "SoLE", "PlLd" or "plLd" block updated;
// none when the key is another, the payload does not read, or the stack
// cannot be expressed in the stored descriptor. Never throws apart from
// memory exhaustion.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> regenerate_placed_layer_payload(
    std::string_view key, std::span<const std::uint8_t> payload, const SmartObjectPlacement& placement,
    const SmartObjectWarp* warp, std::string_view placed, const SmartFilterDescriptorEdit& edit);

// The layer's kept placed-layer block brought up to date on save: with the
// layer's placement, warp and placed id, and its smart filter stack
// described (support 0), kept as stored (support not 0) or removed (no
// stack). None when the layer holds no placement or the block does not
// regenerate; the writer then keeps the stored payload.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> regenerated_placed_layer_block(const Layer& layer,
                                                                                    const UnknownPsdBlock& block);

// A complete "SoLd" payload for the placement: the fixed set of keys in
// their order, the identity warp (its bounds from `bounds`, left, top,
// right, bottom, or the corners for vector contents) and, when a stack is
// given, its "filterFX". Throws std::runtime_error "Unsupported authored
// Smart Filter stack" when the stack cannot be described.
[[nodiscard]] std::vector<std::uint8_t> author_placed_layer_sold_payload(const SmartObjectPlacement& placement,
                                                                         std::string_view placed,
                                                                         const SmartFilterStack* stack,
                                                                         const std::array<double, 4>* bounds);

}  // namespace velmor::psd
