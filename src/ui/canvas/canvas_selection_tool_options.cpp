// The stored options of the brush-like selection tools: sizes and strengths
// clamped as the options bar and the tool settings hand them over. GUI
// thread only.

#include <algorithm>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

void CanvasWidget::set_selection_brush_size(int size) {
    const int clamped = size < 2 ? 1 : std::min(size, 1024);
    if (clamped == selection_brush_size_) {
        return;
    }
    selection_brush_size_ = clamped;
    if (tool_ == CanvasTool::SelectionBrush) {
        update_tool_cursor();
    }
}

void CanvasWidget::set_selection_brush_hardness(int hardness) {
    const int clamped = std::clamp(hardness, 0, 100);
    if (clamped == selection_brush_hardness_) {
        return;
    }
    selection_brush_hardness_ = clamped;
    if (tool_ == CanvasTool::SelectionBrush) {
        update_tool_cursor();
    }
}

void CanvasWidget::set_selection_brush_overlay(const QColor& color, int opacity) {
    QColor opaque = color.isValid() ? color : QColor(255, 0, 0);
    opaque.setAlpha(255);
    const int clamped = std::clamp(opacity, 0, 100);
    if (opaque == selection_brush_overlay_color_ && clamped == selection_brush_overlay_opacity_) {
        return;
    }
    selection_brush_overlay_color_ = opaque;
    selection_brush_overlay_opacity_ = clamped;
    selection_brush_.tiles.clear();
    if (tool_ == CanvasTool::SelectionBrush) {
        update();
    }
}

}  // namespace velmor::ui
