#pragma once

// Image > Shift Seams to Center: wraps the image by half its size so that a
// tile's edges meet in the middle, and on the next run back by exactly the
// amount stored in the document. GUI thread.

namespace velmor::ui {

class MainWindow;

void toggle_tile_seam_offset(MainWindow& window);

}  // namespace velmor::ui
