#pragma once

// The maths of Photo Filter. The filter colour is CIE Lab relative to the
// D50 white; sRGB colours reach XYZ through the Bradford-adapted D50 sRGB
// matrix, while the matrix for linear-light data works with the D65 one.
//
// Every function is re-entrant and never fails; each clamps the fields it
// reads itself, so records may be passed as stored. The two inverse
// matrices are computed once, on first use, safely from any thread.

#include "core/adjust/adjustment_settings.h"

#include <array>

namespace velmor {

// L* 0..10000, a* and b* −12800..12700, density 1..100; the flag kept.
[[nodiscard]] PhotoFilterAdjustment clamp_photo_filter(PhotoFilterAdjustment adjustment) noexcept;

// The 8-bit sRGB colour of the filter.
[[nodiscard]] RgbColor photo_filter_color(const PhotoFilterAdjustment& adjustment) noexcept;

// The adjustment with its filter colour picked from an sRGB colour; the
// density clamped and the flag kept. photo_filter_color gives the colour back.
[[nodiscard]] PhotoFilterAdjustment photo_filter_with_color(PhotoFilterAdjustment adjustment,
                                                            RgbColor color) noexcept;

// One colour on the 0..255 scale through the filter, gains applied in XYZ;
// `round8` rounds the channels (and the luminosities compared) as ⌊v + 0.5⌋
// for 8-bit data. With luminosity preserved the result keeps the input's
// luminosity, clipped into 0..255 towards it.
[[nodiscard]] std::array<double, 3> photo_filter_transfer(const PhotoFilterAdjustment& adjustment, double r,
                                                          double g, double b, bool round8) noexcept;

// The same filter as a row-major 3 × 3 matrix for linear RGB (D65).
[[nodiscard]] std::array<float, 9> linear_photo_filter_matrix(const PhotoFilterAdjustment& adjustment) noexcept;

}  // namespace velmor
