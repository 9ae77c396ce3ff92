#pragma once

// The key test of the temporary moves, shared by the press and the cursor.

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

// The tool's move key is held in full and the other of Control and Alt is not;
// false for a tool whose move role has no key.
[[nodiscard]] inline bool temporary_move_key_held_alone(CanvasTool tool, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifier key = tool_modifier(ToolModifierRole::TemporaryMove, tool);
    if (key == Qt::NoModifier || (modifiers & key) != key) {
        return false;
    }
    const Qt::KeyboardModifier other = key == Qt::AltModifier ? Qt::ControlModifier : Qt::AltModifier;
    return !modifiers.testFlag(other);
}

}  // namespace velmor::ui
