/*
 * Gives the abstract run-control interface its out-of-line destructor definition.
 */
#include "ui/window/script_run_control.h"

namespace velmor::ui {

ScriptRunControl::~ScriptRunControl() = default;

}  // namespace velmor::ui
