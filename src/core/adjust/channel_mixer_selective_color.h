#pragma once

// The maths of Channel Mixer and Selective Color: mixer rows in fixed point
// (1024 stands for 100 %), the 4 × 5 weight matrix and the ink mixing of
// CMYK documents, and the selective-colour transfer with its nine ranges.
//
// Every function is pure, re-entrant and never fails; each clamps the fields
// it reads itself, so records may be passed as stored.

#include "core/adjust/adjustment_settings.h"

#include <array>
#include <cstdint>

namespace velmor {

// Each field clamped to −200..200.
[[nodiscard]] ChannelMixerRow clamp_channel_mixer_row(ChannelMixerRow row) noexcept;

// clamp(percent, −200, 200) × 1024 / 100, truncated towards zero.
[[nodiscard]] int channel_mixer_weight(int percent) noexcept;

// (r W(from_red) + g W(from_green) + b W(from_blue) + k W(constant)) / 1024:
// k is what a constant of 100 % adds. Not clamped; the caller clamps.
[[nodiscard]] double channel_mixer_transfer(const ChannelMixerRow& row, double r, double g, double b,
                                            double k) noexcept;

// Rows: the cyan, magenta, yellow and black outputs; columns: the cyan,
// magenta, yellow and black sources and the constant.
using CmykMixerWeights = std::array<std::array<int, 5>, 4>;
[[nodiscard]] CmykMixerWeights cmyk_channel_mixer_weights(const ChannelMixerAdjustment& mixer) noexcept;

// Mixes four ink channels stored inverted (the full scale is no ink, 0 full
// ink). 65535 works through a 0..32768 scale as 16-bit data does; any other
// full scale (255 for 8-bit data) directly. A full scale below 1 counts as 1.
[[nodiscard]] std::array<std::uint16_t, 4> mix_cmyk_inks(const CmykMixerWeights& weights,
                                                         const std::array<std::uint16_t, 4>& values,
                                                         int full_scale) noexcept;

// All 36 percentages clamped to −100..100; the method kept.
[[nodiscard]] SelectiveColorAdjustment clamp_selective_color(SelectiveColorAdjustment adjustment) noexcept;

// The colour (0..255 scale, limited to it first) with each range's inks
// added in proportion to how much of the range it holds. The range weights
// of a colour sum to 1, so the result stays within 0..255.
[[nodiscard]] std::array<double, 3> selective_color_transfer(const SelectiveColorAdjustment& adjustment, double r,
                                                             double g, double b) noexcept;

}  // namespace velmor
