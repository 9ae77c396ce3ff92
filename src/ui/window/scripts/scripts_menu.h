#pragma once

// The File menu's Scripts sub-menu: every script command folder by folder,
// the shipped scripts first, then a separator and the user's, rebuilt from a
// fresh scan each time the menu is about to show; a right click on a script
// opens its context menu. GUI thread only.

#include <QPoint>

class QMenu;

namespace velmor::ui {

class MainWindow;

// Nothing without a Scripts menu. Folder sub-menus and the user separator are
// made anew; the script actions are the window's own, reused.
void rebuild_scripts_menu(MainWindow& window);
// The context menu of the script action at the position (menu coordinates);
// nothing for folders, separators and the fixed entries.
void show_script_context_menu(MainWindow& window, QMenu* menu, QPoint position);
// "file.scripts.browse_folder": the user scripts folder (made when missing)
// in the desktop's file browser.
void browse_user_scripts_folder(MainWindow& window);

}  // namespace velmor::ui
