#pragma once

// The Scripting Guide window: the shipped scripts folder's
// "scripting-guide.md" in a markdown viewer, one at a time. GUI thread.

namespace velmor::ui {

class MainWindow;

// Brings the open guide forward, or opens a new one (a status-bar error when
// the shipped folder has no guide); returns when the new one is closed, at
// once for a window that runs unattended.
void open_scripting_guide(MainWindow& window);

}  // namespace velmor::ui
