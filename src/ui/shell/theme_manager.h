#pragma once

#include <QObject>
#include <QString>

#include "ui/shell/theme_palette.h"

// Colour schemes and the palette in force. This build has one fixed palette;
// the scheme preference is read and kept, the colours do not change with it.
namespace velmor::ui {

enum class ColorSchemePreference { System = 0, Dark = 1, Light = 2 };

// "system", "dark", "light"; any other token reads as System.
[[nodiscard]] QString color_scheme_preference_to_token(ColorSchemePreference preference);
[[nodiscard]] ColorSchemePreference color_scheme_preference_from_token(const QString& token);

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
