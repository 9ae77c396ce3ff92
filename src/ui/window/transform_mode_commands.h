#pragma once

// The Edit > Transform commands: Free Transform of the active layer in one
// of its distort modes, a switch of the running session's mode, and Warp;
// and Select > Transform Selection.

#include "ui/canvas/transform_distort_mode.h"

namespace velmor::ui {

class MainWindow;

// Edit > Free Transform: the path transform of the picked path components, else the box over the active layer.
void transform_active_layer_dialog(MainWindow& window);
void transform_active_layer_mode(MainWindow& window, TransformDistortMode mode);
// Edit > Transform > Warp: a warp of the active layer; the canvas reports its own refusals.
void warp_transform_active_layer(MainWindow& window);
// Commits the active canvas's running Free Transform before a command edits
// the document, so the transform is neither lost nor applied to another layer.
void commit_running_free_transform(MainWindow& window);
// Select > Transform Selection: the box over the selection outline; the canvas reports its own refusals.
void transform_selection(MainWindow& window);

}  // namespace velmor::ui
