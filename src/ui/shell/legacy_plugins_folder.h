#pragma once

// The user's folder of legacy Photoshop filter plug-ins (".8bf"). They run
// only in a Windows build of the editor: here the folder path is empty and
// making the folder ready fails with a fixed message that callers show.

#include <QString>

namespace velmor::ui {

// The plug-in documentation page named on the README's last line.
inline constexpr const char* kLegacyPluginsDocumentationUrl = "https://velmor.org/guide/plug-ins/";

// Always the null string on this platform.
[[nodiscard]] QString legacy_plugins_folder_path();
// Creates nothing and answers false; `error`, when given, receives
// "Legacy Photoshop plug-ins run on Windows only." (context "LegacyPluginFolder").
bool ensure_legacy_plugins_folder(QString* error);
// The README that explains the folder: 24 lines, each ending in a line feed.
[[nodiscard]] QString legacy_plugins_readme_text();

}  // namespace velmor::ui
