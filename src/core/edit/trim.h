#pragma once

// The rectangle that survives trimming a uniform border away: rows and
// columns on the chosen sides made only of transparent pixels, or of pixels
// matching the top-left or bottom-right pixel, within a tolerance on a
// 0..255 scale. Pure functions; any thread.

#include <optional>
#include <string_view>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

enum class TrimBasis : std::int32_t { transparent = 0, top_left = 1, bottom_right = 2 };

// "transparent", "topLeft", "bottomRight" (exact, case-sensitive).
[[nodiscard]] std::optional<TrimBasis> parse_trim_basis(std::string_view text) noexcept;

// The id parse_trim_basis reads; any value outside the enumeration gives "transparent".
[[nodiscard]] std::string_view trim_basis_id(TrimBasis basis) noexcept;

// Whether any pixel is less than fully opaque; a picture without an alpha
// channel, or an empty one, has none.
[[nodiscard]] bool trim_composite_has_transparency(const PixelBuffer& pixels);

struct TrimSides {
    bool top = true;
    bool bottom = true;
    bool left = true;
    bool right = true;
};

// The kept rectangle of a picture of any depth and channel count; none when
// every pixel is border or the picture is empty. Samples compare on the
// 0..255 scale as displayed (32-bit colour sRGB-encoded and clamped), except
// that a 32-bit picture with tolerance 0 compares its stored linear values.
// A picture without alpha is opaque. A tolerance below 0 counts as 0, above
// 255 as 255; a corner pixel with alpha 0 trims by transparency.
[[nodiscard]] std::optional<Rect> trim_bounds(const PixelBuffer& pixels, TrimBasis basis, TrimSides sides,
                                              int tolerance);

}  // namespace velmor
