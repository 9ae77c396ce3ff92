#pragma once

// Layer > New > Layer Via Copy and Layer Via Cut: the visible pixels of the
// chosen pixel layers inside the selection (or their whole bounds) become a
// new layer above the last of them, one undo step each. GUI thread.

namespace velmor::ui {

class MainWindow;

void layer_via_copy(MainWindow& window);
void layer_via_cut(MainWindow& window);

}  // namespace velmor::ui
