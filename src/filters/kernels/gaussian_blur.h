#pragma once

// Gaussian Blur on 8-bit RGBA pixels, reproducing the Gaussian Blur smart
// filters stored in PSD documents: the calibrated line plans up to radius 8,
// the recursive Gaussian above, premultiplied colour rounded to 8 bits
// between the row and the column pass.
//
// The result has the input's bounds; pixels beyond the edges count as copies
// of the edge pixels. Rows and columns run on worker threads through
// run_filter_blocks; the bytes do not depend on the thread count or on how
// the work is cut. Progress covers 2,000,000 units of stage Blurring,
// reported from the calling thread: two equal phases (rows, columns) for the
// recursive Gaussian, tiles done of all tiles for the tap plans, whose tiles
// do both passes at once; a refused report throws FilterCancelled and the
// input is never changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// Blurs RGBA 8-bit `pixels` of exactly the bounds' size by `radius` (finite,
// 0.1 to 1000); otherwise throws std::invalid_argument "Invalid Photoshop
// Gaussian Blur input". Throws std::overflow_error "Smart Filter working
// buffer overflow" beyond 2^30 pixels. `progress` may be null.
[[nodiscard]] FilterRenderResult render_photoshop_gaussian_blur(const PixelBuffer& pixels, Rect bounds, double radius,
                                                                const FilterProgress* progress);

}  // namespace velmor
