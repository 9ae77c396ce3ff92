#pragma once

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

// Cuts `pixels`, whose pixel (0, 0) lies at (bounds.x, bounds.y), down in
// place to the smallest box holding every visible pixel (alpha byte not 0 at
// 8 bits, alpha above 0 deeper) and returns the rectangle it then covers.
// With nothing visible it is cut to `fallback` when that is non-empty and
// lies inside the buffer, else left alone. Buffers without alpha, empty ones
// and ones whose visible pixels reach all four edges are left alone, and
// `bounds` is returned. Other holders of the old storage keep the untrimmed
// pixels. Only allocation failures escape.
Rect trim_transparent_border(PixelBuffer& pixels, Rect bounds, Rect fallback);

}  // namespace velmor
