#pragma once

// Wrapping the whole image by whole pixels: what leaves one canvas edge comes
// back at the opposite one. Pixel layers, masks and document channels wrap
// inside the canvas; pixels of a layer or mask that lie outside the canvas
// stay where they are, so that wrapping back by the opposite offset restores
// every layer exactly. Text, vector and smart-object layers and the bounds of
// adjustment layers move; vector data and text placements follow. Callers do
// not wrap documents holding smart objects.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

namespace velmor {

// Nothing for a zero offset or an empty canvas; the offset is taken modulo
// the canvas size for the pixels and as given for moved content.
void wrap_offset_document(Document& document, int dx, int dy);

// A new buffer of the source's size and format where pixel (x, y) stands at
// ((x + ox) % width, (y + oy) % height); 0 ≤ ox < width, 0 ≤ oy < height.
[[nodiscard]] PixelBuffer wrap_rolled_pixels(const PixelBuffer& source, int ox, int oy);

}  // namespace velmor
