#pragma once

// The natural rendering profile of camera raw development: a fixed tone
// curve on luminance that expands colour, more for dull colours. Pure
// functions, safe from any thread.

#include <array>
#include <cstdint>
#include <span>

namespace velmor::raw {

inline constexpr std::size_t kNaturalProfileLutSize = 65536;
using NaturalProfileLut = std::array<std::uint16_t, kNaturalProfileLutSize>;

// The monotone curve of the variant (2, or 3 for any value above 2) at
// i / 65535, times 65535, rounded; entry 0 is 0 and entry 65535 is 65535.
[[nodiscard]] NaturalProfileLut build_natural_profile_lut(int variant) noexcept;

// Maps the pixel's Rec. 709 luminance through the table and scales its
// distance from the luminance so that no channel clips; colour gains 24 %
// more for processing version 3 and later (12 % before) the duller it is.
// Black (luminance 0) and neutral greys stay as they are in hue.
void apply_natural_profile(std::span<std::uint16_t, 3> rgb, const NaturalProfileLut& lut,
                           int processing_version) noexcept;

}  // namespace velmor::raw
