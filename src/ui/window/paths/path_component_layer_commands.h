#pragma once

// The commands that colour, align, or move or copy to a new layer the shapes
// selected with the path tools. GUI thread only; each does nothing without a
// document.

#include <QColor>

#include "core/edit/layer_alignment.h"

namespace velmor::ui {

class MainWindow;

// Color Selected Shapes...: asks for a colour, starting from the first selected shape's, and gives it to them.
void color_selected_path_components(MainWindow& window);
// The selected shapes of the active shape layer take `color` as a fill of their own, one "Shape color" step; false,
// after saying why, when they cannot.
bool set_selected_path_components_color(MainWindow& window, const QColor& color);
// Move (or, with `copy`, Copy) Selected Shapes to New Layer: a shape layer above holding them, one step.
void selected_path_components_to_new_layer(MainWindow& window, bool copy);
// Two or more shapes of a usable path are selected with a path tool, so alignment is theirs.
[[nodiscard]] bool path_components_alignable(const MainWindow& window);
// The Layer menu's alignment, offered to two or more shapes selected with a path tool first: true when it took the
// command (aligned them, found them aligned or showed the preview lock), false when the layers are to align.
bool align_selected_path_components(MainWindow& window, AlignEdge edge);

}  // namespace velmor::ui
