#pragma once

// The main window's close, run from its event filter before the window's
// own close handler. GUI thread only.

class QCloseEvent;

namespace velmor::ui {

class MainWindow;

// Refuses the close while a preview dialog holds the edit lock, commits the
// pending edits, asks about each modified document (the last opened first),
// hands a downloaded update to its installer, then writes the preferences
// and closes the auxiliary windows. True when the close was refused: the
// event is ignored and the filter consumes it.
bool handle_window_close_event(MainWindow& window, QCloseEvent& event);

}  // namespace velmor::ui
