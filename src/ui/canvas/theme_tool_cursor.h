#pragma once

// The cursors a theme sets for the canvas's tools, by the tools' names for
// themes. GUI thread only.

#include <QCursor>
#include <QString>

#include <optional>

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

// The tool's name for themes: its command id without "tools.".
[[nodiscard]] QString theme_tool_id(CanvasTool tool);
// The theme's cursor for the tool; empty without a host or a cursor.
[[nodiscard]] std::optional<QCursor> theme_tool_cursor(CanvasTool tool);

}  // namespace velmor::ui
