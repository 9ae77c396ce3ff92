#pragma once

#include <QString>

// The main window's one style sheet: menu bar, menus, tool bars, the tool
// palette, the options bar, dock titles, fields, layer rows, buttons, tabs,
// scroll bars and group boxes, written with role, icon, text-size and tool
// palette length tokens. Child widgets select their rules by the object
// names and dynamic properties written in it. GUI thread only.
namespace velmor::ui {

// The resolved sheet for the tool palette size factor (1.0 for the normal
// size), with the theme's panel backgrounds at the end. Cached: equal inputs
// (theme generation, factor, interface text size, panel background revision)
// return the cached text without rebuilding.
[[nodiscard]] QString main_window_style_sheet(double tool_palette_factor);

}  // namespace velmor::ui
