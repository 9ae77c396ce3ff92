#pragma once

// Copy Shape Attributes and Paste Shape Attributes: the active shape's fill
// and stroke, kept by the window until the next copy, given to the selected
// shape layers as one step; and which of the Layer > Shape commands on shape
// layers are enabled. GUI thread only.

namespace velmor {
class Layer;
}

namespace velmor::ui {

class MainWindow;

// The active layer when it is a shape layer with a path (not a fill layer); else null.
[[nodiscard]] const Layer* shape_attributes_source(const MainWindow& window);
[[nodiscard]] bool shape_attributes_copied(const MainWindow& window);
void copy_shape_attributes(MainWindow& window);
void paste_shape_attributes(MainWindow& window);
// Shape Appearance..., Copy and Paste Shape Attributes.
void refresh_shape_attribute_action_states(MainWindow& window);

}  // namespace velmor::ui
