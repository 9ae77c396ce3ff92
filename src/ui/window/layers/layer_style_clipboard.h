#pragma once

// Layer > Copy, Paste and Delete Layer Styles. The copied style travels with
// its blend-if ranges, channel restriction and the patterns it uses in a
// clipboard of the window's own (not the system clipboard), so that it can be
// pasted onto layers of any open document. GUI thread.

namespace velmor::ui {

class MainWindow;

// Takes the style of the one selected layer.
void copy_active_layer_style(MainWindow& window);
// Gives the copied style to every selected layer but the Background.
void paste_layer_style_to_selected_layers(MainWindow& window);
// Removes the styles of the selected layers that have effects.
void delete_selected_layer_styles(MainWindow& window);
// Enables the three entries exactly when they can act.
void refresh_layer_style_action_states(MainWindow& window);

}  // namespace velmor::ui
