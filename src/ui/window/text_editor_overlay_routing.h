#pragma once

// The main window's side of the transformed text overlay
// (main_window_text_overlay.cpp): when the overlay shows an edit, and the
// mouse events the window hands to it or to the plain editor. Each does
// nothing for a finished edit. GUI thread only.

class QEvent;
class QTextEdit;

namespace velmor::ui {

// The window's flag, a property of the window: the next left press on the
// canvas is swallowed, because the press that ended an edit started nothing.
inline constexpr char kSwallowNextCanvasPress[] = "velmor.swallowNextCanvasPress";

class CanvasWidget;
class MainWindow;

// Shows, configures or removes the overlay for the editor (with null,
// removes any): area and path text always, other text while it is turned,
// scaled or seen through a turned view and the preview paints it.
void update_text_editor_transform_overlay(MainWindow& window, QTextEdit* editor);
// Canvas mouse events for the overlay that tracks the editor; true when used.
bool handle_text_editor_transform_overlay_event(MainWindow& window, QTextEdit* editor, QEvent* event);
// Presses, double-clicks and moves in the plain editor's viewport place the
// caret by the renderer's layout (also the triple click); true when used.
bool handle_text_editor_viewport_mouse_event(MainWindow& window, QTextEdit* editor, QEvent* event);

}  // namespace velmor::ui
