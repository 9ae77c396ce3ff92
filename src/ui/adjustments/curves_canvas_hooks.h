#pragma once

// The canvas hooks the Curves and Levels style dialogs sample and preview
// through. GUI thread only.

#include <QColor>
#include <QPoint>

#include <functional>

#include "ui/adjustments/curves_dialog_hooks.h"

namespace velmor::ui {

class CanvasWidget;

// Hooks over `canvas`: sampling installs a transient read interaction (the
// cross cursor for targeted adjustment, the eyedropper cursor otherwise)
// whose presses carry `color_at` of their document position and whose other
// gestures carry an invalid colour; mode none only ends the sampling. All
// three hooks are empty for a null canvas or an empty `color_at`. Once the
// canvas is gone the hooks do nothing.
[[nodiscard]] CurvesDialogHooks curves_canvas_hooks(CanvasWidget* canvas, std::function<QColor(QPoint)> color_at);

}  // namespace velmor::ui
