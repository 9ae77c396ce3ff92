#pragma once

// The built-in SVG icons from the embedded resource folder ":/velmor/icons"
// (light variants of the style-sheet icons under ":/velmor/icons/light"),
// recoloured from the theme's icon roles and replaceable by a theme package.
// An icon loads its artwork on first use and again after each theme change,
// so widgets only repaint. GUI thread only.

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <span>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

// One placeholder colour of the artwork and the palette role that replaces it.
struct IconColorRole {
    const char* placeholder;  // "#rrggbb"
    QColor ThemePalette::*role;
};

// Registers the embedded icon and branding resources once per process.
void ensure_icon_resources();

// The resource path for a style sheet's url(): the theme's scroll gutter for
// "scroll-dither" when it has one, the light variant while the light scheme is
// active and one exists, else the plain icon (whether or not it exists).
[[nodiscard]] QString themed_icon_url(const QString& stem);
// The stem's artwork in the theme's colours (a package's replacement first);
// the second form shows the on-stem's artwork in the checked state.
[[nodiscard]] QIcon themed_svg_icon(const QString& stem);
[[nodiscard]] QIcon themed_svg_icon(const QString& stem, const QString& on_stem);
// The stems of the SVG files in ":/velmor/icons", sorted by name.
[[nodiscard]] QStringList builtin_icon_stems();
// The bytes of ":/velmor/icons/<stem>.svg" unchanged; empty when there is none.
[[nodiscard]] QByteArray builtin_icon_svg(const QString& stem);
// The built-in artwork recoloured for the active theme; empty when there is none.
[[nodiscard]] QByteArray themed_icon_svg(const QString& stem);
// Every placeholder replaced by its role's colour in the active theme.
[[nodiscard]] QByteArray recolor_icon_svg(QByteArray svg);
// "currentColor" in any case bound to the colour, unless the root tag sets its own.
[[nodiscard]] QByteArray resolve_svg_current_color(QByteArray svg, const QColor& color);
// The ten placeholders in replacement order.
[[nodiscard]] std::span<const IconColorRole> icon_color_roles();
// The icons whose literal colours mean something (swatches, the quick mask).
[[nodiscard]] QStringList literal_color_icon_names();
// The seven icons the style sheets refer to by resource address, in order.
[[nodiscard]] QStringList stylesheet_referenced_icon_names();
// The built-in stems a theme package may replace: all but those the style
// sheets refer to by address, in the built-in order.
[[nodiscard]] QStringList overridable_icon_stems();

}  // namespace velmor::ui
