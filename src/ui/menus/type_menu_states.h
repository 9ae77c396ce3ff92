#pragma once

// The checks and enabled states of the Type menu's Alignment, Direction,
// Orientation, Anti-Alias and OpenType submenus, from the open inline
// editor, else the first target text layer; nothing while any of the five
// submenus is missing. GUI thread only.

namespace velmor::ui {

class MainWindow;

void refresh_type_menu_states(MainWindow& window);

}  // namespace velmor::ui
