#pragma once

// Process-wide input set-up that every canvas constructor asks for. On this
// platform none of them has anything to install; calling them any number of
// times is harmless.

namespace velmor::ui {

void install_alt_space_drag_filter();
void install_wheel_source_hints();
void install_touchpad_direct_manipulation();

}  // namespace velmor::ui
