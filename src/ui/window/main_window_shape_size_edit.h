#pragma once

// The options bar's and the Properties panel's width, height and edge fields
// of the active shape: the fields shown from the selected path components,
// and a resize of those components that follows the typing or scrubbing live
// and becomes one "Shape size" undo step 250 ms after the last change. GUI
// thread only.

#include <QRect>

#include "ui/window/main_window_live_shape_options.h"

namespace velmor::ui {

class MainWindow;

// Left edge, top edge, width and height in document pixels.
struct ShapeSizeBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The target's components scaled by (scale_x, scale_y) and moved by (offset_x, offset_y), live shapes scaled with
// them, without an undo step; `dirty` joins the repainted area. False for a scale factor not above 0 or a target that
// is gone.
bool transform_path_component_target(MainWindow& window, const PathComponentTarget& target, double scale_x,
                                     double scale_y, double offset_x, double offset_y, QRect dirty);
// The size fields from the selected components' bounds, enabled while there is a target; the width-to-height ratio
// is remembered for the link toggles.
void sync_vector_shape_size_spins(MainWindow& window);
// A width (`width` true) or height typed or scrubbed: the other follows when linked, then the edit applies it.
void handle_vector_shape_size_value_changed(MainWindow& window, bool width, double value);
// The fields' box fed to the running or a new edit.
void schedule_vector_shape_size_apply(MainWindow& window);
// Applies the fields now and ends the edit; whether it changed anything.
bool apply_options_bar_size_to_active_shape(MainWindow& window);
// Ends the running edit, if any.
void end_shape_size_edit(MainWindow& window);
// Connects the Properties panel's and the options bar's size fields that are not connected yet.
void connect_shape_size_fields(MainWindow& window);

}  // namespace velmor::ui
