#pragma once

// Style sheets written as templates: "@role" names a palette role
// ("@window_bg"), "@icon(name)" a built-in icon's resource path, and
// "font-size: Npx" or "@tx(N)" a size scaled by the interface text size.
// A themed widget keeps its template in a dynamic property, so a theme change
// re-resolves every template of a window (rebuild_themed_styles_in) without
// its owner doing anything. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

#include "ui/shell/procedural_icons.h"
#include "ui/shell/theme_palette.h"

class QLabel;
class QPainter;
class QWidget;

namespace velmor::ui {

inline constexpr char kThemedStyleTemplateProperty[] = "velmor.styleTemplate";
inline constexpr char kThemedTextTemplateProperty[] = "velmor.textTemplate";

// Text sizes first, then icons, then roles: a known role becomes "#rrggbb"
// (alpha is never written), an unknown "@name" stays as written and logs
// "theme_qss: unknown color role" once per occurrence.
[[nodiscard]] QString apply_theme_tokens(const QString& style_template, const ThemePalette& palette);
[[nodiscard]] QString apply_theme_tokens(const QString& style_template);
// Keeps the template on the widget and sets the resolved sheet only when it differs.
void set_themed_style(QWidget& widget, const QString& style_template);
// Appends to the stored template (or, without one, the present sheet) and applies the whole.
void append_themed_style(QWidget& widget, const QString& style_text);
// The stored template, or an empty string.
[[nodiscard]] QString themed_style_template(const QWidget& widget);
// Keeps the text template on the label and always sets the resolved text.
void set_themed_label_text(QLabel& label, const QString& text_template);
// Re-resolves the widget's stored style template and, for a label, its text template.
void rebuild_themed_style(QWidget& widget);
// The root first, then every descendant widget.
void rebuild_themed_styles_in(QWidget& root);

// An icon the painter draws on a square design canvas of that size (32 when
// not positive), scaled to the size asked, in the role's colour at paint time.
[[nodiscard]] QIcon themed_glyph_icon(const QString& name, double design_size, ThemeRole role, GlyphPainter painter);
// The application icon, the embedded branding artwork.
[[nodiscard]] QIcon velmor_app_icon();

}  // namespace velmor::ui
