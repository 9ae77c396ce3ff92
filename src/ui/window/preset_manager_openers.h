#pragma once

// The Edit > Presets openers of the gradient and pattern managers: each runs
// its manager on the window's library and applies what was chosen. GUI thread.

class QWidget;

namespace velmor::ui {

class MainWindow;

// `parent` null means the window.
void open_gradient_manager(MainWindow& window, QWidget* parent);
// The chosen pattern becomes the active canvas's Pattern Stamp pattern.
void open_pattern_manager(MainWindow& window, QWidget* parent);

}  // namespace velmor::ui
