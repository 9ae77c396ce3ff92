// libFuzzer target for the PSD style and vector block readers: the effects
// descriptor ("lfx2", "lmfx", "lfxs"), the vector mask path records
// ("vmsk", "vsms") with the coverage plane of what they read, the fill
// blocks ("SoCo", "GdFl", "PtFl", "vscg") with their native colour variants,
// and each reader's output written again and read back. The readers never
// throw; the writers may only throw std::runtime_error for a count that does
// not fit. Crashes, hangs, unbounded allocations and sanitizer reports are
// the faults.
//
// Input layout: byte 0 picks the reader, bytes 1 and 2 give the canvas
// width and height (0..255), the rest is the block payload.

#include "formats/psd/layer_effects.h"
#include "formats/psd/vector_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

using namespace velmor;

void effects(std::span<const std::uint8_t> payload) {
    const psd::CmykColorConverter converter;
    const LayerStyle style = psd::parse_lfx2_layer_style(payload, converter);
    const std::vector<std::uint8_t> written = psd::photoshop_lfx2_layer_style_payload(style);
    const LayerStyle again = psd::parse_lfx2_layer_style(written, converter);
    if (psd::photoshop_lfx2_layer_style_payload(again) != written) {
        __builtin_trap();  // the canonical form must be stable
    }
}

void mask(std::span<const std::uint8_t> payload, int width, int height) {
    const std::optional<psd::ParsedVectorMaskBlock> parsed = psd::parse_vector_mask_block(payload, width, height);
    if (!parsed) {
        return;
    }
    LayerVectorMask vector_mask;
    vector_mask.path = parsed->path;
    vector_mask.inverted = parsed->invert;
    (void)psd::vector_mask_derived_plane(vector_mask, Rect{0, 0, width, height});
    try {
        const std::vector<std::uint8_t> written = psd::vector_mask_block_payload(
            parsed->path, parsed->disabled, parsed->invert, parsed->not_linked, width, height);
        (void)psd::parse_vector_mask_block(written, width, height);
    } catch (const std::runtime_error&) {
        // a subpath of more than 65535 knots
    }
}

void fill(std::span<const std::uint8_t> payload, std::uint8_t selector) {
    static constexpr std::array<const char*, 4> kKeys{"SoCo", "GdFl", "PtFl", "vscg"};
    const char* key = kKeys[selector % kKeys.size()];
    std::array<RgbColor, 256> ramp{};
    psd::CmykColorConverter converter;
    if ((selector & 4) != 0) {
        converter.duotone_ramp = &ramp;
    }
    std::string_view read_key = key;
    if (read_key == "vscg") {
        if (payload.size() < 9) {
            return;
        }
        read_key = std::string_view(reinterpret_cast<const char*>(payload.data()), 4);
    }
    const std::optional<VectorFill> parsed = psd::parse_vector_fill_block(read_key, payload, converter);
    UnknownPsdBlock kept;
    kept.key = key;
    kept.payload.assign(payload.begin(), payload.end());
    const VectorFill value = parsed.value_or(VectorFill{});
    const std::vector<std::uint8_t> written = psd::vector_fill_block_payload(value, &kept);
    (void)psd::parse_vector_fill_block(psd::vector_fill_block_key(value.kind), written, converter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::span<const std::uint8_t> payload(data + 3, size - 3);
    switch (data[0] % 3) {
    case 0:
        effects(payload);
        break;
    case 1:
        mask(payload, data[1], data[2]);
        break;
    default:
        fill(payload, data[0] / 3);
        break;
    }
    return 0;
}
