#pragma once

// The one table of every file format the editor knows by name: display name,
// the extensions it opens and saves, and whether Save As and the export
// dialogs offer it. Built once per process (thread-safe) and never changed.

#include <QList>
#include <QString>

namespace velmor::ui {

struct FileFormatEntry {
    const char* display_name;  // English; translated in the "QObject" context when shown
    QList<QString> open_extensions;  // lower case, no dot, display order
    QList<QString> save_extensions;  // the first is the preferred one
    bool offered_for_save = false;
    bool offered_for_export = false;
};

[[nodiscard]] const QList<FileFormatEntry>& file_format_entries();

// Every extension prefixed with "*.", joined by one space.
[[nodiscard]] QString extension_patterns(const QList<QString>& extensions);
// "%1 (%2)": the translated display name and the patterns of the extensions.
[[nodiscard]] QString format_filter_entry(const FileFormatEntry& entry, const QList<QString>& extensions);

}  // namespace velmor::ui
