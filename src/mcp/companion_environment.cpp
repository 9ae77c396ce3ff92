/*
 * Builds a companion's start environment from a copy of the editor's own. Variables tied to a
 * running AppImage and the withheld ones are removed first, then the entries for starting an
 * attached connector are inserted, replacing inherited values of the same names.
 */
#include "mcp/companion_environment.h"

#include "mcp/mcp_attachment.h"
#include "ui/shell/appimage_paths.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmor::ui {

const QStringList& companion_withheld_variables() {
    static const QStringList names{QStringLiteral("OPENAI_API_KEY")};
    return names;
}

QProcessEnvironment companion_environment(const CompanionManifest& manifest) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString appimage = appimage_file_path();
    // Outside an AppImage the path is empty, and variables with these names stay as inherited.
    if (!appimage.isEmpty()) {
        for (const char* name : {"APPDIR", "APPIMAGE", "ARGV0", "OWD"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // The platform theme goes only when the marker is present, so a theme set without it
        // reaches the companion.
        if (environment.contains(QStringLiteral("VELMOR_APPRUN_SET_PLATFORMTHEME"))) {
            environment.remove(QStringLiteral("VELMOR_APPRUN_SET_PLATFORMTHEME"));
            environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        }
    }
    for (const QString& name : companion_withheld_variables()) {
        environment.remove(name);
    }
    environment.insert(QStringLiteral("VELMOR_MCP_ENDPOINT"), mcp_attachment_endpoint());
    environment.insert(QStringLiteral("VELMOR_COMPANION_ID"), manifest.id);
    environment.insert(QStringLiteral("VELMOR_EXECUTABLE"), user_visible_executable_path());
    // The editor is the connector program itself; an AppImage starts it by name.
    const QJsonArray arguments = appimage.isEmpty()
                                     ? QJsonArray{QStringLiteral("--attach")}
                                     : QJsonArray{QString::fromLatin1(kAppImageConnectorArgument),
                                                  QStringLiteral("--attach")};
    environment.insert(QStringLiteral("VELMOR_MCP"), user_visible_executable_path());
    // Compact JSON keeps the argument boundaries within one variable: outside an AppImage the
    // value is ["--attach"].
    environment.insert(QStringLiteral("VELMOR_MCP_ARGS"),
                       QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    return environment;
}

}  // namespace velmor::ui
