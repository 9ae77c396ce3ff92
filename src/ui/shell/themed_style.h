#pragma once

// Style sheets written as templates with "@" theme tokens ("@window_bg" names
// the palette role window_bg), and icons painted in a theme role's colour.
// GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

#include "ui/shell/theme_manager.h"

class QPainter;
class QWidget;

namespace velmor::ui {

inline constexpr char kThemedStyleTemplateProperty[] = "velmor.styleTemplate";

using ThemeRole = QColor ThemePalette::*;

// The role of that snake_case name; null when the palette has none.
[[nodiscard]] ThemeRole theme_role_named(const QString& name);
// Every "@role" token of a known role replaced by the palette's colour
// ("#rrggbb", or "rgba(...)" when not opaque); unknown tokens stay.
[[nodiscard]] QString apply_theme_tokens(const QString& style, const ThemePalette& palette);
// Keeps the template on the widget and sets the resolved sheet when it differs.
void set_themed_style(QWidget& widget, const QString& style_template);
// Appends to the stored template (or the present sheet) and applies the result.
void append_themed_style(QWidget& widget, const QString& style_text);

using GlyphPainter = std::function<void(QPainter&, const QColor&)>;
// An icon the painter draws on a square design canvas of that size (32 when
// not positive), scaled to the size asked, in the role's colour.
[[nodiscard]] QIcon themed_glyph_icon(const QString& name, double design_size, ThemeRole role, GlyphPainter painter);
// The application icon: the branding resource when the build has one, else a
// drawn badge.
[[nodiscard]] QIcon velmor_app_icon();

}  // namespace velmor::ui
