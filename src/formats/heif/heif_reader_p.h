#pragma once

// Steps of the HEIF reader that work on drawn pixels, shared with the tests.

#include <cstdint>
#include <span>

namespace velmor::heif::detail {

// Premultiplied RGBA floats back to straight alpha, in place: alpha below 0,
// 0 or NaN clears the colours (and becomes 0); alpha above 1 becomes 1 and
// keeps the colours; otherwise the colours are divided by alpha. Colours that
// end up not finite become 0. True when some alpha is below 1.
bool unpremultiply_float(std::span<float> rgba) noexcept;

// Premultiplied 16-bit RGBA back to straight alpha, in place: alpha 0 clears
// the colours, 65535 leaves them, otherwise min(65535, (c × 65535 + a / 2) / a).
// True when some alpha is below 65535.
bool unpremultiply_16(std::span<std::uint16_t> rgba) noexcept;

}  // namespace velmor::heif::detail
