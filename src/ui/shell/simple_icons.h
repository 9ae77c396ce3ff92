#pragma once

// Icons by the short names of menu, panel and button code ("CT" for cut, "RN"
// for rename, "gear"): the themed artwork of the name's stem, or, when the
// build has no such file, the procedural glyph of that name. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

#include "ui/shell/procedural_icons.h"

namespace velmor::ui {

// The artwork's stem for a short name; any other name is its own stem.
[[nodiscard]] QString resource_icon_key(const QString& name);
// The colour or role only colours the procedural glyph; the artwork takes the
// theme's icon roles.
[[nodiscard]] QIcon simple_icon(const QString& name, const QColor& color = QColor());
[[nodiscard]] QIcon simple_icon(const QString& name, ThemeRole role);

}  // namespace velmor::ui
