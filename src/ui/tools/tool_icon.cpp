/*
 * Builds a canvas tool's themed icon from its name and puts it on its action.
 */
#include "ui/tools/tool_icon.h"

#include <QAction>

#include "ui/shell/theme_icons.h"

namespace velmor::ui {

QIcon tool_icon(CanvasTool tool) { return themed_svg_icon(QString::fromLatin1(tool_icon_name(tool))); }

void apply_tool_icon(QAction& action, CanvasTool tool) {
    const QIcon icon = tool_icon(tool);
    action.setIcon(icon);
    if (!icon.isNull()) {
        // Clears a letter that an earlier call without an icon may have set.
        action.setIconText(QString());
        return;
    }
    const char letter = tool_default_key(tool);
    action.setIconText(letter != 0 ? QString(QLatin1Char(letter)) : tool_name(tool).left(1).toUpper());
}

}  // namespace velmor::ui
