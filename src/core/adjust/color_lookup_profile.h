#pragma once

// Colour lookup tables held in ICC profiles: the grid size a profile's own
// table declares, and the profile evaluated on a regular RGB grid.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor {

// The grid points of the colour table of the first "A2B0" tag when it is of
// type "mAB " and its first three grid-point bytes are equal and at least 2;
// 0 otherwise. Reads only within the bytes.
[[nodiscard]] int color_lookup_profile_grid(std::span<const std::uint8_t> profile) noexcept;

// n³ × 3 samples (red fastest) of an abstract profile applied between sRGB
// in and out, or of an RGB-to-RGB device link; nothing for any other
// profile, one that does not open, or n outside 2..256. Thread-safe: each
// call uses its own Little CMS context.
[[nodiscard]] std::optional<std::vector<std::uint16_t>> sample_color_lookup_profile(
    std::span<const std::uint8_t> profile, int n);

}  // namespace velmor
