#pragma once

// How the canvas shows a document at a given zoom: for now, the zooms from
// which the pixel grid may be drawn. Pure functions.

#include <array>

namespace velmor::ui {

// The zoom percentages from which the pixel grid may be shown; 600 is the
// default and the fallback.
inline constexpr std::array<int, 7> kPixelGridMinZoomPercentChoices = {400, 500, 600, 800, 1200, 1600, 3200};

// The percentage when it is one of the choices, else 600.
[[nodiscard]] int valid_pixel_grid_min_zoom_percent(int percent) noexcept;

}  // namespace velmor::ui
