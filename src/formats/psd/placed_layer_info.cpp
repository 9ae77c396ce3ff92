#include "formats/psd/placed_layer_info.h"

namespace velmor::psd {

std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key, std::span<const std::uint8_t> payload) {
    // The placed-layer codec reads these descriptors; until then no block is
    // understood and the record keeps its block for the next save.
    (void)key;
    (void)payload;
    return std::nullopt;
}

}  // namespace velmor::psd
