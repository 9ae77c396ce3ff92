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
// The bar above the workspace that offers the entry once; false when not shown.
bool offer_appimage_menu_entry(MainWindow& window);
void close_appimage_menu_entry_offer(MainWindow& window);
void schedule_appimage_menu_entry_offer(MainWindow& window, int delay_ms);
// At start-up: offers a missing entry, refreshes one this program wrote.
void begin_appimage_menu_entry_startup(MainWindow& window);

}  // namespace velmor::ui
