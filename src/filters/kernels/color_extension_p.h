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
#include <functional>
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

// One channel (0 … 3) of `count` RGBA 8-bit pixels as a plane, written into
// `plane` (count bytes) in row bands of the worker pool: a pixel of alpha 0
// carries the colour byte of the pixel its extension names (when the list is
// not empty); alpha bytes are always the pixel's own.
void fill_extended_channel_plane(const std::uint8_t* pixels, std::size_t count, int channel,
                                 const ColorExtension& extension, std::uint8_t* plane);

// Filters every channel of a copy of the input as one plane at a time, in
// five progress phases: the extension, alpha (phase 1), then red, green and
// blue (phases 2 … 4) from their extended planes; an input without visible
// pixels keeps its colours and reports (1, 1) once instead. An empty input
// comes back as it is after one (1, 1) report. `filter` writes the filtered
// plane into byte `channel` of every output pixel.
using PlaneFilter = std::function<void(const std::uint8_t* plane, std::uint8_t* pixels, int channel,
                                       const FilterProgress* phase)>;
[[nodiscard]] FilterRenderResult filter_extended_planes(const FilterRenderResult& input, const FilterProgress* progress,
                                                        const PlaneFilter& filter);

}  // namespace velmor::kernel_detail
