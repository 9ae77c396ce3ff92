#pragma once

// The floating-point kernels behind the built-in filters at 16 and 32 bits
// per channel. Each filters a DeepImage in place (samples on 0 … 255,
// straight alpha); results are neither rounded nor, unless said, clamped, so
// a 32-bit image may keep light above 255. Kernels that sample neighbours
// read a copy of the samples taken first, so no result feeds another.
//
// Progress follows report_deep_filter_progress: row kernels report (y,
// height) before each row and (height, height) after the last; a refused
// report throws FilterCancelled and leaves a partly filtered image, which
// the caller discards. The plane kernels (Gaussian Blur, High Pass, Unsharp
// Mask) run their rows on worker threads through the plane filter, Motion
// Blur in row bands of its own; all others stay on the calling thread.

#include "filters/filter_progress.h"
#include "filters/kernels/deep_image.h"

namespace velmor {

// Premultiplied box average of radius max(radius, 1) by running sums, edges
// clamped. Nothing happens for an empty image. Stage Blurring.
void deep_box_blur(DeepImage& image, int radius, const FilterProgress* progress);

// Premultiplied Gaussian Blur with the Gaussian Blur line plans; reports (0,
// 2), (1, 2), (2, 2). Nothing happens for an empty image. Throws
// std::invalid_argument "Invalid Gaussian Smart Filter radius", leaving the
// image unchanged, when the radius gives no plan. Stage Blurring.
void deep_gaussian_blur(DeepImage& image, double radius, const FilterProgress* progress);

// Colour becomes clamp(value − blurred + 128, 0, 255) with the High Pass
// plans; alpha is kept; reports (0, 1), (1, 1). Stage Sharpening.
void deep_high_pass(DeepImage& image, double radius, const FilterProgress* progress);

// Colour v with blurred b: d = (v − b) · amount / 100; v is kept when |d| ≤
// max(threshold, 0), else moved by |d| less the threshold in d's direction;
// no clamping; alpha kept; reports (0, 1), (1, 1). Stage Sharpening.
void deep_unsharp_mask(DeepImage& image, double amount, double radius, int threshold,
                       const FilterProgress* progress);

// (5v − four neighbours − v) · clamp(amount, 0, 300) / 100 + v per colour
// sample; alpha kept. Stage Sharpening.
void deep_sharpen(DeepImage& image, int amount, const FilterProgress* progress);

// Blurs along `angle` degrees over distance + 1 taps in 16.16 fixed point,
// in parallel row bands; nothing happens (not even progress) unless
// distance, width and height are positive; reports only (height, height) at
// the end. Stage Blurring.
void deep_motion_blur(DeepImage& image, int angle, int distance, const FilterProgress* progress);

// Spin blur of clamp(samples, 4, 32) samples over clamp(amount, 0, 100) ·
// 3.6 degrees around the centre (pixels). Stage Blurring.
void deep_radial_blur(DeepImage& image, int amount, int samples, double centre_x, double centre_y,
                      const FilterProgress* progress);

// Cells of max(cell, 1) pixels anchored at (0, 0) filled with their
// alpha-weighted mean; reports each row of cells. Stage Pixelating.
void deep_pixelate(DeepImage& image, int cell, const FilterProgress* progress);

// Colour becomes (A − B) · clamp(amount, 0, 500) / 100 + 128, A and B the
// bilinear luminances clamp(height, 1, 100) pixels behind and ahead along
// `angle`; no clamping; alpha kept. Stage Embossing.
void deep_emboss(DeepImage& image, int angle, int height, int amount, const FilterProgress* progress);

// Rotates pixels within clamp(radius, 1, 100) percent of half the shorter
// side by up to clamp(angle, −720, 720) degrees, most at the centre, copying
// the nearest source pixel. Stage Twisting.
void deep_twirl(DeepImage& image, int angle, int radius, double centre_x, double centre_y,
                const FilterProgress* progress);

// Displaces pixels by sine waves of amplitude clamp(amplitude, 0, 999),
// wavelength clamp(wavelength, 4, 999) and phase clamp(phase, 0, 360)
// degrees. Stage Distorting.
void deep_wave(DeepImage& image, int amplitude, int wavelength, int phase, const FilterProgress* progress);

// Pinches (positive amount) or bloats (negative) pixels within clamp(radius,
// 1, 100) percent of half the shorter side, amount clamped to −100 … 100.
// Stage Distorting.
void deep_pinch_bloat(DeepImage& image, int amount, int radius, double centre_x, double centre_y,
                      const FilterProgress* progress);

// The noise added to one channel of one pixel: uniform in [−1, 1) or the
// sum of four such values halved, scaled by min(amount, 400) percent of 255
// (0.1 percent below 0.1); the same for the same arguments everywhere, seeds
// above 999999999 acting as 999999999.
[[nodiscard]] double add_noise_delta(int x, int y, int seed, unsigned channel, double amount, bool gaussian) noexcept;

}  // namespace velmor
