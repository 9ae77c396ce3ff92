#pragma once

// Select menu entries that need a selection: while their menu is open they
// are enabled only when they were enabled before and the active canvas has a
// selection; closing the menu puts their states back. The state from before
// is kept in "velmor.enabledBeforeMenu" while a menu is open, so a submenu
// opened inside the open menu keeps the state from before the first one.
//
// GUI thread only.

#include <QList>

class QAction;
class QMenu;

namespace velmor::ui {

class MainWindow;

inline constexpr const char* kEnabledBeforeMenuProperty = "velmor.enabledBeforeMenu";

// Connects the menu's aboutToShow and aboutToHide; the entries must outlive the menu's signals.
void install_selection_menu_gate(MainWindow& window, QMenu* menu, QList<QAction*> entries);

}  // namespace velmor::ui
