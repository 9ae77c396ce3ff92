#pragma once

// The window's side of the custom shape library: the pack loaded on first
// use, the options-bar picker and the canvas kept on the picked shape, and
// the commands that define a shape from a path or an SVG file. GUI thread.

#include <QPointF>
#include <QRectF>
#include <QString>

#include "core/vector/live_shape.h"
#include "ui/canvas/canvas_tool.h"

class QComboBox;
class QWidget;

namespace velmor::ui {

class CanvasWidget;
class CustomShapeLibrary;
class MainWindow;

// The library with its pack loaded; the pack's folders join the picker's
// collapsed folders once per settings file.
[[nodiscard]] CustomShapeLibrary& custom_shape_library_with_bundled(MainWindow& window);
// Runs the Shapes Manager over the library (on the window when `parent` is
// null) and selects the shape it hands back in the picker.
void open_custom_shape_manager(MainWindow& window, QWidget* parent);
// Refills the options-bar picker, when there is one.
void refresh_custom_shape_combo(MainWindow& window);
// Gives the active canvas the outline of the picker's shape, or none.
void apply_custom_shape_selection(MainWindow& window);
// The same for any canvas; nothing without the picker.
void give_canvas_picked_custom_shape(MainWindow& window, CanvasWidget& canvas);
// A click of a shape tool at a document point: the Create Shape dialog with
// the tool's last accepted values, then the shape as a drag would make it.
// Outside the document or every artboard the click deselects.
void handle_shape_create_requested(MainWindow& window, CanvasTool tool, QPointF point);
// A polygon live shape in `box` with the canvas's polygon tool settings.
[[nodiscard]] LiveShapeParams polygon_live_shape_params(const MainWindow& window, QRectF box, double angle);
// Edit > Define Custom Shape from Path: the Paths panel's path, else the path the path tools edit.
void define_custom_shape_from_path(MainWindow& window);
// Edit > Define Custom Shape from SVG File.
void define_custom_shape_from_svg_file(MainWindow& window);
// Stores the SVG file's outline under the file's name; false with a status error otherwise.
bool define_custom_shape_from_svg_path(MainWindow& window, const QString& file_path);

}  // namespace velmor::ui
