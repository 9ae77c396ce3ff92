#pragma once

// Guide layouts: where the guides of a column or row grid fall along one axis,
// and the built-in layouts offered beside the user's own. Positions are in
// 1/32 pixel, the unit of document guide positions. Pure functions; the
// preset list is built once, thread-safely, and lives for the process.

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor {

// One axis of a layout; lengths in pixels.
struct GuideLayoutAxis {
    std::int32_t count = 0;  // columns or rows
    double gutter = 0.0;     // space between neighbouring columns
    double margin_start = 0.0;
    double margin_end = 0.0;
};

struct GuideLayoutPreset {
    std::string_view id;
    const char* name = nullptr;
    GuideLayoutAxis columns;
    GuideLayoutAxis rows;
};

// Ascending positions without repeats over an axis `extent` pixels long:
// guides at positive margins and on both sides of each gutter between
// columns, never at the outer edges; each pixel value × 32 rounded half away
// from zero. Nothing for an extent of 0 or less.
[[nodiscard]] std::vector<std::int32_t> guide_layout_positions_32(const GuideLayoutAxis& axis, int extent);

// The seven built-in layouts, the same object on every call.
[[nodiscard]] const std::vector<GuideLayoutPreset>& guide_layout_presets();

}  // namespace velmor
