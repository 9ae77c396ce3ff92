// libFuzzer target for the placed-layer block reader (with the smart filter
// descriptors it reads), its regeneration, the warp text form and the
// Intel-order block converters: the input is read as a placed-layer payload
// under each of its four keys and regenerated with what was read (a
// regenerated payload must read again), parsed as warp text, and read as one
// layer-level and one document-level block under a key taken from its first
// bytes, and as little-endian layer information in both document sizes. Only
// the layer converter may throw, and only std::runtime_error; a converted
// block must keep its length. Crashes, hangs, reads outside the bytes and
// unbounded allocations are the faults.

#include "core/model/smart_object_placement.h"
#include "formats/psd/little_endian_blocks.h"
#include "formats/psd/placed_layer_info.h"
#include "formats/psd/placed_layer_payload.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::psd;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const char* key : {"SoLd", "SoLE", "PlLd", "plLd"}) {
        const std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, bytes);
        if (!info) {
            continue;
        }
        SmartFilterDescriptorEdit edit;
        edit.stack = info->smart_filters ? &*info->smart_filters : nullptr;
        edit.mode = edit.stack == nullptr ? 2 : edit.stack->support == 0 ? 1 : 0;
        const std::optional<std::vector<std::uint8_t>> again = regenerate_placed_layer_payload(
            key, bytes, info->placement, info->warp ? &*info->warp : nullptr, info->placed, edit);
        if (again && !parse_placed_layer_block(key, *again)) {
            __builtin_trap();
        }
    }
    (void)velmor::parse_smart_object_warp(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size >= 4) {
        const std::string key(reinterpret_cast<const char*>(data), 4);
        const std::span<const std::uint8_t> payload = bytes.subspan(4);
        for (const LittleEndianSource source : {LittleEndianSource{false}, LittleEndianSource{true}}) {
            const std::optional<std::vector<std::uint8_t>> layer = layer_block_to_big_endian(key, payload, source);
            const std::optional<std::vector<std::uint8_t>> document =
                document_block_to_big_endian(key, payload, source);
            if ((layer && layer->size() != payload.size()) || (document && document->size() != payload.size())) {
                __builtin_trap();
            }
        }
    }
    for (const LittleEndianSource source : {LittleEndianSource{false}, LittleEndianSource{true}}) {
        std::vector<std::string> left_out;
        try {
            (void)layer_info_to_big_endian(bytes, source, left_out);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
