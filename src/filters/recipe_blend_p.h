#pragma once

#include "core/color/blend_mode.h"
#include "filters/filter_types.h"

#include <array>
#include <cstdint>

namespace velmor::filter_detail {

// Mixes a filtered step (`over`) into the running result (`under`) over the
// union of both bounds: a cross-fade by the opacity weight w =
// llround(min(opacity, 1) × 65535) weighted by both alphas, the over colour
// first blended with the under colour in `mode` where both are visible. An
// opacity of 0 or less (or one rounding to w = 0) returns `under`, normal at
// full opacity returns `over`. Throws std::invalid_argument "Filter recipe
// changed the pixel format" when the formats differ and std::overflow_error
// "Filter result bounds overflow" when the union does not fit.
[[nodiscard]] FilterRenderResult blend_recipe_result(FilterRenderResult under, FilterRenderResult over,
                                                     double opacity, BlendMode mode);

// The 8-bit mix of one colour channel, the reference of the row kernel:
// min(255, (F / 2 + under × D + top × E) / F) with D = under alpha × (65535 −
// w), E = over alpha × w and F = D + E, or 0 when F is 0.
[[nodiscard]] std::uint8_t mix_channel_8_reference(std::uint8_t under, std::uint8_t top, std::uint8_t under_alpha,
                                                   std::uint8_t over_alpha, std::uint32_t w) noexcept;

// The 8-bit mix at one weight w: `row` mixes `count` pixels of `channels`
// bytes into `under`, colour channels as mix_channel_8_reference (`top` from
// `blended` where both alphas are visible and `blend` is set, else from
// `over`), alpha min(255, (F + 32767) / 65535) with four channels or more.
// Bit for bit the reference. Built once per mix; `row` may run on several
// threads at once.
class Rgba8Mix {
public:
    explicit Rgba8Mix(std::uint32_t w) noexcept;
    void row(std::uint8_t* under, const std::uint8_t* over, const std::uint8_t* blended, int count, int channels,
             bool blend) const noexcept;

private:
    std::uint32_t w_;
    std::uint8_t opaque_alpha_;
    // Where both pixels are opaque: the offset of the result from the under
    // colour, by top − under + 255.
    std::array<std::int16_t, 511> opaque_offsets_;
};

}  // namespace velmor::filter_detail
