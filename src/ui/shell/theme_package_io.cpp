// Theme packages read from folders, ZIP bytes and ZIP archive files under the
// package limits, in full or as summaries.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>

#include "formats/zip/zip_entry_reader.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_package_p.h"

namespace velmor::ui {

namespace {

// These strings serve twice: as the messages given to the ZIP reader and as the source texts
// theme_file_tr() receives in load_zip(). They go to the reader untranslated, and a changed
// wording has to be changed in the translations too.
constexpr char kZipUnreadable[] = "The theme package is not a readable zip file.";
constexpr char kZipTooLarge[] = "The theme package is larger than the theme package limits.";
constexpr char kZipUnsupported[] = "The theme package uses encryption or a compression method Velmor cannot read.";
constexpr char kZipDamaged[] = "A file in the theme package is damaged.";
constexpr char kNoThemeJson[] = "The theme package has no theme.json.";

[[nodiscard]] ThemeLoadResult failure(const QString& message) {
    ThemeLoadResult result;
    result.error = message;
    return result;
}

[[nodiscard]] QString folder_name(const QString& absolute) {
    return QFileInfo(absolute).fileName();
}

[[nodiscard]] ThemeLoadResult outside(const QString& package, const QString& path) {
    return failure(theme_file_tr("Theme package \"%1\" holds a path outside the package: %2").arg(package, path));
}

[[nodiscard]] ThemeLoadResult too_large_folder(const QString& package) {
    return failure(theme_file_tr("Theme package \"%1\" is larger than the theme package limits.").arg(package));
}

[[nodiscard]] ThemeLoadResult no_readable_theme_json(const QString& package) {
    return failure(theme_file_tr("Theme folder \"%1\" has no readable theme.json.").arg(package));
}

// The summary of a theme: options, info, manifest and the backdrop read by
// the given reader (which answers nothing for what it cannot give).
template <typename ReadFile>
[[nodiscard]] ThemeLoadResult summarise(const QByteArray& json, const ThemePackageLimits& limits, ReadFile&& read) {
    // A theme that does not parse is returned as it is, without assets.
    ThemeLoadResult result = load_theme_from_json(json);
    if (!result.theme.has_value()) {
        return result;
    }
    auto assets = std::make_shared<ThemeAssets>();
    // Marks assets that hold no package files, only the settings and perhaps the backdrop.
    assets->summary = true;
    assets->options = result.theme->options;
    assets->info = result.theme->info;
    assets->manifest = QJsonDocument::fromJson(json).object();
    const QString backdrop = assets->options.backdrop_image;
    // The backdrop path comes from the theme itself, so it must pass the rules for package entries
    // before anything is read. theme.json satisfies those rules but is not a picture, hence the
    // extra test.
    if (is_safe_theme_package_path(backdrop) && is_package_folder_entry(backdrop) &&
        backdrop != QLatin1String("theme.json")) {
        // A backdrop that cannot be read leaves the image null, and the theme still loads.
        if (const std::optional<QByteArray> bytes = read(backdrop); bytes.has_value()) {
            assets->backdrop = decode_package_image(*bytes, lower_suffix(backdrop), limits.max_image_side);
        }
    }
    result.theme->assets = std::move(assets);
    return result;
}

struct FolderRoots {
    QString absolute;
    QString canonical;
};

// Keeps two forms of the folder: the absolute one builds paths and the name shown in messages, the
// canonical one, with links resolved, is for testing that files stay inside. canonicalFilePath()
// is empty for a path that does not exist.
[[nodiscard]] std::optional<FolderRoots> folder_roots(const QString& folder) {
    const QFileInfo info(folder);
    FolderRoots roots{info.absoluteFilePath(), info.canonicalFilePath()};
    if (roots.canonical.isEmpty() || !info.isDir()) {
        return std::nullopt;
    }
    return roots;
}

// Loads an archive held in memory, in full or as a summary. It checks the names, finds the folder
// that holds theme.json and only then extracts entries.
[[nodiscard]] ThemeLoadResult load_zip(const QByteArray& archive, const ThemePackageLimits& limits, bool summary) {
    if (archive.size() > limits.max_archive_bytes) {
        return failure(theme_file_tr(kZipTooLarge));
    }
    try {
        const formats::ZipReaderMessages messages{kZipUnreadable, kZipTooLarge, kZipUnsupported, kZipDamaged};
        const formats::ZipReaderLimits zip_limits{static_cast<std::uint64_t>(limits.max_file_bytes),
                                                  static_cast<std::uint64_t>(limits.max_total_bytes),
                                                  static_cast<std::uint64_t>(limits.max_files)};
        formats::ZipEntryReader reader(std::as_bytes(std::span(archive.constData(), archive.size())), messages,
                                       zip_limits);
        const std::vector<std::string> names = reader.entry_names();
        // Each name is checked before any extraction, so one bad path refuses the whole archive,
        // even for an entry the theme would not use.
        for (const std::string& name : names) {
            if (!formats::safe_zip_entry_path(name) || !is_safe_theme_package_path(QString::fromStdString(name))) {
                return failure(
                    theme_file_tr("The theme package holds a path outside the package: %1").arg(QString::fromStdString(name)));
            }
        }
        std::string prefix;
        // Without theme.json at the top, one wrapping folder is accepted. dark/theme.json has its
        // only slash at 4 and gives the prefix dark/, while a/b/theme.json has a second slash and
        // is passed over.
        if (!reader.contains("theme.json")) {
            int found = 0;
            for (const std::string& name : names) {
                const std::size_t slash = name.find('/');
                if (slash != std::string::npos && name.find('/', slash + 1) == std::string::npos &&
                    name.substr(slash + 1) == "theme.json") {
                    prefix = name.substr(0, slash + 1);
                    ++found;
                }
            }
            // Two candidate folders are refused like none, because nothing tells which theme is
            // meant.
            if (found != 1) {
                return failure(theme_file_tr(kNoThemeJson));
            }
        }
        const auto extract = [&](const std::string& name) -> std::optional<QByteArray> {
            const std::optional<std::vector<std::uint8_t>> bytes =
                reader.extract(name, static_cast<std::uint64_t>(limits.max_file_bytes));
            if (!bytes.has_value()) {
                return std::nullopt;
            }
            return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
        };
        if (summary) {
            const std::optional<QByteArray> json = extract(prefix + "theme.json");
            if (!json.has_value() || json->isEmpty()) {
                return failure(theme_file_tr(kNoThemeJson));
            }
            return summarise(*json, limits,
                             [&](const QString& path) { return extract(prefix + path.toStdString()); });
        }
        QMap<QString, QByteArray> files;
        for (const std::string& name : names) {
            // An empty prefix matches each name, so an archive without a wrapping folder needs no
            // separate case. Cutting the prefix off gives the same keys as a folder package.
            if (name.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            const QString rest = QString::fromStdString(name.substr(prefix.size()));
            if (!is_package_folder_entry(rest)) {
                continue;
            }
            if (std::optional<QByteArray> bytes = extract(name); bytes.has_value()) {
                files.insert(rest, std::move(*bytes));
            }
        }
        return load_theme_package_files(std::move(files), limits);
    } catch (const std::runtime_error& error) {
        // Failures thrown while reading become an ordinary failed result here, with the
        // exception's text as the message to translate.
        return failure(theme_file_tr(error.what()));
    }
}

}  // namespace

// Works in two passes: list the candidate paths, then check and read them one by one. The file
// count is thus enforced before any content is read, and the size limits as the content comes in.
ThemeLoadResult load_theme_package_directory(const QString& folder, const ThemePackageLimits& limits) {
    const std::optional<FolderRoots> roots = folder_roots(folder);
    if (!roots.has_value()) {
        return failure(theme_file_tr("Theme folder \"%1\" could not be read.").arg(folder));
    }
    const QString package = folder_name(roots->absolute);
    const QDir base(roots->absolute);
    QStringList paths{QStringLiteral("theme.json")};
    for (const char* sub : {"icons", "images", "sounds", "scripts"}) {
        const QString name = QLatin1String(sub);
        const QString sub_path = base.filePath(name);
        if (!QFileInfo(sub_path).isDir()) {
            continue;
        }
        // A subfolder may be a link, so its target is checked before it is walked.
        if (!is_inside_canonical_root(roots->canonical, sub_path)) {
            return outside(package, name);
        }
        QDirIterator files(sub_path, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            paths.append(base.relativeFilePath(files.next()));
            // theme.json is already in the list and counts: a limit of 3 allows it and two more
            // files.
            if (paths.size() > limits.max_files) {
                return too_large_folder(package);
            }
        }
    }

    QMap<QString, QByteArray> kept;
    std::int64_t total = 0;
    for (const QString& path : paths) {
        if (!is_safe_theme_package_path(path)) {
            return outside(package, path);
        }
        const QString file_path = base.filePath(path);
        const bool theme_json = path == QLatin1String("theme.json");
        // Existence is tested first because a missing file has no canonical path for the next
        // check to work with.
        if (theme_json && !QFileInfo::exists(file_path)) {
            return no_readable_theme_json(package);
        }
        if (!is_inside_canonical_root(roots->canonical, file_path)) {
            return outside(package, path);
        }
        QFile file(file_path);
        // An unreadable asset is left out, but without theme.json there is no theme to load.
        if (!file.open(QIODevice::ReadOnly)) {
            if (theme_json) {
                return no_readable_theme_json(package);
            }
            continue;
        }
        const std::int64_t size = file.size();
        // Checking the reported size first avoids reading a file that is bound to be refused.
        if (size > limits.max_file_bytes || total + size > limits.max_total_bytes) {
            return too_large_folder(package);
        }
        // Asks for one byte past the limit, so a file that grew after size() shows itself: with a
        // limit of 100, getting 101 bytes means too large.
        QByteArray bytes = file.read(limits.max_file_bytes + 1);
        if (bytes.size() > limits.max_file_bytes || total + bytes.size() > limits.max_total_bytes) {
            return too_large_folder(package);
        }
        total += bytes.size();
        kept.insert(path, std::move(bytes));
    }
    return load_theme_package_files(std::move(kept), limits);
}

// Reads theme.json and the backdrop without walking the subfolders, so the limits on file count
// and total size play no part.
ThemeLoadResult load_theme_package_directory_summary(const QString& folder, const ThemePackageLimits& limits) {
    const std::optional<FolderRoots> roots = folder_roots(folder);
    if (!roots.has_value()) {
        return failure(theme_file_tr("Theme folder \"%1\" could not be read.").arg(folder));
    }
    const QDir base(roots->absolute);
    // Serves both theme.json and the backdrop. Each refusal is a plain nullopt, so an oversized
    // theme.json is reported as not readable rather than as too large.
    const auto read = [&](const QString& path) -> std::optional<QByteArray> {
        const QString file_path = base.filePath(path);
        if (!is_inside_canonical_root(roots->canonical, file_path)) {
            return std::nullopt;
        }
        QFile file(file_path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > limits.max_file_bytes) {
            return std::nullopt;
        }
        QByteArray bytes = file.read(limits.max_file_bytes + 1);
        if (bytes.size() > limits.max_file_bytes) {
            return std::nullopt;
        }
        return bytes;
    };
    const std::optional<QByteArray> json = read(QStringLiteral("theme.json"));
    if (!json.has_value()) {
        return no_readable_theme_json(folder_name(roots->absolute));
    }
    return summarise(*json, limits, read);
}

ThemeLoadResult load_theme_package_zip(const QByteArray& archive, const ThemePackageLimits& limits) {
    return load_zip(archive, limits, false);
}

ThemeLoadResult load_theme_package_zip_summary(const QByteArray& archive, const ThemePackageLimits& limits) {
    return load_zip(archive, limits, true);
}

ThemeLoadResult load_theme_package_zip_file(const QString& path, const ThemePackageLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(theme_file_tr("Theme file \"%1\" could not be read.").arg(QFileInfo(path).fileName()));
    }
    if (file.size() > limits.max_archive_bytes) {
        return failure(theme_file_tr(kZipTooLarge));
    }
    // Reading at most one byte over the limit bounds the memory used, and load_zip() repeats the
    // size check on what was really read.
    return load_zip(file.read(limits.max_archive_bytes + 1), limits, false);
}

}  // namespace velmor::ui
