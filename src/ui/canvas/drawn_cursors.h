#pragma once

// The editor's own mouse cursors, painted once on first use in fixed
// colours (they read on light and dark images alike) and then copied.
// GUI thread only.

#include <QCursor>

namespace velmor::ui {

enum class TransformGestureCursor : int { Skew = 0, Distort = 1, Perspective = 2 };

[[nodiscard]] QCursor eyedropper_cursor();
// false: the foreground badge, true: the background badge.
[[nodiscard]] QCursor eyedropper_target_cursor(bool background);
[[nodiscard]] QCursor rotate_cursor();
// The corner's direction in degrees, clockwise on screen from the positive x axis.
[[nodiscard]] QCursor corner_rotate_cursor(double angle);
// Which of the four corner cursors a direction gets (0 for 315°, 1 for 45°...).
[[nodiscard]] int corner_rotate_cursor_index(double angle);
[[nodiscard]] QCursor transform_gesture_cursor(TransformGestureCursor gesture);
// A selection operation as SelectionMode numbers it; others give the new-selection cursor.
[[nodiscard]] QCursor load_selection_pointer_cursor(int operation);
[[nodiscard]] QCursor path_select_cursor();
[[nodiscard]] QCursor direct_select_cursor();
[[nodiscard]] QCursor direct_select_add_cursor();
[[nodiscard]] QCursor text_path_cursor();
[[nodiscard]] QCursor text_area_cursor();
[[nodiscard]] QCursor move_pointer_cursor();

}  // namespace velmor::ui
