#pragma once

// The themed icon of a canvas tool, for its palette action and buttons.

#include <QIcon>

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

// The built-in icon named by `tool_icon_name` in the theme's icon ink;
// "tool-move" for Move and every value outside 1..51. GUI thread only.
[[nodiscard]] QIcon tool_icon(CanvasTool tool);

}  // namespace velmor::ui
