#pragma once

// Layer > Merge Visible to New Layer (Copy): a merged copy of the visible
// layers goes on top of the stack and the originals stay. Visible vector
// content asks with the Merge Layers dialog how the copy is made, and may stay
// editable. One undo step, "Merge visible (copy)". GUI thread.

namespace velmor::ui {

class MainWindow;

void merge_visible_to_new_layer(MainWindow& window);

}  // namespace velmor::ui
