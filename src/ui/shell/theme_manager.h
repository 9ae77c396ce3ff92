#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// Colour schemes and the palette in force. This build has one fixed palette;
// the scheme preference is read and kept, the colours do not change with it.
namespace velmor::ui {

enum class ColorScheme { Dark = 0, Light = 1 };
enum class ColorSchemePreference { System = 0, Dark = 1, Light = 2 };

// "system", "dark", "light"; any other token reads as System.
[[nodiscard]] QString color_scheme_preference_to_token(ColorSchemePreference preference);
[[nodiscard]] ColorSchemePreference color_scheme_preference_from_token(const QString& token);

// Colour roles read by name; style sheets name them as "@" tokens
// ("@window_bg"), see themed_style.h.
struct ThemePalette {
    QColor script_accent;
    QColor link_text;
    QColor history_future_text;
    QColor window_bg;
    QColor window_border;
    QColor text_primary;
    QColor text_bright;
    QColor title_bar_bg;
    QColor title_bar_border;
    QColor window_close_hover_bg;
    QColor window_close_pressed_bg;
    QColor canvas_snap_guide;
};

// The palette in force.
[[nodiscard]] const ThemePalette& theme();

// The process-wide theme manager, created on first use; GUI thread only.
class ThemeManager : public QObject {
    Q_OBJECT

public:
    static ThemeManager& instance();

    [[nodiscard]] ColorSchemePreference preference() const;
    // Reads "preferences/colorScheme" and "preferences/customThemeId" and applies them.
    void load_saved_preference();

signals:
    void color_scheme_changed(velmor::ui::ColorScheme scheme);

private:
    ThemeManager() = default;

    ColorSchemePreference preference_ = ColorSchemePreference::System;
};

}  // namespace velmor::ui
