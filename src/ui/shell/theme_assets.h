#pragma once

// What a theme package brings beyond its theme file, as one immutable record
// shared by pointer to const, and the one process-wide holder of the assets
// of the theme in use. GUI thread only.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <memory>

#include "ui/shell/theme_file.h"

namespace velmor::ui {

// Filled independently from different files; the icon factory picks one.
struct ThemeIcon {
    QByteArray svg;  // an admitted SVG text
    QImage image;    // normal resolution
    QImage image_2x;
};

struct ThemeEventAction {
    QByteArray sound;    // WAV bytes
    QVariantMap effect;  // the effect object with at least "name"
};

struct ThemeAssets {
    ThemePackageOptions options;
    ThemeInfo info;
    QHash<QString, ThemeIcon> icons;  // by built-in icon stem
    QImage backdrop;                  // premultiplied ARGB32; null for none
    QHash<QString, QByteArray> sounds;  // from "sounds/", by event id
    QHash<QString, QByteArray> files;   // every package file but "theme.json", by package path
    QHash<QString, ThemeEventAction> events;  // from "events", by event id
    QJsonObject manifest;                     // the whole top-level object of "theme.json"
    bool summary = false;  // a listing load: only options, info, manifest and backdrop

    // "scripts/main.js" is among the files.
    [[nodiscard]] bool has_scripts() const;
};

// Decodes the package file afresh; null when the path is unsafe, absent, or
// a side exceeds largest_side.
[[nodiscard]] QImage theme_package_image(const ThemeAssets& assets, const QString& path, int largest_side);

// The previous record is freed once its last shared holder lets go.
void set_active_theme_assets(std::shared_ptr<const ThemeAssets> assets);
// Valid until the next set_active_theme_assets unless the caller also holds a shared copy.
[[nodiscard]] const ThemeAssets* active_theme_assets();
[[nodiscard]] std::shared_ptr<const ThemeAssets> active_theme_assets_shared();

}  // namespace velmor::ui
