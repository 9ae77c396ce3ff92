#pragma once

// The themed icon of a canvas tool, for its palette action and buttons.

#include <QIcon>

class QAction;

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

// The built-in icon named by `tool_icon_name` in the theme's icon ink;
// "tool-move" for Move and every value outside 1..51. GUI thread only.
[[nodiscard]] QIcon tool_icon(CanvasTool tool);

// Gives a tool's action its icon. A tool without an icon shows its letter
// on the palette's buttons instead (its shortcut letter, else the first
// letter of its name), so that no button shows a clipped name.
void apply_tool_icon(QAction& action, CanvasTool tool);

}  // namespace velmor::ui
