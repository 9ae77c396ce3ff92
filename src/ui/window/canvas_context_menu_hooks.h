#pragma once

// The action lists a canvas's context menu offers, taken from the window's
// registered commands; an entry whose command is not built is left out.

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

void install_canvas_context_menu_hooks(MainWindow& window, CanvasWidget& canvas);

}  // namespace velmor::ui
