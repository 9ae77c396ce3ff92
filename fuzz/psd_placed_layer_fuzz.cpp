// libFuzzer target for the placed-layer block reader (with the smart filter
// descriptors it reads), its regeneration, the warp text form and the
// Intel-order block converters and the smart-filter cache block: the input is
// read as a placed-layer payload
// under each of its four keys and regenerated with what was read (a
// regenerated payload must read again), parsed as warp text, and read as one
// layer-level and one document-level block under a key taken from its first
// bytes, as little-endian layer information in both document sizes, and as a
// "FEid" cache block whose records are decoded, given a new mask and written
// again at 8 and 16 bits. Only the layer converter and the cache writer may
// throw, and only std::runtime_error; a converted block must keep its length,
// and a cache block as read must be written back byte for byte. Crashes, hangs, reads outside the bytes and
// unbounded allocations are the faults.

#include "core/model/smart_object_placement.h"
#include "formats/psd/filter_effects_block.h"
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
    velmor::SmartFilterEffectsBlock effects = parse_filter_effects_block("FEid", bytes, false, 0);
    if (serialize_filter_effects_block(effects) != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
        __builtin_trap();
    }
    effects.depth = 16;
    for (const velmor::SmartFilterEffectsRecord& record : effects.records) {
        (void)decode_rgb_filter_effects_cache(record);
    }
    velmor::SmartFilterEffectsStore store;
    store.add_block(effects);
    velmor::SmartFilterMask mask;
    mask.bounds = velmor::Rect{1, 2, 2, 1};
    mask.pixels = velmor::PixelBuffer(2, 1, velmor::PixelFormat::gray8());
    if (!effects.records.empty()) {
        (void)replace_filter_effects_mask(store, effects.records.front().key, mask);
    }
    for (velmor::SmartFilterEffectsBlock& block : store.blocks) {
        block.bytes.reset();
        for (const velmor::BitDepth depth : {velmor::BitDepth::u8, velmor::BitDepth::u16}) {
            try {
                (void)serialize_filter_effects_block(block, depth);
            } catch (const std::runtime_error&) {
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
