#include "ui/tools/tool_icon.h"

#include "ui/shell/theme_icons.h"

namespace velmor::ui {

QIcon tool_icon(CanvasTool tool) { return themed_svg_icon(QString::fromLatin1(tool_icon_name(tool))); }

}  // namespace velmor::ui
