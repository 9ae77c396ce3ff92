#pragma once

// Blend maths over whole rows: the per-pixel functions of blend_maths.h and
// deep_blend.h applied to runs of pixels, with results identical to them
// pixel by pixel, bit for bit. The processor's fastest path is chosen once
// (AVX2 where present, else plain loops); the separable modes whose 8-bit
// formula is costly and has no vector form read a 256×256 table of the byte
// blend, built on first use. Every function may run on any thread at once;
// none allocates per call.

#include <cstddef>
#include <cstdint>

#include "core/color/blend_mode.h"
#include "core/model/sample_access.h"

namespace velmor {

// blend_rgb over a row: `pixels` pixels of `channels` bytes each (3 or 4) in
// all three rows; channels 0..2 of `out` receive the blend, a fourth channel
// of `out` is left as it is. `out` may be the source or the backdrop row
// itself; other overlaps are not allowed. Any other channel count blends
// nothing.
void blend_rgb_row(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                   std::size_t pixels, int channels, BlendMode mode) noexcept;

// blend_rgb_deep over a row of floats on the 8-bit scale, with the layout
// and overlap rules of blend_rgb_row.
void blend_rgb_deep_row(const float* source, const float* backdrop, float* out, std::size_t pixels,
                        int channels, BlendMode mode, DeepDomain domain) noexcept;

// The pixels a row composite reads and writes. The source has `channels`
// bytes per pixel (3 or more; red, green, blue, then its alpha from the
// fourth on); `coverage`, when given, holds one float per pixel.
struct BlendRowSource {
    const std::uint8_t* pixels = nullptr;
    int channels = 4;
    const float* coverage = nullptr;
    float opacity = 1.0f;
};

// The backdrop: `channels` bytes per pixel (3 or 4). Its alpha is `alpha`
// (one float per pixel) when given, else the fourth byte / 255 of a
// four-channel backdrop, else 1 (an opaque RGB backdrop).
struct BlendRowBackdrop {
    std::uint8_t* pixels = nullptr;
    int channels = 4;
    float* alpha = nullptr;
};

// Composites `pixels` source pixels over the backdrop row. Pixel j weighs
// w = (source alpha byte / 255, or 1) × coverage[j] × opacity, in that
// order; where w is not above 0 the backdrop is left alone. Elsewhere the
// colour becomes composite_blended_rgb(source, backdrop, mode, w, A) and the
// alpha (1 − a)·A + a with a = clamp_unit(w): stored as a float in the alpha
// plane when there is one, and as clamp_byte(alpha × 255) in the fourth byte
// of a four-channel backdrop. A three-channel backdrop without an alpha plane
// stays opaque. Null rows, a source with fewer than three channels or a
// backdrop with other than 3 or 4 change nothing.
void composite_blended_rgb_row(const BlendRowSource& source, const BlendRowBackdrop& backdrop,
                               std::size_t pixels, BlendMode mode) noexcept;

namespace detail {

// The instruction paths of the row functions.
enum class RowPath { portable, avx2 };

// The path in use: the fastest the processor offers, unless pinned.
[[nodiscard]] RowPath row_path() noexcept;

// Pins the path (tests compare every path with the scalar maths); false, and
// nothing changed, when the processor lacks it.
bool set_row_path(RowPath path) noexcept;

}  // namespace detail

}  // namespace velmor
