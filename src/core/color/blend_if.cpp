/*
 * Translates Blend If settings to and from the layer's blending-ranges payload, where each range
 * takes four bytes and the four channels together take 32. Decoding accepts a setting as a whole
 * or reports it as unsupported. Encoding also takes the current payload, so that an accepted
 * 8-byte tail is carried over. The last function answers through the decoder whether a payload
 * holds more than the identity.
 */
#include "core/color/blend_if.h"

#include <algorithm>
#include <stdexcept>

namespace velmor {

namespace {

constexpr std::size_t kRangesBytes = 32;
constexpr std::size_t kPayloadBytes = 40;
constexpr std::array<std::uint8_t, 8> kIdentityTail{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};

BlendIfThresholds read_range(const std::uint8_t* p) noexcept {
    return BlendIfThresholds{p[0], p[1], p[2], p[3]};
}

void write_range(std::uint8_t* p, const BlendIfThresholds& t) noexcept {
    p[0] = t.black_low;
    p[1] = t.black_high;
    p[2] = t.white_low;
    p[3] = t.white_high;
}

bool has_identity_tail(std::span<const std::uint8_t> payload) noexcept {
    // The size test must come first: the comparison reads eight bytes from offset 32 and would run
    // past a shorter payload.
    return payload.size() == kPayloadBytes &&
           std::equal(kIdentityTail.begin(), kIdentityTail.end(), payload.begin() + kRangesBytes);
}

}  // namespace

DecodedLayerBlendIf decode_layer_blend_if(std::span<const std::uint8_t> payload) noexcept {
    DecodedLayerBlendIf result;
    if (payload.empty()) {
        return result;
    }
    // Set before the checks, so each early return below reports unsupported with identity ranges.
    // The decoded ranges go into a local and reach the result after all four channels pass.
    result.status = BlendIfPayloadStatus::unsupported;
    if (payload.size() != kRangesBytes && !has_identity_tail(payload)) {
        return result;
    }
    LayerBlendIf decoded;
    const std::uint8_t* p = payload.data();
    for (BlendIfChannelRanges& channel : decoded.channels) {
        channel.this_layer = read_range(p);
        channel.underlying_layer = read_range(p + 4);
        p += 8;
        if (!blend_if_thresholds_are_valid(channel.this_layer) ||
            !blend_if_thresholds_are_valid(channel.underlying_layer)) {
            return result;
        }
    }
    result.blend_if = decoded;
    result.status = BlendIfPayloadStatus::decoded;
    return result;
}

std::vector<std::uint8_t> encode_layer_blend_if(const LayerBlendIf& blend_if,
                                                std::span<const std::uint8_t> current) {
    // Identity over a non-empty payload is still written out in full.
    if (blend_if_is_identity(blend_if) && current.empty()) {
        return {};
    }
    for (const BlendIfChannelRanges& channel : blend_if.channels) {
        if (!blend_if_thresholds_are_valid(channel.this_layer) ||
            !blend_if_thresholds_are_valid(channel.underlying_layer)) {
            throw std::invalid_argument("Blend If thresholds must remain ordered");
        }
    }
    std::vector<std::uint8_t> out;
    if (has_identity_tail(current)) {
        out.assign(current.begin(), current.end());
    } else {
        // Ten identity ranges fill the 40 bytes. The loop below overwrites the first eight, which
        // leaves the last two as the tail.
        out.resize(kPayloadBytes);
        for (std::size_t i = 0; i < kPayloadBytes; i += 4) {
            write_range(out.data() + i, BlendIfThresholds{});
        }
    }
    std::uint8_t* p = out.data();
    for (const BlendIfChannelRanges& channel : blend_if.channels) {
        write_range(p, channel.this_layer);
        write_range(p + 4, channel.underlying_layer);
        p += 8;
    }
    return out;
}

bool blend_if_payload_has_non_identity_or_unsupported(std::span<const std::uint8_t> payload) noexcept {
    if (payload.empty()) {
        return false;
    }
    const DecodedLayerBlendIf decoded = decode_layer_blend_if(payload);
    return decoded.status == BlendIfPayloadStatus::unsupported || !blend_if_is_identity(decoded.blend_if);
}

}  // namespace velmor
