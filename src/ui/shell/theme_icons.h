#pragma once

// The built-in SVG icons that style sheets and themed widgets ask for by
// name, from the embedded resource folder ":/velmor/icons" (with light
// variants under ":/velmor/icons/light"). GUI thread only.

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace velmor::ui {

// The resource path for a style sheet's url(): the light variant while the
// light scheme is active and one exists, else the plain icon. An unknown name
// gives a path that does not exist.
[[nodiscard]] QString themed_icon_url(const QString& name);
// The built-in icon of that name with its ink in the theme's icon colour.
[[nodiscard]] QIcon themed_svg_icon(const QString& name);
// The stems of the SVG files in ":/velmor/icons", sorted by name.
[[nodiscard]] QStringList builtin_icon_stems();
// The bytes of ":/velmor/icons/<stem>.svg" unchanged; empty when there is none.
[[nodiscard]] QByteArray builtin_icon_svg(const QString& stem);
// The seven icons the style sheets refer to by resource address, in order.
[[nodiscard]] QStringList stylesheet_referenced_icon_names();
// The built-in stems a theme package may replace: all but those the style
// sheets refer to by address, in the built-in order.
[[nodiscard]] QStringList overridable_icon_stems();

}  // namespace velmor::ui
