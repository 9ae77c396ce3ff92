/*
 * Turns a theme into the bytes of a ZIP package, and writes the built-in icons out as SVG files to
 * start from. The package path serializes the palette to JSON, merges in manifest keys the
 * serializer does not handle, adds the asset files and hands the entry list to the ZIP writer. The
 * icon path stands apart: it creates the folder and writes one file per overridable icon, stopping
 * at the first failure.
 */
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <span>

#include "core/process/atomic_file.h"
#include "formats/ora/zip_writer.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_package_p.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString tr(const char* text) {
    return QCoreApplication::translate("ThemeFile", text);
}

[[nodiscard]] std::vector<std::uint8_t> byte_vector(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

// Pictures are already compressed; deflating them again only costs time.
[[nodiscard]] bool stored_uncompressed(const QString& path) {
    const QString suffix = lower_suffix(path);
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

}  // namespace

QByteArray serialize_theme_package_zip(const ThemePalette& palette, ColorScheme base, const QString& name,
                                       const ThemeAssets* assets) {
    QByteArray text = serialize_theme_to_json(palette, base, name, assets != nullptr ? &assets->options : nullptr,
                                              assets != nullptr ? &assets->info : nullptr);
    std::vector<ora::detail::ZipEntry> entries;
    if (assets != nullptr) {
        QJsonObject object = QJsonDocument::fromJson(text).object();
        QStringList keys = assets->manifest.keys();
        std::sort(keys.begin(), keys.end());
        bool added = false;
        for (const QString& key : keys) {
            // Keys that is_serialized_theme_key() accepts keep the values just written from the
            // palette and options; only the others are taken from the manifest.
            if (!is_serialized_theme_key(key)) {
                object.insert(key, assets->manifest.value(key));
                added = true;
            }
        }
        // Encoding again is skipped when nothing was added, which leaves the serializer's own
        // bytes untouched.
        if (added) {
            // QJsonObject keeps its members in ascending key order.
            text = QJsonDocument(object).toJson(QJsonDocument::Indented);
        }
    }
    entries.push_back({"theme.json", byte_vector(text), true});
    if (assets != nullptr) {
        QStringList paths = assets->files.keys();
        // Sorted paths make the entry order independent of the container's order.
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths) {
            // The last field asks for compression, so pictures are stored as they are.
            entries.push_back(
                {path.toUtf8().toStdString(), byte_vector(assets->files.value(path)), !stored_uncompressed(path)});
        }
    }
    const std::vector<std::uint8_t> archive = ora::detail::zip_archive(entries, false);
    return {reinterpret_cast<const char*>(archive.data()), static_cast<qsizetype>(archive.size())};
}

// Returns the number of icons written, or -1 at the first failure; icons written before that stay
// in the folder.
int export_icon_template(const QString& folder, QString* error) {
    const auto fail = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return -1;
    };
    // QDir takes an empty path as the current directory, so it is refused before any icon could
    // land there.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return fail(tr("Could not create the folder \"%1\".").arg(folder));
    }
    const QDir dir(folder);
    int written = 0;
    for (const QString& stem : overridable_icon_stems()) {
        const QByteArray svg = builtin_icon_svg(stem);
        const QString path = dir.filePath(stem + QStringLiteral(".svg"));
        const QString message = tr("Could not write \"%1\".").arg(path);
        if (svg.isEmpty()) {
            return fail(message);
        }
        try {
            write_file_bytes_atomically(to_filesystem_path(path),
                                        std::as_bytes(std::span(svg.constData(), static_cast<std::size_t>(svg.size()))),
                                        message.toStdString(), message.toStdString());
        } catch (const std::exception&) {
            return fail(message);
        }
        ++written;
    }
    return written;
}

}  // namespace velmor::ui
