#include "ui/canvas/canvas_input_setup.h"

namespace velmor::ui {

// Nothing to install here: Qt already delivers Alt+Space, wheel sources and
// touchpad gestures as ordinary events on this platform.
void install_alt_space_drag_filter() {}

void install_wheel_source_hints() {}

void install_touchpad_direct_manipulation() {}

}  // namespace velmor::ui
