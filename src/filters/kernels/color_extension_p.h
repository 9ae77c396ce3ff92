#pragma once

// The colour that fully transparent pixels borrow before a kernel averages
// colours: for every pixel, the visible pixel (alpha not 0) nearest to it by
// exact Euclidean distance, so that the stored colour of transparent pixels
// never leaks into visible ones. Only alpha bytes of the RGBA 8-bit input are
// read. Both variants run on the calling thread in time proportional to the
// pixel count, with integer distances only.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>
#include <vector>

namespace velmor::kernel_detail {

struct ColorExtension {
    // The input has no visible pixel (or no pixels): the caller leaves it as it is.
    bool no_visible_source = false;
    // For pixel (x, y), entry y × width + x names the chosen visible pixel
    // y′ × width + x′; a visible pixel names itself. Empty when nothing is
    // transparent or nothing is visible.
    std::vector<std::uint32_t> nearest;
};

// Rows first, then columns; at an exact tie the right-hand pixel of a row
// and then the lower source wins. Reports units of max(2h + w, 1) scaled to
// 1,000,000 (stage Filtering) when `progress` holds a callback; a refusal
// throws FilterCancelled. Throws std::overflow_error "Filter color-extension
// buffer overflow" from 2^32 pixels on.
[[nodiscard]] ColorExtension extend_transparent_colors(const FilterRenderResult& input, const FilterProgress* progress);

// Columns first, then rows, without progress: at equal distance the pixel
// below wins in a column and then the source whose column is nearer, the
// right-hand one when both are as near.
[[nodiscard]] ColorExtension extend_transparent_colors_columns_first(const FilterRenderResult& input);

}  // namespace velmor::kernel_detail
