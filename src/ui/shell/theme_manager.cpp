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
