#pragma once

// Theme files: the ".velmortheme" JSON format (also a package's "theme.json")
// that names a base scheme and overrides any palette roles, with presentation
// options and descriptive texts. Loading reports its outcome in the result,
// never by exceptions; messages are translated in the context "ThemeFile".
// GUI thread only.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

struct ThemeAssets;  // what a theme package brings; null for a plain theme file

enum class ThemeIconScaling { Smooth = 0, Nearest = 1 };
enum class ThemeBackdropMode { Tile = 0, Stretch = 1, Center = 2 };

struct ThemePackageOptions {
    bool recolor_icons = true;                               // "recolorIcons"
    ThemeIconScaling icon_scaling = ThemeIconScaling::Smooth;  // "iconScaling"
    QString backdrop_image;                                  // "backdrop"."image", a package path
    ThemeBackdropMode backdrop_mode = ThemeBackdropMode::Tile;  // "backdrop"."mode"
};

struct ThemeInfo {
    QString version;             // one line, at most 32 characters
    QString author;              // one line, at most 100
    QString min_velmor_version;  // "1" to "1.2.3.4", empty for none
    QString description;         // line breaks kept, at most 2000
};

struct CustomTheme {
    QString name;
    ColorScheme base = ColorScheme::Dark;
    ThemePalette palette;  // complete: every role overridden or taken from the base
    ThemePackageOptions options;
    ThemeInfo info;
    std::shared_ptr<const ThemeAssets> assets;
};

struct ThemeLoadResult {
    std::optional<CustomTheme> theme;  // present on success
    QString error;                     // empty on success
    QStringList warnings;              // notices that did not stop the load, in order
};

// "#RRGGBB" (opaque) or "#RRGGBBAA", hexadecimal digits of either case; anything else gives none.
[[nodiscard]] std::optional<QColor> parse_theme_color(const QString& text);
[[nodiscard]] ThemeLoadResult load_theme_from_json(const QByteArray& json);
// Indented JSON with all 363 roles; options and info are written when given.
// What it writes, load_theme_from_json reads back to the same palette and options.
[[nodiscard]] QByteArray serialize_theme_to_json(const ThemePalette& palette, ColorScheme base, const QString& name,
                                                 const ThemePackageOptions* options, const ThemeInfo* info);
// The eleven top-level keys the writer owns.
[[nodiscard]] bool is_serialized_theme_key(const QString& key);
[[nodiscard]] QString running_velmor_version();
// Whether the theme's minimum version is newer than this build.
[[nodiscard]] bool theme_needs_newer_velmor(const ThemeInfo& info);

}  // namespace velmor::ui
