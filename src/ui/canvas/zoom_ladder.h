#pragma once

// How the canvas steps and judges zoom levels: the fixed ladder that Zoom
// In, Zoom Out and the Zoom tool follow, the display mip level drawn at a
// zoom below 100 percent, and the thresholds at which the view snaps to
// whole pixels, draws exact pixel blocks and stops smoothing. A zoom is
// widget pixels per document pixel (1.0 is 100 percent).
//
// Pure functions, any thread; only the zoom-trace switch is read once.

#include <array>

namespace velmor::ui {

// The zoom percentages from which the pixel grid may be shown; 600 is the
// default and the fallback.
inline constexpr std::array<int, 7> kPixelGridMinZoomPercentChoices{400, 500, 600, 800, 1200, 1600, 3200};

// The next ladder step up (zoom_in) or down. A zoom within half a percent of
// a step skips it; a zoom that is not positive and finite gives 1.
[[nodiscard]] double next_zoom_ladder_step(double zoom, bool zoom_in) noexcept;

// 0 at 100 percent and above (and for zooms that are not positive and
// finite), else the largest k ≤ 24 with zoom · 2^k ≤ 1.
[[nodiscard]] int display_mip_level_for_zoom(double zoom) noexcept;
// The level of live move, transform and gradient previews: at most 3.
[[nodiscard]] int preview_composite_level_for_zoom(double zoom) noexcept;

// Zoom ≥ 1: the view is drawn at whole widget pixels.
[[nodiscard]] bool uses_pixel_aligned_view(double zoom) noexcept;
// Zoom ≥ 6: pixels are drawn as exact blocks.
[[nodiscard]] bool uses_deep_zoom_pixel_renderer(double zoom) noexcept;
// Below 100 percent, and between 1 and 2 away from whole zooms; never while
// the deep-zoom renderer draws.
[[nodiscard]] bool uses_smooth_display_scaling(double zoom, bool deep_zoom_active) noexcept;
// A rotated view smooths below 200 percent.
[[nodiscard]] bool uses_smooth_rotated_display_scaling(double zoom) noexcept;

// The percent when it is one of the choices, else 600.
[[nodiscard]] int valid_pixel_grid_min_zoom_percent(int percent) noexcept;
// A grid spacing stored in 1/32-pixel units, in pixels (at least one unit).
[[nodiscard]] double grid_cycle_pixels(int units) noexcept;

// "VELMOR_ZOOM_TRACE" is set (any value); read once.
[[nodiscard]] bool zoom_trace_enabled();
// "VELMOR_MOVE_LIVE_LATCH_MS" as an integer (negative gives 0), else 100;
// read on every call.
[[nodiscard]] int live_preview_frame_latch_ms();

}  // namespace velmor::ui
