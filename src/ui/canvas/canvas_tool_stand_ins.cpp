// Operations of the tools whose subsystems are not built yet, called by the
// press, move and release dispatch and the key, double-click and focus
// handlers in their place: segments paint nothing, overlays stay as they are,
// and batches and collections are empty. Each tool's own code replaces its
// entries here.

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// ---- Painting, fill and selection presses.

bool CanvasWidget::press_operation_available(CanvasTool tool) const {
    return tool == CanvasTool::Fill || tool == CanvasTool::MagicEraser;
}

}  // namespace velmor::ui
