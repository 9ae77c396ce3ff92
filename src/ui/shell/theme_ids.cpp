/*
 * Resolves a theme id to a path and loads what lies there. An id that starts with "bundled:" names
 * a built-in theme, and any other id names an entry in the user's theme folder. Both kinds go
 * through theme_file_path_for_id, which gives an empty path for a name that could lead out of its
 * folder; the loader is then chosen by whether the path is a folder, a zip package or a plain JSON
 * file. Full and summary loads share this route, but only the full load writes its warnings to the
 * log.
 */
#include "ui/shell/theme_ids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "ui/shell/theme_package.h"

// Registers the built-in theme resources of the static library; outside any
// namespace, as the resource initialiser must be.
static void init_velmor_theme_resources() {
    Q_INIT_RESOURCE(velmor_themes);
    Q_INIT_RESOURCE(velmor_theme_packages);
}

namespace velmor::ui {

namespace {

constexpr QLatin1String kBundledPrefix("bundled:");

[[nodiscard]] QString tr(const char* text) {
    return QCoreApplication::translate("ThemeFile", text);
}

// A name that stays inside the folder it is looked up in.
[[nodiscard]] bool is_contained_name(const QString& name) {
    // With both separators barred, the name is a single path component on any platform. The test
    // for ".." is broad, so "a..b" is refused as well, and barring a leading dot also rules out
    // "." itself.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'));
}

[[nodiscard]] QString bundled_package_source_dir(const QString& name) {
    // Lets a folder on disk stand in for a built-in theme: if the variable names a directory that
    // has a subfolder of this name with a theme.json in it, that subfolder is used. In any other
    // case the result is empty and the caller keeps to the resources.
    const QString source = qEnvironmentVariable("VELMOR_THEME_SOURCE_DIR");
    if (source.isEmpty() || !is_contained_name(name)) {
        return {};
    }
    const QDir folder(QDir(source).filePath(name));
    return QFileInfo(folder.filePath(QStringLiteral("theme.json"))).isFile() ? folder.absolutePath() : QString();
}

[[nodiscard]] ThemeLoadResult unreadable(const QString& id) {
    ThemeLoadResult result;
    result.error = tr("Theme file \"%1\" could not be read.").arg(id);
    return result;
}

[[nodiscard]] ThemeLoadResult load_theme_for_id(const QString& id, bool summary) {
    const QString path = theme_file_path_for_id(id);
    if (path.isEmpty()) {
        return unreadable(id);
    }
    const QFileInfo info(path);
    const ThemePackageLimits limits;
    // The folder test comes before the test of the name, so a folder whose name ends in ".zip" is
    // still loaded as a folder.
    if (info.isDir()) {
        return summary ? load_theme_package_directory_summary(path, limits)
                       : load_theme_package_directory(path, limits);
    }
    if (!is_bundled_theme_id(id) && is_theme_package_zip_name(id)) {
        if (summary) {
            QFile archive(path);
            // If the archive can't be opened or is over the limit, a summary request falls through
            // to the full zip loader, whose result is returned instead.
            if (archive.open(QIODevice::ReadOnly) && archive.size() <= limits.max_archive_bytes) {
                return load_theme_package_zip_summary(archive.read(limits.max_archive_bytes), limits);
            }
        }
        return load_theme_package_zip_file(path, limits);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return unreadable(id);
    }
    // The size is checked before reading because read() with a limit would only cut the file
    // short, and the cut text would then be reported as broken JSON.
    if (file.size() > kThemeFileMaxBytes) {
        ThemeLoadResult result;
        result.error = tr("Theme file \"%1\" is larger than 1 MiB and was not read.").arg(id);
        return result;
    }
    return load_theme_from_json(file.read(kThemeFileMaxBytes));
}

}  // namespace

bool is_bundled_theme_id(const QString& id) {
    return id.startsWith(kBundledPrefix);
}

QStringList bundled_theme_file_names() {
    return {QStringLiteral("darkest.velmortheme"),     QStringLiteral("medium-gray.velmortheme"),
            QStringLiteral("solarized-dark.velmortheme"), QStringLiteral("nord.velmortheme"),
            QStringLiteral("dracula.velmortheme"),     QStringLiteral("gruvbox-dark.velmortheme"),
            QStringLiteral("high-contrast.velmortheme"), QStringLiteral("tobble-ferncastle")};
}

QString theme_file_path_for_id(const QString& id) {
    if (is_bundled_theme_id(id)) {
        // "bundled:nord.velmortheme" leaves "nord.velmortheme", which becomes
        // ":/velmor/themes/nord.velmortheme" unless a source folder of that name is found first.
        const QString name = id.mid(kBundledPrefix.size());
        if (!is_contained_name(name)) {
            return {};
        }
        if (const QString source = bundled_package_source_dir(name); !source.isEmpty()) {
            return source;
        }
        // The resources must be registered before a path into them is handed out. The initialiser
        // of the static runs once, on the first call that gets this far.
        static const bool registered = [] {
            init_velmor_theme_resources();
            return true;
        }();
        (void)registered;
        return QStringLiteral(":/velmor/themes/") + name;
    }
    const QString folder = user_themes_directory();
    if (folder.isEmpty() || !is_contained_name(id)) {
        return {};
    }
    // The path is not tested for existence; a caller finds out when it opens it.
    return QDir(folder).filePath(id);
}

QString user_themes_directory() {
    // The variable takes precedence over the platform's data location. An empty result means that
    // there is no user folder, and callers must test for it before building a path.
    const QString variable = qEnvironmentVariable("VELMOR_THEMES_DIR");
    if (!variable.isEmpty()) {
        return QDir(variable).absolutePath();
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/themes");
}

QStringList user_theme_ids() {
    const QString folder = user_themes_directory();
    if (folder.isEmpty()) {
        return {};
    }
    const QDir dir(folder);
    // Name filters ignore case, and hidden entries stay out, unless asked for.
    QStringList ids =
        dir.entryList({QStringLiteral("*.velmortheme"), QStringLiteral("*.zip")}, QDir::Files, QDir::NoSort);
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        // A subfolder counts as a theme only with a theme.json directly inside it, so unrelated
        // folders are not listed.
        if (QFileInfo(dir.filePath(sub) + QStringLiteral("/theme.json")).isFile()) {
            ids.append(sub);
        }
    }
    // Files and folders were gathered unsorted in two passes; sorting them together mixes both
    // kinds into one list by name.
    std::sort(ids.begin(), ids.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return ids;
}

bool is_theme_package_directory_id(const QString& id) {
    if (id.isEmpty()) {
        return false;
    }
    if (is_bundled_theme_id(id)) {
        // A built-in theme counts as a folder only while it is served from the source directory,
        // not when it comes from the resources.
        return !bundled_package_source_dir(id.mid(kBundledPrefix.size())).isEmpty();
    }
    const QString path = theme_file_path_for_id(id);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

ThemeLoadResult load_theme_by_id(const QString& id) {
    ThemeLoadResult result = load_theme_for_id(id, false);
    // The warnings go to the log and also stay in the result, so a caller can still show them.
    for (const QString& warning : result.warnings) {
        qWarning("Theme \"%s\": %s", qUtf8Printable(id), qUtf8Printable(warning));
    }
    return result;
}

ThemeLoadResult load_theme_summary_by_id(const QString& id) {
    return load_theme_for_id(id, true);
}

}  // namespace velmor::ui
