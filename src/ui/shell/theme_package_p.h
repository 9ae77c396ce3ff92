#pragma once

// What the package loaders share: entry rules, image decoding and the step
// from collected files to a loaded theme.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QString>

#include "ui/shell/theme_package.h"

namespace velmor::ui {

// "theme.json", or a path under "icons/", "images/", "sounds/" or "scripts/".
[[nodiscard]] bool is_package_folder_entry(const QString& path);
// The file resolves (links followed) strictly inside the canonical root.
[[nodiscard]] bool is_inside_canonical_root(const QString& canonical_root, const QString& file);
// The text after the last ".", lower-cased; empty without a ".".
[[nodiscard]] QString lower_suffix(const QString& path);
// Decodes with the suffix's format only; null when the header's size is
// unknown or a side exceeds largest_side, or decoding fails.
[[nodiscard]] QImage decode_package_image(const QByteArray& bytes, const QString& suffix, int largest_side);
// Files keyed by package path become a theme with its assets.
[[nodiscard]] ThemeLoadResult load_theme_package_files(QMap<QString, QByteArray> files,
                                                       const ThemePackageLimits& limits);
[[nodiscard]] QString theme_file_tr(const char* text);

}  // namespace velmor::ui
