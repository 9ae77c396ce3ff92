/*
 * Checks the APPIMAGE variable afresh on each call and falls back to the running executable's path
 * when it is empty or names no regular file.
 */
#include "ui/shell/appimage_paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velmor::ui {

QString appimage_file_path() {
    const QString path = qEnvironmentVariable("APPIMAGE");
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QString user_visible_executable_path() {
    const QString appimage = appimage_file_path();
    return appimage.isEmpty() ? QCoreApplication::applicationFilePath() : appimage;
}

}  // namespace velmor::ui
