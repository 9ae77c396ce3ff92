#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;

#include "ui/shell/theme_file.h"
#include "ui/shell/theme_palette.h"

// The colour scheme preference and the one process-wide theme manager that
// turns it, and an optional custom theme, into the palette in force. Every
// change runs inside one ThemeApplyScope and ends in color_scheme_changed.
// GUI thread only.
namespace velmor::ui {

enum class ColorSchemePreference { System = 0, Dark = 1, Light = 2 };

// What the desktop reports. Qt 6.4 keeps no colour scheme of its own, so the
// editor reads the desktop portal's "color-scheme" setting, else the
// application palette's lightness; the offscreen platform reports Unknown.
enum class SystemColorScheme { Unknown = 0, Light = 1, Dark = 2 };

// "system", "dark", "light"; any other token reads as System (case counts).
[[nodiscard]] QString color_scheme_preference_to_token(ColorSchemePreference preference);
[[nodiscard]] ColorSchemePreference color_scheme_preference_from_token(const QString& token);
// Light and Dark as reported; Unknown is Light only with the flag on "xcb" or
// "wayland*", else Dark.
[[nodiscard]] ColorScheme resolve_reported_color_scheme(SystemColorScheme reported, bool unknown_may_be_light,
                                                        const QString& platform_name);

class ThemeManager : public QObject {
    Q_OBJECT

public:
    static ThemeManager& instance();

    [[nodiscard]] ColorSchemePreference preference() const { return preference_; }
    [[nodiscard]] const std::optional<QString>& active_custom_theme_id() const { return active_custom_theme_id_; }

    // What the system asks for (the test override when set); unknown means dark.
    [[nodiscard]] ColorScheme system_scheme() const;
    [[nodiscard]] ColorScheme resolved_scheme() const;
    // Tells the framework the preference; Qt 6.4 has no scheme to tell, so nothing.
    void mirror_scheme_onto_qt();
    // Tool tips in panel_bg and text_primary of theme().
    void apply_tooltip_palette();
    // Makes the resolved built-in scheme active; emits only on a change.
    void apply_resolved_scheme();
    // Stores "preferences/colorScheme" (and an empty custom theme id) when asked;
    // a custom theme in force is cleared.
    void set_preference(ColorSchemePreference preference, bool store);
    // Nothing without a custom theme; else back to the preference's scheme.
    void clear_custom_theme(bool store);
    void set_custom_theme(const QString& id, const CustomTheme& theme, bool store);
    // Writes the active custom theme's id; whether one was active.
    bool persist_active_custom_theme();
    // Start-up: the stored scheme, then the stored custom theme when it loads.
    void load_saved_preference();
    // Watches the active package folder (its root, "theme.json" and what lies
    // below its four folders, at most 2048 paths); archives, plain theme files
    // and packages inside the program are never watched.
    void watch_active_package();
    // The watched folders followed by the watched files; empty without a watcher.
    [[nodiscard]] QStringList watched_package_paths() const;
    // 250 ms after the last change notice: loads the active package again and
    // applies it, or keeps the theme in force when the load fails.
    void reload_active_package();

    void set_system_color_scheme_for_testing(std::optional<SystemColorScheme> scheme);

signals:
    void color_scheme_changed(velmor::ui::ColorScheme scheme);
    // After every reload attempt of a watched package, successful or not.
    void active_package_reloaded(const QString& theme_id, const velmor::ui::ThemeLoadResult& result);

private:
    ThemeManager();
    [[nodiscard]] ColorScheme target_scheme() const;
    void follow_desktop_setting();

    ColorSchemePreference preference_ = ColorSchemePreference::System;
    QFileSystemWatcher* package_watcher_ = nullptr;
    QTimer* reload_timer_ = nullptr;
    std::optional<SystemColorScheme> system_scheme_override_;
    std::optional<QString> active_custom_theme_id_;
    SystemColorScheme desktop_scheme_ = SystemColorScheme::Unknown;
};

}  // namespace velmor::ui
