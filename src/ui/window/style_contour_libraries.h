#pragma once

// The window's style and contour libraries, made on first use as children
// of the window. Both live beside the run's own preferences file (the
// libraries' default folders), so that a connector on a throw-away settings
// root never writes into the person's preset folders. GUI thread only.

class QWidget;

namespace velmor::ui {

class ContourLibrary;
class MainWindow;
class StyleLibrary;

// Seeds the built-in styles on creation (see seed_default_styles).
[[nodiscard]] StyleLibrary& window_style_library(MainWindow& window);
[[nodiscard]] ContourLibrary& window_contour_library(MainWindow& window);
// The Contour Manager on the window's library, over `parent` (the window when
// null), to manage only: nothing is chosen.
void open_contour_manager(MainWindow& window, QWidget* parent = nullptr);

}  // namespace velmor::ui
