#pragma once

// High Pass and Unsharp Mask on 8-bit RGBA, reproducing the smart filters
// stored in PSD documents: a straight-colour Gaussian copy (the low
// frequencies) combined per colour value with the source by integer rules.
// Alpha is never changed; the result has the source's bounds. Progress is
// two equal phases (blur, combination), reported from the calling thread; a
// refused report throws FilterCancelled and the input is never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// Each colour value becomes clamp(source − blurred + 128, 0, 255). Needs RGBA
// 8-bit pixels of exactly the bounds' size and a finite radius from 0.1 to
// 1000; otherwise throws std::invalid_argument "Invalid Photoshop High Pass
// input". `progress` may be null.
[[nodiscard]] FilterRenderResult render_photoshop_high_pass(const PixelBuffer& pixels, Rect bounds, double radius,
                                                            const FilterProgress* progress);

// Each colour value s with blurred value l: v = trunc((s − l) · amount / 100);
// s is kept when |v| ≤ threshold, else moved by v less the threshold, then
// clamped. Needs pixels as above, a finite amount from 1 to 500 (percent), a
// finite radius from 0.1 to 1000 and a threshold from 0 to 255; otherwise
// throws std::invalid_argument "Invalid Photoshop Unsharp Mask input".
[[nodiscard]] FilterRenderResult render_photoshop_unsharp_mask(const PixelBuffer& pixels, Rect bounds, double amount,
                                                               double radius, int threshold,
                                                               const FilterProgress* progress);

}  // namespace velmor
