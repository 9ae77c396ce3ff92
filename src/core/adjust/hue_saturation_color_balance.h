#pragma once

// The maths of Hue/Saturation and Color Balance on deep colours (doubles on
// the 0..255 scale). Hue/saturation works in a hexcone model whose hue circle
// is 1530 units long (six sextants of 255), one degree being 4.25 units.
// Colour balance turns its nine tone values into one levels-like record per
// channel.
//
// Every function is pure, re-entrant and never fails; each clamps the fields
// it reads itself, so records may be passed as stored.

#include "core/adjust/adjustment_settings.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velmor {

// How far a hue (degrees, any value) lies inside a band: 0 outside, rising
// from ramp_start to 1 at full_start, 1 through full_end, falling to 0 at
// ramp_end, all angles taken modulo 360.
[[nodiscard]] double hue_saturation_band_weight(const HueSaturationBand& band, double hue_degrees) noexcept;

// The colour with the master and the six band changes applied. Only in the
// linear domain (32-bit documents) may results leave 0..255. Colorize gives
// a value only in the linear domain; elsewhere callers take the 8-bit form.
[[nodiscard]] std::optional<std::array<double, 3>> hue_saturation_transfer(double r, double g, double b,
                                                                           const HueSaturationAdjustment& adjustment,
                                                                           bool linear_domain) noexcept;

// One channel's levels: inputs on the 0..255 scale and a midtone gamma of
// 2^(midtone / 100).
struct ColorBalanceChannelLevels {
    std::int32_t input_black = 0;
    std::int32_t input_white = 255;
    std::int32_t midtone = 0;

    friend bool operator==(const ColorBalanceChannelLevels&, const ColorBalanceChannelLevels&) = default;
};

// Red, green, blue. With luminosity preserved the shifts are relative to the
// other channels, so equal values in all three channels change nothing.
[[nodiscard]] std::array<ColorBalanceChannelLevels, 3> color_balance_channel_levels(
    const ColorBalanceAdjustment& adjustment) noexcept;

// v through one channel's levels, on the 0..255 scale; `quantize` first
// rounds the stretched value to a whole level, as 8-bit data does. Levels
// that are not ordered are taken one level apart.
[[nodiscard]] double color_balance_transfer(double v, const ColorBalanceChannelLevels& levels,
                                            bool quantize) noexcept;

}  // namespace velmor
