#pragma once

// The canvas selection as filters and destructive adjustments read it: a
// plain value that worker threads may share read only, and the mix of
// edited pixels with unedited ones by its coverage.

#include <QRect>
#include <QRegion>

#include <cstdint>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::ui {

class CanvasWidget;

// A default value selects nothing. A hard-edged selection is `region` alone;
// a soft one also carries `mask`, an 8-bit gray coverage buffer exactly
// `mask_bounds` in size (0 unselected, 255 fully selected). With an empty
// mask, `mask_bounds` is all zeros.
struct FilterSelection {
    QRegion region;  // document pixels; empty means nothing is selected
    Rect mask_bounds;
    PixelBuffer mask;  // gray8 when soft; empty otherwise
};

// The canvas's current selection; GUI thread only.
[[nodiscard]] FilterSelection filter_selection(const CanvasWidget& canvas);

// The coverage 0..255 of row `y` (0 = the top row of `rect`, document pixels)
// into `row`, which holds rect.width() bytes.
void filter_selection_coverage_row(const FilterSelection& selection, const QRect& rect, int y, std::uint8_t* row);

// Mixes the filtered buffer with the unfiltered one by a soft selection's
// coverage where `rect` meets the mask; pixels outside the mask and every
// pixel of a hard selection stay as they are (restore those outside the
// region first). Colour pixels (three or more channels, any depth) are mixed
// weighted by their alpha, as straight-alpha pixels must be; gray pixels
// sample by sample. Both must have the same size and format; otherwise
// nothing happens.
void blend_by_selection_coverage(PixelBuffer& filtered, const PixelBuffer& unfiltered, const QRect& rect,
                                 const FilterSelection& selection);

}  // namespace velmor::ui
