/*
 * Keeps the fonts a user adds in a folder of their own and registers them with the font database,
 * at once and again at each start. Adding takes loose font files or the fonts inside zip archives,
 * stores new content in the folder and registers the stored file. A map of content digests, filled
 * by both adding and restoring, stops the same bytes from being registered twice in a run.
 * Clearing only writes file names to a pending list; the next start deletes those files before it
 * registers the rest, and adding a listed font again in the meantime takes it off the list.
 */
#include "ui/fonts/user_font_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <string>

#include "formats/zip/zip_font_extract.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui::user_fonts {

namespace {

// Lies in the font folder itself, but its suffix matches none of the font filters, so it is not
// listed as a font.
constexpr auto kPendingRemovalName = ".remove-at-next-launch";
constexpr formats::ZipFontExtractLimits kZipLimits{67108864u, 268435456u, 256u};

// Not registered means the font was rejected. A duplicate also counts as registered but carries no
// families.
struct FontBytesRegistration {
    QStringList families;
    bool duplicate = false;
    bool registered = false;
};

// Content digest to stored file name, for every store file registered in this run.
QHash<QByteArray, QString>& session_hashes() {
    static QHash<QByteArray, QString> hashes;
    return hashes;
}

// The suffixes must be given in lower case and without the dot; "Sample.TTF" is compared as "ttf".
bool has_any_suffix(const QString& path, const QStringList& suffixes) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0) {
        return false;
    }
    return suffixes.contains(path.mid(dot + 1).toLower());
}

const QStringList& font_suffixes() {
    static const QStringList suffixes{QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("ttc")};
    return suffixes;
}

// Must cover the same suffixes as font_suffixes(): a font accepted there but not matched here
// would be stored, yet not restored at the next start or cleared.
const QStringList& font_file_filters() {
    static const QStringList filters{QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")};
    return filters;
}

QStringList stored_font_files(const QString& folder) {
    // Name filters match without regard to case unless told otherwise.
    return QDir(folder).entryList(font_file_filters(), QDir::Files, QDir::Name);
}

QString pending_removal_path(const QString& folder) { return folder + u'/' + QLatin1String(kPendingRemovalName); }

// A list that is absent or cannot be opened counts as empty. Trimming also drops carriage returns,
// and repeated names keep their first place.
QStringList read_pending_removals(const QString& folder) {
    QFile file(pending_removal_path(folder));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList names;
    QSet<QString> seen;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

void write_pending_removals(const QString& folder, const QStringList& names) {
    // An empty list is stored as no file at all.
    if (names.isEmpty()) {
        QFile::remove(pending_removal_path(folder));
        return;
    }
    (void)save_text_file_atomically(pending_removal_path(folder), names.join(u'\n').toUtf8());
}

// If "A.ttf" is taken, "A (2).ttf" is tried, then "A (3).ttf", so a different font of the same
// name does not overwrite the stored one.
QString free_target_path(const QString& folder, const QString& name) {
    const QString plain = folder + u'/' + name;
    if (!QFileInfo::exists(plain)) {
        return plain;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    for (int number = 2;; ++number) {
        // All parts go into one arg call, so a file name that itself contains "%2" is not mistaken
        // for a placeholder.
        const QString candidate =
            QStringLiteral("%1/%2 (%3)%4%5")
                .arg(folder, stem, QString::number(number), suffix.isEmpty() ? QString() : QStringLiteral("."), suffix);
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
}

// Sameness is judged by content and not by name: equal bytes under a new name are a duplicate,
// while different bytes under a known name are stored beside the old file.
FontBytesRegistration register_font_bytes(const QString& name, const QByteArray& bytes) {
    FontBytesRegistration answer;
    if (name.isEmpty() || bytes.isEmpty()) {
        return answer;
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const QString folder = user_fonts_directory();
    if (const auto known = session_hashes().constFind(digest); known != session_hashes().constEnd()) {
        // Adding a stored font again keeps it past the next launch.
        if (!folder.isEmpty() && !known->isEmpty()) {
            QStringList pending = read_pending_removals(folder);
            // The list is rewritten only if the name was on it.
            if (pending.removeAll(*known) > 0) {
                write_pending_removals(folder, pending);
            }
        }
        answer.duplicate = true;
        answer.registered = true;
        return answer;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return answer;
    }
    const QString target = free_target_path(folder, name);
    if (!save_text_file_atomically(target, bytes)) {
        return answer;
    }
    // The font is registered from the stored file and not from the source path, so the user may
    // move or delete the original.
    const int id = add_application_font_by_windows_names(target);
    if (id < 0) {
        // A file the font database rejects is deleted again, or each later start would try it once
        // more.
        QFile::remove(target);
        return answer;
    }
    answer.registered = true;
    answer.families = QFontDatabase::applicationFontFamilies(id);
    // Stores the name actually used, such as "A (2).ttf", because the pending list refers to files
    // by that name.
    session_hashes().insert(digest, QFileInfo(target).fileName());
    return answer;
}

// Files of one family, such as its regular and bold, list that family once.
void merge(AddFontsResult& result, const QString& name, const FontBytesRegistration& answer) {
    if (!answer.registered) {
        result.invalid_files.append(name);
    } else if (answer.duplicate) {
        ++result.duplicate_count;
    } else {
        for (const QString& family : answer.families) {
            if (!result.added_families.contains(family)) {
                result.added_families.append(family);
            }
        }
    }
}

}  // namespace

bool is_user_font_path(const QString& path) { return has_any_suffix(path, font_suffixes()); }

bool is_zip_path(const QString& path) { return has_any_suffix(path, {QStringLiteral("zip")}); }

// The environment variable wins and is made absolute, so a relative value does not depend on later
// changes of the working directory. An empty answer means there is no place to store fonts, and
// callers then do nothing.
QString user_fonts_directory() {
    const QString variable = qEnvironmentVariable("VELMOR_USER_FONTS_DIR");
    if (!variable.isEmpty()) {
        return QDir::cleanPath(QFileInfo(variable).absoluteFilePath());
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/user-fonts");
}

AddFontsResult add_user_fonts(const QStringList& paths) {
    AddFontsResult result;
    for (const QString& path : paths) {
        const QString file_name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.invalid_files.append(file_name);
            continue;
        }
        const QByteArray bytes = file.readAll();
        // An archive adds one outcome per font found in it, so a single path can raise several
        // counts; rejected fonts are listed by their entry name and not by the archive's.
        if (is_zip_path(path)) {
            const std::vector<formats::ZipFontEntry> entries =
                formats::extract_font_files_from_zip(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                     static_cast<std::size_t>(bytes.size()), kZipLimits, nullptr);
            if (entries.empty()) {
                result.archives_without_fonts.append(file_name);
            }
            for (const formats::ZipFontEntry& entry : entries) {
                const QString name = QString::fromStdString(entry.file_name);
                const QByteArray entry_bytes(reinterpret_cast<const char*>(entry.bytes.data()),
                                             static_cast<qsizetype>(entry.bytes.size()));
                merge(result, name, register_font_bytes(name, entry_bytes));
            }
        } else if (is_user_font_path(path)) {
            merge(result, file_name, register_font_bytes(file_name, bytes));
        }
    }
    return result;
}

// Has to run before the folder's fonts are registered, as restore_user_fonts_at_startup does;
// otherwise fonts marked for removal would come back for another run.
void apply_pending_user_font_removals(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    QStringList remaining;
    for (const QString& name : read_pending_removals(folder)) {
        // Only names of files directly in the folder are followed.
        if (name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral("..")) {
            continue;
        }
        const QString path = folder + u'/' + name;
        // A file that is already gone counts as done. One that cannot be deleted stays on the list
        // and is tried again at the next start.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            remaining.append(name);
        }
    }
    write_pending_removals(folder, remaining);
}

void restore_user_fonts_at_startup() {
    const QString folder = user_fonts_directory();
    if (folder.isEmpty()) {
        return;
    }
    apply_pending_user_font_removals(folder);
    for (const QString& name : stored_font_files(folder)) {
        const QString path = QDir(folder).absoluteFilePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        // Of several stored files with equal content, only the first by name is registered.
        if (session_hashes().contains(digest)) {
            continue;
        }
        // A file that fails to register stays in the folder, and without a digest the same content
        // can still be added during this run.
        if (add_application_font_by_windows_names(path) >= 0) {
            session_hashes().insert(digest, name);
        }
    }
}

// Fonts already registered keep drawing until the program ends. Names from an earlier call stay on
// the list, and those already there are not added twice.
void clear_user_font_store() {
    const QString folder = user_fonts_directory();
    if (folder.isEmpty()) {
        return;
    }
    QStringList pending = read_pending_removals(folder);
    for (const QString& name : stored_font_files(folder)) {
        if (!pending.contains(name)) {
            pending.append(name);
        }
    }
    write_pending_removals(folder, pending);
}

}  // namespace velmor::ui::user_fonts
