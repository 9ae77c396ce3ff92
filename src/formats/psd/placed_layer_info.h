#pragma once

// What a placed-layer block ("SoLd", "SoLE", "PlLd", "plLd") says about a
// smart object layer: where its contents sit on the canvas, which placed
// instance it is, why it may be locked against free editing, its smart
// filter stack and its warp. Reading never fails loudly: a block that
// cannot be taken apart gives no result, and the layer record keeps the
// block's bytes for the next save, so nothing of it is lost.

#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmor::psd {

struct PlacedLayerInfo {
    // Resolution 72, type 2 and anti-alias 16 unless the block says otherwise.
    SmartObjectPlacement placement;
    std::string placed;  // the placed instance's id text
    // Empty when the smart object may be edited; "legacy" for the old
    // blocks, "warp" for a warp the program cannot represent, "filters"
    // when the block carries a smart filter stack.
    std::string lock;
    // Present exactly when the descriptor has a "filterFX" key; `editable`
    // is 1 only when its framing was read completely, and `support` follows
    // smart_filter_stack_support.
    std::optional<SmartFilterStack> smart_filters;
    // Present when the descriptor holds a warp other than the identity.
    std::optional<SmartObjectWarp> warp;
};

// The placed-layer information of one block (its key and its payload
// without header and length); none when the block cannot be read. Keys the
// program does not interpret stay in the block's bytes. Never throws.
[[nodiscard]] std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key,
                                                                      std::span<const std::uint8_t> payload);

struct DescriptorValue;

namespace detail {

// The eight numbers of a 'VlLs' of exactly eight 'doub' items; none for
// anything else ('UntF' items included).
[[nodiscard]] std::optional<SmartObjectQuad> transform_from_list(const DescriptorValue* value);

// One length byte and that many bytes, without the padding of the layer
// record's Pascal strings; as the placed and linked blocks store their ids.
// Throws "Unexpected end of PSD data" when the bytes end early.
[[nodiscard]] std::string read_pascal_string(BigEndianReader& reader);

}  // namespace detail

}  // namespace velmor::psd
