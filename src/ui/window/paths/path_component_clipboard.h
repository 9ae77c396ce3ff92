#pragma once

// Cut, copy and paste of the shapes (path components) selected with the path
// tools, through the window's internal clipboard only: the shapes paste into
// the path the tools edit, or into a new shape layer when it cannot take them.
// GUI thread only.

#include <vector>

namespace velmor::ui {

class MainWindow;

// Does nothing unless a path tool holds selected shapes of a usable path; a cut is refused under the preview lock.
void copy_path_components(MainWindow& window, bool cut);
// True when it dealt with the paste (pasted, or showed the preview lock message); false when the clipboard holds
// no shapes or there is no canvas or document, so that the caller may paste something else.
bool paste_path_components(MainWindow& window);
// The internal clipboard holds copied shapes.
[[nodiscard]] bool path_component_clipboard_holds_shapes(const MainWindow& window);
// Removes the shapes from the target path inside the caller's undo step; a shape layer left without shapes goes.
void remove_path_components_in_open_undo_step(MainWindow& window, const std::vector<int>& groups);

}  // namespace velmor::ui
