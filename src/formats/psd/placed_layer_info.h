#pragma once

// What a placed-layer block ("SoLd", "SoLE", "PlLd", "plLd") says about a
// smart object layer, as far as the layer reader keeps it. The block codec
// fills it; without the codec no block parses, and a record whose "SoLd" or
// "SoLE" block cannot be read opens as a locked smart object showing its
// stored pixels, with the block kept for the next save.

#include "core/model/smart_filter_stack.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmor::psd {

struct PlacedLayerInfo {
    std::string placed;  // the placed instance's id text
    std::string lock;    // empty when the smart object may be edited
    std::optional<SmartFilterStack> smart_filters;
};

// The placed-layer information of one block; none when the block cannot be
// read. Never throws.
[[nodiscard]] std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key,
                                                                      std::span<const std::uint8_t> payload);

}  // namespace velmor::psd
