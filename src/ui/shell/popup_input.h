#pragma once

// Whether a popup may be opened now without a button press (from a hover).
// Some compositors refuse a popup that no recent input event grants; the
// platforms this build runs on always allow it. GUI thread only.

#include <optional>

namespace velmor::ui {

// The forced answer when one is set, else true.
[[nodiscard]] bool wayland_popup_input_serial_ready();
// Forces the answer; an empty value returns to the platform's own.
void set_wayland_popup_input_serial_ready_for_tests(std::optional<bool> ready);

}  // namespace velmor::ui
