#pragma once

// Editing an adjustment smart filter of a smart object in its adjustment
// dialog: while the dialog is open the layer shows the whole stack rendered
// on a worker with the entry as set in the dialog; OK commits the stack as
// one undo step, Cancel puts the layer back. GUI thread.

#include <cstddef>
#include <cstdint>

namespace velmor::ui {

class MainWindow;

// Entry `index` of the layer's stack, which must hold an adjustment.
// Reports through the status bar.
void edit_adjustment_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index);

}  // namespace velmor::ui
