// The canvas's tool cursor as a theme sets it.

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_script_service.h"

namespace velmor::ui {

void CanvasWidget::update_tool_cursor() {
    if (const std::optional<QCursor> cursor = theme_tool_cursor(effective_tool_for_input())) {
        setCursor(*cursor);
        theme_cursor_shown_ = true;
    } else if (theme_cursor_shown_) {
        // Only a cursor the theme put up is taken down; the others belong to their gestures.
        unsetCursor();
        theme_cursor_shown_ = false;
    }
}

}  // namespace velmor::ui
