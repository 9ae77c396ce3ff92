#include "ui/shell/theme_manager.h"

#include "ui/shell/preferences.h"

#include <QSettings>

namespace velmor::ui {

QString color_scheme_preference_to_token(ColorSchemePreference preference) {
    switch (preference) {
        case ColorSchemePreference::Dark:
            return QStringLiteral("dark");
        case ColorSchemePreference::Light:
            return QStringLiteral("light");
        case ColorSchemePreference::System:
            break;
    }
    return QStringLiteral("system");
}

ColorSchemePreference color_scheme_preference_from_token(const QString& token) {
    if (token == QLatin1String("light")) {
        return ColorSchemePreference::Light;
    }
    if (token == QLatin1String("dark")) {
        return ColorSchemePreference::Dark;
    }
    return ColorSchemePreference::System;
}

const ThemePalette& theme() {
    static const ThemePalette palette{QColor(0x4a, 0xa3, 0xff), QColor(0x6c, 0xb6, 0xff), QColor(0x8a, 0x8a, 0x8a),
                                      QColor(0x2b, 0x2b, 0x2b), QColor(0x4a, 0x4a, 0x4a), QColor(0xd6, 0xd6, 0xd6),
                                      QColor(0xf2, 0xf2, 0xf2), QColor(0x1f, 0x1f, 0x1f), QColor(0x3a, 0x3a, 0x3a),
                                      QColor(0xc4, 0x2b, 0x1c), QColor(0x9e, 0x22, 0x16),
                                      QColor(0xff, 0x2e, 0xc4)};
    return palette;
}

ThemeManager& ThemeManager::instance() {
    static ThemeManager manager;
    return manager;
}

ColorSchemePreference ThemeManager::preference() const {
    return preference_;
}

void ThemeManager::load_saved_preference() {
    // No custom themes exist in this build, so a stored custom theme id leaves the built-in scheme in force.
    preference_ = color_scheme_preference_from_token(
        app_settings().value("preferences/colorScheme", QStringLiteral("system")).toString());
}

}  // namespace velmor::ui
