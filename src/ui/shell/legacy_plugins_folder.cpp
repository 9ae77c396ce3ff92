/*
 * Answers for the legacy plug-in folder on a platform where the plug-ins cannot run: the path is
 * empty, preparing the folder fails with a message, and the README is still built in full as text.
 */
#include "ui/shell/legacy_plugins_folder.h"

#include <QCoreApplication>

namespace velmor::ui {

QString legacy_plugins_folder_path() {
    return {};
}

bool ensure_legacy_plugins_folder(QString* error) {
    // A caller that needs only the answer may pass null; the message is then not looked up at all.
    if (error != nullptr) {
        *error = QCoreApplication::translate("LegacyPluginFolder", "Legacy Photoshop plug-ins run on Windows only.");
    }
    return false;
}

QString legacy_plugins_readme_text() {
    // These lines are not translated, unlike the message above, and hold ASCII characters only,
    // which fromLatin1 below decodes unchanged. A character outside ASCII would need another
    // conversion.
    static constexpr const char* kLines[] = {
        "Velmor plug-ins folder",
        "======================",
        "",
        "Put classic Photoshop filter plug-ins (.8bf files) in this folder, or in",
        "subfolders of it. Both 32-bit and 64-bit plug-ins work.",
        "",
        "After adding files, choose Plugins > Rescan Plug-in Folders in Velmor (the",
        "folder is also scanned every time Velmor starts). Each plug-in then appears",
        "under Plugins > Legacy Photoshop Plug-ins, grouped by the category it",
        "declares, and runs on the active pixel layer inside the selection, with its",
        "own settings dialog and preview.",
        "",
        "Notes:",
        "- Only filter plug-ins (.8bf) run. File-format (.8bi) and automation (.8li)",
        "  plug-ins are listed as unsupported. DDS textures need no plug-in: Velmor",
        "  opens and saves .dds files natively.",
        "- Plug-ins are Windows programs. The macOS and Linux builds of Velmor cannot",
        "  run them.",
        "- Each plug-in runs in a separate helper program (velmor-8bf-host32.exe or",
        "  velmor-8bf-host64.exe), so a crashing plug-in cannot take Velmor down. It",
        "  still runs with your user permissions: only install plug-ins you trust.",
        "- More folders can be added under File > Preferences > Plug-ins.",
        "",
    };
    QString text;
    // The 23 entries get their line feeds here, the empty ones too, which makes the blank lines.
    // The documentation line below is the 24th.
    for (const char* line : kLines) {
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    }
    text += QStringLiteral("Details: ") + QString::fromLatin1(kLegacyPluginsDocumentationUrl) + QLatin1Char('\n');
    return text;
}

}  // namespace velmor::ui
