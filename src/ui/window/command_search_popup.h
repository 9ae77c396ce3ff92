#pragma once

// The command search popup: a search field over a ranked list of entries;
// Return, Enter or a click runs the current entry after the popup has closed,
// Escape closes it. And a search button placed right of the last menu title.
// GUI thread.

#include <QIcon>
#include <QPoint>

#include <vector>

#include "ui/window/command_search.h"

class QAction;
class QMenuBar;
class QToolButton;
class QWidget;

namespace velmor::ui {

// The popup deletes itself when it closes; the parent may be null.
QWidget* show_command_search_popup(QWidget* parent, std::vector<MenuCommandEntry> entries, QPoint position);
// A null icon for a value outside the kinds.
[[nodiscard]] QIcon command_search_kind_icon(CommandSearchKind kind);
// The magnifier of the Search Commands action, named "search".
[[nodiscard]] QIcon command_search_action_icon();
// A child of the menu bar that triggers `action`, hidden when it has no room.
QToolButton* add_menu_bar_search_button(QMenuBar* menu_bar, QAction* action);

}  // namespace velmor::ui
