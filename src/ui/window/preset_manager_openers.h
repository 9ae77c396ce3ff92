#pragma once

// The Edit > Presets openers of the gradient, pattern and brush tip managers:
// each runs its manager on the window's library and applies what was chosen.
// GUI thread.

class QWidget;

namespace velmor::ui {

class MainWindow;

// `parent` null means the window.
void open_gradient_manager(MainWindow& window, QWidget* parent);
// The chosen pattern becomes the active canvas's Pattern Stamp pattern.
void open_pattern_manager(MainWindow& window, QWidget* parent);
// Use Brush makes the chosen tip the options bar's active tip; Define from
// Selection works only while a canvas exists.
void open_brush_tip_manager(MainWindow& window, QWidget* parent);

}  // namespace velmor::ui
