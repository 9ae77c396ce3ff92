#pragma once

// Motion Blur on 8-bit RGBA pixels, reproducing the Motion Blur smart filter
// stored in PSD documents: every pixel averaged, colour weighted by alpha,
// over the d + 1 taps of a line of the given angle (0 points right, 90 up)
// and distance d, with samples beyond the edges taken from the nearest edge
// pixel. All arithmetic is integer.
//
// The result has the input's bounds. Rows, column strips or sample lines run
// on the block runner (stage Blurring) and the bytes do not depend on the
// thread count; a refused report throws FilterCancelled and the input is
// never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>

namespace velmor {

// Which kernel renders the line: `automatic` takes running box sums along
// rows or columns for axis lines, the exact tap list up to distance 64 and
// running sums along sheared sample lines beyond; `tap_list` always the tap
// list; `running_sum` the running sums (box sums for axis lines).
enum class MotionBlurKernel : std::uint8_t { automatic = 0, tap_list = 1, running_sum = 2 };

// `angle` −360 … 360 degrees, `distance` 1 … 2000 pixels, RGBA 8-bit pixels
// of exactly the bounds' size; otherwise throws std::invalid_argument
// "Invalid Photoshop Motion Blur input".
[[nodiscard]] FilterRenderResult render_photoshop_motion_blur(const PixelBuffer& pixels, Rect bounds, int angle,
                                                              int distance, const FilterProgress* progress,
                                                              MotionBlurKernel kernel = MotionBlurKernel::automatic);

}  // namespace velmor
