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

// Image > Adjustments > Levels and Curves: the active RGB pixel layer changed
// in place inside the selection, previewed on the layer while the dialog is
// open, one undo step "Levels" or "Curves" on OK. The status bar reports
// every refusal, the cancel and "%1 made no changes".
void levels_dialog(MainWindow& window);
void curves_dialog(MainWindow& window);

}  // namespace velmor::ui
