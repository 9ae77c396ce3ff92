#pragma once

#include <Qt>

namespace velmor::ui {

// The resize cursor of a marquee handle as marquee_resize_handle_at numbers it.
[[nodiscard]] Qt::CursorShape marquee_handle_cursor_shape(int handle);

}  // namespace velmor::ui
