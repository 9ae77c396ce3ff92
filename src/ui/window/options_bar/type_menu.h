#pragma once

// The menu bar's Type menu, filled by the tool palette's build: the text
// panels, the Alignment, Direction, Orientation, Anti-Alias and OpenType
// submenus, the conversions, the font commands and text recognition. The
// handlers belong to the text, font and recognition code; an entry whose
// handler is not there yet says so when chosen. GUI thread only.

class QMenu;

namespace velmor::ui {

class MainWindow;

// Names the menu "typeMenu" and appends every entry; once per window.
void build_type_menu(MainWindow& window, QMenu& menu);

}  // namespace velmor::ui
