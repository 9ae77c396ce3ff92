#pragma once

// White balance as temperature and tint, converted to and from the channel
// multipliers of a raw decoder through the camera's colour matrix. Pure
// functions, safe from any thread.

#include <array>
#include <optional>

namespace velmor::raw {

struct WhiteBalance {
    double temperature = 5500.0;  // kelvin
    double tint = 0.0;            // 1/3000 of a CIE 1960 (u, v) unit; positive moves against the locus normal
};

// CIE 1931 chromaticity.
struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
};

// Camera-from-XYZ: rows R, G, B and a fourth colour; columns X, Y, Z.
using CameraMatrix = std::array<std::array<double, 3>, 4>;
// R, G, B and the fourth colour, green = 1.
using ChannelMultipliers = std::array<double, 4>;

// XYZ (D65) to linear sRGB with a zero fourth row: used whenever one of a
// camera matrix's first three rows is all but zero.
inline constexpr CameraMatrix kSrgbCameraMatrix = {{
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
    {0.0, 0.0, 0.0},
}};

// The Planckian locus below 4000 K, the daylight locus from there; the
// temperature is clamped to 1667..25000 K.
[[nodiscard]] Chromaticity chromaticity_for_temperature(double temperature) noexcept;

// The multipliers that make the white of `balance` neutral; the fourth is
// the green-based value of the matrix's fourth row, or 1 when that row is zero.
[[nodiscard]] ChannelMultipliers multipliers_for_white_balance(const WhiteBalance& balance,
                                                               const CameraMatrix& camera_matrix) noexcept;

// The temperature (1667..25000 K) and tint whose white the multipliers make
// neutral; nothing when a multiplier of R, G or B is not positive or the
// matrix cannot be inverted.
[[nodiscard]] std::optional<WhiteBalance> white_balance_for_multipliers(const ChannelMultipliers& multipliers,
                                                                        const CameraMatrix& camera_matrix) noexcept;

}  // namespace velmor::raw
