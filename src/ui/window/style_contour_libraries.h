#pragma once

// The window's style and contour libraries, made on first use as children
// of the window. Both live beside the run's own preferences file (the
// libraries' default folders), so that a connector on a throw-away settings
// root never writes into the person's preset folders. GUI thread only.

namespace velmor::ui {

class ContourLibrary;
class MainWindow;
class StyleLibrary;

// Seeds the built-in styles on creation (see seed_default_styles).
[[nodiscard]] StyleLibrary& window_style_library(MainWindow& window);
[[nodiscard]] ContourLibrary& window_contour_library(MainWindow& window);

}  // namespace velmor::ui
