// Which guarded tool presses have their operation; the press dispatch asks
// before it takes a press.

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// ---- Painting, fill and selection presses.

bool CanvasWidget::press_operation_available(CanvasTool tool) const {
    return tool == CanvasTool::Fill || tool == CanvasTool::MagicEraser;
}

}  // namespace velmor::ui
