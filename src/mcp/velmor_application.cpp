/*
 * Routes file-open events either to the installed handler or to a waiting list, and registers the
 * fonts of a folder tree. Paths already waiting are not replayed here when a handler is installed
 * later, so whoever installs it has to take them from the list.
 */
#include "mcp/velmor_application.h"

#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QSet>

namespace velmor {

namespace {

void load_fonts_below(const QDir& directory, QSet<QString>& visited) {
    if (!directory.exists()) {
        return;
    }
    // A folder reached again through a symbolic link would recurse forever.
    const QString canonical = directory.canonicalPath();
    // The set is shared by the whole walk and keyed by canonical path, so two links to one folder
    // also load its fonts only once.
    if (visited.contains(canonical)) {
        return;
    }
    visited.insert(canonical);
    for (const QFileInfo& folder : directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        load_fonts_below(QDir(folder.absoluteFilePath()), visited);
    }
    const QStringList patterns = {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")};
    for (const QFileInfo& file : directory.entryInfoList(patterns, QDir::Files)) {
        QFontDatabase::addApplicationFont(file.absoluteFilePath());
    }
}

}  // namespace

VelmorApplication::VelmorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

VelmorApplication::~VelmorApplication() = default;

bool VelmorApplication::event(QEvent* event) {
    if (event->type() != QEvent::FileOpen) {
        return QApplication::event(event);
    }
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    // An event with an empty path still counts as handled, but nothing is passed on or stored.
    if (!path.isEmpty()) {
        if (file_open_handler) {
            file_open_handler(path);
        } else {
            pending_open_files.append(path);
        }
    }
    return true;
}

void load_font_directory(const QDir& directory) {
    QSet<QString> visited;
    load_fonts_below(directory, visited);
}

}  // namespace velmor
