/*
 * Looks for the control skill folder in a few places relative to the application's folder and
 * returns the first that contains the marker file.
 */
#include "ui/shell/control_skill_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velmor::ui {

QString ai_control_skill_directory_from(const QString& application_folder) {
    static constexpr const char* candidates[] = {
        "ai/velmor-control",
        "../Resources/ai/velmor-control",
        "../share/velmor/ai/velmor-control",
    };
    const QDir base(application_folder);
    for (const char* candidate : candidates) {
        const QString folder = base.absoluteFilePath(QLatin1String(candidate));
        // The marker decides, so a folder without it is passed over; cleanPath then removes the
        // ".." of the later candidates.
        if (QFileInfo::exists(folder + QStringLiteral("/SKILL.md"))) {
            return QDir::cleanPath(folder);
        }
    }
    return {};
}

QString ai_control_skill_directory() {
    return ai_control_skill_directory_from(QCoreApplication::applicationDirPath());
}

}  // namespace velmor::ui
