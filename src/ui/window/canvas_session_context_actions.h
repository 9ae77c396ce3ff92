#pragma once

// The canvas's context menu while a transform session runs: Apply and Cancel,
// the Edit > Transform modes and Warp, and the session's own turns and flips;
// and while a crop session runs: Apply, Cancel and the crop presets. The
// actions belong to the main window and live as long as it does, except the
// preset entries, made anew for each menu.

#include <QList>

class QAction;

namespace velmor::ui {

class MainWindow;

// Makes the window's nine session actions; later calls keep the first ones.
void create_canvas_session_context_actions(MainWindow& window);
// Null entries are separators.
[[nodiscard]] QList<QAction*> transform_session_context_actions(MainWindow& window);
// Apply (enabled when the box changed) and Cancel (when it can go back to the
// canvas), then the crop preset combo's rows, the current one checked, without
// Save Preset... and Delete Preset. Null entries are separators.
[[nodiscard]] QList<QAction*> crop_context_actions(MainWindow& window);

}  // namespace velmor::ui
