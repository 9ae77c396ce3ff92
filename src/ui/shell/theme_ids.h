#pragma once

// Theme ids: "bundled:" and a built-in name, or a name in the user themes
// folder (a ".velmortheme" file, a ".zip" package archive or a package folder
// holding "theme.json"). Loading reports its outcome in the result; messages
// are translated in the context "ThemeFile". GUI thread only.

#include <QString>
#include <QStringList>

#include "ui/shell/theme_file.h"

namespace velmor::ui {

// Whether the id begins with "bundled:" (case-sensitive).
[[nodiscard]] bool is_bundled_theme_id(const QString& id);
// The seven built-in theme files and the built-in package, in order.
[[nodiscard]] QStringList bundled_theme_file_names();
// The file or folder of the theme; empty when it cannot be placed, also for
// a name that could leave its folder ("/", "\", ".." or a leading ".").
[[nodiscard]] QString theme_file_path_for_id(const QString& id);
// "VELMOR_THEMES_DIR" made absolute when set, else the application data
// folder's "themes"; empty when there is none.
[[nodiscard]] QString user_themes_directory();
// The user folder's theme files, archives and package folders, sorted without regard to case.
[[nodiscard]] QStringList user_theme_ids();
// Whether the id names a package folder on disk.
[[nodiscard]] bool is_theme_package_directory_id(const QString& id);
// A full load; its warnings are logged.
[[nodiscard]] ThemeLoadResult load_theme_by_id(const QString& id);
// A summary load (a package's "theme.json" and backdrop only); nothing logged.
[[nodiscard]] ThemeLoadResult load_theme_summary_by_id(const QString& id);

// Theme files larger than this are refused before they are read.
inline constexpr qint64 kThemeFileMaxBytes = 1024 * 1024;

}  // namespace velmor::ui
