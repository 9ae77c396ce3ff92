/*
 * Builds one ThemeAssets record from the files of a theme package and holds the record in use.
 * load_theme_package_files takes out "theme.json" and has the theme parsed from it, then files the
 * icons and sounds, decodes the backdrop and resolves the events against the remaining files. Only
 * a missing manifest or a theme that does not load ends the process early; after that a bad entry
 * is skipped with a notice among the result's warnings. The finished record travels with the theme
 * until it is made the active one.
 */
#include "ui/shell/theme_assets.h"

#include <QJsonDocument>
#include <QSet>

#include "ui/shell/theme_events.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_package_p.h"
#include "ui/shell/wav_buffers.h"

namespace velmor::ui {

namespace {

// Built on first use; an empty pointer means that no assets are active.
std::shared_ptr<const ThemeAssets>& active_holder() {
    static std::shared_ptr<const ThemeAssets> holder;
    return holder;
}

// One icon file directly inside "icons/": a notice, or its place in the icons.
void take_icon(ThemeAssets& assets, const QSet<QString>& overridable, const QString& path, const QByteArray& bytes,
               const ThemePackageLimits& limits, QStringList& notices) {
    // Six is the length of "icons/", which the caller has already matched.
    const QString name = path.mid(6);
    const QString suffix = lower_suffix(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot < 0 ? name : name.left(dot);
    const bool double_resolution = stem.endsWith(QLatin1String("@2x"));
    if (double_resolution) {
        stem.chop(3);
    }
    // Tested after "@2x" is taken off, so both resolutions are matched against the same built-in
    // stem.
    if (!overridable.contains(stem)) {
        notices.append(theme_file_tr("Icon \"%1\" matches no built-in icon (ignored).").arg(name));
    } else if (suffix == QLatin1String("svg") && !double_resolution) {
        if (is_safe_theme_svg(bytes)) {
            // The index operator creates the entry for the first file of a stem; later files of
            // that stem fill the other members beside it.
            assets.icons[stem].svg = bytes;
        } else {
            notices.append(theme_file_tr("Icon \"%1\" refers to files or addresses outside itself (ignored).").arg(name));
        }
    } else if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp")) {
        // Bitmaps are decoded here, with max_icon_side as the largest side, whereas an SVG is kept
        // as text.
        const QImage image = decode_package_image(bytes, suffix, limits.max_icon_side);
        if (image.isNull()) {
            notices.append(theme_file_tr("Icon \"%1\" could not be read (ignored).").arg(name));
        } else if (double_resolution) {
            assets.icons[stem].image_2x = image;
        } else {
            assets.icons[stem].image = image;
        }
    } else {
        notices.append(theme_file_tr("Icon \"%1\" is not an SVG, PNG or BMP file (ignored).").arg(name));
    }
}

void take_sound(ThemeAssets& assets, const QString& path, const QByteArray& bytes, QStringList& notices) {
    const QString name = path.mid(7);
    // The caller passes only files with the suffix "wav", so four characters can be cut:
    // "sounds/x.wav" gives the name "x.wav" and the id "x".
    const QString id = name.chopped(4);
    if (!theme_sound_event_from_id(id).has_value()) {
        notices.append(theme_file_tr("Sound \"%1\" names no sound event (ignored).").arg(name));
    } else if (!is_well_formed_wav(bytes)) {
        notices.append(theme_file_tr("Sound \"%1\" is not a WAV file (ignored).").arg(name));
    } else {
        assets.sounds.insert(id, bytes);
    }
}

// Sound and effect are judged separately, so a refused one leaves the other in place. The caller
// drops an action in which both are empty.
[[nodiscard]] ThemeEventAction read_event_action(const QJsonObject& value, const QMap<QString, QByteArray>& files,
                                                 QStringList& notices) {
    ThemeEventAction action;
    const QString sound = value.value(QLatin1String("sound")).toString();
    if (!sound.isEmpty()) {
        // An unsafe path and a file that is absent both become empty bytes, so one check and one
        // notice serve them and malformed data alike.
        const QByteArray bytes = is_safe_theme_package_path(sound) ? files.value(sound) : QByteArray();
        if (is_well_formed_wav(bytes)) {
            action.sound = bytes;
        } else {
            notices.append(theme_file_tr("Sound \"%1\" is not a WAV file in the package (ignored).").arg(sound));
        }
    }
    const QJsonValue effect = value.value(QLatin1String("effect"));
    QVariantMap map;
    if (effect.isObject()) {
        map = effect.toObject().toVariantMap();
    } else if (effect.isString()) {
        // A plain string is shorthand: "confetti" becomes the same map as an object whose only
        // member is "name" with that value.
        map.insert(QStringLiteral("name"), effect.toString());
    }
    if (!map.isEmpty()) {
        const QString name = map.value(QStringLiteral("name")).toString();
        // These three names need no file from the package; "sprite" below is accepted only when
        // its image is there.
        if (name == QLatin1String("sparkles") || name == QLatin1String("confetti") ||
            name == QLatin1String("fireworks")) {
            action.effect = map;
        } else if (name == QLatin1String("sprite")) {
            const QString image = map.value(QStringLiteral("image")).toString();
            if (is_safe_theme_package_path(image) && files.contains(image)) {
                action.effect = map;
            } else {
                notices.append(theme_file_tr("Sprite image \"%1\" is not in the package (ignored).").arg(image));
            }
        } else {
            notices.append(theme_file_tr("Effect \"%1\" is not a theme effect (ignored).").arg(name));
        }
    }
    return action;
}

}  // namespace

bool ThemeAssets::has_scripts() const {
    return files.contains(QStringLiteral("scripts/main.js"));
}

ThemeLoadResult load_theme_package_files(QMap<QString, QByteArray> files, const ThemePackageLimits& limits) {
    // take() also removes the manifest from the map, so the loops below, and the files member,
    // never see it.
    const QByteArray json = files.take(QStringLiteral("theme.json"));
    if (json.isEmpty()) {
        ThemeLoadResult failed;
        failed.error = theme_file_tr("The theme package has no theme.json.");
        return failed;
    }
    ThemeLoadResult result = load_theme_from_json(json);
    if (!result.theme.has_value()) {
        return result;
    }
    auto assets = std::make_shared<ThemeAssets>();
    assets->options = result.theme->options;
    assets->info = result.theme->info;
    // An alias, so the notices collected here follow those from loading the JSON and reach the
    // caller in one list.
    QStringList& notices = result.warnings;

    // Built on the first load and kept for the later ones.
    static const QSet<QString> overridable = [] {
        const QStringList stems = overridable_icon_stems();
        return QSet<QString>(stems.begin(), stems.end());
    }();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString& path = it.key();
        // The search for a slash starts behind the folder name: "icons/a.svg" is taken,
        // "icons/old/a.svg" is not and stays an ordinary package file.
        if (path.startsWith(QLatin1String("icons/")) && path.indexOf(QLatin1Char('/'), 6) < 0) {
            take_icon(*assets, overridable, path, it.value(), limits, notices);
        } else if (path.startsWith(QLatin1String("sounds/")) && path.indexOf(QLatin1Char('/'), 7) < 0 &&
                   lower_suffix(path) == QLatin1String("wav")) {
            take_sound(*assets, path, it.value(), notices);
        }
    }

    const QString backdrop = assets->options.backdrop_image;
    if (!backdrop.isEmpty()) {
        if (is_safe_theme_package_path(backdrop) && files.contains(backdrop)) {
            // Held to max_image_side, not to the limit for icons.
            assets->backdrop = decode_package_image(files.value(backdrop), lower_suffix(backdrop), limits.max_image_side);
            if (assets->backdrop.isNull()) {
                notices.append(theme_file_tr("Backdrop image \"%1\" could not be read (ignored).").arg(backdrop));
            }
        } else {
            notices.append(theme_file_tr("Backdrop image \"%1\" is not in the package (ignored).").arg(backdrop));
        }
    }

    assets->manifest = QJsonDocument::fromJson(json).object();
    // A missing "events" member, or one that is no object, reads as an empty object and the loop
    // does not run.
    const QJsonObject events = assets->manifest.value(QLatin1String("events")).toObject();
    for (auto it = events.constBegin(); it != events.constEnd(); ++it) {
        if (!theme_sound_event_from_id(it.key()).has_value()) {
            notices.append(theme_file_tr("Event \"%1\" is not a theme event (ignored).").arg(it.key()));
            continue;
        }
        ThemeEventAction action = read_event_action(it.value().toObject(), files, notices);
        // An event left with neither sound nor effect gets no entry, so each entry has something
        // to play or show.
        if (!action.sound.isEmpty() || !action.effect.isEmpty()) {
            assets->events.insert(it.key(), std::move(action));
        }
    }

    // Every remaining file is kept, including those already used as icons or sounds. QByteArray
    // shares its data, so this does not double the memory.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        assets->files.insert(it.key(), it.value());
    }
    // Comes last, when the record is complete; the local pointer is empty afterwards.
    result.theme->assets = std::move(assets);
    return result;
}

QImage theme_package_image(const ThemeAssets& assets, const QString& path, int largest_side) {
    if (!is_safe_theme_package_path(path)) {
        return {};
    }
    const auto found = assets.files.constFind(path);
    return found == assets.files.cend() ? QImage() : decode_package_image(*found, lower_suffix(path), largest_side);
}

void set_active_theme_assets(std::shared_ptr<const ThemeAssets> assets) {
    active_holder() = std::move(assets);
}

const ThemeAssets* active_theme_assets() {
    return active_holder().get();
}

std::shared_ptr<const ThemeAssets> active_theme_assets_shared() {
    return active_holder();
}

}  // namespace velmor::ui
