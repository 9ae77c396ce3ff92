#pragma once

// Help > Add Velmor to Applications Menu: shown only for AppImage runs.

namespace velmor::ui {

class MainWindow;

// Brings the Help command's visibility, text and tooltip up to date.
void refresh_appimage_menu_entry_action(MainWindow& window);
// Adds or removes the entry and tells the result in the status bar.
void set_appimage_menu_entry(MainWindow& window, bool add);
// Removes an entry this program added, else adds one.
void toggle_appimage_menu_entry(MainWindow& window);

}  // namespace velmor::ui
