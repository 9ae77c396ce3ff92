/*
 * Looks up a tool's cursor in the theme script host, keyed by its shortened hotkey id.
 */
#include "ui/canvas/theme_tool_cursor.h"

#include "ui/shell/theme_script_service.h"

namespace velmor::ui {

QString theme_tool_id(CanvasTool tool) {
    const QString id = tool_hotkey_id(tool);
    // 6 is the length of "tools.", so "tools.brush" gives "brush"; an id without it passes
    // unchanged.
    return id.startsWith(QLatin1String("tools.")) ? id.mid(6) : id;
}

std::optional<QCursor> theme_tool_cursor(CanvasTool tool) {
    const ThemeScriptService* host = ThemeScriptService::existing();
    return host == nullptr ? std::nullopt : host->tool_cursor(theme_tool_id(tool));
}

}  // namespace velmor::ui
