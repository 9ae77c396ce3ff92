#pragma once

// Theme packages: a "theme.json" with icon overrides, images, event sounds
// and scripts beside it, as a folder or a ".zip" archive. Paths inside a
// package are relative and "/"-separated and pass one rule before any use;
// every loader works under ThemePackageLimits. Loading reports its outcome in
// the result, never by exceptions; messages are translated in the context
// "ThemeFile". GUI thread only.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "ui/shell/theme_file.h"

namespace velmor::ui {

// A value equal to a limit passes. The size and count limits fail a load;
// the pixel limits make only that image unreadable.
struct ThemePackageLimits {
    std::int64_t max_archive_bytes = 67108864;  // one ZIP archive as a whole
    std::int64_t max_file_bytes = 16777216;     // one package file
    std::int64_t max_total_bytes = 67108864;    // all package files read
    std::int32_t max_files = 2048;              // folder: theme.json and the four folders' files; ZIP: all entries
    std::int32_t max_icon_side = 1024;          // a PNG or BMP icon
    std::int32_t max_image_side = 8192;         // the backdrop
};

// Not empty, not absolute, no "\" or ":", and no part exactly "..".
[[nodiscard]] bool is_safe_theme_package_path(const QString& path);
// Ends in ".zip" in any case.
[[nodiscard]] bool is_theme_package_zip_name(const QString& name);
// The SVG refers to nothing outside itself: only "#" references and embedded
// PNG or JPEG images; no DOCTYPE, entity, processing instruction or import.
[[nodiscard]] bool is_safe_theme_svg(const QByteArray& svg);

// Full loads read every package file; summary loads only "theme.json" and
// the backdrop, for listing themes.
[[nodiscard]] ThemeLoadResult load_theme_package_directory(const QString& folder, const ThemePackageLimits& limits);
[[nodiscard]] ThemeLoadResult load_theme_package_directory_summary(const QString& folder,
                                                                   const ThemePackageLimits& limits);
[[nodiscard]] ThemeLoadResult load_theme_package_zip(const QByteArray& archive, const ThemePackageLimits& limits);
[[nodiscard]] ThemeLoadResult load_theme_package_zip_summary(const QByteArray& archive,
                                                             const ThemePackageLimits& limits);
[[nodiscard]] ThemeLoadResult load_theme_package_zip_file(const QString& path, const ThemePackageLimits& limits);

}  // namespace velmor::ui

namespace velmor::ui {

// The theme as a package archive: "theme.json" first (compressed), then the
// package's files in path order, PNG and JPEG stored, the rest compressed.
// Manifest members the theme file writer does not produce itself (such as
// "events") are carried over. Null assets give "theme.json" alone. Throws
// the archive writer's std::runtime_error when compression fails.
[[nodiscard]] QByteArray serialize_theme_package_zip(const ThemePalette& palette, ColorScheme base,
                                                     const QString& name, const ThemeAssets* assets);
// Writes the built-in SVG of every icon a package may replace into the
// folder (created with its parents), replacing files of the same name; the
// number written, or -1 with the error text at the first failure (files
// written before stay).
int export_icon_template(const QString& folder, QString* error);

}  // namespace velmor::ui
