#pragma once

// HDR video-style signals (PQ, HLG) to linear-light RGB in the sRGB
// primaries, where 1.0 is the HDR reference white of 203 cd/m². Stateless;
// every function may run on any thread at once.

#include <array>
#include <cstdint>

namespace velmor::hdr {

// CIE 1931 xy of the three primaries and the white point.
struct Chromaticities {
    double red_x = 0.0;
    double red_y = 0.0;
    double green_x = 0.0;
    double green_y = 0.0;
    double blue_x = 0.0;
    double blue_y = 0.0;
    double white_x = 0.0;
    double white_y = 0.0;
};

// ITU-R BT.2020 primaries with the D65 white.
inline constexpr Chromaticities kBt2020Primaries{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};

enum class Transfer : std::int32_t {
    pq = 0,
    hlg = 1,
};

// 3 × 3 in row order: linear RGB in some primaries to linear sRGB.
using Matrix = std::array<double, 9>;

// SMPTE ST 2084 EOTF: display luminance in cd/m² (0..10000); signals below 0
// give 0, above 1 give 10000.
[[nodiscard]] double pq_signal_to_nits(double signal) noexcept;

// ARIB STD-B67 inverse OETF: normalised scene-linear light (0..1); the
// signal is clamped to 0..1 first.
[[nodiscard]] double hlg_signal_to_scene(double signal) noexcept;

// Linear RGB in `primaries` to linear sRGB (D65), with Bradford adaptation
// when the white is not D65. A degenerate set of primaries gives all zeros.
[[nodiscard]] Matrix linear_to_srgb_matrix(const Chromaticities& primaries) noexcept;

// Four 16-bit signal samples per pixel in, four floats per pixel out: linear
// sRGB colour with 1.0 = 203 cd/m², not clamped, and alpha 0..1. HLG goes
// through the system gamma of a 1000 cd/m² display. Builds a 65536-entry
// table per call; `samples` and `out` must hold 4 × pixel_count values.
void signal_rgba16_to_linear_srgb(const std::uint16_t* samples, std::uint64_t pixel_count, Transfer transfer,
                                  const Chromaticities& primaries, float* out);

}  // namespace velmor::hdr
