#pragma once

// The canvas tool values the window carries from the canvas that stops being
// active to the next one: fill, zoom and polygon fields. GUI thread only.

#include <optional>

namespace velmor::ui {

class CanvasWidget;
class OptionsBar;

struct StashedCanvasToolSettings {
    int fill_opacity = 100;
    int fill_softness = 0;
    int fill_tolerance = 32;
    bool fill_contiguous = true;
    bool zoom_scrubby = false;
    bool zoom_tool_zooms_out = false;
    // The polygon fields come from the bar, which keeps them for the canvas.
    int polygon_sides = 5;
    int polygon_star_inset = 0;
    int polygon_corner_radius = 0;
    int polygon_inner_radius = 0;
    int polygon_left_curve = 0;
    int polygon_right_curve = 0;
};

// The last values read from a canvas; none before the first stash.
[[nodiscard]] std::optional<StashedCanvasToolSettings> stashed_canvas_tool_settings(const OptionsBar& bar);
void stash_canvas_tool_settings(OptionsBar& bar, const CanvasWidget& canvas);
// Nothing before the first stash, so the first canvas keeps its own values.
void hand_stashed_canvas_tool_settings(const OptionsBar& bar, CanvasWidget& canvas);

}  // namespace velmor::ui
