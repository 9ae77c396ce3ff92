#pragma once

// Whole-buffer 8-bit kernels that several filters share: box (or triangle)
// blur, radial spin and zoom blur, emboss and mosaic.
//
// The destination must have the source's size and format (8-bit, 1 to 4
// channels; emboss needs at least three) or std::invalid_argument is thrown
// before anything is written. Every kernel runs on the calling thread, keeps
// no state, reports (row, height, stage) before each output row (mosaic: each
// row of cells) and (height, height, stage) after the last through
// report_kernel_progress, and throws FilterCancelled when a report is refused;
// the rows written so far stay written and the caller discards the
// destination. Samples beyond the edges take the nearest edge pixel. A
// destination sharing storage with its source is written on its own copy.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"

namespace velmor {

// Box blur (weights 1) or, when `triangular`, a triangle blur (weights r + 1 −
// |k|) of radius r = min(radius, 12) (triangle) or min(radius, 2000) (box); a
// radius ≤ 0 counts as 1. Colour is averaged by alpha. Radii up to 12 run a
// separable floating-point kernel, larger box radii exact 64-bit running sums.
// An empty source returns at once without a report. Stage Blurring.
void box_blur_kernel(PixelBuffer& destination, const PixelBuffer& source, int radius, bool triangular,
                     const FilterProgress* progress);

// Spin blur around (centre_x, centre_y): clamp(samples, 4, 32) bilinear
// samples on an arc of clamp(amount, 0, 100) · 3.6 degrees. Stage Blurring.
void radial_blur_kernel(PixelBuffer& destination, const PixelBuffer& source, int amount, int samples,
                        double centre_x, double centre_y, const FilterProgress* progress);

// Zoom blur: the samples lie on the ray through the centre, from (1 − s/2)
// to (1 + s/2) times the pixel's distance, s = clamp(amount, 0, 100) / 200.
// Stage Blurring.
void radial_zoom_kernel(PixelBuffer& destination, const PixelBuffer& source, int amount, int samples,
                        double centre_x, double centre_y, const FilterProgress* progress);

// Red, green and blue become lround((A − B) · amount / 100 + 128) clamped,
// where A and B are the bilinear luminances `height` pixels behind and ahead
// along `angle` degrees; alpha and channels after the third stay as the
// destination holds them, so it should start as a copy of the source. Stage
// Embossing.
void emboss_kernel(PixelBuffer& destination, const PixelBuffer& source, int angle, double height, int amount,
                   const FilterProgress* progress);

// Cells of cell × cell pixels anchored at (0, 0), clipped at the right and
// bottom edges, each filled with its alpha-weighted mean; a cell below 1
// counts as 1. May run in place (destination and source the same buffer).
// Stage Pixelating.
void mosaic_kernel(PixelBuffer& destination, const PixelBuffer& source, int cell, const FilterProgress* progress);

}  // namespace velmor
