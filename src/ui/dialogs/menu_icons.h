#pragma once

// How menus show their entries' icons: hidden in menus, while the icons stay
// on the actions for tool bars and the command search. GUI thread only.

class QMenu;

namespace velmor::ui {

// Every entry of the menu and of its submenus, at any depth, hides its icon
// in menus; null does nothing.
void hide_menu_action_icons(QMenu* menu);

// When no direct non-separator entry has an icon or is checkable, the first
// such entry gets a fully transparent 16 x 16 icon, hidden in menus, so the
// menu keeps the icon column of its neighbours; null does nothing.
void reserve_menu_icon_column(QMenu* menu);

}  // namespace velmor::ui
