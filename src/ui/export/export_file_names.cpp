/*
 * Works on names and paths as plain strings and scans the format table in its own order, so where
 * several entries match, the first one wins. extension_for_path gives both
 * path_with_default_extension and save_file_filter_for_path their extension, so the two agree on
 * compressed names. The folder part is cut off before a dot is looked for, which keeps a dot in a
 * folder name from counting as an extension. No state is kept between calls.
 */
#include "ui/export/export_file_names.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <string_view>

#include "formats/xcf/xcf_file_names.h"
#include "ui/export/animated_export.h"
#include "ui/open/file_format_table.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// The part of the path after its last folder separator.
[[nodiscard]] QString file_name_part(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Whether the pattern occurs in the filter followed by no letter or digit.
[[nodiscard]] bool filter_names_pattern(const QString& filter, const QString& pattern) {
    // With the pattern "*.tif" and the filter "(*.tiff *.tif)", the first hit is followed by "f"
    // and is passed over, and the second is followed by ")" and counts.
    qsizetype from = 0;
    while (true) {
        const qsizetype hit = filter.indexOf(pattern, from, Qt::CaseSensitive);
        if (hit < 0) {
            return false;
        }
        const qsizetype after = hit + pattern.size();
        if (after >= filter.size() || !filter.at(after).isLetterOrNumber()) {
            return true;
        }
        // The search resumes one character after the rejected hit, so from grows on each pass and
        // the loop ends.
        from = hit + 1;
    }
}

[[nodiscard]] bool table_knows_extension(const QString& extension) {
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.open_extensions.contains(extension) || entry.save_extensions.contains(extension)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString suggested_file_base_name(const QString& name, const QString& fallback) {
    // The fallback goes through the same cuts as a real name, so it loses its folder and extension
    // too.
    const QString file_name = file_name_part(name.isEmpty() ? fallback : name);
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return without_direction_isolates(dot < 0 ? file_name : file_name.left(dot));
}

QString export_image_filter() {
    QStringList entries;
    for (const FileFormatEntry& entry : file_format_entries()) {
        // An entry without save extensions would have no pattern to show.
        if (entry.offered_for_export && !entry.save_extensions.isEmpty()) {
            entries.append(format_filter_entry(entry, entry.save_extensions));
        }
    }
    return entries.join(QStringLiteral(";;"));
}

QString path_with_default_extension(QString path, const QString& selected_filter) {
    const QString extension = extension_for_path(path);
    // An extension that the table lists only for opening is also kept here.
    if (!extension.isEmpty() && table_knows_extension(extension)) {
        return path;
    }
    for (const FileFormatEntry& entry : file_format_entries()) {
        for (const QString& save_extension : entry.save_extensions) {
            if (filter_names_pattern(selected_filter, QStringLiteral("*.") + save_extension)) {
                // The entry's first extension is added whichever of its extensions matched, so one
                // filter entry leads to one default.
                return path + QLatin1Char('.') + entry.save_extensions.front();
            }
        }
    }
    return path + QStringLiteral(".psd");
}

QString extension_for_path(const QString& path) {
    const QString file_name = file_name_part(path);
    const QByteArray utf8 = file_name.toUtf8();
    // This test comes before the last-dot rule, which would give "gz" for "a.xcf.gz". Names of six
    // UTF-8 bytes or fewer skip it.
    if (utf8.size() > 6 && xcf::is_compressed_xcf_file_name(std::string_view(utf8.constData(), utf8.size()))) {
        return QStringLiteral("xcf");
    }
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    // A name that ends in a dot gives an empty extension, while ".psd" gives "psd".
    return dot < 0 ? QString() : file_name.mid(dot + 1).toLower();
}

QString save_file_filter_for_path(const QString& path) {
    const QString extension = extension_for_path(path);
    if (extension.isEmpty()) {
        return QString();
    }
    const auto lookup = [&](bool in_save_extensions) -> QString {
        for (const FileFormatEntry& entry : file_format_entries()) {
            if (!entry.offered_for_save || entry.save_extensions.isEmpty()) {
                continue;
            }
            const QList<QString>& extensions = in_save_extensions ? entry.save_extensions : entry.open_extensions;
            if (extensions.contains(extension)) {
                return format_filter_entry(entry, entry.save_extensions);
            }
        }
        return QString();
    };
    // A format that saves the extension goes before one that merely opens it. In the second case
    // the returned entry still lists the save extensions, so the path's own extension may be
    // absent from it.
    const QString by_save = lookup(true);
    return by_save.isEmpty() ? lookup(false) : by_save;
}

QString sanitized_file_name(const QString& name) {
    QString result = without_direction_isolates(name);
    static const QString kReplaced = QStringLiteral("\\/:*?\"<>|");
    // Each bad character is replaced in place, so "a/b" becomes "a_b" and no folder separator is
    // left.
    for (QChar& character : result) {
        if (character.unicode() < 0x20 || kReplaced.contains(character)) {
            character = QLatin1Char('_');
        }
    }
    // Dots and blanks are dropped in any mix: "Plan . ." becomes "Plan", and ".." becomes empty.
    while (!result.isEmpty() && (result.back() == QLatin1Char('.') || result.back() == QLatin1Char(' '))) {
        result.chop(1);
    }
    return result.trimmed();
}

bool has_visible_top_level_layer(const Document& document) { return !animation_export_layers(document).empty(); }

QString export_notes_suffix(const std::vector<std::string>& notes) {
    if (notes.empty()) {
        return QString();
    }
    QString suffix = QLatin1Char(' ') + QCoreApplication::translate("QObject", notes.front().c_str());
    if (notes.size() > 1) {
        // The count leaves out the note already shown: three notes give a count of 2, which also
        // selects the plural form.
        suffix += QCoreApplication::translate("QObject", " (+%n more export note(s))", nullptr,
                                              static_cast<int>(notes.size() - 1));
    }
    return suffix;
}

}  // namespace velmor::ui
