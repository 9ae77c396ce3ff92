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

std::optional<std::uint64_t> CanvasWidget::retarget_paint_to_clicked_artboard(QPoint document_point) {
    Q_UNUSED(document_point);
    return std::nullopt;
}

void CanvasWidget::add_paint_layer_on_artboard(std::optional<std::uint64_t> artboard_id) { Q_UNUSED(artboard_id); }

}  // namespace velmor::ui
