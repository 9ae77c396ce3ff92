/*
 * Turns the format table into the Open dialog's filter string and into yes-or-no answers about
 * extensions and paths. The filter and the extension test both draw on the same flat list, so a
 * new table row reaches both. The path test starts with the file's name and reads its content only
 * when the name settles nothing. The remembered filter lives in the application settings.
 */
#include "ui/open/open_file_filter.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "formats/content_sniffing.h"
#include "formats/xcf/xcf_file_names.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/file_format_table.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_records.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr int kVisiblePatterns = 6;

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

}  // namespace

QList<QString> openable_file_extensions() {
    QList<QString> extensions;
    for (const FileFormatEntry& entry : file_format_entries()) {
        extensions.append(entry.open_extensions);
    }
    return extensions;
}

QString open_file_filter() {
    const QString summary = tr("Supported Files (%1 and more)").arg(QStringLiteral("*.psd *.png *.jpg"));
    // Qt takes the patterns from the last parentheses of an entry, so the readable summary may
    // hold its own parentheses before them.
    const QString first = QStringLiteral("%1 (%2)").arg(summary, extension_patterns(openable_file_extensions()));
    QStringList entries;
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.open_extensions.isEmpty()) {
            continue;
        }
        const QString all = extension_patterns(entry.open_extensions);
        // A row with nine extensions shows six and "and more", while the last parentheses still
        // carry all nine; a row with exactly six is shown whole.
        const QString visible = entry.open_extensions.size() <= kVisiblePatterns
                                    ? all
                                    : tr("%1 and more").arg(extension_patterns(entry.open_extensions.mid(0, kVisiblePatterns)));
        entries.append(QStringLiteral("%1 (%2) (%3)").arg(tr(entry.display_name), visible, all));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Direction isolates are ignored for the comparison only and stay in the displayed text. Names
    // that compare equal keep their table order.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(without_direction_isolates(a), without_direction_isolates(b)) < 0;
    });
    const QString last = QStringLiteral("%1 (*.*)").arg(tr("All Files (*.*)"));
    // The summary and the catch-all join after the sort, so they stay first and last in any
    // language.
    return (QStringList{first} + entries + QStringList{last}).join(QStringLiteral(";;"));
}

bool is_supported_image_extension(const QString& extension) {
    // The comparison is case-sensitive, so the caller lower-cases the extension first, as the path
    // test below does.
    return !is_photoshop_document_extension(extension) && openable_file_extensions().contains(extension);
}

bool is_supported_open_path(const QString& path) {
    const QFileInfo info(path);
    // Missing files and folders stop here, before any name test could accept them.
    if (path.isEmpty() || !info.isFile()) {
        return false;
    }
    const QString suffix = info.suffix().toLower();
    if (is_photoshop_document_extension(suffix) || is_supported_image_extension(suffix)) {
        return true;
    }
    // The whole file name is needed, because the suffix holds only what follows the last dot: "gz"
    // for "a.xcf.gz".
    if (xcf::is_compressed_xcf_file_name(info.fileName().toStdString())) {
        return true;
    }
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ai")) {
        return true;
    }
    // From here on the file's content decides, so a picture with a wrong or missing extension can
    // still be accepted.
    if (formats::sniff_openable_image_format(read_file_head_bytes(path))) {
        return true;
    }
    return !QImageReader::imageFormat(path).isEmpty();
}

QString remembered_open_filter() { return app_settings().value(QStringLiteral("lastOpenFilter")).toString(); }

void remember_open_filter(const QString& filter) {
    // An empty filter would otherwise overwrite the last useful choice.
    if (!filter.isEmpty()) {
        app_settings().setValue(QStringLiteral("lastOpenFilter"), filter);
    }
}

void remember_open_directory_for_path(const QString& file_path) {
    remember_open_directory(QFileInfo(file_path).absolutePath());
}

}  // namespace velmor::ui
