#pragma once

// The executor of every built-in filter ("velmor.filters." ids) and the
// services its routines share: row progress, the mix with the unfiltered
// pixels, RGBA staging and child filters.
//
// Everything runs on the calling thread (kernels may fan rows out to the
// worker pool and return before going on) and keeps no state between calls.
// Progress follows the contract of filter_progress.h, always with stage
// Filtering here.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

// Filters `pixels` in place by the invocation's id: 8-bit buffers directly,
// 16- and 32-bit ones natively or through an 8-bit copy as
// deep_filter_support says. Buffers that are empty or have fewer than three
// channels are left alone without a report. Throws std::invalid_argument
// "This filter is not available in 32-bit documents" (buffer unchanged),
// "Unknown catalogued filter identifier" for an id without a routine (buffer
// unchanged), FilterCancelled when a report is refused (8-bit buffers keep the
// rows already written; deep buffers are unchanged), and what child filters
// and kernels throw.
void execute_builtin_filter(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& pixels,
                            const FilterProgress* progress);

// Whether the id has a routine yet; the others are refused by the executor
// with "Unknown catalogued filter identifier".
[[nodiscard]] bool builtin_filter_available(std::string_view id) noexcept;

// The cloud noise of Clouds and Difference Clouds at a pixel, 0 … 1: fractal
// value noise of clamp(detail, 1, 8) octaves, the first with cells of
// clamp(scale, 12, 512) pixels, stretched around 0.5 by the contrast
// (0 … 100). A pure function of its arguments.
[[nodiscard]] double filter_cloud_noise(int x, int y, int scale, int detail, int contrast,
                                        std::uint32_t seed) noexcept;

// Reports (offset + row) of `total` (of `rows` when total ≤ 0).
void report_filter_row_progress(const FilterProgress* progress, int row, int rows, int offset, int total);
// Reports (offset + rows) of `total` (of `rows` when total ≤ 0).
void finish_filter_row_progress(const FilterProgress* progress, int rows, int offset, int total);

// Mixes the filtered 8-bit buffer with the unfiltered snapshot by `amount`
// percent (clamped to 0…100): ((100 − a) × unfiltered + a × filtered) / 100,
// truncated, with the snapshot's alpha. 100 leaves the buffer as filtered,
// alpha included; 0, or a snapshot of another size or format, makes the
// buffer the snapshot. Reports each row from `offset` of `total` and ends
// with the finishing report.
void blend_filter_with_original(PixelBuffer& pixels, const PixelBuffer& snapshot, int amount,
                                const FilterProgress* progress, int offset, int total);

// Renders a filter that needs RGBA 8-bit input on an 8-bit buffer of three or
// four channels: `render` receives an RGBA copy (alpha 255 without alpha) and
// returns a result of the same size and format, whose red, green and blue
// (and alpha when the buffer has it) are copied back. Another buffer, or a
// result of another size or format, throws std::logic_error and leaves the
// buffer unchanged.
void stage_rgba_and_render(PixelBuffer& pixels, const std::function<FilterRenderResult(PixelBuffer& rgba)>& render);

// Runs another built-in filter on the buffer: its default invocation with the
// parent's colours and the listed integers replacing defaults, through
// FilterRegistry::apply (its normalization, progress and exceptions apply).
void apply_child_filter(const FilterRegistry& registry, std::string_view id, PixelBuffer& pixels,
                        const FilterInvocation& parent, const std::vector<std::pair<std::string_view, int>>& values,
                        const FilterProgress* progress);

}  // namespace velmor
