/*
 * Keeps the forced answer in one function-local static that the getter and the test setter share,
 * with no lock around it.
 */
#include "ui/shell/popup_input.h"

namespace velmor::ui {

namespace {

std::optional<bool>& forced_popup_input_ready() {
    static std::optional<bool> forced;
    return forced;
}

}  // namespace

bool wayland_popup_input_serial_ready() { return forced_popup_input_ready().value_or(true); }

void set_wayland_popup_input_serial_ready_for_tests(std::optional<bool> ready) { forced_popup_input_ready() = ready; }

}  // namespace velmor::ui
