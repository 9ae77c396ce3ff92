#pragma once

// The canvas backdrop colour the person may set over the theme's, and the
// state and tooltip of View > Dynamic Vector Preview.

#include <QColor>

#include <optional>
#include <vector>

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// An invalid colour removes the override; a valid one is stored opaque,
// reaches every open canvas and is saved under "view/canvasBackdropColor".
void set_canvas_backdrop_color_preference(MainWindow& window, std::optional<QColor> color);
// The colour dialog with a live preview on every canvas; cancelling puts the
// backdrop from before back.
void choose_custom_canvas_backdrop_color(MainWindow& window);
// Check state and tooltip (with the current canvas's status while it is on),
// without running the action's toggle.
void refresh_vector_preview_action(MainWindow& window);

// The window's override set as given (the callers normalise it), applied to
// every open canvas and saved.
void store_canvas_backdrop_override(MainWindow& window, std::optional<QColor> color);
// The canvas of every open document.
[[nodiscard]] std::vector<CanvasWidget*> open_document_canvases(const MainWindow& window);

}  // namespace velmor::ui
