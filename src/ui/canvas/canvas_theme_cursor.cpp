// The canvas's tool cursor as a theme sets it, or as the tool draws it.

#include <QGuiApplication>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_script_service.h"

namespace velmor::ui {

void CanvasWidget::update_tool_cursor() { update_tool_cursor(QGuiApplication::keyboardModifiers()); }

void CanvasWidget::update_tool_cursor(Qt::KeyboardModifiers modifiers) {
    const CanvasTool tool = effective_tool_for_input();
    // Preview point handles come before any tool cursor.
    if (apply_preview_point_cursor()) {
        theme_cursor_shown_ = true;
        return;
    }
    if (const std::optional<QCursor> cursor = theme_tool_cursor(tool)) {
        setCursor(*cursor);
        theme_cursor_shown_ = true;
    } else if (tool == CanvasTool::QuickSelect && document_ != nullptr) {
        // The stroke adds where the modifiers ask to intersect.
        const SelectionMode mode = selection_operation(modifiers);
        setCursor(quick_select_cursor(mode == SelectionMode::Intersect ? SelectionMode::Add : mode));
        theme_cursor_shown_ = true;
    } else if (tool == CanvasTool::SelectionBrush && document_ != nullptr) {
        setCursor(selection_brush_cursor(selection_operation(modifiers)));
        theme_cursor_shown_ = true;
    } else if (theme_cursor_shown_) {
        // Only a cursor put up here is taken down; the others belong to their gestures.
        unsetCursor();
        theme_cursor_shown_ = false;
    }
}

}  // namespace velmor::ui
