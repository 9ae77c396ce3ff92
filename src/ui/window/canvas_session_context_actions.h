#pragma once

// The canvas's context menu while a transform session runs: Apply and Cancel,
// the Edit > Transform modes and Warp, and the session's own turns and flips.
// The actions belong to the main window and live as long as it does.

#include <QList>

class QAction;

namespace velmor::ui {

class MainWindow;

// Makes the window's nine session actions; later calls keep the first ones.
void create_canvas_session_context_actions(MainWindow& window);
// Null entries are separators.
[[nodiscard]] QList<QAction*> transform_session_context_actions(MainWindow& window);

}  // namespace velmor::ui
