#pragma once

// Image menu commands that need no state of the window beyond its document
// operations. GUI thread only.

namespace velmor::ui {

class MainWindow;

// Image > Crop to Selection: the canvas cut to a rectangular selection as one
// undo step "Crop", the selection dropped and "Cropped to selection" shown;
// any other selection (none, several rectangles, one off the canvas) is
// refused with "Make a rectangular selection before cropping". Nothing
// without a document.
void crop_to_selection(MainWindow& window);

}  // namespace velmor::ui
