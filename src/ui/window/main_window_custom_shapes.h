#pragma once

// The window's side of the custom shape library: the pack loaded on first
// use, the options-bar picker and the canvas kept on the picked shape, and
// the commands that define a shape from a path or an SVG file. GUI thread.

#include <QString>

class QComboBox;
class QWidget;

namespace velmor::ui {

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
// Gives the canvas the outline of the picker's shape, or none.
void apply_custom_shape_selection(MainWindow& window);
// Edit > Define Custom Shape from Path: the Paths panel's path, else the path the path tools edit.
void define_custom_shape_from_path(MainWindow& window);
// Edit > Define Custom Shape from SVG File.
void define_custom_shape_from_svg_file(MainWindow& window);
// Stores the SVG file's outline under the file's name; false with a status error otherwise.
bool define_custom_shape_from_svg_path(MainWindow& window, const QString& file_path);

}  // namespace velmor::ui
