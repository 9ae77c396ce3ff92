#pragma once

// The parameterless 3 × 3 filters on 8-bit RGBA pixels, reproducing the
// smart filters stored in PSD documents: Blur and Blur More average
// premultiplied colour; Sharpen, Sharpen More and Sharpen Edges work on
// straight colour with the colours of fully transparent pixels borrowed from
// their nearest visible pixel. Pixels beyond the edges repeat the edge.
//
// Rows run on the block runner and the bytes do not depend on the thread
// count; a refused report throws FilterCancelled and the input is never
// changed.

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

namespace velmor {

// Kinds blur, blur_more, sharpen, sharpen_more and sharpen_edges on RGBA
// 8-bit pixels of exactly the bounds' size; anything else throws
// std::invalid_argument "Unsupported Smart Filter entry".
[[nodiscard]] FilterRenderResult render_photoshop_classic_filter(const PixelBuffer& pixels, Rect bounds,
                                                                 SmartFilterKind kind, const FilterProgress* progress);

}  // namespace velmor
