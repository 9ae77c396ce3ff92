#pragma once

// Layer > Align and Distribute: the refusals, the units the canvas moves as
// one undo step, and the messages and refreshes after the move. The Align To
// choice is the window's, shown by the two exclusive Align To actions.

#include "core/edit/layer_alignment.h"

namespace velmor::ui {

class MainWindow;

// True when alignment must not run now (with a message where one is due).
[[nodiscard]] bool refuse_layer_alignment_command(MainWindow& window);
void align_selected_layers(MainWindow& window, AlignEdge edge);
void distribute_selected_layers(MainWindow& window, DistributeMode mode);
// Align To: Canvas when true, Selection when false; the matching action is checked.
void set_align_to_canvas(MainWindow& window, bool to_canvas);
[[nodiscard]] bool align_to_canvas(const MainWindow& window);
// Align from one unit, distribute from three.
void refresh_layer_alignment_action_states(MainWindow& window);

}  // namespace velmor::ui
