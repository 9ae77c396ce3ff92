/*
 * Holds the zoom ladder and the thresholds that choose how the canvas is drawn at a zoom. The step
 * functions search the sorted ladder, the mip functions count halvings, and the rest compare
 * against fixed limits. Two settings come from environment variables, one cached at first use and
 * the other read at each call.
 */
#include "ui/canvas/zoom_ladder.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "core/process/environment.h"

namespace velmor::ui {

namespace {

// Must stay in ascending order, as both searches below are binary.
constexpr std::array<double, 35> kZoomLadder{
    0.0001, 0.0002, 0.0005, 0.001,       0.002,  0.003,     0.004, 0.0056,    0.01, 0.015, 0.02, 0.03,
    0.04,   0.05,   0.0625, 1.0 / 12.0,  0.125,  1.0 / 6.0, 0.25,  1.0 / 3.0, 0.5,  2.0 / 3.0, 1.0,  2.0,
    3.0,    4.0,    5.0,    6.0,         7.0,    8.0,       12.0,  16.0,      32.0, 64.0,  128.0};

constexpr int kMaxDisplayMipLevel = 24;
constexpr int kMaxPreviewLevel = 3;
constexpr int kDefaultPixelGridMinZoomPercent = 600;
constexpr int kDefaultLiveLatchMs = 100;

[[nodiscard]] bool positive_finite(double zoom) noexcept { return std::isfinite(zoom) && zoom > 0.0; }

}  // namespace

double next_zoom_ladder_step(double zoom, bool zoom_in) noexcept {
    if (!positive_finite(zoom)) {
        return 1.0;
    }
    if (zoom_in) {
        // The margin keeps a nearly reached step from being chosen: 0.9996 becomes 1.0046, so
        // zooming in goes to 2, not 1.
        const double from = zoom * 1.005;
        const auto it = std::upper_bound(kZoomLadder.begin(), kZoomLadder.end(), from);
        return it == kZoomLadder.end() ? kZoomLadder.back() : *it;
    }
    const double from = zoom * 0.995;
    const auto it = std::lower_bound(kZoomLadder.begin(), kZoomLadder.end(), from);
    // The element before the lower bound is the largest step below `from`: 1.0 becomes 0.995 and
    // gives 2/3.
    return it == kZoomLadder.begin() ? kZoomLadder.front() : *(it - 1);
}

int display_mip_level_for_zoom(double zoom) noexcept {
    if (!positive_finite(zoom) || zoom >= 1.0) {
        return 0;
    }
    int level = 0;
    double scaled = zoom;
    // 0.3 doubles to 0.6 and would then pass 1, so the level is 1; 0.25 reaches exactly 1 at level
    // 2.
    while (level < kMaxDisplayMipLevel && scaled * 2.0 <= 1.0) {
        scaled *= 2.0;
        ++level;
    }
    return level;
}

int preview_composite_level_for_zoom(double zoom) noexcept {
    return std::min(display_mip_level_for_zoom(zoom), kMaxPreviewLevel);
}

bool uses_pixel_aligned_view(double zoom) noexcept { return zoom >= 1.0; }

bool uses_deep_zoom_pixel_renderer(double zoom) noexcept { return zoom >= 6.0; }

bool uses_smooth_display_scaling(double zoom, bool deep_zoom_active) noexcept {
    if (deep_zoom_active || !std::isfinite(zoom)) {
        return false;
    }
    if (zoom < 1.0) {
        return true;
    }
    if (zoom >= 2.0) {
        return false;
    }
    // 1.5 is smoothed; 1.0005 counts as whole and is not.
    return std::abs(zoom - std::round(zoom)) > 0.001;
}

bool uses_smooth_rotated_display_scaling(double zoom) noexcept { return std::isfinite(zoom) && zoom < 2.0; }

int valid_pixel_grid_min_zoom_percent(int percent) noexcept {
    const bool listed = std::find(kPixelGridMinZoomPercentChoices.begin(), kPixelGridMinZoomPercentChoices.end(),
                                  percent) != kPixelGridMinZoomPercentChoices.end();
    return listed ? percent : kDefaultPixelGridMinZoomPercent;
}

// 32 units make 1 pixel; zero and negative units give 0.03125, so the result is always positive.
double grid_cycle_pixels(int units) noexcept { return std::max(units, 1) * 0.03125; }

bool zoom_trace_enabled() {
    static const bool enabled = environment_variable_is_set("VELMOR_ZOOM_TRACE");
    return enabled;
}

int live_preview_frame_latch_ms() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VELMOR_MOVE_LIVE_LATCH_MS", &ok);
    if (!ok) {
        return kDefaultLiveLatchMs;
    }
    return std::max(value, 0);
}

}  // namespace velmor::ui
