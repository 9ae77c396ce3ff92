#pragma once

// Keys the main window's event filter takes from any widget of the window:
// the space bar pans the active canvas from over a panel, and digit keys
// set the layer's or the tool's opacity while a panel has the focus. Also
// what a pen needs that the platform does not give it: the canvas's cursor
// while it is over the canvas, and tooltips when it hovers. GUI thread only.

#include <Qt>

class QEvent;
class QObject;
class QWidget;

namespace velmor::ui {

class CanvasWidget;
class MainWindow;

// True when the event was consumed.
bool handle_spacebar_canvas_pan_event(MainWindow& window, QObject* watched, QEvent* event);
bool handle_opacity_digit_key_event(MainWindow& window, QObject* watched, QEvent* event);
// Ends a running space-bar pan and gives the cursor back.
void reset_spacebar_canvas_pan(MainWindow& window);
[[nodiscard]] bool spacebar_canvas_pan_active(const MainWindow& window);

// Not the script canvas window nor the PDF viewer; the window itself, a
// widget inside it, or a window owned by it.
[[nodiscard]] bool spacebar_canvas_pan_target_in_window(const MainWindow& window, const QWidget* widget);
// A focused text field, spin box, editable combo box or options-bar control
// with the keyboard, from the widget up to the window.
[[nodiscard]] bool spacebar_canvas_pan_blocked_by_text_input(const MainWindow& window, const QWidget* widget);

// On: a copy of the active canvas's cursor as the application's override
// (not while the pan's hand is shown); off: that copy removed.
void set_canvas_pen_cursor_override(MainWindow& window, bool on);
// Pen events over the canvas push its cursor; a real mouse, a deactivation
// or the pen leaving the tablet pops it.
void update_pen_cursor_override(MainWindow& window, QObject* watched, QEvent* event);
// A pen or touch hovering over a widget with a tooltip shows it after the
// style's delay; real mouse moves, presses and deactivations cancel it.
void update_pen_hover_tooltip(MainWindow& window, QObject* watched, QEvent* event);
void cancel_pen_hover_tooltip(MainWindow& window);
void show_pen_hover_tooltip(MainWindow& window);

// One digit key for the canvas's tool: tens of percent, or two digits typed
// within 800 ms for an exact value; the layer opacity for the selection,
// move, type and view tools, the tool's own opacity, flow or strength for the
// painting tools. True when handled.
bool handle_opacity_digit_key(MainWindow& window, CanvasWidget& canvas, int key, Qt::KeyboardModifiers modifiers,
                              bool autorepeat);

}  // namespace velmor::ui
