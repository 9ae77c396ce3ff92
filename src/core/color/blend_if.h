#pragma once

// Blend-if ranges: a layer fades out by its own colour ("this layer") or by
// the colour beneath it ("underlying layer"), per gray level and per red,
// green and blue channel. The setting is kept as the PSD layer
// blending-ranges payload; this header decodes and encodes that payload and
// gives the per-pixel weights the compositor multiplies into coverage.
//
// Everything here is a pure function of its arguments and safe from any
// thread. The per-pixel weights allocate nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/model/pixel_format.h"
#include "core/model/sample_access.h"

namespace velmor {

// One range on the 0..255 scale. Values below black_low and above
// white_high are cut; black_low..black_high fades in, white_low..white_high
// fades out. A default value is the identity range (0, 0, 255, 255).
struct BlendIfThresholds {
    std::uint8_t black_low = 0;
    std::uint8_t black_high = 0;
    std::uint8_t white_low = 255;
    std::uint8_t white_high = 255;

    friend bool operator==(const BlendIfThresholds&, const BlendIfThresholds&) = default;
};

// The range tested on the layer's own colour, then the one tested on the
// colour below.
struct BlendIfChannelRanges {
    BlendIfThresholds this_layer;
    BlendIfThresholds underlying_layer;

    friend bool operator==(const BlendIfChannelRanges&, const BlendIfChannelRanges&) = default;
};

// Channel order 0 gray (composite), 1 red, 2 green, 3 blue: byte for byte
// the order of the PSD payload. A default value is the identity setting.
struct LayerBlendIf {
    std::array<BlendIfChannelRanges, 4> channels{};

    friend bool operator==(const LayerBlendIf&, const LayerBlendIf&) = default;
};

static_assert(sizeof(BlendIfThresholds) == 4);
static_assert(sizeof(BlendIfChannelRanges) == 8);
static_assert(sizeof(LayerBlendIf) == 32);

enum class BlendIfPayloadStatus : std::uint8_t {
    absent = 0,       // empty payload: identity, nothing to preserve
    decoded = 1,      // read into a LayerBlendIf
    unsupported = 2,  // kept byte for byte, rendered as identity
};

struct DecodedLayerBlendIf {
    LayerBlendIf blend_if;
    BlendIfPayloadStatus status = BlendIfPayloadStatus::absent;
};

// black_low <= black_high <= white_low <= white_high.
[[nodiscard]] constexpr bool blend_if_thresholds_are_valid(const BlendIfThresholds& t) noexcept {
    return t.black_low <= t.black_high && t.black_high <= t.white_low && t.white_low <= t.white_high;
}

// True when all eight ranges are (0, 0, 255, 255).
[[nodiscard]] constexpr bool blend_if_is_identity(const LayerBlendIf& blend_if) noexcept {
    return blend_if == LayerBlendIf{};
}

// Reads a payload of 32 bytes, or 40 bytes whose last 8 are two identity
// ranges. Every other length, another tail or an unordered range gives the
// identity with status unsupported; an empty payload gives status absent.
[[nodiscard]] DecodedLayerBlendIf decode_layer_blend_if(std::span<const std::uint8_t> payload) noexcept;

// The 40-byte payload for `blend_if`, keeping the tail of a 40-byte
// `current` payload with an identity tail. The identity over an empty
// payload gives an empty payload. Throws std::invalid_argument when a range
// is unordered.
[[nodiscard]] std::vector<std::uint8_t> encode_layer_blend_if(const LayerBlendIf& blend_if,
                                                              std::span<const std::uint8_t> current);

// True when the payload is unsupported or decodes to a non-identity setting.
[[nodiscard]] bool blend_if_payload_has_non_identity_or_unsupported(
    std::span<const std::uint8_t> payload) noexcept;

// Weight of byte v against one range, in single precision: 0 outside
// black_low..white_high; (v - black_low + 1) / (black_high - black_low + 1)
// below black_high, so black_low itself is never fully cut; the mirrored
// ramp above white_low; 1 otherwise.
[[nodiscard]] constexpr float blend_if_threshold_factor(const BlendIfThresholds& t, std::uint8_t v) noexcept {
    const int x = v;
    const int black_low = t.black_low;
    const int black_high = t.black_high;
    const int white_low = t.white_low;
    const int white_high = t.white_high;
    if (x < black_low || x > white_high) {
        return 0.0F;
    }
    if (x < black_high) {
        return static_cast<float>(x - black_low + 1) / static_cast<float>(black_high - black_low + 1);
    }
    if (x > white_low) {
        return static_cast<float>(white_high - x + 1) / static_cast<float>(white_high - white_low + 1);
    }
    return 1.0F;
}

// floor((299 R + 590 G + 111 B + 500) / 1000): these weights, not Rec. 601's.
[[nodiscard]] constexpr int blend_if_gray_value(RgbColor c) noexcept {
    return (299 * c.r + 590 * c.g + 111 * c.b + 500) / 1000;
}

namespace detail {

[[nodiscard]] constexpr const BlendIfThresholds& blend_if_range(const BlendIfChannelRanges& ranges,
                                                               bool underlying) noexcept {
    return underlying ? ranges.underlying_layer : ranges.this_layer;
}

// The fraction a range gives byte x: 0/1 when cut, the fade-in or fade-out
// ramp, 1/1 on the plateau. A chosen ramp's denominator is at least 2, even
// for unordered ranges.
struct BlendIfRatio {
    int numerator;
    int denominator;
};

[[nodiscard]] constexpr BlendIfRatio blend_if_ratio(const BlendIfThresholds& t, int x) noexcept {
    const int black_low = t.black_low;
    const int black_high = t.black_high;
    const int white_low = t.white_low;
    const int white_high = t.white_high;
    if (x < black_low || x > white_high) {
        return {0, 1};
    }
    if (x < black_high) {
        return {x - black_low + 1, black_high - black_low + 1};
    }
    if (x > white_low) {
        return {white_high - x + 1, white_high - white_low + 1};
    }
    return {1, 1};
}

// floor(255 × numerator / denominator) through one float division: a
// non-integer quotient lies at least 1/256 below the next integer, far more
// than half a float step at these magnitudes, so truncation is exact.
[[nodiscard]] constexpr int blend_if_range_weight_byte(const BlendIfThresholds& t, int x) noexcept {
    const BlendIfRatio q = blend_if_ratio(t, x);
    return static_cast<int>(static_cast<float>(255 * q.numerator) / static_cast<float>(q.denominator));
}

// Product gray × red × green × blue in that order. Every factor is 0 or at
// least 1/256, so the plain product equals stopping at the first 0.
[[nodiscard]] constexpr float blend_if_color_factor(const LayerBlendIf& blend_if, RgbColor c,
                                                    bool underlying) noexcept {
    const auto gray = static_cast<std::uint8_t>(blend_if_gray_value(c));
    float f = blend_if_threshold_factor(blend_if_range(blend_if.channels[0], underlying), gray);
    f *= blend_if_threshold_factor(blend_if_range(blend_if.channels[1], underlying), c.r);
    f *= blend_if_threshold_factor(blend_if_range(blend_if.channels[2], underlying), c.g);
    f *= blend_if_threshold_factor(blend_if_range(blend_if.channels[3], underlying), c.b);
    return f;
}

// a = weight of gray, then a = floor(a × weight / 255) for red, green and
// blue; a product below 255 floors to 0, which is the early cut.
[[nodiscard]] constexpr std::uint8_t blend_if_color_alpha_byte(const LayerBlendIf& blend_if, RgbColor c,
                                                               bool underlying) noexcept {
    int a = blend_if_range_weight_byte(blend_if_range(blend_if.channels[0], underlying), blend_if_gray_value(c));
    a = a * blend_if_range_weight_byte(blend_if_range(blend_if.channels[1], underlying), c.r) / 255;
    a = a * blend_if_range_weight_byte(blend_if_range(blend_if.channels[2], underlying), c.g) / 255;
    a = a * blend_if_range_weight_byte(blend_if_range(blend_if.channels[3], underlying), c.b) / 255;
    return static_cast<std::uint8_t>(a);
}

[[nodiscard]] constexpr bool blend_if_range_is_identity(const BlendIfThresholds& t) noexcept {
    return (t.black_low | t.black_high) == 0 && (t.white_low & t.white_high) == 255;
}

[[nodiscard]] constexpr bool blend_if_side_is_identity(const LayerBlendIf& blend_if, bool underlying) noexcept {
    return blend_if_range_is_identity(blend_if_range(blend_if.channels[0], underlying)) &&
           blend_if_range_is_identity(blend_if_range(blend_if.channels[1], underlying)) &&
           blend_if_range_is_identity(blend_if_range(blend_if.channels[2], underlying)) &&
           blend_if_range_is_identity(blend_if_range(blend_if.channels[3], underlying));
}

// A deep channel brought to display-encoded 0..255, NaN counted as 0:
// 255 × srgb_encode(v / 255) for linear values, 255 × clamp(v / 255, 0, 1)
// for display ones (clamped after the product, which gives the same bits).
[[nodiscard]] inline float blend_if_linear_channel(float v) noexcept {
    const double x = static_cast<double>(v) / 255.0;
    return static_cast<float>(255.0 * srgb_encode(x > 0.0 ? x : 0.0));
}

[[nodiscard]] constexpr float blend_if_display_channel(float v) noexcept {
    const float x = (v / 255.0F) * 255.0F;
    return x > 0.0F ? (x < 255.0F ? x : 255.0F) : 0.0F;
}

// The threshold factor with half a step of tolerance at the outer ends, each
// ramp limited to 0..1. A chosen ramp's denominator is at least 1.
[[nodiscard]] constexpr float blend_if_deep_range_factor(const BlendIfThresholds& t, float v) noexcept {
    const auto black_low = static_cast<float>(t.black_low);
    const auto black_high = static_cast<float>(t.black_high);
    const auto white_low = static_cast<float>(t.white_low);
    const auto white_high = static_cast<float>(t.white_high);
    if (v < black_low - 0.5F || v > white_high + 0.5F) {
        return 0.0F;
    }
    if (v < black_high) {
        return std::clamp((v - black_low + 1.0F) / (black_high - black_low + 1.0F), 0.0F, 1.0F);
    }
    if (v > white_low) {
        return std::clamp((white_high - v + 1.0F) / (white_high - white_low + 1.0F), 0.0F, 1.0F);
    }
    return 1.0F;
}

// Deep colours are floats on the 8-bit scale in `domain`. A side whose four
// ranges are all the identity passes everything, so it skips the transfer.
// Every factor is 0 or at least 1/512, so the plain product equals stopping
// at the first 0.
[[nodiscard]] inline float blend_if_factor(const LayerBlendIf& blend_if, const std::array<float, 3>& c,
                                           DeepDomain domain, bool underlying) noexcept {
    if (blend_if_side_is_identity(blend_if, underlying)) {
        return 1.0F;
    }
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    if (domain == DeepDomain::linear) {
        r = blend_if_linear_channel(c[0]);
        g = blend_if_linear_channel(c[1]);
        b = blend_if_linear_channel(c[2]);
    } else {
        r = blend_if_display_channel(c[0]);
        g = blend_if_display_channel(c[1]);
        b = blend_if_display_channel(c[2]);
    }
    const float gray = 0.299F * r + 0.59F * g + 0.111F * b;
    float f = blend_if_deep_range_factor(blend_if_range(blend_if.channels[0], underlying), gray);
    f *= blend_if_deep_range_factor(blend_if_range(blend_if.channels[1], underlying), r);
    f *= blend_if_deep_range_factor(blend_if_range(blend_if.channels[2], underlying), g);
    f *= blend_if_deep_range_factor(blend_if_range(blend_if.channels[3], underlying), b);
    return f;
}

}  // namespace detail

// Weight 0..1 of the layer's own colour against the this-layer ranges.
[[nodiscard]] constexpr float blend_if_source_factor(const LayerBlendIf& blend_if, RgbColor source) noexcept {
    return detail::blend_if_color_factor(blend_if, source, false);
}

// Weight 0..1 of the colour below against the underlying-layer ranges.
[[nodiscard]] constexpr float blend_if_underlying_factor(const LayerBlendIf& blend_if,
                                                         RgbColor underlying) noexcept {
    return detail::blend_if_color_factor(blend_if, underlying, true);
}

// The same weights in integers, 0..255, for the integer 8-bit compositing paths.
[[nodiscard]] constexpr std::uint8_t blend_if_source_alpha_byte(const LayerBlendIf& blend_if,
                                                                RgbColor source) noexcept {
    return detail::blend_if_color_alpha_byte(blend_if, source, false);
}

[[nodiscard]] constexpr std::uint8_t blend_if_underlying_alpha_byte(const LayerBlendIf& blend_if,
                                                                    RgbColor underlying) noexcept {
    return detail::blend_if_color_alpha_byte(blend_if, underlying, true);
}

// Deep variants: colours are three floats on the 8-bit scale in `domain`
// (display-encoded for 16-bit documents, linear for 32-bit ones, where values
// may exceed 255); each channel is brought to display-encoded 0..255 first.
[[nodiscard]] inline float blend_if_source_factor_deep(const LayerBlendIf& blend_if,
                                                       const std::array<float, 3>& source,
                                                       DeepDomain domain) noexcept {
    return detail::blend_if_factor(blend_if, source, domain, false);
}

[[nodiscard]] inline float blend_if_underlying_factor_deep(const LayerBlendIf& blend_if,
                                                           const std::array<float, 3>& underlying,
                                                           DeepDomain domain) noexcept {
    return detail::blend_if_factor(blend_if, underlying, domain, true);
}

}  // namespace velmor
