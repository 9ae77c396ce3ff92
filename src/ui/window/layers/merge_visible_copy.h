#pragma once

// The merge commands and Flatten Image. Each copies the document, renders the
// merged pixels on a thread of its own while the canvas shows its processing
// wait, and replaces the document in one undo step; a session that changed
// during the wait drops the result. GUI thread.
//
// Merge Visible: the drawn layers become one pixel layer in the target's place
// (a visible Background keeps its id and name, opaque over white). Merge
// Visible to New Layer (Copy): a merged copy goes on top and the originals
// stay; visible vector content asks with the Merge Layers dialog how the copy
// is made. Merge Selected to New Layer (Copy): a merged copy of the selected
// layers above the first one. Flatten Image: one opaque "Background".

namespace velmor {
class PixelBuffer;
}

namespace velmor::ui {

class MainWindow;

void merge_visible_layers(MainWindow& window);
void merge_visible_to_new_layer(MainWindow& window);
void merge_selected_to_new_layer(MainWindow& window);
void flatten_image(MainWindow& window);

// The source over opaque white: RGB at the source's depth; any thread.
[[nodiscard]] PixelBuffer composite_onto_white(const PixelBuffer& source);

}  // namespace velmor::ui
