/*
 * Adds, refreshes and removes the applications-menu entry of a running AppImage. The desktop file
 * and icons inside the AppImage serve as templates: the desktop file is rewritten to start the
 * AppImage by its absolute path, and the icons are copied below the user's data folder. A marker
 * key in the written file tells this program's own entry from one that somebody else installed,
 * and adding, removing and refreshing all consult the resulting state before they touch a file.
 * Paths are gathered once in AppImageMenuEntryPaths and handed to every step.
 */
#include "ui/shell/appimage_menu_entry.h"

#include "core/process/atomic_file.h"
#include "ui/shell/appimage_paths.h"
#include "ui/shell/path_conversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <span>

namespace velmor::ui {

namespace {

constexpr qint64 kMaxDesktopFileBytes = 262144;
constexpr qint64 kMaxIconBytes = 16777216;
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256, 512};

// These are free functions without a QObject, so the translation context is given by name.
QString tr(const char* text) {
    return QCoreApplication::translate("AppImageMenuEntry", text);
}

QString applications_dir(const QString& folder) {
    return QDir::cleanPath(folder + QStringLiteral("/applications"));
}

QString desktop_file_name() {
    return QString::fromLatin1(kAppImageMenuEntryId) + QStringLiteral(".desktop");
}

// Reads one byte more than allowed, because the size reported before may be outdated by the time
// of reading. A result longer than the limit is then rejected and never used cut short.
std::optional<QByteArray> read_small_file(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

bool has_control_character(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Undoes the string escapes of desktop files: "a\sb" becomes "a b", and a doubled backslash
// becomes one. A single backslash at the very end stays as it is.
QString unescape_value(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
            case 's': out += QLatin1Char(' '); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            default: out += next; break;
        }
    }
    return out;
}

// Collects the keys of the [Desktop Entry] group only, so the Exec or Name of an action group
// cannot be mistaken for the main one. Translated keys such as "Name[de]" are left out, and the
// first of duplicate keys wins because try_emplace does not replace.
std::map<QString, QString> desktop_entry_values(const QByteArray& bytes) {
    std::map<QString, QString> values;
    bool in_main = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_main = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!in_main || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 1) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (key.contains(QLatin1Char('['))) {
            continue;
        }
        values.try_emplace(key, unescape_value(line.mid(equals + 1).trimmed()));
    }
    return values;
}

// Splits a command line that unescape_value has already treated. A quoted path with a space stays
// one argument: "/a b/V.AppImage" followed by %F gives two arguments. A backslash counts as an
// escape only within quotes, and an unclosed quote runs to the end.
QStringList exec_arguments(const QString& exec) {
    QStringList arguments;
    QString current;
    bool started = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set at the opening quote, so that an empty pair of quotes still counts as an
            // argument.
            started = true;
        } else if (c.isSpace()) {
            if (started) {
                arguments.push_back(current);
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started) {
        arguments.push_back(current);
    }
    return arguments;
}

// Doubles backslashes, the reverse of what unescape_value does with them. Line breaks and tabs
// need no handling, as both paths written this way are checked for control characters first.
QString desktop_string_value(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// Leaves a file with equal bytes untouched. `changed` is only ever set to true, so one flag can
// collect the result of several calls.
bool write_if_changed(const QString& path, const QByteArray& bytes, bool& changed, QString& error) {
    QFile existing(path);
    if (existing.exists() && existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
        existing.readAll() == bytes) {
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = tr("Could not create the folder for %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    try {
        write_file_bytes_atomically(to_filesystem_path(path), std::as_bytes(std::span(bytes.constData(), bytes.size())),
                                    "create", "write");
    } catch (const std::exception&) {
        error = tr("Could not write %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    changed = true;
    return true;
}

AppImageMenuEntryResult write_entry(const AppImageMenuEntryPaths& paths) {
    AppImageMenuEntryResult result;
    // Built before anything is written, so an unusable path or template leaves the disk as it was.
    const auto entry = build_appimage_desktop_entry(paths, &result.error);
    if (!entry) {
        return result;
    }
    const QStringList names = appimage_menu_entry_icon_names();
    // icon_files builds its list from the same names in the same order, so index i means the same
    // icon in both lists.
    const QStringList targets = paths.icon_files();
    bool any_icon = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto icon = read_small_file(paths.appimage_share_dir + QLatin1Char('/') + names[i], kMaxIconBytes);
        // An icon size that the AppImage lacks is skipped; one readable icon is enough.
        if (!icon) {
            continue;
        }
        any_icon = true;
        if (!write_if_changed(targets[i], *icon, result.changed, result.error)) {
            return result;
        }
    }
    if (!any_icon) {
        result.error = tr("This AppImage contains no Velmor icons");
        return result;
    }
    // Written last, so the menu entry appears only after the icons it can refer to. If an icon
    // fails, the ones already written stay and `changed` reports them.
    result.ok = write_if_changed(paths.desktop_file(), *entry, result.changed, result.error);
    return result;
}

}  // namespace

QString AppImageMenuEntryPaths::desktop_file() const {
    return applications_dir(data_home) + QLatin1Char('/') + desktop_file_name();
}

QStringList AppImageMenuEntryPaths::icon_files() const {
    QStringList files;
    for (const QString& name : appimage_menu_entry_icon_names()) {
        files.push_back(QDir::cleanPath(data_home + QLatin1Char('/') + name));
    }
    return files;
}

QString xdg_data_home() {
    const QString variable = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path in the variable is ignored and the default used instead.
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable)) {
        return QDir::cleanPath(variable);
    }
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

// With "/opt/share::data" the result is just "/opt/share": the empty part is dropped by the split
// and the relative one by the test. The two defaults apply only when nothing remains.
QStringList xdg_data_dirs() {
    QStringList dirs;
    for (const QString& part : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part)) {
            dirs.push_back(QDir::cleanPath(part));
        }
    }
    if (dirs.isEmpty()) {
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }
    return dirs;
}

AppImageMenuEntryPaths resolve_appimage_menu_entry_paths() {
    AppImageMenuEntryPaths paths;
    paths.appimage_file = appimage_file_path();
    // The share folder stays empty outside an AppImage, while the data folders are filled in
    // either way.
    if (!paths.appimage_file.isEmpty()) {
        paths.appimage_share_dir = QDir::cleanPath(qEnvironmentVariable("APPDIR") + QStringLiteral("/usr/share"));
    }
    paths.data_home = xdg_data_home();
    paths.data_dirs = xdg_data_dirs();
    return paths;
}

QStringList appimage_menu_entry_icon_names() {
    QStringList names;
    const QString id = QString::fromLatin1(kAppImageMenuEntryId);
    for (const int size : kIconSizes) {
        names.push_back(QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png"));
    }
    names.push_back(QStringLiteral("icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"));
    return names;
}

// Answers with the place where the icon will be installed but tests the one inside the AppImage,
// because the entry is built before the icons are copied. An empty answer makes the builder keep
// the template's Icon line.
QString appimage_menu_entry_icon_file(const AppImageMenuEntryPaths& paths) {
    const QString name =
        QStringLiteral("icons/hicolor/256x256/apps/") + QString::fromLatin1(kAppImageMenuEntryId) + QStringLiteral(".png");
    const QString installed = QDir::cleanPath(paths.data_home + QLatin1Char('/') + name);
    if (QDir::isRelativePath(installed) || has_control_character(installed) ||
        !QFileInfo(paths.appimage_share_dir + QLatin1Char('/') + name).isFile()) {
        return {};
    }
    return installed;
}

bool desktop_entry_starts_velmor_appimage(const QByteArray& desktop_file) {
    const auto values = desktop_entry_values(desktop_file);
    auto value = [&](const char* key) {
        const auto found = values.find(QLatin1String(key));
        return found == values.end() ? QString() : found->second;
    };
    QString appimage;
    // Every argument is examined, since the AppImage need not come first, as in "env A=1
    // /opt/Velmor.AppImage". The first match is used.
    for (const QString& argument : exec_arguments(value("Exec"))) {
        if (argument.endsWith(QLatin1String(".appimage"), Qt::CaseInsensitive)) {
            appimage = argument;
            break;
        }
    }
    if (appimage.isEmpty()) {
        return false;
    }
    // One sign is enough: the icon, the exact name, or the AppImage's file name.
    return value("Icon").contains(QLatin1String(kAppImageMenuEntryId), Qt::CaseInsensitive) ||
           value("Name").trimmed().compare(QLatin1String("Velmor"), Qt::CaseInsensitive) == 0 ||
           QFileInfo(appimage).fileName().contains(QLatin1String("velmor"), Qt::CaseInsensitive);
}

// Returns the file that already provides a menu entry not made by this program, or an empty
// string. The user's own folder is searched by content, since other tools choose their own file
// names; the system folders are searched only for the one known file name.
QString appimage_menu_entry_provided_by(const AppImageMenuEntryPaths& paths) {
    const QString own = paths.desktop_file();
    if (QFileInfo::exists(own)) {
        const auto bytes = read_small_file(own, kMaxDesktopFileBytes);
        if (bytes) {
            const auto values = desktop_entry_values(*bytes);
            const auto marker = values.find(QLatin1String(kAppImageMenuEntryMarkerKey));
            if (marker != values.end() && marker->second == QLatin1String("true")) {
                // An entry with the marker ends the search at once, so entries elsewhere do not
                // count against it.
                return {};
            }
        }
        // No marker, or a file that cannot be read or is too large: it is treated as somebody
        // else's and therefore never overwritten or removed.
        return own;
    }
    const QDir home_applications(applications_dir(paths.data_home));
    // Sorted by name, so the same file is reported each time when several match.
    for (const QString& name : home_applications.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const QString path = home_applications.filePath(name);
        const auto bytes = read_small_file(path, kMaxDesktopFileBytes);
        if (bytes && desktop_entry_starts_velmor_appimage(*bytes)) {
            return path;
        }
    }
    for (const QString& folder : paths.data_dirs) {
        const QString path = applications_dir(folder) + QLatin1Char('/') + desktop_file_name();
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

AppImageMenuEntryState appimage_menu_entry_state(const AppImageMenuEntryPaths& paths) {
    if (paths.appimage_file.isEmpty()) {
        return AppImageMenuEntryState::Unavailable;
    }
    if (!appimage_menu_entry_provided_by(paths).isEmpty()) {
        return AppImageMenuEntryState::ProvidedElsewhere;
    }
    // If the file exists at this point it carries the marker, because otherwise the search above
    // would have returned it.
    return QFileInfo::exists(paths.desktop_file()) ? AppImageMenuEntryState::Installed
                                                   : AppImageMenuEntryState::NotInstalled;
}

bool appimage_menu_entry_offer_session_allowed() {
    // Any non-empty CI value rules the offer out; beyond that, one of the two desktop variables
    // has to be set.
    if (!qEnvironmentVariableIsEmpty("CI")) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") || !qEnvironmentVariableIsEmpty("DESKTOP_SESSION");
}

// Applies two layers of escaping, which readers undo in reverse order. For the path /a$b the
// quoting layer gives "/a\$b" and the string layer doubles the backslash to "/a\\$b". A percent
// sign is doubled because a single one starts a field code such as %F.
QString desktop_entry_exec_argument(const QString& path) {
    QString escaped;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('\\') || c == QLatin1Char('`')) {
            escaped += QLatin1Char('\\');
        }
        if (c == QLatin1Char('%')) {
            escaped += QStringLiteral("%%");
        } else {
            escaped += c;
        }
    }
    return desktop_string_value(QLatin1Char('"') + escaped + QLatin1Char('"'));
}

std::optional<QByteArray> build_appimage_desktop_entry(const AppImageMenuEntryPaths& paths, QString* error) {
    auto fail = [error](const char* text) -> std::optional<QByteArray> {
        if (error != nullptr) {
            *error = tr(text);
        }
        return std::nullopt;
    };
    // A menu starts programs from a folder of its own choosing, so only an absolute path will do.
    if (paths.appimage_file.isEmpty() || QDir::isRelativePath(paths.appimage_file)) {
        return fail("Velmor is not running from an AppImage");
    }
    // A line break in the path would end the line and let the rest be read as a further key.
    if (has_control_character(paths.appimage_file)) {
        return fail("The AppImage's file name cannot be used in a menu entry");
    }
    const auto source = read_small_file(applications_dir(paths.appimage_share_dir) + QLatin1Char('/') +
                                            desktop_file_name(),
                                        kMaxDesktopFileBytes);
    if (!source) {
        return fail("This AppImage contains no Velmor desktop file");
    }
    const QString exec_argument = desktop_entry_exec_argument(paths.appimage_file);
    const QString icon = appimage_menu_entry_icon_file(paths);
    QStringList lines;
    bool in_main = false;
    bool main_exec_done = false;
    for (QString line : QString::fromUtf8(*source).split(QLatin1Char('\n'))) {
        // Tolerates templates with Windows line ends.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            in_main = trimmed == QLatin1String("[Desktop Entry]");
            lines.push_back(line);
            continue;
        }
        // Old values are dropped in every group. Fresh ones follow the main Exec line, and keeping
        // both would give duplicate keys.
        if (trimmed.startsWith(QLatin1String("TryExec=")) ||
            trimmed.startsWith(QLatin1String(kAppImageMenuEntryMarkerKey) + QLatin1Char('='))) {
            continue;
        }
        // Only the main icon is replaced, so action groups keep theirs. Without a usable icon path
        // the line falls through and is copied.
        if (in_main && !icon.isEmpty() && trimmed.startsWith(QLatin1String("Icon="))) {
            lines.push_back(QStringLiteral("Icon=") + desktop_string_value(icon));
            continue;
        }
        // Exec lines of action groups are rewritten too, so that they also start the AppImage.
        // Only the program is replaced: in "velmor %F" it ends at index 6, and " %F" is appended
        // to the new path.
        if (trimmed.startsWith(QLatin1String("Exec="))) {
            const QString value = trimmed.mid(5).trimmed();
            qsizetype end = 0;
            if (value.startsWith(QLatin1Char('"'))) {
                // Without a closing quote the whole value counts as the program. In the loop a
                // backslash skips the next character, so an escaped quote does not end the
                // program.
                end = value.size();
                for (qsizetype i = 1; i < value.size(); ++i) {
                    if (value[i] == QLatin1Char('\\')) {
                        ++i;
                    } else if (value[i] == QLatin1Char('"')) {
                        end = i + 1;
                        break;
                    }
                }
            } else {
                end = value.indexOf(QLatin1Char(' '));
                if (end < 0) {
                    end = value.size();
                }
            }
            lines.push_back(QStringLiteral("Exec=") + exec_argument + value.mid(end));
            // Placed right after the first Exec of the main group, which puts both keys in that
            // group and only once.
            if (in_main && !main_exec_done) {
                main_exec_done = true;
                // TryExec is a plain path and not a command line, so it gets the string escaping
                // but no quotes.
                lines.push_back(QStringLiteral("TryExec=") + desktop_string_value(paths.appimage_file));
                lines.push_back(QLatin1String(kAppImageMenuEntryMarkerKey) + QStringLiteral("=true"));
            }
            continue;
        }
        lines.push_back(line);
    }
    // An Exec line found only in an action group does not satisfy this.
    if (!main_exec_done) {
        return fail("This AppImage's desktop file has no Exec line");
    }
    // However many blank lines end the template, the result ends in one line break.
    while (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.pop_back();
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

AppImageMenuEntryResult add_appimage_menu_entry(const AppImageMenuEntryPaths& paths) {
    switch (appimage_menu_entry_state(paths)) {
        case AppImageMenuEntryState::ProvidedElsewhere:
            return {false, false, tr("Velmor is already in the applications menu")};
        case AppImageMenuEntryState::Unavailable:
            return {false, false, tr("Velmor is not running from an AppImage")};
        // Covers an installed entry as well, so adding twice only rewrites what differs.
        default:
            return write_entry(paths);
    }
}

AppImageMenuEntryResult remove_appimage_menu_entry(const AppImageMenuEntryPaths& paths) {
    // Only an entry with the marker is removed, so one from a package or another tool is left
    // alone.
    if (appimage_menu_entry_state(paths) != AppImageMenuEntryState::Installed) {
        return {false, false, tr("Velmor did not add the applications menu entry")};
    }
    AppImageMenuEntryResult result{true, false, {}};
    QStringList files{paths.desktop_file()};
    files += paths.icon_files();
    for (const QString& file : files) {
        // Icon sizes that were never copied are simply passed over.
        if (!QFileInfo::exists(file)) {
            continue;
        }
        if (!QFile::remove(file)) {
            // Reports files already deleted before the failure through `changed`.
            return {false, result.changed, tr("Could not remove %1").arg(QDir::toNativeSeparators(file))};
        }
        result.changed = true;
    }
    return result;
}

AppImageMenuEntryResult refresh_appimage_menu_entry(const AppImageMenuEntryPaths& paths) {
    if (appimage_menu_entry_state(paths) != AppImageMenuEntryState::Installed) {
        // Having nothing to refresh counts as success, so callers need not ask for the state
        // first.
        return {true, false, {}};
    }
    // If the AppImage was moved or its template changed, the built bytes differ and the files are
    // rewritten; otherwise `changed` stays false.
    return write_entry(paths);
}

void refresh_desktop_menu_caches(const AppImageMenuEntryPaths& /*paths*/) {}

}  // namespace velmor::ui
