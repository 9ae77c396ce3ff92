#pragma once

// Help > Search Commands: gathers the menu commands, open documents, recent
// files and recent folders and opens the command search popup under the
// menu bar; a second call while the popup is open closes it.

namespace velmor::ui {

class MainWindow;

void show_command_search(MainWindow& window);

}  // namespace velmor::ui
