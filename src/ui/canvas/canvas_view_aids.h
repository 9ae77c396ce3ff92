#pragma once

// The view aids a canvas receives from the main window: rulers, grid and
// guide looks, snapping, the painted-pixel outline, the backdrop override and
// the other flags that the window keeps once for every canvas. The canvas
// stores them through its setters; drawing and snapping read them from here.

#include <QColor>

#include <cstdint>
#include <optional>

#include "ui/canvas/view_options.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

struct CanvasViewAids {
    bool rulers_visible = false;
    MeasurementUnit ruler_unit = MeasurementUnit::Pixels;
    bool grid_visible = false;
    bool painted_pixel_outline_visible = false;
    PaintedPixelOutlineStyle painted_pixel_outline_style;
    bool guides_visible = true;
    bool guides_locked = false;
    bool snap_enabled = true;
    bool snap_to_guides = true;
    bool snap_to_grid = true;
    bool snap_to_document = true;
    bool snap_to_layers = true;
    bool snap_to_selection = true;
    QColor grid_color{78, 154, 255, 105};
    QColor guide_color{255, 70, 180, 230};
    std::optional<QColor> backdrop_color_override;  // opaque when set
    bool show_selection_edges = true;
    bool vector_preview_enabled = false;
};

}  // namespace velmor::ui
