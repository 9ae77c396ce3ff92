#pragma once

// Smooth and Feather of a selection's coverage: 8-bit gray buffers of a
// rectangle of the canvas. Pure functions over their arguments; safe on any
// thread.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

// Each pixel becomes the mean coverage over the (2r + 1)² square around it,
// counting only pixels inside the canvas, pushed through a steep ramp centred
// on half coverage: corners round off and specks smaller than the square
// vanish. `window` places `coverage` on the canvas; a buffer that is not 8-bit
// gray of the window's size gives zeros. The radius is limited to 1..500.
[[nodiscard]] PixelBuffer smooth_selection_mask(const PixelBuffer& coverage, const Rect& window, int canvas_width,
                                                int canvas_height, int radius);

// How far a feather of the radius reaches beyond the selection: with p = r
// below 1 and (r + 1) / 2 otherwise (r limited to 1000), 3 × ⌊p⌋ + 4; 0 for a
// radius that is not above 0.
[[nodiscard]] int selection_feather_padding(double radius);

// Three box passes each way approximating a Gaussian of the radius, in place,
// pixels outside the buffer counting as 0. Nothing for a radius that is not
// above 0 or a buffer that is not 8-bit gray.
void feather_selection_mask(PixelBuffer& mask, double radius);

}  // namespace velmor
