#pragma once

// The options bar's keyboard rules: which controls are Tab stops and in what
// order, exclusive button groups as one stop, and the keyboard-focus mark.
// The event hook itself is MainWindow::handle_options_bar_focus_event. GUI
// thread only.

#include <vector>

class QAbstractButton;
class QObject;
class QWidget;

namespace velmor::ui {

class CanvasWidget;

// Focus policy with Tab focus, or a button of an exclusive group in which some button has it.
[[nodiscard]] bool options_bar_takes_tab_focus(const QWidget* widget);
// A text layer is being edited on the canvas (false without one).
[[nodiscard]] bool text_session_is_live(CanvasWidget* canvas);
// Sets the mark and repolishes the widget; nothing when it is already so.
void set_options_bar_keyboard_focus(QWidget* widget, bool on);
// A spin box, a line edit or an editable combo box.
[[nodiscard]] bool is_options_bar_text_field(const QWidget* widget);
// The QActionGroup of a tool button's default action or the button's
// QButtonGroup, when exclusive; else null.
[[nodiscard]] QObject* options_bar_exclusive_group(const QWidget* widget);
// The visible, enabled stops in reading order (lines of centres within 8
// pixels), each exclusive group once, by its first checked member.
[[nodiscard]] std::vector<QWidget*> options_bar_tab_stops(const QWidget& container);
// The group's visible, enabled buttons from left to right.
[[nodiscard]] std::vector<QAbstractButton*> options_bar_group_members(const QWidget& container, const QObject* group);

}  // namespace velmor::ui
