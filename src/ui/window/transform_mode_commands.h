#pragma once

// The Edit > Transform commands: Free Transform of the active layer in one
// of its distort modes, or a switch of the running session's mode.

#include "ui/canvas/transform_distort_mode.h"

namespace velmor::ui {

class MainWindow;

void transform_active_layer_mode(MainWindow& window, TransformDistortMode mode);

}  // namespace velmor::ui
